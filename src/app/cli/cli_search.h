// The "search" command of vlassistant-cli: the window's search cycle on a list of its own, printed.
#pragma once

#include <string>

#include "app/cli/cli_app.h"

namespace vla::cli {

class DeviceSearch;

void AddSearchCommand(CLI::App& app, CommandRunner& chosen);

// Prints the list the way the window shows it after a search: a table under the window's column
// titles, or the devices by field name as CSV or JSON. A one-line summary goes to standard error;
// when no device answered, hints instead and kExitNoDevice. The scope must already be in the
// environment.
int RunSearchCommand(const GlobalOptions& global, CliEnvironment& env);

// The list's column titles as the window makes them: the language file of --lang, else of
// lang.ini's code. False (with a message written) when --lang names a language without a file;
// a missing lang.ini language only warns and leaves the titles empty.
bool LoadColumnTitles(const GlobalOptions& global, CliEnvironment& env, DeviceSearch& search);

// Runs the search for a command that acts on devices, writes the summary or the no-device hints,
// and returns kExitOk, or the exit code to end with (no device, failed search, interrupted).
int SearchForCommand(const GlobalOptions& global, CliEnvironment& env, DeviceSearch& search);

}  // namespace vla::cli
