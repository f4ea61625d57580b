// vlassistant-cli: the window's device search without a window.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/cli_options.h"
#include "app/cli/cli_search.h"
#include "devlibs/real_device_libraries.h"
#include "platform/program_dir.h"

namespace {

std::atomic<bool> g_interrupted{false};  // lock-free, so a signal handler may set it

extern "C" void OnInterrupt(int) {
  g_interrupted.store(true);
}

void WriteAll(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const vla::cli::ParsedCommandLine parsed = vla::cli::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    WriteAll(stderr, "vlassistant-cli: " + parsed.error + "\n\n" + vla::cli::UsageText());
    return vla::cli::kExitUsage;
  }
  if (parsed.help) {
    WriteAll(stdout, vla::cli::UsageText());
    return vla::cli::kExitOk;
  }

  // The libraries read the scope at every search; it is set before any of them runs.
  if (parsed.search.scope && ::setenv("VLA_SEARCH_SCOPE", parsed.search.scope->c_str(), 1) != 0) {
    WriteAll(stderr, "vlassistant-cli: cannot set VLA_SEARCH_SCOPE\n");
    return vla::cli::kExitSearchFailed;
  }
  const std::string program_dir = vla::platform::ProgramDirectory();
  if (program_dir.empty()) {
    WriteAll(stderr, "vlassistant-cli: cannot find the program directory (/proc/self/exe)\n");
    return vla::cli::kExitSearchFailed;
  }

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::cli::CommandOutput output;
  const int code =
      vla::cli::RunSearchCommand(parsed.search, program_dir, decoder, camera, output, &g_interrupted);
  WriteAll(stdout, output.out);
  WriteAll(stderr, output.err);
  return code;
}
