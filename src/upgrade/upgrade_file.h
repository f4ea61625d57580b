// Choosing the one upgrade file of a batch: by the open-file dialog (button 1014) or by dropping a
// file on the path edit (1018). Both store the path in the batch and show it in the path edit; the
// file itself is judged by the libraries when the upgrade runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/file_dialog.h"
#include "upgrade/upgrade_ports.h"

namespace vla::upgrade {

class UpgradeBatch;

// The dialog's filter: the data files with their three extensions, and every file.
inline constexpr char16_t kUpgradeFileFilter[] =
    u"Data Files (*.ram;*.img;*.tar)|*.ram; *.img;*.tar|All Files (*.*)|*.*|";
// The folder part (up to and including the last '/') and the file-name part may each hold this
// many characters.
inline constexpr std::size_t kPathPartLimit = 127;
// A dropped path longer than this is ignored (the path buffer holds 259 characters).
inline constexpr std::size_t kDroppedPathLimit = 259;

// True when both parts of path, split at its last '/', fit kPathPartLimit. A path without '/' is
// all file name.
bool PathPartsFit(std::u16string_view path);

class UpgradeFileChoice {
 public:
  UpgradeFileChoice(UpgradeBatch& batch, IUpgradeControls& controls, platform::IDialogs& dialogs,
                    platform::IFileDialog& file_dialog)
      : batch_(batch), controls_(controls), dialogs_(dialogs), file_dialog_(file_dialog) {}

  // Button 1014. Opening the dialog forgets the earlier choice at once; the path edit keeps
  // showing it until a new file is accepted.
  void OnSelectUpgradeFile();
  // Files dropped on the window, in the order the desktop gives them; on_path_edit: the drop point
  // lies on the path edit. Only the first file counts; elsewhere the drop does nothing.
  void OnDropFiles(const std::vector<std::u16string>& files, bool on_path_edit);

 private:
  void Accept(std::u16string_view path);

  UpgradeBatch& batch_;
  IUpgradeControls& controls_;
  platform::IDialogs& dialogs_;
  platform::IFileDialog& file_dialog_;
};

}  // namespace vla::upgrade
