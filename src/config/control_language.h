// Where the configuration control finds its language file: beside the camera network library.
#pragma once

#include <string>
#include <string_view>

namespace vla::config {

// The language file used when none was chosen.
inline constexpr std::u16string_view kDefaultControlLanguageFile = u"101.lang";

// The folder of the library's file name (found from the library itself) followed by lang_file
// ("101.lang" when empty). The folder is the name cut after the last '/' or '\' found looking from
// its last character back to its second; a name without one stays whole. An empty name (the loader
// could not say) gives fallback_folder instead.
std::u16string ControlLanguageFilePath(std::u16string_view library_file_name, std::u16string_view lang_file,
                                       std::u16string_view fallback_folder);

}  // namespace vla::config
