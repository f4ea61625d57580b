// vlassistant-cli config against the device simulator on loopback: pages read after a login, values
// set and kept by the device across logins (a network value shows in the next search), values the
// window would refuse refused before anything is written, a wrong password or a decoder-library
// device refused, and every login ended.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

using namespace std::chrono_literals;

// The camera of the scenario; every command picks it by this MAC.
constexpr char kCamera[] = "02:00:00:54:00:01";

using vla::test::CliRun;

class CliConfigE2E : public vla::test::CliSimTest {
 protected:
  CliConfigE2E() : CliSimTest("vla-cli-config-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CliSimTest::SetUp());
    // A camera with password Cam-5 and two channels, and a decoder-library device used only to
    // check that it is refused.
    ASSERT_NO_FATAL_FAILURE(
        StartSimulator("lan.scn",
                       "set reply_delay_max=50\n"
                       "camera ip=127.54.0.1 mac=02:00:00:54:00:01 password=Cam-5 channels=2 type=IPC-K2\n"
                       "decoder ip=127.54.0.2 mac=02:00:00:54:00:02 kind=camera\n"));
  }

  // One command with the password in the environment (or on standard input), bounded in time.
  CliRun Cli(const std::string& args, const std::string& password = "Cam-5", bool on_stdin = false) {
    // With on_stdin the password is piped in and VLA_PASSWORD is unset, so only standard input
    // carries it; an empty password also unsets it, so the CLI gets none. Otherwise standard input
    // is /dev/null, so nothing can wait on it.
    const std::string input = on_stdin ? "printf '%s\\n' '" + password + "' | " : "";
    const std::string env =
        on_stdin || password.empty() ? "env -u VLA_PASSWORD " : "VLA_PASSWORD='" + password + "' ";
    return vla::test::RunBounded(cli_ + " --scope loopback " + args + (on_stdin ? "" : " </dev/null"), 120,
                                 dir_ + "/err.txt", input + env);
  }
  nlohmann::json Get(const std::string& page) {
    const CliRun run = Cli("--format json config get --mac " + std::string(kCamera) + " " + page);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // A failed run gives an empty JSON value, so the caller's comparisons fail instead of a parse
    // throwing.
    return run.exit_code == 0 ? nlohmann::json::parse(run.out) : nlohmann::json();
  }
};

TEST_F(CliConfigE2E, PagesAreReadAfterALoginWhichEndsWithTheCommand) {
  const auto info = Get("info");
  EXPECT_EQ(info["model"], "IPC-K2");
  EXPECT_EQ(info["mac"], kCamera);
  EXPECT_EQ(info["channels"], 2);
  EXPECT_EQ(Get("network")["ip"], "127.54.0.1");
  EXPECT_EQ(Get("video")["bit_rate"], 4096);
  const auto users = Get("users");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["name"], "admin");
  EXPECT_EQ(users[0]["level"], "administrator");

  // Without --format json the page prints as a table of aligned name and value pairs.
  const CliRun table =
      Cli("config get --password-stdin --mac " + std::string(kCamera) + " time", "Cam-5", /*on_stdin=*/true);
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_NE(table.out.find("utc_offset  +00:00"), std::string::npos) << table.out;
  EXPECT_TRUE(sim_->wait_for_line("logout ip=127.54.0.1", 10s, 5));
  // Five logins: the four JSON pages and the table, each one its own command.
  EXPECT_EQ(sim_->count_lines("login-ok ip=127.54.0.1 service=camera-net"), 5u);
}

TEST_F(CliConfigE2E, ValuesSetAreKeptByTheDeviceAndNetworkValuesShowInTheNextSearch) {
  // The CLI numbers channels from 1, so channel 2 is the second of the device's two channels.
  const CliRun video = Cli("--format json config set --mac " + std::string(kCamera) +
                           " video --channel 2 codec=h265 resolution=704x576 bit_rate=768 rate_control=cbr");
  ASSERT_EQ(video.exit_code, 0) << video.err;
  const auto printed = nlohmann::json::parse(video.out);
  EXPECT_EQ(printed["channel"], 2);
  EXPECT_EQ(printed["resolution"], "704x576");
  const CliRun channel2 =
      Cli("--format json config get --mac " + std::string(kCamera) + " video --channel 2");
  ASSERT_EQ(channel2.exit_code, 0) << channel2.err;
  EXPECT_EQ(nlohmann::json::parse(channel2.out)["bit_rate"], 768) << "kept across logins";
  // Channel 1 keeps its 4096 while channel 2 now holds 768.
  EXPECT_EQ(Get("video")["bit_rate"], 4096) << "channel 1 is its own";

  const CliRun time = Cli("--format json config set --mac " + std::string(kCamera) +
                          " time 'time=2024-02-29 08:30:00' utc_offset=+08:00");
  ASSERT_EQ(time.exit_code, 0) << time.err;
  const auto t = nlohmann::json::parse(time.out);
  EXPECT_EQ(t["utc_offset"], "+08:00");
  // The local date shown starts with the date set, read at the offset set with it.
  EXPECT_EQ(t["local"].get<std::string>().substr(0, 10), "2024-02-29");

  // The web port change must show in the search that follows, and dns=off must show on the network
  // page.
  ASSERT_EQ(Cli("config set --mac " + std::string(kCamera) + " network web_port=8124 dns=off").exit_code, 0);
  const CliRun search = Cli("--format json search");
  ASSERT_EQ(search.exit_code, 0) << search.err;
  bool seen = false;
  for (const auto& device : nlohmann::json::parse(search.out)) {
    if (device["mac"] == kCamera) {
      seen = true;
      EXPECT_EQ(device["web_port"], 8124);
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(Get("network")["dns"], false);
}

TEST_F(CliConfigE2E, WhatTheWindowWouldRefuseIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string args;
    std::string message;
  };
  const std::string mac = std::string(" --mac ") + kCamera + " ";
  // Each case must end with exit code 2 and its message on standard error; the last one asks for
  // channel 3 of a two-channel device.
  const Case cases[] = {
      {"config set" + mac + "video frame_rate=31", "frame_rate: 1 to 30"},
      {"config set" + mac + "video resolution=800x600", "resolution: one of"},
      {"config set" + mac + "network ip=127.54.0.256", "ip: not a usable address"},
      {"config set" + mac + "network web_port=0", "web_port: a number from 1 to 65535"},
      {"config set" + mac + "network gateway=10.0.0.1", "gateway: must be 0.0.0.0"},
      {"config set" + mac + "time ntp=on ntp_server=", "ntp_server"},
      {"config set" + mac + "network colour=blue", "not a KEY=VALUE of network"},
      {"config set" + mac + "network web_port=81 web_port=82", "web_port is given twice"},
      {"config set" + mac + "users admin=viewer", "users are changed in the configuration window"},
      {"config set" + mac + "info model=X", "info is read only"},
      {"config get" + mac + "video --channel 3", "the device has 2 channel(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // After all the refusals the frame rate is still 25 and the simulator logged no network change,
  // so nothing was written.
  EXPECT_EQ(Get("video")["frame_rate"], 25);
  EXPECT_EQ(sim_->count_lines("set-network"), 0u);
}

TEST_F(CliConfigE2E, AWrongPasswordNoPasswordOrADecoderDeviceGetNoConfiguration) {
  const CliRun wrong = Cli("config get --mac " + std::string(kCamera) + " info", "not-it");
  // Exit code 1 for a failed login, 2 when no password is given, 3 for a device the decoder
  // library found.
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_NE(wrong.err.find("127.54.0.1: login failed (user admin)"), std::string::npos) << wrong.err;
  EXPECT_TRUE(wrong.out.empty());

  const CliRun none = Cli("config get --mac " + std::string(kCamera) + " info", "");
  EXPECT_EQ(none.exit_code, 2) << none.err;

  const CliRun decoder = Cli("config get --mac 02:00:00:54:00:02 info");
  EXPECT_EQ(decoder.exit_code, 3);
  EXPECT_NE(decoder.err.find("found by the decoder library"), std::string::npos) << decoder.err;
  // No login succeeds in this test: the wrong password fails, and the decoder device is never
  // logged in to.
  EXPECT_EQ(sim_->count_lines("login-ok"), 0u);
}

}  // namespace
