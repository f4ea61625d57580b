/*
 * Takes the upgrade file the user picks in the open-file dialog or drops on the path edit, checks
 * the length of its folder and file-name parts, and stores it in the batch and shows it in the
 * path edit. Both entry points end in Accept, so the length rule is kept in one place.
 */
#include "upgrade/upgrade_file.h"

#include "i18n/translation_catalogue.h"
#include "upgrade/upgrade_batch.h"

namespace vla::upgrade {
namespace {

constexpr platform::MessageStyle kWarningBox{platform::MessageButtons::Ok, platform::MessageIcon::Warning};

}  // namespace

bool PathPartsFit(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  // For "C:/fw/a.img" the last '/' is at 5, so the folder part is 6 characters and the name part
  // 5; with no '/' the folder part is 0 and the whole path is checked as the name.
  const std::size_t folder = slash == std::u16string_view::npos ? 0 : slash + 1;
  return folder <= kPathPartLimit && path.size() - folder <= kPathPartLimit;
}

void UpgradeFileChoice::OnSelectUpgradeFile() {
  batch_.SetUpgradeFilePath(u"");
  const std::optional<std::u16string> chosen = file_dialog_.GetOpenFileName(kUpgradeFileFilter, true);
  if (!chosen) return;  // cancelled: no file, whatever the path edit still shows
  Accept(*chosen);
}

void UpgradeFileChoice::OnDropFiles(const std::vector<std::u16string>& files, bool on_path_edit) {
  // The warning comes for any drop of several files, even one off the path edit, and a drop on the
  // edit still goes on with its first file.
  if (files.size() > 1) {
    dialogs_.Ask(i18n::Translate(u"FileIsTooMany"), i18n::Translate(u"Message"), kWarningBox);
  }
  if (files.empty() || !on_path_edit) return;
  // Unlike the dialog, an ignored drop leaves the earlier choice in the batch.
  if (files.front().size() > kDroppedPathLimit) return;  // ignored without a message
  Accept(files.front());
}

void UpgradeFileChoice::Accept(std::u16string_view path) {
  if (!PathPartsFit(path)) {
    // The batch's path is cleared, but the path edit keeps whatever it showed before.
    batch_.SetUpgradeFilePath(u"");
    dialogs_.Ask(i18n::Translate(u"FileNameIsTooLong"), i18n::Translate(u"Message"), kWarningBox);
    return;
  }
  batch_.SetUpgradeFilePath(path);
  controls_.SetUpgradeFileText(path);
}

}  // namespace vla::upgrade
