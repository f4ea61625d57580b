// The "netparams" command of vlassistant-cli with scripted libraries: the options it takes, what
// `show` prints, the record `set` sends (options left out keep the device's values), the search
// after a set, confirmations, and the exit code of every outcome.
#include "app/cli/cli_netparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "recording_cli_io.h"
#include "search_library_doubles.h"

namespace vla::cli {
namespace {

using discovery::test::Camera;
using discovery::test::Decoder;
using discovery::test::SetField;

// The decoder library's search and its three broadcasts, scripted.
class BroadcastingDecoder final : public discovery::test::ScriptedDecoder {
 public:
  // Every broadcast returns this value. A negative value makes the command fail, and on_set_ip
  // runs only when the value is zero or more.
  int result = 0;
  std::function<void()> on_set_ip;  // what the device does when it accepts a set-IP
  // Each message sent is kept in order, so tests can check the exact fields of every broadcast.
  std::vector<_msg_setip_t> set_ip;
  std::vector<_msg_broadcast_t> defaults, factory;
  int BroadcastSetIp(const _msg_setip_t& m) override {
    set_ip.push_back(m);
    if (result >= 0 && on_set_ip) on_set_ip();
    return result;
  }
  int BroadcastDefaultSetting(const _msg_broadcast_t& m) override {
    defaults.push_back(m);
    return result;
  }
  int BroadcastFactorySetting(const _msg_broadcast_t& m) override {
    factory.push_back(m);
    return result;
  }
  // The total of all three kinds of broadcast; zero proves that a command only read.
  std::size_t sent() const { return set_ip.size() + defaults.size() + factory.size(); }
};

class CliNetParamsTest : public testing::Test {
 protected:
  // Each test gets its own temporary directory with an English lang.ini and a small en.po, so
  // printed messages can be matched against these three translations; other messages are checked
  // by their key.
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards.
    char pattern[] = "/tmp/vla-cli-netparams-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
    std::ofstream(dir_ + "lang.ini") << "en\n";
    std::ofstream(dir_ + "en.po") << "msgid \"UpdateNetParamsConfirm\"\nmsgstr \"Send them?\"\n"
                                  << "msgid \"EnterIntegerRange\"\nmsgstr \"between {0} and {1}\"\n"
                                  << "msgid \"DeviceNotFoundAgain\"\nmsgstr \"{0} is not at {1}\"\n";
    ResetDevices();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The LAN: two decoder-library devices and one camera-library device; no broadcast sent yet.
  void ResetDevices() {
    // Fresh objects drop the broadcasts recorded so far, the result code, on_set_ip and the
    // captured output, so the looped cases never see each other's state.
    decoder_ = BroadcastingDecoder();
    io_ = test::RecordingCliIo();
    // The first device gets a non-default web port, DNS and DHCP, so show and set can prove these
    // values are read from the device itself.
    DeviceEntry device = Decoder("192.168.1.64", "00:1A:2B:3C:4D:5E");
    device.msg.web_port = 8080;
    device.msg.dns_enable = 1;
    device.dhcp_enable = 1;
    decoder_.devices = {device, Decoder("192.168.1.65", "00:1A:2B:3C:4D:5F")};
    camera_.devices = {Camera("192.168.1.70", "00:1A:2B:3C:4D:70")};
  }

  // Parses and runs one command line.
  int Run(std::vector<std::string> args) {
    // A line that does not parse is handled as the CLI handles it: its message goes to the
    // captured error output and its exit code is returned before any search.
    const ParsedCli parsed = ParseCli(args);
    if (!parsed.run) {
      io_.err += parsed.err;
      return parsed.exit_code;
    }
    CliEnvironment env{dir_, decoder_, camera_, nullptr, nullptr, io_, nullptr};
    return parsed.run(parsed.global, env);
  }

  // The scripted device takes the new address of the last set-IP.
  void MoveOnSetIp() {
    // This lets the search after a set find the device at the address it was just given.
    decoder_.on_set_ip = [this] { SetField(decoder_.devices[0].msg.ip, decoder_.set_ip.back().new_ip); };
  }

  std::string dir_;
  BroadcastingDecoder decoder_;
  discovery::test::ScriptedCamera camera_;
  test::RecordingCliIo io_;
};

// Each line lacks a subcommand or --mac, adds an option its subcommand does not take, or gives a
// malformed address or on/off value. calls staying 0 shows that all of these are refused before
// the library is searched.
TEST_F(CliNetParamsTest, UnusableCommandLinesAreRefusedBeforeAnySearch) {
  const std::vector<std::vector<std::string>> cases = {
      {"netparams"},
      {"netparams", "show"},
      {"netparams", "show", "--mac", "m", "--yes"},
      {"netparams", "set", "--mac", "m", "--ip", "10.1.2"},
      {"netparams", "set", "--mac", "m", "--dns", "yes"},
      {"netparams", "restore", "--mac", "m", "--ip", "10.1.2.3"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), kExitUsage) << args.back();
  }
  EXPECT_EQ(decoder_.calls, 0);
}

TEST_F(CliNetParamsTest, ShowPrintsTheValuesTheDialogOpensWith) {
  // The MAC is given with dashes and in lower case, yet it matches the device listed with colons
  // in upper case.
  ASSERT_EQ(Run({"netparams", "show", "--mac", "00-1a-2b-3c-4d-5e", "--format", "json"}), kExitOk) << io_.err;
  const auto shown = nlohmann::json::parse(io_.out);
  EXPECT_EQ(shown["ip"], "192.168.1.64");
  EXPECT_EQ(shown["mac"], "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(shown["server_port"], 8000);
  EXPECT_EQ(shown["media_port"], 8005);
  EXPECT_EQ(shown["web_port"], 8080);
  EXPECT_EQ(shown["dhcp"], true);
  EXPECT_EQ(shown["dns"], true);
  EXPECT_EQ(shown["dns1"], "8.8.8.8");
  EXPECT_EQ(shown["mac_read_only"], false);
  EXPECT_EQ(decoder_.sent(), 0u);
}

TEST_F(CliNetParamsTest, SetSendsTheOptionsKeepsTheRestAndPrintsWhereTheDeviceIsNow) {
  MoveOnSetIp();
  ASSERT_EQ(Run({"netparams", "set", "--mac", "00:1A:2B:3C:4D:5E", "--ip", "10.9.8.7", "--dns", "off",
                 "--web-port", "81", "--yes", "--format", "json"}),
            kExitOk)
      << io_.err;
  // Exactly one set-IP goes out, and its old_ip and old_mac identify the device as the first
  // search found it.
  ASSERT_EQ(decoder_.set_ip.size(), 1u);
  const _msg_setip_t& m = decoder_.set_ip[0];
  EXPECT_STREQ(m.old_ip, "192.168.1.64");
  EXPECT_STREQ(m.old_mac, "00:1A:2B:3C:4D:5E");
  EXPECT_STREQ(m.new_ip, "10.9.8.7");
  EXPECT_EQ(m.new_web_port, 81);
  EXPECT_EQ(m.new_dns_enable, 0);
  // Left out: as the device has them.
  EXPECT_STREQ(m.new_netmask, "255.255.255.0");
  EXPECT_STREQ(m.new_gateway, "192.168.1.1");
  EXPECT_STREQ(m.new_dns1, "8.8.8.8");
  EXPECT_STREQ(m.new_dns2, "8.8.4.4");
  EXPECT_STREQ(m.new_mac, "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(m.new_data_port, 8000u);
  // DHCP stays on as the device had it, even though --ip was given.
  EXPECT_EQ(m.dhcp_enable, 1);

  // One search finds the device, and a second one after the set confirms it at the new address;
  // the JSON output describes the device as found then.
  EXPECT_EQ(decoder_.calls, 2) << "searched again after the change";
  EXPECT_EQ(nlohmann::json::parse(io_.out)["ip"], "10.9.8.7");
  EXPECT_NE(io_.err.find("found 00:1A:2B:3C:4D:5E again at 10.9.8.7"), std::string::npos) << io_.err;
}

TEST_F(CliNetParamsTest, TheQuestionIsAskedOnTheTerminalAndOnlyYesSends) {
  struct Case {
    std::vector<std::string> terminal;
    int exit_code;
    std::size_t sent;
  };
  // "y" sends and exits with kExitOk. "n" or an empty answer declines with kExitFailed and sends
  // nothing. With no terminal answer at all, the missing confirmation is a usage error.
  for (const Case& c : {Case{{"y"}, kExitOk, 1}, Case{{"n"}, kExitFailed, 0}, Case{{""}, kExitFailed, 0},
                        Case{{}, kExitUsage, 0}}) {
    ResetDevices();
    io_.terminal_answers.assign(c.terminal.begin(), c.terminal.end());
    EXPECT_EQ(Run({"netparams", "set", "--mac", "00:1A:2B:3C:4D:5F", "--web-port", "82"}), c.exit_code)
        << io_.err;
    EXPECT_EQ(decoder_.set_ip.size(), c.sent);
    // The prompt is only checked when an answer was scripted.
    if (!c.terminal.empty()) {
      EXPECT_EQ(io_.prompts, "Send them? [y/N] ");
    }
  }
}

TEST_F(CliNetParamsTest, ExitCodesFollowTheOutcome) {
  struct Case {
    const char* name;
    std::function<void(BroadcastingDecoder&)> setup;
    std::vector<std::string> args;
    int exit_code;
    const char* message;  // in the error output
  };
  const std::vector<Case> cases = {
      {"set_not_acknowledged",
       [](BroadcastingDecoder& d) { d.result = -1; },
       {"set", "--mac", "00:1A:2B:3C:4D:5E", "--ip", "10.9.8.7", "--yes"},
       kExitFailed,
       "UpdateNetParamsFailed"},
      {"set_then_not_found_again",
       [](BroadcastingDecoder& d) { d.on_set_ip = [&d] { d.devices.erase(d.devices.begin()); }; },
       {"set", "--mac", "00:1A:2B:3C:4D:5E", "--ip", "10.9.8.7", "--yes"},
       kExitNoDevice,
       "00:1A:2B:3C:4D:5E is not at 10.9.8.7"},
      {"set_port_out_of_range",
       [](BroadcastingDecoder&) {},
       {"set", "--mac", "00:1A:2B:3C:4D:5E", "--web-port", "65536", "--yes"},
       kExitUsage,
       "--web-port: between 0 and 65535"},
      {"restore_done",
       [](BroadcastingDecoder&) {},
       {"restore", "--mac", "00:1A:2B:3C:4D:5E", "--yes"},
       kExitOk,
       "RestoreOK"},
      {"factory_refused",
       [](BroadcastingDecoder& d) { d.result = -3; },
       {"factory", "--mac", "00:1A:2B:3C:4D:5E", "--yes"},
       kExitFailed,
       "RestoreFactoryFailed"},
      {"restore_of_a_device_listed_as_0_0_0_0",
       [](BroadcastingDecoder& d) { SetField(d.devices[1].msg.ip, "0.0.0.0"); },
       {"restore", "--mac", "00:1A:2B:3C:4D:5F", "--yes"},
       kExitFailed,
       "InvalidAddress"},
      {"unknown_mac",
       [](BroadcastingDecoder&) {},
       {"restore", "--mac", "00:00:00:00:00:00", "--yes"},
       kExitNoDevice,
       "no device with MAC 00:00:00:00:00:00"},
      {"camera_library_device",
       [](BroadcastingDecoder&) {},
       {"show", "--mac", "00:1A:2B:3C:4D:70"},
       kExitNoDevice,
       "found by the camera library"},
  };
  for (const Case& c : cases) {
    ResetDevices();
    c.setup(decoder_);
    // Every case puts --scope loopback before the command, so global options are also parsed ahead
    // of netparams and its subcommand.
    std::vector<std::string> args = {"--scope", "loopback", "netparams"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.exit_code) << c.name << "\n" << io_.err;
    // The expected text is searched for in err, whether it is a translation or a bare key.
    EXPECT_NE(io_.err.find(c.message), std::string::npos) << c.name << "\n" << io_.err;
  }
}

}  // namespace
}  // namespace vla::cli
