// vlassistant-cli netparams against the device simulator on loopback: set moves a device and the
// program finds it at its new address; a restore reaches only the device with that MAC; a device
// that does not acknowledge fails the command; a MAC that no device has changes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using vla::test::CliRun;

class CliNetParamsE2E : public vla::test::CliSimTest {
 protected:
  CliNetParamsE2E() : CliSimTest("vla-cli-netparams-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CliSimTest::SetUp());
    // The three devices differ only where the tests need it: .10 is the one set moves, .11 has
    // web_port=8081 so its restore has a value other than the tests' 90 and 91 to go back to, and
    // .12 carries fault=no-ack for the failure test.
    ASSERT_NO_FATAL_FAILURE(
        StartSimulator("lan.scn",
                       "set reply_delay_max=50\n"
                       "decoder ip=127.33.0.10 mac=00:1A:2B:3C:6F:10 kind=camera\n"
                       "decoder ip=127.33.0.11 mac=00:1A:2B:3C:6F:11 kind=camera web_port=8081\n"
                       "decoder ip=127.33.0.12 mac=00:1A:2B:3C:6F:12 kind=camera fault=no-ack\n"));
  }

  // One command, bounded in time, standard input closed (no terminal to ask on).
  CliRun Cli(const std::string& args) {
    // Standard input from /dev/null means a confirmation prompt reads end of input at once, so the
    // test without --yes ends with exit 2 instead of waiting. Standard error goes to err.txt in
    // the test directory and comes back in err.
    return vla::test::RunBounded(cli_ + " --scope loopback " + args + " </dev/null", 120, dir_ + "/err.txt");
  }

  nlohmann::json Show(const std::string& mac) {
    const CliRun shown = Cli("netparams show --format json --mac " + mac);
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    // On failure an empty JSON value is returned instead of parsing, so the caller's field
    // comparison fails after the error text logged above, rather than parse throwing on empty
    // output.
    return shown.exit_code == 0 ? nlohmann::json::parse(shown.out) : nlohmann::json();
  }
};

TEST_F(CliNetParamsE2E, SetMovesTheDeviceAndPrintsItWhereTheNextSearchFindsIt) {
  const CliRun set =
      Cli("netparams set --mac 00:1A:2B:3C:6F:10 --ip 127.33.0.70 --dns2 127.0.0.54 --yes --format json");
  ASSERT_EQ(set.exit_code, 0) << set.err;
  const auto moved = nlohmann::json::parse(set.out);
  EXPECT_EQ(moved["ip"], "127.33.0.70");
  EXPECT_EQ(moved["mac"], "00:1A:2B:3C:6F:10");
  EXPECT_NE(set.err.find("The device is now at 127.33.0.70."), std::string::npos) << set.err;
  // Exactly one set-ip line with both addresses: the device was moved once, from its scenario
  // address to the new one.
  EXPECT_EQ(sim_->count_lines("set-ip old=127.33.0.10 new=127.33.0.70"), 1u);

  const CliRun search = Cli("search --format json");
  ASSERT_EQ(search.exit_code, 0) << search.err;
  std::vector<std::string> ips;
  for (const auto& device : nlohmann::json::parse(search.out)) ips.push_back(device["ip"]);
  EXPECT_EQ(ips, (std::vector<std::string>{"127.33.0.11", "127.33.0.12", "127.33.0.70"}));
  EXPECT_EQ(Show("00:1A:2B:3C:6F:10")["dns2"], "127.0.0.54");
}

TEST_F(CliNetParamsE2E, RestoreReachesOnlyTheDeviceWithThatMac) {
  // Both devices are first moved off their starting web ports, so the restore's effect on .11 and
  // the lack of effect on .10 can each be seen.
  ASSERT_EQ(Cli("netparams set --mac 00:1A:2B:3C:6F:10 --web-port 90 --yes").exit_code, 0);
  ASSERT_EQ(Cli("netparams set --mac 00:1A:2B:3C:6F:11 --web-port 91 --yes").exit_code, 0);
  const CliRun restore = Cli("netparams restore --mac 00:1A:2B:3C:6F:11 --yes");
  ASSERT_EQ(restore.exit_code, 0) << restore.err;
  EXPECT_NE(restore.err.find("The default settings were restored."), std::string::npos) << restore.err;
  EXPECT_EQ(Show("00:1A:2B:3C:6F:11")["web_port"], 8081) << "back to its default";
  EXPECT_EQ(Show("00:1A:2B:3C:6F:10")["web_port"], 90) << "the neighbour keeps its setting";
  // One restore-default line in the simulator's log: the neighbour received none.
  EXPECT_EQ(sim_->count_lines("restore-default"), 1u);
}

TEST_F(CliNetParamsE2E, ADeviceThatDoesNotAcknowledgeFailsTheCommand) {
  // Device .12 carries fault=no-ack, so both set and factory end with exit 1 and their own
  // message.
  const CliRun set = Cli("netparams set --mac 00:1A:2B:3C:6F:12 --web-port 92 --yes");
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_NE(set.err.find("Changing the network parameters failed."), std::string::npos) << set.err;
  const CliRun factory = Cli("netparams factory --mac 00:1A:2B:3C:6F:12 --yes");
  EXPECT_EQ(factory.exit_code, 1);
  EXPECT_NE(factory.err.find("Restoring the factory settings failed."), std::string::npos) << factory.err;
}

TEST_F(CliNetParamsE2E, WithoutYesAndWithoutATerminalOrForAnUnknownMacNothingIsSent) {
  EXPECT_EQ(Cli("netparams set --mac 00:1A:2B:3C:6F:10 --ip 127.33.0.71").exit_code, 2);
  const CliRun unknown = Cli("netparams restore --mac 00:1A:2B:3C:6F:99 --yes");
  EXPECT_EQ(unknown.exit_code, 3);
  EXPECT_NE(unknown.err.find("no device with MAC 00:1A:2B:3C:6F:99"), std::string::npos) << unknown.err;
  // These partial texts match any set-ip, restore or setting line, so neither refused command
  // reached the simulator.
  for (const char* event : {"set-ip", "restore-", "setting-"})
    EXPECT_EQ(sim_->count_lines(event), 0u) << event;
}

}  // namespace
