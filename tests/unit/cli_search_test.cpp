// The "search" command of vlassistant-cli with scripted search libraries and a temporary program
// directory holding lang.ini and a language file.
#include "app/cli/cli_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "search_library_doubles.h"

namespace vla::cli {
namespace {

using discovery::test::Camera;
using discovery::test::Decoder;

class CliSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vla-cli-search-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
    Write("lang.ini", "xx\r\n");
    Write("xx.po",
          "msgid \"SearchListHeader\"\n"
          "msgstr \"No.,40;IP,100;Port,50;,0;Type,100;Link,50;Mask,100;Gateway,100;MAC,120;Version,100;"
          "Progress,80\"\n");
    decoder_.devices = {Decoder("192.168.1.20", "m2", VL_KIND_NVR, "Hall, \"east\""),
                        Decoder("192.168.1.3", "m1")};
    camera_.devices = {Camera("10.0.0.9", "c1")};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + name, std::ios::binary) << content;
  }
  int Run(SearchOptions options) { return RunSearchCommand(options, dir_, decoder_, camera_, output_); }

  std::string dir_;
  discovery::test::ScriptedDecoder decoder_;
  discovery::test::ScriptedCamera camera_;
  CommandOutput output_;
};

TEST_F(CliSearchTest, PrintsTheWindowsColumnsAndFinalRows) {
  SearchOptions options;
  options.format = OutputFormat::Csv;
  EXPECT_EQ(Run(options), kExitOk) << output_.err;
  EXPECT_EQ(output_.out,
            "No.,IP,Port,,Type,Link,Mask,Gateway,MAC,Version,Progress\r\n"
            "1,10.0.0.9,5000,,AHD_DVR,wire,255.255.0.0,10.0.0.1,c1,,\r\n"
            "2,192.168.1.3,8000,,IPCamera,wire,255.255.255.0,192.168.1.1,m1,V2.0.1,\r\n"
            "3,192.168.1.20,8000,,\"Hall, \"\"east\"\"\",wire,255.255.255.0,192.168.1.1,m2,V2.0.1,\r\n");
  EXPECT_EQ(output_.err, "");
}

TEST_F(CliSearchTest, LangOptionChoosesTheLanguageFile) {
  Write("yy.po", "msgid \"SearchListHeader\"\nmsgstr \"Nr,10;Adresse,20\"\n");
  SearchOptions options;
  options.language = "yy";
  options.format = OutputFormat::Table;
  EXPECT_EQ(Run(options), kExitOk);
  EXPECT_EQ(output_.out.substr(0, output_.out.find('\n')), "Nr  Adresse");
}

TEST_F(CliSearchTest, MissingLanguageFileOfLangOptionIsAnError) {
  SearchOptions options;
  options.language = "zz";
  EXPECT_EQ(Run(options), kExitUsage);
  EXPECT_NE(output_.err.find("zz.po"), std::string::npos) << output_.err;
  EXPECT_EQ(output_.out, "");
  EXPECT_EQ(decoder_.calls, 0);
}

TEST_F(CliSearchTest, MissingLanguageFileOfLangIniWarnsAndSearches) {
  Write("lang.ini", "qq\n");
  SearchOptions options;
  options.format = OutputFormat::Csv;
  EXPECT_EQ(Run(options), kExitOk);
  EXPECT_NE(output_.err.find("qq.po"), std::string::npos) << output_.err;
  EXPECT_EQ(output_.out.substr(0, output_.out.find('\r')), ",,,,,,,,,,");
  EXPECT_EQ(std::count(output_.out.begin(), output_.out.end(), '\n'), 4);
}

TEST_F(CliSearchTest, FailedDecoderSearchIsReportedNotHidden) {
  decoder_.result_override = -3;
  SearchOptions options;
  options.format = OutputFormat::Json;
  EXPECT_EQ(Run(options), kExitSearchFailed);
  EXPECT_EQ(output_.out, "[]\n");
  EXPECT_NE(output_.err.find("failed (-3)"), std::string::npos) << output_.err;
}

TEST_F(CliSearchTest, StopEndsWithTheInterruptedCode) {
  std::atomic<bool> stop{true};
  EXPECT_EQ(RunSearchCommand(SearchOptions{}, dir_, decoder_, camera_, output_, &stop), kExitInterrupted);
  EXPECT_EQ(decoder_.calls, 0);
}

}  // namespace
}  // namespace vla::cli
