// vla-sim: plays a LAN of video devices on loopback for the device libraries to talk to.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "scenario.h"
#include "simulator.h"
#include "vl_api.h"
#include "vla/wire/scope.h"

namespace {

const char kUsage[] =
    "usage: vla-sim [--scenario FILE] [--devices N [--family decoder|recorder|camera]] [--demo]\n"
    "               [--port-base B] [--reply-delay-max MS] [--reboot-ms MS] [--stall-ms MS]\n"
    "               [--seed S] [--quiet-search] [--record FILE] [--ready-file FILE]\n"
    "Devices live on 127.x.y.z; ports follow the port base (default: $VLA_PORT_BASE or 37000).\n"
    "See docs/simulator.md.\n";

bool read_text(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool to_int(const char* s, long max, long& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (*s == '\0' || *end != '\0' || v < 0 || v > max) return false;
  out = v;
  return true;
}

void raise_fd_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vla::sim;
  SimConfig cfg;
  const char* port_base_text = std::getenv(VL_PORT_BASE_ENV);
  int generated = 0;
  Family generated_family = Family::Decoder;
  bool demo = false;
  std::string scenario_path;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vla-sim: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    long n = 0;
    auto number = [&](long max) {
      const char* v = value();
      if (!to_int(v, max, n)) {
        std::fprintf(stderr, "vla-sim: bad value '%s' for %s\n", v, a.c_str());
        std::exit(2);
      }
      return n;
    };
    if (a == "--scenario") scenario_path = value();
    else if (a == "--devices") generated = static_cast<int>(number(5120));
    else if (a == "--family") {
      const char* v = value();
      auto f = family_from_name(v);
      if (!f) {
        std::fprintf(stderr, "vla-sim: unknown family '%s'\n", v);
        return 2;
      }
      generated_family = *f;
    } else if (a == "--demo") demo = true;
    else if (a == "--port-base") port_base_text = value();
    else if (a == "--reply-delay-max") cfg.reply_delay_max_ms = static_cast<int>(number(60000));
    else if (a == "--reboot-ms") cfg.reboot_ms = static_cast<int>(number(600000));
    else if (a == "--stall-ms") cfg.stall_ms = static_cast<int>(number(600000));
    else if (a == "--seed") cfg.seed = static_cast<std::uint32_t>(number(0x7FFFFFFF));
    else if (a == "--quiet-search") cfg.quiet_search = true;
    else if (a == "--record") cfg.record_file = value();
    else if (a == "--ready-file") cfg.ready_file = value();
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "vla-sim: unknown argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  auto base = vla::wire::parse_port_base(port_base_text);
  if (!base) {
    std::fprintf(stderr, "vla-sim: invalid port base '%s' (1024..65500)\n", port_base_text);
    return 2;
  }
  cfg.port_base = *base;
  if (!scenario_path.empty()) {
    std::string text;
    if (!read_text(scenario_path, text)) {
      std::fprintf(stderr, "vla-sim: cannot read %s\n", scenario_path.c_str());
      return 2;
    }
    if (auto e = parse_scenario(text, cfg); !e.empty()) {
      std::fprintf(stderr, "vla-sim: %s: %s\n", scenario_path.c_str(), e.c_str());
      return 2;
    }
  }
  if (demo) add_demo_devices(cfg);
  add_generated_devices(cfg, generated_family, generated);
  if (cfg.devices.empty()) {
    std::fprintf(stderr, "vla-sim: no devices (use --scenario, --devices or --demo)\n%s", kUsage);
    return 2;
  }
  if (cfg.devices.size() > 5120 * 4) {
    std::fprintf(stderr, "vla-sim: too many devices\n");
    return 2;
  }
  complete_devices(cfg);
  raise_fd_limit();

  // Signals are taken by this thread alone; every other thread starts with them blocked.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Simulator sim(cfg);
  if (!sim.start()) {
    sim.stop();
    return 1;
  }
  if (!cfg.ready_file.empty()) {
    std::string tmp = cfg.ready_file + ".tmp";
    std::ofstream(tmp) << cfg.port_base << "\n";
    std::rename(tmp.c_str(), cfg.ready_file.c_str());
  }
  sim.event("ready devices=%zu port_base=%u", cfg.devices.size(), cfg.port_base);

  while (true) {
    timespec slice{1, 0};
    int sig = sigtimedwait(&set, nullptr, &slice);
    if (sig == SIGINT || sig == SIGTERM) break;
  }
  sim.stop();
  sim.event("shutdown");
  return 0;
}
