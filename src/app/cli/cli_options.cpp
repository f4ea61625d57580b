/*
 * Parses the arguments of the "search" command into a ParsedCommandLine, checking each value as it
 * is read. ParseCommandLine walks the arguments once: a help flag sets help and moves on, an
 * argument "--opt=value" is split at its first '=', any name other than --scope, --format or
 * --lang fails, and an option without an inline value takes the next argument. Each option may be
 * given once. The first failure returns at once, with the error text and whatever options were
 * already filled in. UsageText holds the help text for the same options.
 */
#include "app/cli/cli_options.h"

#include <arpa/inet.h>

#include <cstddef>
#include <string_view>

namespace vla::cli {
namespace {

bool IsDottedIpv4(std::string_view text) {
  if (text.empty() || text.size() > 15) return false;
  in_addr address{};
  return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

// Names are matched exactly, so "JSON" or "Table" is rejected.
std::optional<OutputFormat> FormatFromName(std::string_view name) {
  if (name == "table") return OutputFormat::Table;
  if (name == "csv") return OutputFormat::Csv;
  if (name == "json") return OutputFormat::Json;
  return std::nullopt;
}

// Accepts 1 to 32 ASCII letters, digits, '-' or '_'. So a code such as "en" or "zh-cn" passes,
// while '/' and '.' never get into the CODE.po file name.
bool IsLanguageCode(std::string_view code) {
  if (code.empty() || code.size() > 32) return false;
  for (char c : code) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool IsValidScope(const std::string& scope) {
  if (scope == "loopback" || scope == "lan") return true;
  constexpr std::string_view kList = "list:";
  // The prefix must be exactly "list:". A scope shorter than five characters just compares unequal
  // here.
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

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // Returns a copy of parsed with the message set, so every early return carries its reason in
  // error.
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  if (args.empty()) return fail("no command given");
  // Help is recognised even before the command name, so "help" alone asks for usage without
  // "search".
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    parsed.help = true;
    return parsed;
  }
  if (args[0] != "search") return fail("unknown command '" + args[0] + "'");

  bool seen_scope = false;
  bool seen_format = false;
  bool seen_lang = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      continue;
    }
    if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name != "--scope" && name != "--format" && name != "--lang") {
      return fail("unknown argument '" + args[i] + "'");
    }
    // The next argument is taken whatever it looks like. In "--lang --format", "--format" becomes
    // the language code and fails IsLanguageCode.
    if (!value) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    if (name == "--scope") {
      // A repeated option is refused even when both values are equal.
      if (seen_scope) return fail("--scope given twice");
      if (!IsValidScope(*value)) {
        return fail("bad --scope '" + *value + "': use loopback, lan or list:A,B,... with IPv4 addresses");
      }
      seen_scope = true;
      parsed.search.scope = *value;
    } else if (name == "--format") {
      if (seen_format) return fail("--format given twice");
      const auto format = FormatFromName(*value);
      if (!format) return fail("bad --format '" + *value + "': use table, csv or json");
      seen_format = true;
      parsed.search.format = *format;
    } else {
      if (seen_lang) return fail("--lang given twice");
      if (!IsLanguageCode(*value))
        return fail("bad --lang '" + *value + "': a language code such as en or zh-cn");
      seen_lang = true;
      parsed.search.language = *value;
    }
  }
  return parsed;
}

// Returns a string literal, so the pointer stays valid for the whole run and must not be freed.
const char* UsageText() {
  return "usage: vlassistant-cli search [--scope loopback|lan|list:A,B,...] [--format table|csv|json]\n"
         "                              [--lang CODE]\n"
         "\n"
         "Searches the network for devices the way the VLAssistant window does and prints the device\n"
         "list: the window's columns and titles, in the window's order and with its row numbers.\n"
         "\n"
         "  --scope   where the search goes (sets VLA_SEARCH_SCOPE for the device libraries):\n"
         "            loopback (simulated devices on 127.x.y.z), lan (every IPv4 interface's\n"
         "            broadcast address) or list:A,B,... (these addresses only).\n"
         "            Without it the VLA_SEARCH_SCOPE of the environment applies (unset: lan).\n"
         "  --format  table (default, aligned columns), csv (RFC 4180) or json (an array of objects\n"
         "            keyed by column number \"0\", \"1\", ...).\n"
         "  --lang    language code of the column titles (the file CODE.po beside the program);\n"
         "            default: the first line of lang.ini beside the program.\n";
}

}  // namespace vla::cli
