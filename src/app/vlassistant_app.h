// The application object: shows the main window and runs until it closes.
#pragma once

#include <string>

#include "app/vlassistant_dlg.h"

class QImage;
class QWidget;

namespace vla::app {

// A screenshot of a window: from the screen on a real display, else rendered within the window's
// shape (transparent outside it).
QImage WindowImage(QWidget& window);

class CVLAssistantApp {
 public:
  // screenshot_file: when not empty, the window is saved there once its first search has ended,
  // and the program ends.
  CVLAssistantApp(WindowServices services, std::string screenshot_file);
  // Runs the main window; returns the program's exit code.
  int InitInstance();

 private:
  WindowServices services_;
  std::string screenshot_file_;
};

}  // namespace vla::app
