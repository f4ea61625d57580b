// The "config" command of vlassistant-cli: the settings of a camera-library device as the
// configuration window's control reads and writes them, through the same parameter callbacks (the
// same library calls, timeouts and conditions) and the same blocks (kornet_config.h).
//
//   config get --mac M PAGE [--channel N] [--user U] [--password-stdin]
//   config set --mac M PAGE KEY=VALUE... [--channel N] [--user U] [--password-stdin]
//
// PAGE: info (read only), network, video (one channel, --channel 1 by default), time, users (read
// only: users are added and changed in the configuration window, where their passwords are typed).
// The login is the device's user (admin unless --user) with the password from standard input,
// VLA_PASSWORD or a prompt without echo. A set reads the page, changes the keys given, checks the
// block as the control does, writes it, and prints the page as the device then reports it.
#pragma once

#include <string>
#include <vector>

#include "app/cli/cli_app.h"

namespace vla::cli {

enum class ConfigPage { Info, Network, Video, Time, Users };

struct ConfigOptions {
  bool set = false;
  std::string mac;
  ConfigPage page = ConfigPage::Info;
  std::vector<std::string> assignments;  // KEY=VALUE
  int channel = 1;                       // video: 1..the device's channel count
  std::string user = "admin";
  bool password_stdin = false;
};

void AddConfigCommand(CLI::App& app, CommandRunner& chosen);

int RunConfigCommand(const ConfigOptions& options, const GlobalOptions& global, CliEnvironment& env);

}  // namespace vla::cli
