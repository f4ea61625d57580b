// Language selection without a window: the first line of lang.ini, the ".po" path and the ".lang"
// name for a language code.
#include "i18n/language.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace vla::i18n;

class LangIni : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vla-lang-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::u16string Read(const std::string& bytes) {
    const std::string path = LangIniPath(dir_);
    std::FILE* f = std::fopen(path.c_str(), "wb");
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

TEST(LanguageFiles, PoPathUsesTheCodeExactly) {
  EXPECT_EQ(LangIniPath("/opt/vla/"), "/opt/vla/lang.ini");
  EXPECT_EQ(LanguageFilePath("/opt/vla/", u"en"), u"/opt/vla/en.po");
  EXPECT_EQ(LanguageFilePath("/opt/vla/", u"ZH-CN"), u"/opt/vla/ZH-CN.po");
  EXPECT_EQ(LanguageFilePath("/opt/vla/", u"en "), u"/opt/vla/en .po");
  EXPECT_EQ(LanguageFilePath("/opt/vl\xc3\xa4/", u"spanish"), u"/opt/vl\u00e4/spanish.po");
}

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
