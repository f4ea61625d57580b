/*
 * Builds the vlassistant-cli command line with CLI11: global options, the subcommands each command
 * file adds, and validators that return an empty string for an accepted value and a message
 * otherwise. ParseCli yields the parsed global options and the chosen command's runner, or, when
 * parsing stops, the help, version or error text with its exit code and no runner. IsValidScope
 * and EffectiveScope decide the search scope from --scope, the environment or the default.
 */
#include "app/cli/cli_app.h"

#include <arpa/inet.h>

#include <sstream>
#include <string_view>

#include "app/cli/cli_config.h"
#include "app/cli/cli_devices.h"
#include "app/cli/cli_netparams.h"
#include "app/cli/cli_search.h"
#include "app/cli/cli_upgrade.h"

#ifndef VLA_VERSION
#define VLA_VERSION "unknown"
#endif

namespace vla::cli {
namespace {

bool IsDottedIpv4(std::string_view text) {
  if (text.empty() || text.size() > 15) return false;
  in_addr address{};
  return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

// Accepts 1 to 32 letters, digits, '-' or '_', so "zh-cn" passes and "zh.cn" or an empty code gets
// the message back.
std::string CheckLanguageCode(const std::string& code) {
  bool ok = !code.empty() && code.size() <= 32;
  for (char c : code) {
    ok = ok &&
         ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
  }
  return ok ? std::string() : "a language code such as en or zh-cn";
}

std::string CheckFormat(const std::string& name) {
  return name == "table" || name == "csv" || name == "json" ? std::string() : "use table, csv or json";
}

// Only called with a name CheckFormat accepted, so anything else falls back to Table.
OutputFormat FormatFromName(const std::string& name) {
  if (name == "csv") return OutputFormat::Csv;
  if (name == "json") return OutputFormat::Json;
  return OutputFormat::Table;
}

std::string CheckScope(const std::string& scope) {
  return IsValidScope(scope) ? std::string() : "use loopback, lan or list:A,B,... with dotted IPv4 addresses";
}

constexpr const char* kFooter =
    "Exit codes: 0 everything succeeded; 1 a library call or a device failed; 2 unusable arguments;\n"
    "3 no device answered or none matched; 130 interrupted. A command may document more.\n"
    "Passwords are never taken from the command line: give them on the prompt (no echo), with\n"
    "--password-stdin, or in the VLA_PASSWORD environment variable.";

}  // namespace

bool IsValidScope(const std::string& scope) {
  if (scope == "loopback" || scope == "lan") return true;
  constexpr std::string_view kList = "list:";
  if (scope.compare(0, kList.size(), kList) != 0) return false;
  std::string_view rest = std::string_view(scope).substr(kList.size());
  if (rest.empty()) return false;
  while (true) {
    const std::size_t comma = rest.find(',');
    if (!IsDottedIpv4(rest.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

// The --ip and --mac lists accept comma-separated values, each checked on its own.
void AddSelectionOptions(CLI::App& command, DeviceSelection& selection, bool allow_all) {
  command.add_option("--ip", selection.ips, "the devices at these addresses (A,B,...)")
      ->delimiter(',')
      ->check([](const std::string& ip) {
        return IsDottedIpv4(ip) ? std::string() : "not a dotted IPv4 address: " + ip;
      });
  command.add_option("--mac", selection.macs, "the devices with these MAC addresses (M,N,...)")
      ->delimiter(',')
      ->check([](const std::string& mac) {
        // Only the length is checked here: 1 to 23 characters.
        return !mac.empty() && mac.size() <= 23 ? std::string() : "not a MAC address text: " + mac;
      });
  if (allow_all) command.add_flag("--all", selection.all, "every device the search finds");
}

// An empty VLA_SEARCH_SCOPE counts as unset, so the default lan applies.
std::string EffectiveScope(const GlobalOptions& global, const ICliIo& io) {
  if (global.scope) return *global.scope;
  const std::optional<std::string> env = io.Env("VLA_SEARCH_SCOPE");
  return env && !env->empty() ? *env : std::string("lan");
}

ParsedCli ParseCli(const std::vector<std::string>& args) {
  ParsedCli parsed;
  CLI::App app(
      "Finds, upgrades and configures networked video devices on the local network, as the\n"
      "VLAssistant window does, for scripts and terminals.",
      "vlassistant-cli");
  app.set_version_flag("--version", std::string("vlassistant-cli ") + VLA_VERSION);
  app.require_subcommand(1);
  app.footer(kFooter);

  app.get_formatter()->column_width(26);
  app.add_option("--scope", parsed.global.scope,
                 "where searches and broadcasts go: loopback (simulated devices on 127.x.y.z), lan\n"
                 "(every IPv4 interface) or list:A,B,...; default: $VLA_SEARCH_SCOPE, else lan")
      ->check(CLI::Validator(CheckScope, ""))
      ->type_name("SCOPE");
  std::string format_name;
  CLI::Option* format =
      app.add_option("--format", format_name, "table (default; the window's columns), csv or json")
          ->check(CLI::Validator(CheckFormat, ""))
          ->type_name("FORMAT");
  app.add_option("--lang", parsed.global.language,
                 "language of the table's titles (CODE.po beside the program);\n"
                 "default: the first line of lang.ini")
      ->check(CLI::Validator(CheckLanguageCode, ""))
      ->type_name("CODE");

  app.add_flag("--onvif", parsed.global.onvif,
               "ONVIF devices too: search (multicast WS-Discovery on the LAN; on loopback the\n"
               "simulator's devices), show and set their network parameters, upgrade them");
  app.add_option("--onvif-user", parsed.global.onvif_user, "the ONVIF login's user name (default admin)")
      ->type_name("NAME");
  app.add_flag("--onvif-password-stdin", parsed.global.onvif_password_stdin,
               "read the ONVIF password from the first line of standard input\n"
               "(else $VLA_PASSWORD, else a prompt; never an argument)");

  AddSearchCommand(app, parsed.run);
  AddNetParamsCommand(app, parsed.run);
  AddConfigCommand(app, parsed.run);
  AddUpgradeCommand(app, parsed.run);
  // Each further command adds itself here.

  for (CLI::App* command : app.get_subcommands({})) command->fallthrough();

  // CLI11's vector overload of parse consumes its arguments from the back, so they are handed over
  // in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out;
    std::ostringstream err;
    // app.exit writes help or version text and returns 0 for them; every other parse error becomes
    // kExitUsage, whatever CLI11's own code.
    parsed.exit_code = app.exit(e, out, err);
    if (parsed.exit_code != 0) parsed.exit_code = kExitUsage;
    parsed.out = out.str();
    parsed.err = err.str();
    parsed.run = nullptr;
    return parsed;
  }
  // format stays Table unless --format was given.
  if (format->count() > 0) parsed.global.format = FormatFromName(format_name);
  return parsed;
}

}  // namespace vla::cli
