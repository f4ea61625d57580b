// Opening a URL: the desktop's URL opener first, then the default text/html application.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/browser.h"

namespace vla::platform::qt {

class QtBrowser final : public IBrowser {
 public:
  bool Open(std::u16string_view url, int show_command) override;

  // The fallback alone: the Exec line of the default text/html desktop entry, cut at its URL
  // field code, the URL appended, started detached without a shell.
  static bool OpenWithDefaultHtmlHandler(const std::string& url);

 private:
  static std::optional<QString> DefaultHtmlDesktopEntry();
  static std::optional<QString> FindDesktopFile(const QString& desktop_id);
};

}  // namespace vla::platform::qt
