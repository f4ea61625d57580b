// vlassistant-cli against the device simulator on loopback: the printed rows are the scenario's
// devices, merged, typed, sorted by address and numbered as the window shows them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/cli/cli_output.h"
#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "listview/device_list_model.h"
#include "platform/program_dir.h"
#include "platform/text.h"
#include "sim_launcher.h"

namespace {

struct CommandResult {
  int exit_code = -1;
  std::string out;
};

// Runs a command line through the shell, bounded by `timeout`, and collects its standard output.
CommandResult RunBounded(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen(("timeout -k 5 120 " + command).c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// RFC 4180 records (CRLF line ends, quoted fields with doubled quotes).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      ++i;
    } else {
      field.push_back(c);
    }
  }
  return records;
}

// The titles the program directory's language gives, at least the eleven fixed columns.
std::vector<std::string> ExpectedTitles(const std::string& program_dir) {
  const std::u16string code = vla::i18n::ReadLanguageCode(vla::i18n::LangIniPath(program_dir));
  vla::i18n::TranslationCatalogue catalogue;
  catalogue.Load(vla::i18n::LanguageFilePath(program_dir, code));
  vla::listview::DeviceListModel model;
  const std::u16string header = catalogue.Translate(u"SearchListHeader");
  model.SetColumns(header);
  std::vector<std::string> titles;
  for (const auto& title : vla::cli::TableFromModel(model).titles)
    titles.push_back(vla::platform::Utf16ToUtf8(title));
  return titles;
}

class CliSearchE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vla-cli-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    cli_ = vla::platform::ProgramDirectory() + "vlassistant-cli";
    ASSERT_EQ(::access(cli_.c_str(), X_OK), 0) << "missing " << cli_;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string cli_;
};

TEST_F(CliSearchE2eTest, CsvRowsAreTheScenariosDevicesSortedAndNumbered) {
  const std::string scenario = dir_ + "/lab.scn";
  std::ofstream(scenario)
      << "set reply_delay_max=50\n"
         "decoder ip=127.20.0.10 mac=00:11:22:33:44:01 name=IPkamepa kind=camera wireless=1 "
         "version=V2.1.0.7 netmask=255.255.0.0 gateway=127.20.0.1\n"
         "recorder ip=127.20.0.3 mac=00:11:22:33:44:03 kind=nvr name=\"東京 NVR\" version=V4.0\n"
         "camera ip=127.20.0.4 mac=00:11:22:33:44:04 type=AHD\n"
         "decoder ip=127.20.0.2 mac=00:11:22:33:44:02 kind=0x12345678 dns=0\n";
  vla::test::SimLauncher sim({"--scenario", scenario});
  ASSERT_TRUE(sim.ready()) << sim.failure();
  sim.apply_environment();  // the port base reaches the program through its environment

  const CommandResult result =
      RunBounded(cli_ + " search --scope loopback --format csv 2>" + dir_ + "/err.txt");
  std::string err;
  std::getline(std::ifstream(dir_ + "/err.txt"), err, '\0');
  ASSERT_EQ(result.exit_code, 0) << err;

  const auto records = ParseCsv(result.out);
  ASSERT_EQ(records.size(), 5u) << result.out << err;
  EXPECT_EQ(records[0], ExpectedTitles(vla::platform::ProgramDirectory()));

  const std::string port = std::to_string(sim.port_base() + 10);
  using Row = std::vector<std::string>;
  const std::vector<Row> expected = {
      {"1", "127.20.0.2", port, "", "IPCamera", "wire", "255.0.0.0", "127.0.0.1", "00:11:22:33:44:02",
       "V1.0.0", ""},
      {"2", "127.20.0.3", port, "", "東京 NVR", "wire", "255.0.0.0", "127.0.0.1", "00:11:22:33:44:03", "V4.0",
       ""},
      {"3", "127.20.0.4", port, "", "AHD_DVR", "wire", "255.0.0.0", "127.0.0.1", "00:11:22:33:44:04", "", ""},
      {"4", "127.20.0.10", port, "", "IPkamepa", "wireless", "255.255.0.0", "127.20.0.1", "00:11:22:33:44:01",
       "V2.1.0.7", ""},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_GE(records[i + 1].size(), 11u);
    EXPECT_EQ(Row(records[i + 1].begin(), records[i + 1].begin() + 11), expected[i]) << "row " << i + 1;
  }
}

TEST_F(CliSearchE2eTest, BadArgumentsAreRefusedWithoutSearching) {
  const CommandResult result = RunBounded(cli_ + " search --scope wan 2>/dev/null");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
}

}  // namespace
