// vlassistant-cli upgrade against the device simulator on loopback: --all takes the devices the
// image fits and --verify finds them back with its version; a mixed selection reports each device
// (refused, failed, upgraded); a wrong password and a device that never comes back end with their
// outcomes and exit codes.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"
#include "device_e2e.h"

namespace vla::e2e {
namespace {

using test::CliRun;

struct Cli {
  const SimulatedLan& lan;
  std::string err;
  // The password on standard input, never as an argument. The time bound is the program's (the
  // pipe that feeds it comes before it).
  CliRun Upgrade(const std::string& args) {
    CliRun r = test::RunBounded(
        test::CliProgramPath() + " --scope loopback --format json upgrade --password-stdin --yes " + args,
        150, lan.dir.file("err.txt"), "printf 'admin\\n' | ");
    err = r.err;
    return r;
  }
};

std::map<std::string, std::string> Outcomes(const std::string& json_text) {
  std::map<std::string, std::string> outcomes;
  const auto json = nlohmann::json::parse(json_text, nullptr, false);
  if (!json.is_array()) return outcomes;
  for (const auto& item : json) outcomes[item.value("ip", "")] = item.value("outcome", "");
  return outcomes;
}

TEST(CliUpgradeE2E, AllVerifyMixedAndFaults) {
  SimulatedLan lan(
      "set reply_delay_max=50 reboot_ms=300\n"
      "decoder ip=127.40.0.1 kind=camera\n"
      "decoder ip=127.40.0.2 kind=camera name=IPkamepa\n"
      "recorder ip=127.40.0.3 kind=nvr\n"
      "camera ip=127.40.0.4\n"
      "decoder ip=127.40.1.1 kind=camera fault=wrong-password\n"
      "decoder ip=127.40.1.2 kind=camera fault=no-return\n"
      "decoder ip=127.40.1.3 kind=camera fault=no-return\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  const std::string dec = write_image(lan.dir, "dec.img", {wire::ImageFamily::DecoderCamera, "V5.0.1"});
  const std::string rec = write_image(lan.dir, "rec.img", {wire::ImageFamily::Recorder, "V5.0.2"});
  Cli cli{lan, {}};

  // Success reported, but the device never comes back: exit 4. (First, so that --all below no
  // longer finds it.)
  {
    const CliRun r = cli.Upgrade("--file " + dec + " --ip 127.40.1.3 --verify --verify-timeout 4");
    EXPECT_EQ(Outcomes(r.out), (std::map<std::string, std::string>{{"127.40.1.3", "ok"}}))
        << r.out << cli.err;
    EXPECT_EQ(r.exit_code, 4) << cli.err;
  }
  // Everything succeeds and comes back: exit 0.
  {
    const CliRun r = cli.Upgrade("--file " + rec + " --ip 127.40.0.3 --verify --verify-timeout 20");
    EXPECT_EQ(Outcomes(r.out), (std::map<std::string, std::string>{{"127.40.0.3", "ok"}}))
        << r.out << cli.err;
    EXPECT_EQ(r.exit_code, 0) << cli.err;
  }
  // --all with a decoder image: the four decoder cameras it fits, two others left out.
  {
    const CliRun r = cli.Upgrade("--file " + dec + " --all --verify --verify-timeout 8");
    EXPECT_NE(cli.err.find("fits 4 of the found devices; 2 left out"), std::string::npos) << cli.err;
    EXPECT_EQ(Outcomes(r.out), (std::map<std::string, std::string>{{"127.40.0.1", "ok"},
                                                                   {"127.40.0.2", "ok"},
                                                                   {"127.40.1.1", "login-failed"},
                                                                   {"127.40.1.2", "ok"}}))
        << r.out << cli.err;
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_array());
    for (const auto& item : json) {
      const std::string ip = item.value("ip", "");
      if (ip == "127.40.0.1" || ip == "127.40.0.2") {
        EXPECT_EQ(item["verified"], true) << ip;
        EXPECT_EQ(item.value("version", ""), "V5.0.1") << ip;
      }
      if (ip == "127.40.1.2") {
        EXPECT_EQ(item["verified"], false);  // never came back
      }
      if (ip == "127.40.1.1") {
        EXPECT_EQ(item.value("message", ""), "127.40.1.1 login failed.");
      }
    }
    EXPECT_EQ(r.exit_code, 1);  // a device failed
  }
  // A mixed selection with the recorder image: the recorder upgrades, the others are refused.
  {
    const CliRun r = cli.Upgrade("--file " + rec + " --ip 127.40.0.1,127.40.0.3,127.40.0.4");
    EXPECT_EQ(Outcomes(r.out),
              (std::map<std::string, std::string>{
                  {"127.40.0.1", "failed"}, {"127.40.0.3", "ok"}, {"127.40.0.4", "refused"}}))
        << r.out << cli.err;
    EXPECT_EQ(r.exit_code, 1);
  }
}

}  // namespace
}  // namespace vla::e2e
