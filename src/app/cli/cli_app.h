// The command line of vlassistant-cli: global options, one subcommand per job, and what a command
// runs against. Parsed with CLI11. Each subcommand lives in its own cli_<name>.* file and adds
// itself with an Add<Name>Command function (see cli_search.* for the shape).
#pragma once

#include <CLI/CLI.hpp>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_io.h"

namespace vla::devlibs {
class IDecNetLib;
class IKorUpSdk;
class IDvrNetSdk;
class IKorNetSdk;
class IOnvifClient;
}  // namespace vla::devlibs

namespace vla::cli {

// Exit codes of every command (documented in the user guide and in --help).
inline constexpr int kExitOk = 0;             // everything the command was asked to do succeeded
inline constexpr int kExitFailed = 1;         // a library call failed (the output says which)
inline constexpr int kExitUsage = 2;          // unusable arguments
inline constexpr int kExitNoDevice = 3;       // no device answered, or none matched the selection
inline constexpr int kExitInterrupted = 130;  // Ctrl+C or SIGTERM

enum class OutputFormat { Table, Csv, Json };

// Options every command takes, before or after the command's name.
struct GlobalOptions {
  std::optional<std::string> scope;  // the VLA_SEARCH_SCOPE to set; unset: keep the environment's
  OutputFormat format = OutputFormat::Table;
  std::optional<std::string> language;  // a language code instead of lang.ini's
  // ONVIF devices too (--onvif): searched beside the libraries' and read with this login.
  bool onvif = false;
  std::string onvif_user = "admin";
  bool onvif_password_stdin = false;
};

// What a command runs against: the program's folder (lang.ini and the language files), the
// device libraries (the program passes the real ones, tests pass doubles), the terminal and the
// environment, and the stop flag raised by Ctrl+C.
struct CliEnvironment {
  std::string program_dir;  // ends with '/'
  devlibs::IDecNetLib& decoder;
  devlibs::IKorUpSdk& camera;
  devlibs::IDvrNetSdk* recorder = nullptr;
  devlibs::IKorNetSdk* camera_net = nullptr;
  ICliIo& io;
  const std::atomic<bool>* stop = nullptr;
  devlibs::IOnvifClient* onvif = nullptr;
  // The ONVIF password once read (a command that searches twice asks once).
  std::optional<std::string> onvif_password{};
};

// The chosen command, bound to its parsed options.
using CommandRunner = std::function<int(const GlobalOptions&, CliEnvironment&)>;

struct ParsedCli {
  GlobalOptions global;
  CommandRunner run;  // empty: nothing to run; print out/err and exit with exit_code
  int exit_code = kExitOk;
  std::string out;
  std::string err;
};

ParsedCli ParseCli(const std::vector<std::string>& args);

// Whether a scope text is one the device libraries understand: "loopback", "lan" or
// "list:A,B,..." with dotted IPv4 addresses.
bool IsValidScope(const std::string& scope);

// Adds --ip, --mac and --all to a command (the devices it acts on).
struct DeviceSelection;
void AddSelectionOptions(CLI::App& command, DeviceSelection& selection, bool allow_all);

// The scope the libraries search: the --scope given, else VLA_SEARCH_SCOPE, else "lan".
std::string EffectiveScope(const GlobalOptions& global, const ICliIo& io);

}  // namespace vla::cli
