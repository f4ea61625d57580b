// vlassistant-cli: the window's jobs without a window, for scripts and terminals.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/cli_app.h"
#include "app/cli/cli_io.h"
#include "devlibs/real_device_libraries.h"
#include "devlibs/real_onvif_client.h"
#include "platform/program_dir.h"

namespace {

std::atomic<bool> g_interrupted{false};  // lock-free, so a signal handler may set it

extern "C" void OnInterrupt(int) {
  g_interrupted.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  vla::cli::ProcessIo io;
  const vla::cli::ParsedCli parsed = vla::cli::ParseCli(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.run) {
    io.Out(parsed.out);
    io.Err(parsed.err);
    return parsed.exit_code;
  }

  // The libraries read the scope at every search; it is set before any of them runs.
  if (parsed.global.scope && ::setenv("VLA_SEARCH_SCOPE", parsed.global.scope->c_str(), 1) != 0) {
    io.Err("vlassistant-cli: cannot set VLA_SEARCH_SCOPE\n");
    return vla::cli::kExitFailed;
  }
  const std::string program_dir = vla::platform::ProgramDirectory();
  if (program_dir.empty()) {
    io.Err("vlassistant-cli: cannot find the program directory (/proc/self/exe)\n");
    return vla::cli::kExitFailed;
  }

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::devlibs::RealDvrNetSdk recorder;
  vla::devlibs::RealKorNetSdk camera_net;
  vla::devlibs::RealOnvifClient onvif;
  vla::cli::CliEnvironment env{program_dir, decoder, camera,         &recorder,
                               &camera_net, io,      &g_interrupted, &onvif};
  return parsed.run(parsed.global, env);
}
