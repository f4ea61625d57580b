/*
 * Opens a URL through QDesktopServices. When that reports failure, it falls back to the default
 * text/html application: xdg-mime names its desktop entry, FindDesktopFile looks that entry up in
 * the XDG data directories, and the entry's Exec line becomes a program and argument list that is
 * started detached.
 */
#include "platform/qt/qt_browser.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "platform/browser_command.h"
#include "platform/qt/qt_text.h"

namespace vla::platform::qt {

bool QtBrowser::Open(std::u16string_view url, int /*show_command: windows are shown normally*/) {
  const QString text = ToQString(url);
  // The fallback runs only when openUrl returns false.
  if (QDesktopServices::openUrl(QUrl(text))) return true;
  return OpenWithDefaultHtmlHandler(text.toStdString());
}

std::optional<QString> QtBrowser::DefaultHtmlDesktopEntry() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
  // Waits at most three seconds. On a timeout, a crash or a non-zero exit code, the process is
  // killed and given one more second, and no entry is returned.
  if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
    query.kill();
    query.waitForFinished(1000);
    return std::nullopt;
  }
  const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
  // A desktop id is a bare file name. An id holding '/' is rejected, so the lookup below stays
  // inside each applications folder.
  if (id.isEmpty() || id.contains(QLatin1Char('/'))) return std::nullopt;
  return id;
}

std::optional<QString> QtBrowser::FindDesktopFile(const QString& desktop_id) {
  QStringList dirs;
  const QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
  // Search order: the user's data home (or ~/.local/share) first, then each data directory, with
  // /usr/local/share:/usr/share as the default. The first regular file found wins.
  dirs << (data_home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data_home);
  QString data_dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (data_dirs.isEmpty()) data_dirs = QStringLiteral("/usr/local/share:/usr/share");
  dirs << data_dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& dir : dirs) {
    const QString path = dir + QStringLiteral("/applications/") + desktop_id;
    if (QFileInfo(path).isFile()) return path;
  }
  return std::nullopt;
}

bool QtBrowser::OpenWithDefaultHtmlHandler(const std::string& url) {
  const auto id = DefaultHtmlDesktopEntry();
  if (!id) return false;
  const auto path = FindDesktopFile(*id);
  if (!path) return false;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // At most 64 KiB of the entry is read and parsed.
  const QByteArray text = file.read(64 * 1024);
  const auto exec =
      DesktopEntryExec(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (!exec) return false;
  const auto args = BrowserArguments(*exec, url);
  if (!args) return false;
  QStringList rest;
  for (std::size_t i = 1; i < args->size(); ++i) rest << QString::fromStdString((*args)[i]);
  // The first element is the program. The rest go to it as separate arguments, with no shell to
  // interpret them.
  return QProcess::startDetached(QString::fromStdString(args->front()), rest);
}

}  // namespace vla::platform::qt
