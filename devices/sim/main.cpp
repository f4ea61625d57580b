// vla-sim: plays a LAN of video devices on loopback (or, in a network namespace of its own, on the
// namespace's addresses) for the device libraries to talk to.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    "usage: vla-sim [--scenario FILE] [--devices N [--family decoder|recorder|camera|onvif]] [--demo]\n"
    "               [--port-base B] [--reply-delay-max MS] [--reboot-ms MS] [--stall-ms MS]\n"
    "               [--seed S] [--quiet-search] [--record FILE] [--ready-file FILE] [--lan-addresses]\n"
    "Devices live on 127.x.y.z; ports follow the port base (default: $VLA_PORT_BASE or 24000).\n"
    "--lan-addresses (only inside a network namespace other than the initial one): devices may also\n"
    "live on addresses configured on the namespace's interfaces; datagrams from any source are answered.\n"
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

// The identity of a network namespace file.
bool namespace_id(const char* path, dev_t& dev, ino_t& ino) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

// True for pid 2 when it is the kernel's thread starter (a kernel thread with no parent), which
// lives in the initial network namespace of every kernel.
bool pid2_is_kthreadd() {
  std::string stat;
  if (!read_text("/proc/2/stat", stat)) return false;
  auto close = stat.rfind(')');
  if (close == std::string::npos || stat.compare(0, 12, "2 (kthreadd)") != 0) return false;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  long ppid = -1, pgrp = 0, session = 0, tty = 0, tpgid = 0;
  unsigned long flags = 0;
  rest >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags;
  constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD
  return rest && ppid == 0 && (flags & kKernelThread) != 0;
}

// Empty when this process runs in a network namespace other than the initial one; else why not
// (or why that cannot be told). The initial namespace is the one of pid 1; where pid 1's cannot
// be read (a process that is not dumpable, on some virtual machines), that of kthreadd, which
// never leaves the initial namespace.
std::string check_own_network_namespace() {
  dev_t own_dev{}, init_dev{};
  ino_t own_ino{}, init_ino{};
  if (!namespace_id("/proc/self/ns/net", own_dev, own_ino))
    return std::string("cannot read /proc/self/ns/net: ") + std::strerror(errno);
  const char* reference = "/proc/1/ns/net";
  if (!namespace_id(reference, init_dev, init_ino)) {
    int first_error = errno;
    reference = "/proc/2/ns/net";
    if (!pid2_is_kthreadd() || !namespace_id(reference, init_dev, init_ino))
      return std::string("cannot read /proc/1/ns/net (") + std::strerror(first_error) +
             ") to tell this network namespace from the initial one";
  }
  if (own_dev == init_dev && own_ino == init_ino)
    return std::string("this is the initial network namespace (the same as ") + reference + ")";
  return {};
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
    if (a == "--scenario")
      scenario_path = value();
    else if (a == "--devices")
      generated = static_cast<int>(number(5120));
    else if (a == "--family") {
      const char* v = value();
      auto f = family_from_name(v);
      if (!f) {
        std::fprintf(stderr, "vla-sim: unknown family '%s'\n", v);
        return 2;
      }
      generated_family = *f;
    } else if (a == "--demo")
      demo = true;
    else if (a == "--port-base")
      port_base_text = value();
    else if (a == "--reply-delay-max")
      cfg.reply_delay_max_ms = static_cast<int>(number(60000));
    else if (a == "--reboot-ms")
      cfg.reboot_ms = static_cast<int>(number(600000));
    else if (a == "--stall-ms")
      cfg.stall_ms = static_cast<int>(number(600000));
    else if (a == "--seed")
      cfg.seed = static_cast<std::uint32_t>(number(0x7FFFFFFF));
    else if (a == "--quiet-search")
      cfg.quiet_search = true;
    else if (a == "--record")
      cfg.record_file = value();
    else if (a == "--ready-file")
      cfg.ready_file = value();
    else if (a == "--lan-addresses")
      cfg.lan_addresses = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "vla-sim: unknown argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  if (cfg.lan_addresses) {
    // Devices on real addresses must never appear on a real network: only in a namespace of their own.
    if (auto why = check_own_network_namespace(); !why.empty()) {
      std::fprintf(stderr,
                   "vla-sim: --lan-addresses refused: %s.\n"
                   "Run it inside a network namespace of its own, e.g. ip netns exec NS vla-sim ...\n",
                   why.c_str());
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
  if (cfg.devices.size() > kMaxDevices) {
    std::fprintf(stderr, "vla-sim: too many devices (at most %zu)\n", kMaxDevices);
    return 2;
  }
  complete_devices(cfg);
  if (auto e = check_device_addresses(cfg); !e.empty()) {
    std::fprintf(stderr, "vla-sim: %s\n", e.c_str());
    return 2;
  }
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
