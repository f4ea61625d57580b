/*
 * Parses the main window's command line into ParsedOptions and provides its usage text. Only
 * arguments starting with "--" are examined; each may carry its value after "=" or in the next
 * argument. Parsing stops at the first error, leaving the error text set and later arguments
 * unread, and --scope values are checked only for their shape.
 */
#include "app/program_options.h"

namespace vla::app {
namespace {

// "list:" needs at least one character after it; the addresses themselves are not checked, so
// "list:" is rejected and "list:x" accepted.
bool ValidScope(const std::string& scope) {
  if (scope == "loopback" || scope == "lan") return true;
  return scope.rfind("list:", 0) == 0 && scope.size() > 5;
}

}  // namespace

ParsedOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Arguments without a leading "--" are skipped, not rejected.
    if (arg.rfind("--", 0) != 0) continue;
    std::string name = arg;
    std::optional<std::string> value;
    // The split is at the first "="; "--scope=" gives an empty value, which ValidScope rejects.
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Prefers the inline value, else consumes the next argument even if it starts with "--", else
    // nullopt at the end.
    auto take_value = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    // "--help=x" still counts as help, since the value is ignored.
    if (name == "--help") {
      parsed.options.help = true;
    } else if (name == "--onvif" && !value) {
      parsed.options.onvif = true;
    } else if (name == "--scope") {
      const auto scope = take_value();
      if (!scope || !ValidScope(*scope)) {
        parsed.error = "--scope needs loopback, lan or list:ADDRESS,ADDRESS,...";
        return parsed;
      }
      parsed.options.scope = *scope;
    } else if (name == "--screenshot") {
      const auto file = take_value();
      if (!file || file->empty()) {
        parsed.error = "--screenshot needs a file name";
        return parsed;
      }
      parsed.options.screenshot_file = *file;
    } else {
      // The name reported is the part before any "=".
      parsed.error = "unknown option " + name;
      return parsed;
    }
  }
  return parsed;
}

std::string ProgramUsage() {
  return "Usage: vlassistant [--scope loopback|lan|list:A,B,...] [--onvif] [--screenshot FILE] [--help]\n"
         "\n"
         "  --scope SCOPE      where searches and setting broadcasts go: loopback (devices on\n"
         "                     127.x.y.z, e.g. the simulator), lan (every interface's broadcast\n"
         "                     address) or list:A,B,... (these addresses only)\n"
         "  --onvif            search ONVIF devices too, from the start (the window menu's\n"
         "                     \"ONVIF devices\" switch, on for this run)\n"
         "  --screenshot FILE  wait for the first search to end, save the window as a PNG image\n"
         "                     and exit\n"
         "  --help             show this text\n";
}

}  // namespace vla::app
