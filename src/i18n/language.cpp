#include "i18n/language.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/text.h"

namespace vla::i18n {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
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

std::u16string LanguageFilePath(const std::string& programDir, std::u16string_view code) {
  return platform::Utf8ToUtf16(programDir) + std::u16string(code) + u".po";
}

std::u16string ConfigLanguageFileFor(std::u16string_view code) {
  for (const auto& [language, file] : kConfigLanguageFiles) {
    if (EqualsIgnoringAsciiCase(code, language)) return std::u16string(file);
  }
  return std::u16string(kDefaultConfigLanguageFile);
}

}  // namespace vla::i18n
