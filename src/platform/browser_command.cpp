/*
 * Finds the browser command in a desktop entry and joins it with a URL, either as one command text
 * or as a list of separate arguments. DesktopEntryExec pulls the Exec value out of the file text.
 * UrlFieldPosition marks where the URL belongs. ComposeBrowserCommand enforces the length limit,
 * and BrowserArguments reuses that check before it splits the cut line with SplitCommandLine and
 * appends the URL untouched.
 */
#include "browser_command.h"

namespace vla::platform {
namespace {

// A trailing \r is dropped too, so files with CRLF line ends give the same keys and values.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string UnescapeDesktopString(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // An unknown escape keeps both characters. Example: "\x" stays "\x".
      default:
        out += '\\';
        out += value[i];
        break;
    }
  }
  return out;
}

bool IsUrlFieldCode(char c) {
  return c == 'u' || c == 'U' || c == 'f' || c == 'F';
}

}  // namespace

std::optional<std::string> DesktopEntryExec(std::string_view text) {
  bool in_entry_group = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header ends the Exec search until [Desktop Entry] comes back.
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry_group) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || TrimBlanks(line.substr(0, eq)) != "Exec") continue;
    std::string value = UnescapeDesktopString(TrimBlanks(line.substr(eq + 1)));
    // The first Exec key decides: an empty value gives nothing, even if a later Exec line exists.
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

namespace {

// Where the URL goes: the position of the URL field code (or of the double quote right before it),
// npos when the line has none.
std::size_t UrlFieldPosition(std::string_view exec_line) {
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i + 1 < exec_line.size(); ++i) {
    // Skipping the second percent sign keeps "%%u" from being read as a field code.
    if (exec_line[i] == '%' && exec_line[i + 1] == '%') {
      ++i;  // a literal percent sign
      continue;
    }
    if (exec_line[i] == '%' && IsUrlFieldCode(exec_line[i + 1])) {
      // Everything from the cut on is dropped, including a closing quote and any later arguments.
      // Example: browser "%u" --new keeps only "browser ".
      cut = (i > 0 && exec_line[i - 1] == '"') ? i - 1 : i;
      break;
    }
  }
  return cut;
}

}  // namespace

std::optional<std::string> ComposeBrowserCommand(std::string_view exec_line, std::string_view url) {
  std::string command(exec_line.substr(0, UrlFieldPosition(exec_line)));
  command += ' ';
  command += url;
  // The +1 counts the terminator, so at most 519 characters fit.
  if (command.size() + 1 > kBrowserCommandCapacity) return std::nullopt;
  return command;
}

std::optional<std::vector<std::string>> BrowserArguments(std::string_view exec_line, std::string_view url) {
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // Refusing blanks, quotes, backslashes and control bytes keeps the URL a single argument.
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '\\') return std::nullopt;
  }
  if (!ComposeBrowserCommand(exec_line, url)) return std::nullopt;
  // A line that cuts to nothing or to blanks alone gives no program.
  std::vector<std::string> args = SplitCommandLine(exec_line.substr(0, UrlFieldPosition(exec_line)));
  if (args.empty()) return std::nullopt;
  args.emplace_back(url);
  return args;
}

std::vector<std::string> SplitCommandLine(std::string_view command) {
  std::vector<std::string> args;
  std::string current;
  // have_arg lets an empty pair of quotes still count as an argument.
  bool have_arg = false;
  bool quoted = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    // Inside quotes a backslash escapes only " ` $ and \; outside quotes it is an ordinary
    // character.
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < command.size() &&
                 std::string_view("\"`$\\").find(command[i + 1]) != std::string_view::npos) {
        current += command[++i];
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (have_arg) args.push_back(std::move(current));
      current.clear();
      have_arg = false;
      continue;
    }
    have_arg = true;
    if (c == '"') {
      quoted = true;
    } else {
      current += c;
    }
  }
  if (have_arg) args.push_back(std::move(current));

  // Field codes that have no value here are dropped; "%%" stands for a percent sign.
  std::vector<std::string> result;
  for (std::string& arg : args) {
    // Only a bare two-character code is dropped. Example: prog --x=%% %i gives "prog" and "--x=%".
    if (arg.size() == 2 && arg[0] == '%' && arg[1] != '%') continue;
    std::string unescaped;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      unescaped += arg[i];
      if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') ++i;
    }
    result.push_back(std::move(unescaped));
  }
  return result;
}

}  // namespace vla::platform
