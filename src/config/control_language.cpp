/*
 * Builds the configuration control's language file path from the folder part of the library's file
 * name (or the fallback folder) followed by the chosen or default language file.
 */
#include "config/control_language.h"

namespace vla::config {

std::u16string ControlLanguageFilePath(std::u16string_view library_file_name, std::u16string_view lang_file,
                                       std::u16string_view fallback_folder) {
  std::u16string folder;
  if (library_file_name.empty()) {
    folder = fallback_folder;
  } else {
    folder = library_file_name;
    // Example: "/opt/lib/kn.so" stops at index 8 and keeps "/opt/lib/".
    for (std::size_t i = library_file_name.size() - 1; i >= 1; --i) {
      if (library_file_name[i] == u'/' || library_file_name[i] == u'\\') {
        folder.resize(i + 1);
        break;
      }
    }
  }
  return folder + std::u16string(lang_file.empty() ? kDefaultControlLanguageFile : lang_file);
}

}  // namespace vla::config
