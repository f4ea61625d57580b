// The open-file dialog: the seam between the logic and the desktop's file chooser. The program
// shows the desktop's dialog; tests pass a scripted chooser that records what it was asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vla::platform {

class IFileDialog {
 public:
  virtual ~IFileDialog() = default;
  // Shows a modal open-file dialog. `filter` is in the '|'-separated form "Description|patterns|..."
  // (see file_filter.h); with must_exist only an existing file can be chosen. Returns the chosen
  // full path, or nullopt when the user cancels. UI thread only.
  virtual std::optional<std::u16string> GetOpenFileName(std::u16string_view filter, bool must_exist) = 0;
};

}  // namespace vla::platform
