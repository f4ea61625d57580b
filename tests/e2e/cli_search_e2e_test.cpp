// vlassistant-cli against the device simulator on loopback: the printed rows are the scenario's
// devices, merged, typed, sorted by address and numbered as the window shows them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli_output.h"
#include "cli_run.h"
#include "i18n/language.h"
#include "i18n/translation_catalogue.h"
#include "listview/device_list_model.h"
#include "platform/program_dir.h"
#include "platform/text.h"
#include "sim_launcher.h"

namespace {

using vla::test::CliRun;

// RFC 4180 records (CRLF line ends, quoted fields with doubled quotes).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  // Fields gather in field and records in record. For example, the input "a""b",c followed by CRLF
  // gives one record holding a"b and c.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // This is checked before the closing quote so that a doubled quote is kept as data instead
      // of ending the quoted part; the ++i skips its second half.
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
  // Text after the final CRLF is not returned, so a record counts only if the program's CSV ends
  // it with CRLF.
  return records;
}

// The titles the program directory's language gives, at least the eleven fixed columns.
std::vector<std::string> ExpectedTitles(const std::string& program_dir) {
  // The language is the one named in the program directory's lang.ini, so the titles match
  // whatever language the installed program prints in.
  const std::u16string code = vla::i18n::ReadLanguageCode(vla::i18n::LangIniPath(program_dir));
  vla::i18n::TranslationCatalogue catalogue;
  vla::i18n::LoadLanguage(catalogue, program_dir, code);
  vla::listview::DeviceListModel model;
  const std::u16string header = catalogue.Translate(u"SearchListHeader");
  // The translated header goes through the same model and the CLI's TableFromModel, so the
  // expected titles are built the way the printed table builds them. Only the first two are
  // compared below.
  model.SetColumns(header);
  std::vector<std::string> titles;
  for (const auto& title : vla::cli::TableFromModel(model).titles)
    titles.push_back(vla::platform::Utf16ToUtf8(title));
  return titles;
}

class CliSearchE2eTest : public vla::test::CliSimTest {
 protected:
  CliSearchE2eTest() : CliSimTest("vla-cli-e2e") {}
};

// Runs the program with its standard error in a file; returns the result and that text.
CliRun RunCli(const std::string& cli, const std::string& args, const std::string& dir, std::string& err) {
  const CliRun result = vla::test::RunBounded(cli + " " + args, 120, dir + "/err.txt");
  // err is overwritten on each call, so it always holds the last run's standard error.
  err = result.err;
  return result;
}

TEST_F(CliSearchE2eTest, PrintsTheScenariosDevicesSortedInEveryFormat) {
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
  // Every device is expected to report this data port: as text in CSV and as a number in JSON.
  const std::string port = std::to_string(sim.port_base() + 10);
  std::string err;

  // The table: the window's titles, order and row numbers.
  const CliRun table = RunCli(cli_, "search --scope loopback", dir_, err);
  ASSERT_EQ(table.exit_code, 0) << err;
  // Three come from the decoder library, namely the two decoder lines and the recorder; the camera
  // line is the one from the camera library.
  EXPECT_EQ(err, "4 devices (3 from the decoder library, 1 from the camera library)\n");
  std::istringstream lines(table.out);
  std::string line;
  std::vector<std::string> table_lines;
  while (std::getline(lines, line)) table_lines.push_back(line);
  // A title line and one line per device.
  ASSERT_EQ(table_lines.size(), 5u) << table.out;
  const std::vector<std::string> titles = ExpectedTitles(vla::platform::ProgramDirectory());
  EXPECT_EQ(table_lines[0].rfind(titles[0], 0), 0u) << table_lines[0];
  EXPECT_NE(table_lines[0].find(titles[1]), std::string::npos) << table_lines[0];
  EXPECT_EQ(table_lines[1].rfind("1    127.20.0.2", 0), 0u) << table_lines[1];
  EXPECT_EQ(table_lines[4].rfind("4    127.20.0.10", 0), 0u) << table_lines[4];

  // CSV: a header of field names, then one record per device in the list's order.
  const CliRun csv = RunCli(cli_, "search --scope loopback --format csv", dir_, err);
  ASSERT_EQ(csv.exit_code, 0) << err;
  using Row = std::vector<std::string>;
  const std::vector<Row> expected = {
      {"ip", "data_port", "type", "link", "netmask", "gateway", "mac", "version", "web_port", "family"},
      {"127.20.0.2", port, "IPCamera", "wire", "255.0.0.0", "127.0.0.1", "00:11:22:33:44:02", "V1.0.0", "80",
       "decoder"},
      {"127.20.0.3", port, "東京 NVR", "wire", "255.0.0.0", "127.0.0.1", "00:11:22:33:44:03", "V4.0", "80",
       "decoder"},
      {"127.20.0.4", port, "AHD_DVR", "wire", "255.0.0.0", "127.0.0.1", "00:11:22:33:44:04", "", "80",
       "camera"},
      {"127.20.0.10", port, "IPkamepa", "wireless", "255.255.0.0", "127.20.0.1", "00:11:22:33:44:01",
       "V2.1.0.7", "80", "decoder"},
  };
  EXPECT_EQ(ParseCsv(csv.out), expected) << csv.out;

  // JSON: the same devices by field name, numbers as numbers.
  const CliRun json = RunCli(cli_, "--format json search --scope loopback", dir_, err);
  ASSERT_EQ(json.exit_code, 0) << err;
  const nlohmann::json devices = nlohmann::json::parse(json.out);
  ASSERT_TRUE(devices.is_array());
  ASSERT_EQ(devices.size(), 4u);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const nlohmann::json& device = devices[i];
    // expected[0] is the CSV header, so device i matches row i + 1.
    const Row& row = expected[i + 1];
    EXPECT_EQ(device.at("ip"), row[0]);
    // data_port must be a number in JSON, so it is compared with the parsed integer rather than
    // the text.
    EXPECT_EQ(device.at("data_port"), std::stoi(port));
    EXPECT_EQ(device.at("type"), row[2]);
    EXPECT_EQ(device.at("mac"), row[6]);
    EXPECT_TRUE(device.at("web_port").is_number_integer());
    EXPECT_EQ(device.at("family"), row[9]);
  }
}

TEST_F(CliSearchE2eTest, NoDeviceAnsweringHasItsOwnExitCode) {
  // Nobody listens on this port base.
  ::setenv("VLA_PORT_BASE", std::to_string(vla::test::pick_free_port_base()).c_str(), 1);
  std::string err;
  const CliRun result = RunCli(cli_, "search --scope loopback --format json", dir_, err);
  EXPECT_EQ(result.exit_code, 3) << err;
  // Even with no device, the JSON format prints an empty array; exit code 3 sets this case apart
  // from a failure.
  EXPECT_EQ(result.out, "[]\n");
  EXPECT_NE(err.find("no device answered"), std::string::npos) << err;
}

TEST_F(CliSearchE2eTest, BadArgumentsAreRefusedWithoutSearching) {
  std::string err;
  // A scope outside the allowed ones, a password given as an argument, an unknown command and no
  // arguments at all: each ends with exit 2, nothing on standard output and a message on standard
  // error.
  for (const char* args : {"search --scope wan", "search --password secret", "frobnicate", ""}) {
    const CliRun result = RunCli(cli_, args, dir_, err);
    EXPECT_EQ(result.exit_code, 2) << args;
    EXPECT_EQ(result.out, "") << args;
    EXPECT_FALSE(err.empty()) << args;
  }
  const CliRun version = RunCli(cli_, "--version", dir_, err);
  EXPECT_EQ(version.exit_code, 0);
  // rfind at position 0 tests that the output starts with the program's name.
  EXPECT_EQ(version.out.rfind("vlassistant-cli ", 0), 0u) << version.out;
}

}  // namespace
