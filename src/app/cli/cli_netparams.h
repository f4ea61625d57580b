// The "netparams" command of vlassistant-cli: a device's network parameters as the window's
// network parameter dialog shows them, and its three broadcasts (modify, restore defaults, restore
// factory settings) with the same records and checks.
//
//   netparams show    --mac M
//   netparams set     --mac M [--ip A] [--mask A] [--gateway A] [--dns1 A] [--dns2 A] [--dns on|off]
//                     [--dhcp on|off] [--web-port N] [--server-port N] [--yes]
//   netparams restore --mac M [--yes]
//   netparams factory --mac M [--yes]
//
// The device is the one the search lists with MAC M (letter case and ':' or '-' do not matter).
#pragma once

#include <optional>
#include <string>

#include "app/cli/cli_app.h"
#include "app/cli/cli_devices.h"

namespace vla::cli {

enum class NetParamsAction { Show, Set, Restore, Factory };

// What `netparams set` changes; an option left out keeps the device's value as the dialog shows it.
struct NetParamsEdits {
  std::optional<std::string> ip, mask, gateway, dns1, dns2;  // dotted IPv4 addresses
  std::optional<bool> dns, dhcp;
  std::optional<std::string> web_port, server_port;  // checked as the dialog checks its port edits
};

struct NetParamsOptions {
  NetParamsAction action = NetParamsAction::Show;
  std::string mac;
  NetParamsEdits edits;
  bool yes = false;
};

void AddNetParamsCommand(CLI::App& app, CommandRunner& chosen);

int RunNetParamsCommand(const NetParamsOptions& options, const GlobalOptions& global, CliEnvironment& env);

}  // namespace vla::cli
