#include "app/vlassistant_app.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace vla::app {

CVLAssistantApp::CVLAssistantApp(WindowServices services, std::string screenshot_file)
    : services_(std::move(services)), screenshot_file_(std::move(screenshot_file)) {}

int CVLAssistantApp::InitInstance() {
  int exit_code = 0;
  {
    CVLAssistantDlg dlg(services_);
    if (!screenshot_file_.empty()) {
      dlg.SetSearchFinishedObserver([&dlg, &exit_code, file = screenshot_file_] {
        dlg.SetSearchFinishedObserver(nullptr);
        // Let the last repaint happen before the window is grabbed.
        QTimer::singleShot(300, &dlg, [&dlg, &exit_code, file] {
          if (!dlg.grab().save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "vlassistant: cannot write %s\n", file.c_str());
            exit_code = 1;
          }
          dlg.close();
        });
      });
    }
    dlg.show();
    QObject::connect(&dlg, &QDialog::finished, qApp, [] { QApplication::quit(); });
    QApplication::exec();
  }
  return exit_code;
}

}  // namespace vla::app
