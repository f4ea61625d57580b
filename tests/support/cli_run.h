// Running vlassistant-cli (or any command line) from an end-to-end test, and the fixture most of
// those tests share.
//
//   const vla::test::CliRun run = vla::test::RunBounded(cli + " --scope loopback search", 120, err_file);
//   EXPECT_EQ(run.exit_code, 0) << run.err;
//
//   class MyE2E : public vla::test::CliSimTest {
//    protected:
//     MyE2E() : CliSimTest("vla-my-e2e") {}
//     void SetUp() override {
//       ASSERT_NO_FATAL_FAILURE(CliSimTest::SetUp());
//       ASSERT_NO_FATAL_FAILURE(StartSimulator("lan.scn", "decoder ip=127.1.0.1\n"));
//     }
//   };
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "sim_launcher.h"

namespace vla::test {

// What one bounded command line gave.
struct CliRun {
  int exit_code = -1;  // -1 when it did not exit normally (killed by a signal, or never started)
  std::string out;     // its standard output
  std::string err;     // its standard error
};

// Runs `<before>timeout -k 5 <seconds> <command> 2><err_file>` through the shell, collects the
// standard output and then reads the standard error back from err_file. `command` carries its own
// standard input redirection, if any; `before` is shell text ahead of the time bound (a pipe that
// feeds standard input, environment assignments, `env -u NAME`). Without an err_file the standard
// error goes to a temporary file that is removed afterwards.
CliRun RunBounded(const std::string& command, int seconds, const std::string& err_file = {},
                  const std::string& before = {});

// vlassistant-cli beside the running test program.
std::string CliProgramPath();

// A scratch folder (/tmp/<folder_prefix>-XXXXXX), the path of vlassistant-cli, which must be there,
// and, once StartSimulator() is called, the simulator. TearDown stops the simulator and removes the
// folder.
class CliSimTest : public testing::Test {
 protected:
  explicit CliSimTest(std::string folder_prefix) : folder_prefix_(std::move(folder_prefix)) {}

  void SetUp() override;
  void TearDown() override;

  // Writes `scenario` to <dir_>/<file_name>, starts the simulator on it and applies its environment
  // in this process (the port base reaches the program through its environment). A fatal failure
  // when the simulator does not start.
  void StartSimulator(const std::string& file_name, const std::string& scenario);

  std::string dir_;
  std::string cli_;
  std::unique_ptr<SimLauncher> sim_;

 private:
  std::string folder_prefix_;
};

}  // namespace vla::test
