// vlassistant-cli with --onvif against the simulator's mixed site on loopback: the search lists the
// ONVIF devices after ours (a device both speak once), as table and JSON; netparams reads and
// changes an ONVIF device over its device service; a wrong password is said per device; without
// --onvif nothing changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"
#include "platform/program_dir.h"

namespace {

using vla::test::CliRun;

class CliOnvifE2E : public vla::test::CliSimTest {
 protected:
  CliOnvifE2E() : CliSimTest("vla-cli-onvif-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CliSimTest::SetUp());
    // .10 is a decoder that also answers ONVIF and .11 a plain camera. .12 and .13 are ONVIF-only,
    // with passwords pw and other. Every command sends pw unless told otherwise, so .13 is refused
    // each time it is logged in to.
    ASSERT_NO_FATAL_FAILURE(StartSimulator(
        "site.scn",
        "set reply_delay_max=50\n"
        "decoder ip=127.34.0.10 mac=00:1A:2B:3C:7F:10 kind=camera onvif=1\n"
        "camera ip=127.34.0.11 mac=00:1A:2B:3C:7F:11\n"
        "onvif ip=127.34.0.12 mac=00:1A:2B:3C:7F:12 maker=Axiom hardware=AV-1 password=pw\n"
        "onvif ip=127.34.0.13 mac=00:1A:2B:3C:7F:13 maker=Axiom hardware=AV-2 password=other\n"));
  }

  // One command with the password on standard input (never an argument).
  CliRun Cli(const std::string& args, const std::string& password = "pw") {
    // The temporary stream is destroyed at the end of this statement, which writes the password to
    // in.txt before the command starts. Each call rewrites the file, so a non-default password
    // holds for one command only.
    std::ofstream(dir_ + "/in.txt") << password << "\n";
    return vla::test::RunBounded(cli_ + " --scope loopback " + args + " <" + dir_ + "/in.txt", 120,
                                 dir_ + "/err.txt");
  }
};

TEST_F(CliOnvifE2E, SearchListsOnvifDevicesAfterOursOnlyWhenAsked) {
  const CliRun plain = Cli("--format json search");
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  // Without --onvif only .10 and .11 are listed, and the simulator never logged answering an ONVIF
  // probe.
  EXPECT_EQ(nlohmann::json::parse(plain.out).size(), 2u);
  EXPECT_EQ(sim_->count_lines("onvif-probe-answered"), 0u);

  const CliRun found = Cli("--format json search --onvif --onvif-password-stdin");
  ASSERT_EQ(found.exit_code, 0) << found.err;
  const auto devices = nlohmann::json::parse(found.out);
  // Four entries, not five: .10 is found both ways but listed once. Indexes 2 and 3 are the
  // ONVIF-only .12 and .13, in address order.
  ASSERT_EQ(devices.size(), 4u) << found.out;
  EXPECT_EQ(devices[0]["family"], "decoder") << "the device both speak shows once, as ours";
  EXPECT_EQ(devices[2]["ip"], "127.34.0.12");
  EXPECT_EQ(devices[2]["family"], "onvif");
  EXPECT_EQ(devices[2]["type"], "Axiom AV-1");
  EXPECT_EQ(devices[2]["mac"], "00:1A:2B:3C:7F:12");
  EXPECT_EQ(devices[2]["data_port"], sim_->port_base() + 4);
  // .13 refused pw, so its entry keeps only what discovery gave and its MAC stays empty. The error
  // text names it, and the count of 2 over ONVIF includes it along with .12.
  EXPECT_EQ(devices[3]["mac"], "") << "its login was refused: only what discovery told";
  EXPECT_NE(found.err.find("ONVIF device 127.34.0.13: login refused"), std::string::npos) << found.err;
  EXPECT_NE(found.err.find("2 over ONVIF"), std::string::npos) << found.err;
}

TEST_F(CliOnvifE2E, NetParamsReadsAndChangesAnOnvifDevice) {
  const CliRun shown =
      Cli("--format json netparams show --onvif --onvif-password-stdin --mac 00:1A:2B:3C:7F:12");
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  const auto before = nlohmann::json::parse(shown.out);
  EXPECT_EQ(before["ip"], "127.34.0.12") << shown.out;

  const CliRun set =
      Cli("--format json netparams set --onvif --onvif-password-stdin --mac 00:1A:2B:3C:7F:12 "
          "--ip 127.34.1.12 --mask 255.255.0.0 --gateway 127.34.0.1 --web-port 8081 --yes");
  ASSERT_EQ(set.exit_code, 0) << set.err;
  EXPECT_TRUE(
      sim_->wait_for_line("onvif-set-network old=127.34.0.12 new=127.34.1.12", std::chrono::seconds(5)));
  EXPECT_TRUE(
      sim_->wait_for_line("onvif-set-protocols ip=127.34.0.12 web_port=8081", std::chrono::seconds(5)));
  const auto moved = nlohmann::json::parse(set.out);
  EXPECT_EQ(moved["ip"], "127.34.1.12");
  EXPECT_EQ(moved["netmask"], "255.255.0.0");
  EXPECT_EQ(moved["web_port"], 8081);

  // Restores are the device's factory default over ONVIF; the wrong password is a failure.
  const CliRun refused =
      Cli("netparams factory --onvif --onvif-password-stdin --mac 00:1A:2B:3C:7F:12 --yes", "nope");
  EXPECT_NE(refused.exit_code, 0) << refused.err;
  const CliRun factory =
      Cli("netparams factory --onvif --onvif-password-stdin --mac 00:1A:2B:3C:7F:12 --yes");
  EXPECT_EQ(factory.exit_code, 0) << factory.err;
  EXPECT_TRUE(sim_->wait_for_line("restore-factory old=127.34.1.12 ip=127.34.0.12", std::chrono::seconds(5)));
}

TEST_F(CliOnvifE2E, UpgradeSendsTheImageToAnOnvifDeviceOverOnvif) {
  const std::string image = dir_ + "/fw.img";
  const std::string mkimage = vla::platform::ProgramDirectory() + "vla-mkimage";
  // vla-mkimage is taken from the program directory, and its standard output is discarded. The
  // assertion stops the test if it exits with a non-zero status.
  ASSERT_EQ(
      std::system(
          (mkimage + " --family onvif --version 7.0.1 --size 120000 -o " + image + " >/dev/null").c_str()),
      0);
  const CliRun run = Cli("--format json upgrade --onvif --onvif-password-stdin --ip 127.34.0.12 --file " +
                         image + " --yes --verify --verify-timeout 60");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const auto results = nlohmann::json::parse(run.out);
  ASSERT_EQ(results.size(), 1u) << run.out;
  EXPECT_EQ(results[0]["route"], "onvif") << run.out;
  // The simulator's result line carries version 7.0.1, the version built into the image above.
  EXPECT_TRUE(
      sim_->wait_for_line("upgrade-result ip=127.34.0.12 result=0 version=7.0.1", std::chrono::seconds(5)));
  // Without --onvif the device is not there to upgrade.
  const CliRun without = Cli("upgrade --ip 127.34.0.12 --file " + image + " --yes --password-stdin");
  // Exit code 3 is the same code the other tests get when no device matches.
  EXPECT_EQ(without.exit_code, 3) << without.err;
}

}  // namespace
