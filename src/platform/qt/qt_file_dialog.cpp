/*
 * Shows the open-file chooser as a QFileDialog whose name filters come from ParseFileFilter and
 * NameFilterOf.
 */
#include "platform/qt/qt_file_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/file_filter.h"
#include "platform/qt/qt_text.h"

namespace vla::platform::qt {

std::optional<std::u16string> QtFileDialog::GetOpenFileName(std::u16string_view filter, bool must_exist) {
  QStringList name_filters;
  // A filter text with no complete description/pattern pair gives no name filters at all.
  for (const FileFilterEntry& entry : ParseFileFilter(filter)) name_filters << ToQString(NameFilterOf(entry));
  // No title, no initial folder or file: the dialog's defaults.
  QFileDialog dialog(parent_);
  // AnyFile also accepts a name that does not exist yet.
  dialog.setFileMode(must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(name_filters);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // Only the first selected path is returned.
  if (files.isEmpty()) return std::nullopt;
  return ToU16(files.first());
}

}  // namespace vla::platform::qt
