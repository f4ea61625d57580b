// The command line of vlassistant-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vla::cli {

enum class OutputFormat { Table, Csv, Json };

struct SearchOptions {
  std::optional<std::string> scope;  // the VLA_SEARCH_SCOPE to set; unset: keep the environment's
  OutputFormat format = OutputFormat::Table;
  std::optional<std::string> language;  // a language code instead of lang.ini's
};

struct ParsedCommandLine {
  bool help = false;
  SearchOptions search;
  std::string error;  // not empty: the arguments are unusable, this says why
};

// Parses the arguments after the program name. Accepts "--opt value" and "--opt=value".
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether a scope text is one the device libraries understand: "loopback", "lan" or
// "list:A,B,..." with dotted IPv4 addresses.
bool IsValidScope(const std::string& scope);

const char* UsageText();

}  // namespace vla::cli
