// Language selection without a window: the first line of lang.ini, which ".po" file a code loads
// (and the English fallback), and the ".lang" name for a language code.
#include "i18n/language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "i18n/translation_catalogue.h"

namespace {

using namespace vla::i18n;

// Each test gets a fresh folder from mkdtemp, and TearDown removes it with errors ignored.
class LangIni : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vla-lang-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern's own buffer, so afterwards pattern holds the name of
    // the folder it created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes the bytes unchanged (binary mode keeps "\r\n") to lang.ini in the test folder, then
  // returns ReadLanguageCode of that file.
  std::u16string Read(const std::string& bytes) {
    const std::string path = LangIniPath(dir_);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // EXPECT, not ASSERT, because this function returns a value. If the open fails, the read still
    // runs and finds no file, giving "en".
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return ReadLanguageCode(path);
  }
  std::string dir_;
};

TEST_F(LangIni, OnlyTheFirstLineCountsWithItsLineEndStrippedAndNothingTrimmed) {
  struct Case {
    std::string file;
    std::u16string code;
  };
  // Only the first line counts. A trailing "\n" or "\r\n" is removed, but spaces, tabs and a '\r'
  // inside the line stay. An empty first line gives "en" even when later lines hold a code.
  for (const Case& c : {Case{"zh-cn\n", u"zh-cn"}, Case{"ZH-CN\r\nru\r\n", u"ZH-CN"}, Case{"ru", u"ru"},
                        Case{"en \n", u"en "}, Case{"  spanish\t\n", u"  spanish\t"}, Case{"", u"en"},
                        Case{"\n", u"en"}, Case{"\r\n", u"en"}, Case{"\nru\n", u"en"},
                        Case{"r\ru\n", u"r\ru"}, Case{"portuguese\n\n", u"portuguese"}}) {
    EXPECT_EQ(Read(c.file), c.code) << c.file;
  }
}

TEST_F(LangIni, AMissingFileMeansEnglish) {
  EXPECT_EQ(ReadLanguageCode(dir_ + "no-such-lang.ini"), u"en");
}

// The code and ".po" are appended to the folder unchanged, keeping letter case and spaces. The
// folder's bytes are not re-encoded, so "/opt/vl\xff\xfe/" with "ru" gives
// "/opt/vl\xff\xfe/ru.po".
TEST(LanguageFiles, PoPathUsesTheCodeExactlyAndKeepsTheFolderBytes) {
  EXPECT_EQ(LangIniPath("/opt/vla/"), "/opt/vla/lang.ini");
  EXPECT_EQ(LanguageFilePath("/opt/vla/", u"en"), "/opt/vla/en.po");
  EXPECT_EQ(LanguageFilePath("/opt/vla/", u"ZH-CN"), "/opt/vla/ZH-CN.po");
  EXPECT_EQ(LanguageFilePath("/opt/vla/", u"en "), "/opt/vla/en .po");
  EXPECT_EQ(LanguageFilePath("/opt/vl\xc3\xa4/", u"spanish"), "/opt/vl\xc3\xa4/spanish.po");
  // A folder name that is not UTF-8 (legal on Linux) stays as it is.
  EXPECT_EQ(LanguageFilePath("/opt/vl\xff\xfe/", u"ru"), "/opt/vl\xff\xfe/ru.po");
}

// Which language file a code loads. Every case runs in a program folder whose name is not valid
// UTF-8, so a path that went through UTF-16 and back would find nothing at all.
struct LoadCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name -> content; "/" makes a folder
  std::u16string code;
  std::string loaded;    // file name, "" for none
  std::string missing;   // file name, "" when the language's own file loaded
  // When nothing loads, Translate returns the key itself, "WindowTitle".
  std::u16string title;  // what "WindowTitle" gives afterwards
};

// Lets gtest print a case by its name in failure messages instead of a byte dump.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

// Builds a one-entry .po file, so the file that loaded can be told apart by the title it gives.
std::string Po(const std::string& title) {
  return "msgid \"WindowTitle\"\nmsgstr \"" + title + "\"\n";
}

// Holds only the empty-msgid header, with no real entry.
const std::string kHeaderOnly = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";

class LanguageLoadTest : public ::testing::TestWithParam<LoadCase> {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vla-lang-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The program folder sits inside root_ and its name bytes are not valid UTF-8. TearDown
    // removes root_, which covers it.
    dir_ = root_ + "/prog\xff\xfe\x80-dir/";
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
  std::string dir_;
};

// The order is the exact file name, then a name differing only in letter case, then English by the
// same two steps. loaded and missing are full paths under dir_, or empty when they do not apply.
TEST_P(LanguageLoadTest, ExactNameThenOtherCaseThenEnglish) {
  const LoadCase& c = GetParam();
  for (const auto& [name, content] : c.files) {
    // A content of "/" makes a folder with the .po name, which must not count as a language file.
    if (content == "/") {
      ASSERT_EQ(::mkdir((dir_ + name).c_str(), 0700), 0);
      continue;
    }
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  vla::i18n::TranslationCatalogue catalogue;
  const LanguageLoad load = LoadLanguage(catalogue, dir_, c.code);
  // Expected paths are built from dir_, so they also check that the non-UTF-8 folder bytes came
  // through unchanged.
  EXPECT_EQ(load.loaded, c.loaded.empty() ? "" : dir_ + c.loaded);
  EXPECT_EQ(load.missing, c.missing.empty() ? "" : dir_ + c.missing);
  EXPECT_EQ(catalogue.Translate(u"WindowTitle"), c.title);
}

// Two examples. In "EmptyExactFileTriesOtherCase", xx.po is empty, so XX.po loads and missing
// stays "" because the language's own file, in other letter case, was found. In
// "EnglishItselfMissing", nothing loads and missing is en.po.
INSTANTIATE_TEST_SUITE_P(
    Files, LanguageLoadTest,
    ::testing::Values(
        LoadCase{"ExactName",
                 {{"de.po", Po("Deutsch")}, {"en.po", Po("English")}},
                 u"de",
                 "de.po",
                 "",
                 u"Deutsch"},
        LoadCase{
            "MissingFallsBackToEnglish", {{"en.po", Po("English")}}, u"de", "en.po", "de.po", u"English"},
        LoadCase{"OtherLetterCase",
                 {{"zh-cn.po", Po("Chinese")}, {"en.po", Po("English")}},
                 u"zh-CN",
                 "zh-cn.po",
                 "",
                 u"Chinese"},
        LoadCase{"ExactNameBeforeOtherCase",
                 {{"zh-cn.po", Po("lower")}, {"ZH-CN.po", Po("upper")}},
                 u"ZH-CN",
                 "ZH-CN.po",
                 "",
                 u"upper"},
        LoadCase{"LeadingBlankIsPartOfTheName",
                 {{"ru.po", Po("Russian")}, {"en.po", Po("English")}},
                 u" ru",
                 "en.po",
                 " ru.po",
                 u"English"},
        LoadCase{"EmptyExactFileTriesOtherCase",
                 {{"xx.po", ""}, {"XX.po", Po("upper")}, {"en.po", Po("English")}},
                 u"xx",
                 "XX.po",
                 "",
                 u"upper"},
        LoadCase{"HeaderOnlyFileDoesNotCount",
                 {{"xx.po", kHeaderOnly}, {"en.po", Po("English")}},
                 u"xx",
                 "en.po",
                 "xx.po",
                 u"English"},
        LoadCase{"AFolderIsNoLanguageFile",
                 {{"de.po", "/"}, {"en.po", Po("English")}},
                 u"de",
                 "en.po",
                 "de.po",
                 u"English"},
        LoadCase{"EnglishInOtherCase", {{"EN.po", Po("English")}}, u"de", "EN.po", "de.po", u"English"},
        LoadCase{"NothingLoads", {{"fr.po", Po("French")}}, u"de", "", "de.po", u"WindowTitle"},
        LoadCase{"EnglishItselfMissing", {}, u"en", "", "en.po", u"WindowTitle"}),
    [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

// The whole code is compared with only letter case ignored. Any code outside the table, including
// "spanish", a trailing space, a prefix, a longer code or an empty one, gives "100.lang", the same
// file as "en".
TEST(LanguageFiles, ConfigLanguageFileIgnoresCaseOnly) {
  struct Case {
    std::u16string_view code;
    std::u16string_view file;
  };
  for (const Case& c : {Case{u"zh-cn", u"101.lang"}, Case{u"ZH-CN", u"101.lang"}, Case{u"Zh-Tw", u"102.lang"},
                        Case{u"en", u"100.lang"}, Case{u"EN", u"100.lang"}, Case{u"ru", u"106.lang"},
                        Case{u"RU", u"106.lang"}, Case{u"ru ", u"100.lang"}, Case{u"spanish", u"100.lang"},
                        Case{u"portuguese", u"109.lang"}, Case{u"Portuguese", u"109.lang"},
                        Case{u"portugues", u"100.lang"}, Case{u"zh", u"100.lang"},
                        Case{u"zh-cn-x", u"100.lang"}, Case{u"fr", u"100.lang"}, Case{u"", u"100.lang"}}) {
    EXPECT_EQ(ConfigLanguageFileFor(c.code), c.file) << std::string(c.code.begin(), c.code.end());
  }
}

}  // namespace
