// The '|'-separated filter text of an open-file dialog ("Description|*.a;*.b|All Files (*.*)|*.*|"),
// read into entries a desktop file chooser can show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vla::platform {

struct FileFilterEntry {
  std::u16string description;            // as written, e.g. "Data Files (*.ram;*.img;*.tar)"
  std::vector<std::u16string> patterns;  // trimmed, e.g. "*.ram", "*.img", "*.tar"
};

// Pairs of description and ';'-separated patterns; blanks around a pattern are dropped, and so are
// empty patterns. The closing '|' is optional; a description without its pattern part is dropped.
std::vector<FileFilterEntry> ParseFileFilter(std::u16string_view filter);

// One entry as a Qt-style name filter: the description without a trailing "(...)", then the
// patterns in parentheses, separated by blanks. "*.*" means every file here and becomes "*" (on
// this platform a file name need not contain a dot).
std::u16string NameFilterOf(const FileFilterEntry& entry);

}  // namespace vla::platform
