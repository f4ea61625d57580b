// vlassistant: the main window over the real device libraries.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program_options.h"
#include "app/vlassistant_app.h"
#include "devlibs/real_device_libraries.h"
#include "devlibs/real_onvif_client.h"
#include "platform/program_dir.h"
#include "platform/qt/qt_browser.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_profile.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const vla::app::ParsedOptions parsed = vla::app::ParseProgramOptions(args);
  // A parse error prints the message and usage to standard error and exits with 2; --help is
  // honoured only when parsing found no error.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "vlassistant: %s\n\n%s", parsed.error.c_str(), vla::app::ProgramUsage().c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(vla::app::ProgramUsage().c_str(), stdout);
    return 0;
  }
  // The libraries read their search scope when they start: set it before anything calls them.
  if (parsed.options.scope) ::setenv("VLA_SEARCH_SCOPE", parsed.options.scope->c_str(), 1);

  // The parser skipped arguments without a leading "--", so Qt's own single-dash options still
  // reach QApplication.
  QApplication qt_app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VLAssistant"));

  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::devlibs::RealDvrNetSdk recorder;
  vla::devlibs::RealKorNetSdk camera_net;
  vla::platform::qt::QtDialogs dialogs;
  vla::platform::qt::QtBrowser browser;
  vla::platform::qt::QtProfile profile;
  vla::devlibs::RealOnvifClient onvif;

  // --onvif only switches ONVIF searching on at start; the client is attached either way.
  vla::app::WindowServices services{decoder, camera,  recorder, &camera_net,
                                    dialogs, browser, profile,  vla::platform::ProgramDirectory()};
  services.onvif = &onvif;
  services.onvif_on_start = parsed.options.onvif;
  services.camera_net_library_file =
      vla::platform::Utf8ToUtf16(vla::devlibs::RealKorNetSdk::LibraryFileName());
  // Without --screenshot an empty file name is passed.
  vla::app::CVLAssistantApp app(std::move(services), parsed.options.screenshot_file.value_or(std::string{}));
  // InitInstance's return value is the process exit code.
  return app.InitInstance();
}
