// Starts the device simulator (vla-sim) for one test on its own port base and stops it again.
//
//   vla::test::SimLauncher sim({"--scenario", path});      // or {"--devices", "20"}, {"--demo"}
//   ASSERT_TRUE(sim.ready()) << sim.failure();
//   sim.apply_environment();   // VLA_SEARCH_SCOPE=loopback and VLA_PORT_BASE for the libraries
//   ... talk to the devices ...
//   EXPECT_TRUE(sim.wait_for_line("upgrade-result", std::chrono::seconds(30)));
//
// The simulator binary is taken from $VLA_SIM, else "vla-sim" beside the running test program.
// The launcher picks a free port base (retrying when another test grabbed it first), passes
// --port-base, --ready-file and, when asked, --record, and waits (bounded) for the ready file.
// Its stdout (one event per line) goes to a file that wait_for_line() and lines() read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vla::test {

struct SimLaunchOptions {
  bool record = false;  // pass --record <dir>/record.bin
  std::chrono::milliseconds ready_timeout{30000};
  int attempts = 5;  // port bases tried before giving up
  // A command the simulator is started through, e.g. {"ip", "netns", "exec", NS} to run it in a
  // network namespace; its first word is looked up in PATH. It must exec the simulator (not keep
  // running as its parent), so that stop() reaches it. Empty: the simulator is started directly.
  std::vector<std::string> command_prefix;
};

class SimLauncher {
 public:
  explicit SimLauncher(std::vector<std::string> args, SimLaunchOptions options = {});
  ~SimLauncher();
  SimLauncher(const SimLauncher&) = delete;
  SimLauncher& operator=(const SimLauncher&) = delete;

  bool ready() const { return ready_; }
  // Why the start failed (empty when ready).
  const std::string& failure() const { return failure_; }

  std::uint16_t port_base() const { return port_base_; }
  // The --record file (empty when not recording); every byte the devices received.
  const std::string& record_file() const { return record_file_; }
  std::string recorded_bytes() const;
  const std::string& output_file() const { return output_file_; }
  pid_t pid() const { return pid_; }

  // Sets VLA_SEARCH_SCOPE=loopback and VLA_PORT_BASE=<port base> in this process.
  void apply_environment() const;

  // Every stdout line so far.
  std::vector<std::string> lines() const;
  // Waits (polling the output, bounded by timeout) for a line containing needle, counting from the
  // start of the output; true when at least `count` such lines are there.
  bool wait_for_line(std::string_view needle, std::chrono::milliseconds timeout, std::size_t count = 1) const;
  std::size_t count_lines(std::string_view needle) const;

  // SIGTERM, then a bounded wait, then SIGKILL. Returns the exit status (-1 if killed or never run).
  int stop();

 private:
  bool start_once(const std::vector<std::string>& args, std::uint16_t base,
                  std::chrono::milliseconds timeout);
  void reap(std::chrono::milliseconds timeout);

  std::string dir_;
  std::string output_file_;
  std::string ready_file_;
  std::string record_file_;
  std::vector<std::string> command_prefix_;
  std::string failure_;
  std::uint16_t port_base_ = 0;
  pid_t pid_ = -1;
  int exit_status_ = -1;
  bool ready_ = false;
};

// A port base whose UDP and TCP ports (base .. base + 15) were free a moment ago.
std::uint16_t pick_free_port_base();
// Path of the simulator binary ($VLA_SIM or beside the running program).
std::string sim_binary_path();
// Path of the image tool ($VLA_MKIMAGE or beside the running program).
std::string mkimage_binary_path();

}  // namespace vla::test
