#include "app/vlassistant_app.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace vla::app {

QImage WindowImage(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    // On a real display: what the display shows where the window is.
    if (QScreen* screen = window.screen()) {
      const QPixmap shot = screen->grabWindow(0, window.x(), window.y(), window.width(), window.height());
      if (!shot.isNull()) return shot.toImage();
    }
  }
  // Rendered by the window itself, within its shape: the cut corners stay transparent.
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  window.render(&image);
  return image;
}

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
          if (!WindowImage(dlg).save(QString::fromStdString(file), "PNG")) {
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
