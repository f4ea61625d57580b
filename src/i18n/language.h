// Language selection without a window: the language code from lang.ini, the ".po" path for it and
// the ".lang" file name handed to the configuration control.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vla::i18n {

class TranslationCatalogue;

inline constexpr std::u16string_view kDefaultLanguage = u"en";
inline constexpr std::u16string_view kDefaultConfigLanguageFile = u"100.lang";
// The list's columns when no language file gives any: the English file's "SearchListHeader".
inline constexpr std::u16string_view kBuiltInListHeader =
    u"No.,40;IP Address,120;Data Port,84;,0;Type,120;Link,70;Subnet Mask,116;Gateway,116;MAC Address,130;"
    u"Version,90;Progress,90";

// The first line of the file at path (text mode: the line end, LF or CR LF, is stripped; nothing
// is trimmed). A missing or unreadable file, an empty file or an empty first line give "en".
// The bytes are read in the ANSI code page.
std::u16string ReadLanguageCode(const std::string& langIniPath);

// programDir + "lang.ini" (programDir ends with '/').
std::string LangIniPath(const std::string& programDir);

// programDir + code + ".po", the code used exactly as given (in UTF-8). Paths are the file system's
// bytes: programDir is kept as it is, so a folder whose name is not valid UTF-8 still works.
std::string LanguageFilePath(const std::string& programDir, std::u16string_view code);

// The language files for code in programDir, in the order they are tried: the file of the exact name
// when there is one, then the files whose names differ from it only in ASCII letter case (in byte
// order), as a file system that ignores case would have found them.
std::vector<std::string> LanguageFileCandidates(const std::string& programDir, std::u16string_view code);

// What LoadLanguage found.
struct LanguageLoad {
  std::string loaded;   // the file the texts come from; empty when no file could be loaded
  std::string missing;  // the language's own file when it could not be loaded; empty when it was
};

// Fills catalogue with the texts of the language code from programDir: the first of its candidate
// files that can be read and holds an entry. When none does, English is loaded the same way instead,
// and `missing` names the file that was asked for (LanguageFilePath of the code).
LanguageLoad LoadLanguage(TranslationCatalogue& catalogue, const std::string& programDir,
                          std::u16string_view code);

// The ".lang" file for a language code: "zh-cn" 101, "zh-tw" 102, "en" 100, "ru" 106, "spanish"
// 100, "portuguese" 109 (compared without regard to ASCII case, first match); any other 100.
std::u16string ConfigLanguageFileFor(std::u16string_view code);

}  // namespace vla::i18n
