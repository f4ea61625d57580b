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

#include "app/cli/cli_devices.h"
#include "recording_cli_io.h"
#include "search_library_doubles.h"

namespace vla::cli {
namespace {

using discovery::test::Camera;
using discovery::test::Decoder;

// Each test gets a fresh temporary program directory whose lang.ini names the language "xx". It
// also gets scripted libraries holding two decoder devices and one camera device. Run builds the
// command's environment from these members, with both nullptr slots left empty.
class CliSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
    // afterwards it holds the created directory's name.
    char pattern[] = "/tmp/vla-cli-search-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The trailing slash lets Write and the environment append file names directly.
    dir_ = std::string(pattern) + "/";
    Write("lang.ini", "xx\r\n");
    // The header message is a list of name,width pairs split by semicolons; its fourth entry is
    // empty with width 0, and the expected table shows no column for it.
    Write("xx.po",
          "msgid \"SearchListHeader\"\n"
          "msgstr \"No.,40;IP,100;Port,50;,0;Type,100;Link,50;Mask,100;Gateway,100;MAC,120;Version,100;"
          "Progress,80\"\n");
    decoder_.devices = {Decoder("192.168.1.20", "m2", VL_KIND_NVR, "Hall, \"east\""),
                        Decoder("192.168.1.3", "m1")};
    camera_.devices = {Camera("10.0.0.9", "c1")};
  }
  // remove_all also deletes files a test added, such as yy.po.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + name, std::ios::binary) << content;
  }
  // A null stop means the command is never asked to stop.
  int Run(const GlobalOptions& options, const std::atomic<bool>* stop = nullptr) {
    CliEnvironment env{dir_, decoder_, camera_, nullptr, nullptr, io_, stop};
    return RunSearchCommand(options, env);
  }
  static GlobalOptions Format(OutputFormat format) {
    GlobalOptions options;
    options.format = format;
    return options;
  }

  std::string dir_;
  discovery::test::ScriptedDecoder decoder_;
  discovery::test::ScriptedCamera camera_;
  test::RecordingCliIo io_;
};

TEST_F(CliSearchTest, TablePrintsTheWindowsColumnsAndFinalRows) {
  EXPECT_EQ(Run(Format(OutputFormat::Table)), kExitOk) << io_.err;
  EXPECT_EQ(
      io_.out,
      "No.  IP            Port    Type          Link  Mask           Gateway      MAC  Version  Progress\n"
      "1    10.0.0.9      5000    AHD_DVR       wire  255.255.0.0    10.0.0.1     c1\n"
      "2    192.168.1.3   8000    IPCamera      wire  255.255.255.0  192.168.1.1  m1   V2.0.1\n"
      "3    192.168.1.20  8000    Hall, \"east\"  wire  255.255.255.0  192.168.1.1  m2   V2.0.1\n");
  // The summary goes to the error stream, so the table on the output stream stays
  // machine-readable.
  EXPECT_EQ(io_.err, "3 devices (2 from the decoder library, 1 from the camera library)\n");
}

// Scripts read the devices by field name, in the list's order, numbers as numbers.
TEST_F(CliSearchTest, CsvAndJsonUseStableFieldNames) {
  // Only the device scripted first changes; its link becomes "wireless" and its web port 8081,
  // while the other decoder keeps 80 and the camera shows 8080.
  decoder_.devices[0].wireless = 1;
  decoder_.devices[0].msg.web_port = 8081;
  // CSV lines end in CRLF. A field with a comma is quoted and its inner quotes doubled. The
  // camera's missing version stays an empty field.
  EXPECT_EQ(Run(Format(OutputFormat::Csv)), kExitOk) << io_.err;
  EXPECT_EQ(io_.out,
            "ip,data_port,type,link,netmask,gateway,mac,version,web_port,family\r\n"
            "10.0.0.9,5000,AHD_DVR,wire,255.255.0.0,10.0.0.1,c1,,8080,camera\r\n"
            "192.168.1.3,8000,IPCamera,wire,255.255.255.0,192.168.1.1,m1,V2.0.1,80,decoder\r\n"
            "192.168.1.20,8000,\"Hall, \"\"east\"\"\",wireless,255.255.255.0,192.168.1.1,m2,V2.0.1,8081,"
            "decoder\r\n");

  // The fixture is reused, so the old table is cleared before the JSON run is compared on its own.
  io_.out.clear();
  // JSON keeps the CSV keys and order; ports are bare numbers and the empty version is "".
  EXPECT_EQ(Run(Format(OutputFormat::Json)), kExitOk) << io_.err;
  EXPECT_EQ(io_.out,
            R"([
  {
    "ip": "10.0.0.9",
    "data_port": 5000,
    "type": "AHD_DVR",
    "link": "wire",
    "netmask": "255.255.0.0",
    "gateway": "10.0.0.1",
    "mac": "c1",
    "version": "",
    "web_port": 8080,
    "family": "camera"
  },
  {
    "ip": "192.168.1.3",
    "data_port": 8000,
    "type": "IPCamera",
    "link": "wire",
    "netmask": "255.255.255.0",
    "gateway": "192.168.1.1",
    "mac": "m1",
    "version": "V2.0.1",
    "web_port": 80,
    "family": "decoder"
  },
  {
    "ip": "192.168.1.20",
    "data_port": 8000,
    "type": "Hall, \"east\"",
    "link": "wireless",
    "netmask": "255.255.255.0",
    "gateway": "192.168.1.1",
    "mac": "m2",
    "version": "V2.0.1",
    "web_port": 8081,
    "family": "decoder"
  }
]
)");
}

TEST_F(CliSearchTest, NoDeviceGivesHintsAndItsOwnExitCode) {
  decoder_.devices.clear();
  camera_.devices.clear();
  // The scope is read through the recording I/O's environment, but the port base comes from the
  // process environment. It is unset right after the run so later tests do not see it; the hint
  // names that base and the next port.
  io_.env["VLA_SEARCH_SCOPE"] = "loopback";
  ::setenv("VLA_PORT_BASE", "25000", 1);
  // With no device, the JSON run still prints an empty array.
  EXPECT_EQ(Run(Format(OutputFormat::Json)), kExitNoDevice);
  ::unsetenv("VLA_PORT_BASE");
  EXPECT_EQ(io_.out, "[]\n");
  EXPECT_NE(io_.err.find("no device answered the search (scope: loopback)"), std::string::npos) << io_.err;
  EXPECT_NE(io_.err.find("firewall blocks UDP ports 25000 and 25001"), std::string::npos) << io_.err;
}

TEST_F(CliSearchTest, LangOptionChoosesTheLanguageFile) {
  Write("yy.po",
        "msgid \"SearchListHeader\"\nmsgstr \"Nr,10;Adresse,20;Port,10;,0;Typ,10;Verbindung,10\"\n"
        "msgid \"wire\"\nmsgstr \"Kabel\"\n");
  GlobalOptions options;
  options.language = "yy";
  EXPECT_EQ(Run(options), kExitOk);
  // Only the header line is compared. Adresse is padded to 14 because the widest address has 12
  // characters.
  EXPECT_EQ(io_.out.substr(0, io_.out.find('\n')), "Nr  Adresse       Port    Typ           Verbindung");
  // The rows' texts are in the language too, as in the window.
  EXPECT_NE(io_.out.find("IPCamera      Kabel"), std::string::npos) << io_.out;
}

// An explicit language whose file is missing stops before any search, so there is no output and no
// decoder call.
TEST_F(CliSearchTest, MissingLanguageFileOfLangOptionIsAnError) {
  GlobalOptions options;
  options.language = "zz";
  EXPECT_EQ(Run(options), kExitUsage);
  EXPECT_NE(io_.err.find("zz.po"), std::string::npos) << io_.err;
  EXPECT_EQ(io_.out, "");
  EXPECT_EQ(decoder_.calls, 0);
}

// A missing file named by lang.ini only warns. The four newlines are the header plus three rows.
TEST_F(CliSearchTest, MissingLanguageFileOfLangIniWarnsAndSearches) {
  Write("lang.ini", "qq\n");
  EXPECT_EQ(Run(Format(OutputFormat::Table)), kExitOk);
  EXPECT_NE(io_.err.find("qq.po"), std::string::npos) << io_.err;
  EXPECT_EQ(std::count(io_.out.begin(), io_.out.end(), '\n'), 4);
}

// A failing decoder search prints an empty array, so the camera's device is left out too.
TEST_F(CliSearchTest, FailedDecoderSearchIsReportedNotHidden) {
  decoder_.result_override = -3;
  EXPECT_EQ(Run(Format(OutputFormat::Json)), kExitFailed);
  EXPECT_EQ(io_.out, "[]\n");
  EXPECT_NE(io_.err.find("failed (-3)"), std::string::npos) << io_.err;
}

// The flag is set before the run, so the command ends without searching at all.
TEST_F(CliSearchTest, StopEndsWithTheInterruptedCode) {
  std::atomic<bool> stop{true};
  EXPECT_EQ(Run(GlobalOptions{}, &stop), kExitInterrupted);
  EXPECT_EQ(decoder_.calls, 0);
}

// The extra decoder repeats an address and has an upper-case, hyphenated MAC. "aa:bb:cc:00:00:01"
// and "C1" still match, so MAC matching ignores case and separator. In cells, index 1 is the
// address and index 8 the MAC.
TEST_F(CliSearchTest, SelectionByAddressMacOrAll) {
  decoder_.devices.push_back(discovery::test::Decoder("192.168.1.3", "AA-BB-CC-00-00-01"));
  DeviceSearch search(decoder_, camera_);
  search.Run();
  ASSERT_EQ(search.Devices().size(), 4u);

  DeviceSelection selection;
  selection.ips = {"192.168.1.3", "10.9.9.9"};
  selection.macs = {"aa:bb:cc:00:00:01", "C1"};
  const SelectionResult picked = SelectDevices(search.Devices(), selection);
  // Two rows show 192.168.1.3; one of them also matches the MAC: each device is picked once, in
  // list order, and the selectors that matched nothing are named.
  ASSERT_EQ(picked.devices.size(), 3u);
  EXPECT_EQ(picked.devices[0]->cells[8], u"c1");
  EXPECT_EQ(picked.devices[1]->cells[1], u"192.168.1.3");
  EXPECT_EQ(picked.devices[2]->cells[1], u"192.168.1.3");
  EXPECT_EQ(picked.unmatched, std::vector<std::string>{"10.9.9.9"});
  EXPECT_EQ(picked.devices[0]->family, discovery::DeviceFamily::CameraSearch);

  DeviceSelection all;
  all.all = true;
  // all=true takes every listed device, duplicates of an address included.
  EXPECT_EQ(SelectDevices(search.Devices(), all).devices.size(), 4u);
}

}  // namespace
}  // namespace vla::cli
