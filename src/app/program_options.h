// Command-line options of the window program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vla::app {

struct ProgramOptions {
  std::optional<std::string> scope;  // VLA_SEARCH_SCOPE for the device libraries
  std::optional<std::string> screenshot_file;
  bool onvif = false;  // start with the "ONVIF devices" switch on (for this run)
  bool help = false;
};

struct ParsedOptions {
  ProgramOptions options;
  std::string error;  // empty when the arguments were understood
};

// Reads --scope loopback|lan|list:A,B,..., --screenshot FILE, --onvif and --help (also "--opt=value").
// Arguments that do not start with "--" are left to Qt (-platform and the like).
ParsedOptions ParseProgramOptions(const std::vector<std::string>& args);
std::string ProgramUsage();

}  // namespace vla::app
