/*
 * Chooses and loads the program's translations. ReadLanguageCode takes the code from the first
 * line of lang.ini. LanguageFileCandidates lists the matching .po files in the program directory,
 * the exact name first and then names that differ only in ASCII case. LoadLanguage loads the first
 * candidate that yields a real entry, falls back to the default language, and ends with an empty
 * catalogue. Paths are built by plain concatenation, so programDir must end with its separator or
 * be empty.
 */
#include "i18n/language.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/translation_catalogue.h"
#include "platform/text.h"

namespace vla::i18n {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

template <typename Char>
Char LowerAscii(Char c) {
  // Only A to Z shift, by 32 to a to z; every other unit, non-ASCII ones included, is compared
  // unchanged.
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + 32) : c;
}

template <typename Char>
bool SameIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return SameIgnoringAsciiCase(a, b);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return SameIgnoringAsciiCase(a, b);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts; directories and failed
  // lookups do not.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file "loads" when it can be read and gives at least one text under a real key (the header's
// empty key alone does not count).
bool LoadFrom(TranslationCatalogue& catalogue, const std::string& path) {
  if (!catalogue.Load(path)) return false;
  for (const auto& entry : catalogue.Entries()) {
    if (!entry.first.empty()) return true;
  }
  return false;
}

constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 6> kConfigLanguageFiles = {{
    {u"zh-cn", u"101.lang"},
    {u"zh-tw", u"102.lang"},
    {u"en", u"100.lang"},
    {u"ru", u"106.lang"},
    {u"spanish", u"100.lang"},
    {u"portuguese", u"109.lang"},
}};

}  // namespace

std::u16string ReadLanguageCode(const std::string& langIniPath) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(langIniPath.c_str(), "rb"));
  // A lang.ini that cannot be opened gives kDefaultLanguage, just as an empty first line does.
  if (!file) return std::u16string(kDefaultLanguage);
  std::string line;
  int c = std::getc(file.get());
  for (; c != EOF && c != '\n'; c = std::getc(file.get())) line += static_cast<char>(c);
  // Text mode: a CR directly before the LF belongs to the line end.
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::u16string(kDefaultLanguage);
  return platform::NarrowToWideString(line, platform::CodePage::Ansi);
}

std::string LangIniPath(const std::string& programDir) {
  return programDir + "lang.ini";
}

std::string LanguageFilePath(const std::string& programDir, std::u16string_view code) {
  return programDir + platform::Utf16ToUtf8(code) + ".po";
}

std::vector<std::string> LanguageFileCandidates(const std::string& programDir, std::u16string_view code) {
  std::vector<std::string> candidates;
  const std::string exact = LanguageFilePath(programDir, code);
  if (IsRegularFile(exact)) candidates.push_back(exact);

  // The program came from a file system that ignores letter case: "zh-CN" found "zh-cn.po" there.
  const std::string wanted = platform::Utf16ToUtf8(code) + ".po";
  std::vector<std::string> other_case;
  // An empty programDir means the current directory, which matches the bare names the candidate
  // paths then get.
  std::unique_ptr<DIR, DirCloser> dir(::opendir(programDir.empty() ? "." : programDir.c_str()));
  if (dir) {
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      // The exact name was handled above, so only the variants in other letter case are kept here.
      if (name == wanted || !EqualsIgnoringAsciiCase(name, wanted)) continue;
      if (IsRegularFile(programDir + std::string(name))) other_case.emplace_back(name);
    }
  }
  // readdir returns names in no set order, so sorting makes the choice repeatable: "ZH-CN.po" is
  // tried before "zh-cn.po" because uppercase bytes sort first.
  std::sort(other_case.begin(), other_case.end());
  for (const std::string& name : other_case) candidates.push_back(programDir + name);
  return candidates;
}

LanguageLoad LoadLanguage(TranslationCatalogue& catalogue, const std::string& programDir,
                          std::u16string_view code) {
  LanguageLoad result;
  auto load_first = [&](std::u16string_view language) {
    for (const std::string& path : LanguageFileCandidates(programDir, language)) {
      if (LoadFrom(catalogue, path)) {
        result.loaded = path;
        return true;
      }
    }
    return false;
  };
  if (load_first(code)) return result;
  // missing is set whenever the requested code failed, even when the default language then loads.
  result.missing = LanguageFilePath(programDir, code);
  // The comparison is exact, so a code that differs from kDefaultLanguage only in case still tries
  // the default.
  if (code != kDefaultLanguage && load_first(kDefaultLanguage)) return result;
  // Replacing the catalogue drops whatever the failed attempts may have left in it.
  catalogue = TranslationCatalogue();  // nothing usable: every text shows its key
  return result;
}

std::u16string ConfigLanguageFileFor(std::u16string_view code) {
  for (const auto& [language, file] : kConfigLanguageFiles) {
    // Codes match ignoring ASCII case; a code not in the table gets kDefaultConfigLanguageFile.
    if (EqualsIgnoringAsciiCase(code, language)) return std::u16string(file);
  }
  return std::u16string(kDefaultConfigLanguageFile);
}

}  // namespace vla::i18n
