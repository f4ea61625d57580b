// The "upgrade" command of vlassistant-cli: the window's batch upgrade (the same routing, workers
// and callbacks of src/upgrade/) for the devices a search finds and the options select, with a
// progress line per device, one result per device, and optionally a search that checks the new
// versions after the reboots.
#pragma once

#include <chrono>
#include <string>

#include "app/cli/cli_app.h"
#include "app/cli/cli_devices.h"

namespace vla::cli {

// Exit code of an upgrade whose devices all reported success but did not all come back with the
// image's version (--verify).
inline constexpr int kExitNotVerified = 4;

struct UpgradeOptions {
  std::string file;
  DeviceSelection selection;
  std::string user = "admin";
  bool password_stdin = false;
  bool yes = false;
  bool verify = false;
  int verify_timeout_s = 180;
};

void AddUpgradeCommand(CLI::App& app, CommandRunner& chosen);

int RunUpgradeCommand(const GlobalOptions& global, CliEnvironment& env, const UpgradeOptions& options);

}  // namespace vla::cli
