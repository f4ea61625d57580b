// The fallback way of opening a web page: the desktop's default text/html application, started
// with the URL. Pure text work, kept apart from the process start so that it can be tested.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vla::platform {

// The composed command, narrow and with its terminator, must fit this buffer.
inline constexpr std::size_t kBrowserCommandCapacity = 520;

// The Exec value of the [Desktop Entry] group of a .desktop file, with the file format's string
// escapes (\s \n \t \r \\) resolved. Nothing when the group or the key is missing or empty.
std::optional<std::string> DesktopEntryExec(std::string_view desktop_file_text);

// Cuts `exec_line` at its URL field code (%u, %U, %f or %F; a double quote right before it is cut
// too) or keeps it whole when there is none, then appends one blank and the URL. Nothing when the
// result would not fit kBrowserCommandCapacity with its terminator: such a command is refused,
// never shortened.
std::optional<std::string> ComposeBrowserCommand(std::string_view exec_line, std::string_view url);

// The program and arguments that open `url` with the desktop entry's Exec line: the line cut at its
// URL field code and split as SplitCommandLine does, then the URL as one argument of its own (never
// split again, so no text of the URL can become another argument). Nothing when the command would
// not fit kBrowserCommandCapacity (as ComposeBrowserCommand), when the line gives no program, or
// when the URL holds a blank, a quote or a control character.
std::optional<std::vector<std::string>> BrowserArguments(std::string_view exec_line, std::string_view url);

// Splits a composed command into program and arguments as the desktop entry format quotes them
// (blanks separate, double quotes group, a backslash inside quotes escapes " ` $ and \). Bare
// field codes left in the line (%i %c %k ...) are dropped; "%%" becomes "%".
std::vector<std::string> SplitCommandLine(std::string_view command);

}  // namespace vla::platform
