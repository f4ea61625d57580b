// Language selection without a window: the language code from lang.ini, the ".po" path for it and
// the ".lang" file name handed to the configuration control.
#pragma once

#include <string>
#include <string_view>

namespace vla::i18n {

inline constexpr std::u16string_view kDefaultLanguage = u"en";
inline constexpr std::u16string_view kDefaultConfigLanguageFile = u"100.lang";

// The first line of the file at path (text mode: the line end, LF or CR LF, is stripped; nothing
// is trimmed). A missing or unreadable file, an empty file or an empty first line give "en".
// The bytes are read in the ANSI code page.
std::u16string ReadLanguageCode(const std::string& langIniPath);

// programDir + "lang.ini" (programDir ends with '/').
std::string LangIniPath(const std::string& programDir);

// programDir + code + ".po", the code used exactly as given.
std::u16string LanguageFilePath(const std::string& programDir, std::u16string_view code);

// The ".lang" file for a language code: "zh-cn" 101, "zh-tw" 102, "en" 100, "ru" 106, "spanish"
// 100, "portuguese" 109 (compared without regard to ASCII case, first match); any other 100.
std::u16string ConfigLanguageFileFor(std::u16string_view code);

}  // namespace vla::i18n
