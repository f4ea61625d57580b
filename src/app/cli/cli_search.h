// The "search" command of vlassistant-cli: the window's search cycle on a list of its own, printed.
#pragma once

#include <atomic>
#include <string>

#include "app/cli/cli_options.h"

namespace vla::devlibs {
class IDecNetLib;
class IKorUpSdk;
}  // namespace vla::devlibs

namespace vla::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitSearchFailed = 1;  // the list is printed, but a library's search failed
inline constexpr int kExitUsage = 2;         // unusable arguments
inline constexpr int kExitInterrupted = 130;

struct CommandOutput {
  std::string out;  // the device list
  std::string err;  // messages for the user
};

// Loads the column titles like the window does (the language file of lang.ini's code, or of
// options.language, beside the program in programDir), runs one search cycle over both libraries
// and formats the final list. The scope must already be in the environment.
int RunSearchCommand(const SearchOptions& options, const std::string& programDir,
                     devlibs::IDecNetLib& decoder, devlibs::IKorUpSdk& camera, CommandOutput& output,
                     const std::atomic<bool>* stop = nullptr);

}  // namespace vla::cli
