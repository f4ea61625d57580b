// vla-bench-devices: the device libraries against the simulator on loopback, each measurement next
// to its baseline from the same run. Prints, never asserts. (The search has its own benchmark,
// vla-bench-search.)
//
//   upgrade  32 devices taking a 16 MiB image at once through decNetLib, against a raw TCP copy of
//            the same bytes on loopback into receivers that hash them with SHA-256 as they read.
//
// Where the CPU goes (perf, Release, loopback, two cores). The library's side spends less than half
// the raw sender's CPU per byte: the image's bytes never enter its memory (sendfile). On loopback
// the kernel's TCP receive work runs on whichever side happens to be on the CPU: with the sender's
// copies gone, more of it lands in the receiving simulator, whose time is a little over half
// SHA-256 and nearly all the rest the kernel's receive path (copy to the buffer, TCP work); its
// own code is under 1 %. Two things the simulator did cost more than they saved and are gone: a
// progress frame at every percent (now at most one per 20 ms) and SO_RCVLOWAT, which clamps the
// receive window to the low-water mark.
//
// What remains depends on the machine's TCP congestion control. Under BBR every sender is paced by
// a timer per packet; a sender that does not copy reaches that pace sooner than one that does, so
// more of its sending moves into timer-driven softirq work and the receivers are woken for smaller
// pieces: the upgrade then runs at about the raw copy's speed (worst of five near the 0.9 goal).
// Under CUBIC, the Debian kernel's default, nothing is paced and the upgrade is faster than the raw
// copy. The congestion control is per network namespace, so when the machine's own is not CUBIC
// and the bench runs as root, it measures a second time in a private namespace (its own loopback)
// with CUBIC; both results are printed.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decnetlib.h"
#include "sim_launcher.h"
#include "vla/wire/crypto.h"
#include "vla/wire/image.h"
#include "vla/wire/scope.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string scratch_dir() {
  auto dir = std::filesystem::temp_directory_path() / ("vla-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string write_image(const std::string& path, std::size_t size) {
  std::vector<std::uint8_t> payload(size);
  std::mt19937_64 gen(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t v = gen();
    std::memcpy(&payload[i], &v, 8);
  }
  vla::wire::ImageHeader h;
  h.family = vla::wire::ImageFamily::DecoderCamera;
  h.version = "B2.0";
  h.payload_length = size;
  h.sha256 = vla::wire::sha256(payload);
  auto header = vla::wire::encode_image_header(h);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header->data()), static_cast<std::streamsize>(header->size()));
  out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  return path;
}

// CPU time (user + system) of the calling thread, of this whole process, and of another process.
double thread_cpu_s() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double process_cpu_s() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// utime + stime of /proc/<pid>/stat (fields 14 and 15, after the parenthesised command name).
double other_process_cpu_s(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Time all CPUs spent in softirq work so far (the softirq column of /proc/stat). With the kernel's
// interrupt time accounting this is charged to no process, and on loopback it holds much of both
// ends' TCP work.
double softirq_cpu_s() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  double field = 0, softirq = 0;
  in >> cpu;
  for (int i = 1; i <= 7 && in >> field; ++i)
    if (i == 7) softirq = field;
  return softirq / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Transfer {
  double mib_s = 0;
  double sender_cpu_s = 0;    // the side that sends the image
  double receiver_cpu_s = 0;  // the side that receives and hashes it
  double softirq_cpu_s = 0;   // the whole machine's, while it ran
  int succeeded = 0;
};

// The baseline: `streams` TCP connections on loopback, each carrying `bytes` from a file read in
// 256 KiB pieces into a receiver thread that hashes what it reads.
Transfer raw_copy(const std::string& image, int streams, std::size_t bytes) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  ::listen(listener, streams);

  std::vector<std::thread> receivers, senders;
  std::atomic<int> hashed{0};
  std::mutex cpu_mutex;
  double sender_cpu = 0, receiver_cpu = 0;
  const double softirq_before = softirq_cpu_s();
  auto start = Clock::now();
  for (int i = 0; i < streams; ++i) {
    senders.emplace_back([&] {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
      std::ifstream in(image, std::ios::binary);
      in.seekg(128);
      std::vector<char> chunk(256 * 1024);
      std::size_t left = bytes;
      while (left > 0 && in) {
        in.read(chunk.data(), static_cast<std::streamsize>(std::min(left, chunk.size())));
        auto n = static_cast<std::size_t>(in.gcount());
        for (std::size_t off = 0; off < n;) {
          ssize_t w = ::send(fd, chunk.data() + off, n - off, MSG_NOSIGNAL);
          if (w <= 0) break;
          off += static_cast<std::size_t>(w);
        }
        left -= n;
      }
      ::close(fd);
      std::lock_guard lock(cpu_mutex);
      sender_cpu += thread_cpu_s();
    });
    receivers.emplace_back([&] {
      int fd = ::accept(listener, nullptr, nullptr);
      vla::wire::Sha256 hash;
      std::vector<std::uint8_t> buffer(256 * 1024);
      while (true) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        hash.update(buffer.data(), static_cast<std::size_t>(n));
      }
      (void)hash.finish();
      ::close(fd);
      ++hashed;
      std::lock_guard lock(cpu_mutex);
      receiver_cpu += thread_cpu_s();
    });
  }
  for (auto& t : senders) t.join();
  for (auto& t : receivers) t.join();
  auto elapsed = Clock::now() - start;
  ::close(listener);
  Transfer t;
  t.mib_s = static_cast<double>(bytes) * streams / (1024.0 * 1024.0) / (ms(elapsed) / 1000.0);
  t.sender_cpu_s = sender_cpu;
  t.receiver_cpu_s = receiver_cpu;
  t.softirq_cpu_s = softirq_cpu_s() - softirq_before;
  t.succeeded = hashed.load();
  return t;
}

// The same bytes through the decoder library into the simulator's devices: 32 logins, then all
// upgrades at once on one thread each. The library's CPU is this process's (nothing else runs in
// it meanwhile), the devices' CPU the simulator process's.
Transfer library_upgrade(vla::test::SimLauncher& sim, const std::string& image, int devices,
                         std::size_t bytes) {
  Transfer t;
  const int port = vla::wire::ports_for_base(sim.port_base()).default_data_port;
  std::vector<VL_SERVER_HANDLE> handles;
  for (int i = 0; i < devices; ++i) {
    std::string ip = "127.70.0." + std::to_string(1 + i);
    VL_SERVER_HANDLE h = nullptr;
    // A device that has just taken an image reboots first; wait for it (bounded).
    for (int attempt = 0; attempt < 50; ++attempt) {
      h = vl_net_initServerInfo(ip.c_str(), port, "admin", "admin");
      if (h != nullptr && vl_net_userLogin(h) == 0) break;
      if (h != nullptr) vl_net_deinitServerInfo(h);
      h = nullptr;
      std::this_thread::sleep_for(100ms);
    }
    if (h == nullptr) {
      std::printf("upgrade login to %s failed\n", ip.c_str());
      for (auto open : handles) vl_net_deinitServerInfo(open);
      return t;
    }
    handles.push_back(h);
  }
  std::atomic<int> ok{0};
  std::vector<std::thread> workers;
  const double self_before = process_cpu_s(), sim_before = other_process_cpu_s(sim.pid());
  const double softirq_before = softirq_cpu_s();
  auto start = Clock::now();
  for (auto h : handles)
    workers.emplace_back([&, h] {
      if (vl_net_upgradeSystem(h, image.c_str()) == VL_UPGRADE_OK) ++ok;
    });
  for (auto& w : workers) w.join();
  auto elapsed = Clock::now() - start;
  t.sender_cpu_s = process_cpu_s() - self_before;
  t.receiver_cpu_s = other_process_cpu_s(sim.pid()) - sim_before;
  t.softirq_cpu_s = softirq_cpu_s() - softirq_before;
  for (auto h : handles) {
    vl_net_userLogout(h);
    vl_net_deinitServerInfo(h);
  }
  t.mib_s = static_cast<double>(bytes) * devices / (1024.0 * 1024.0) / (ms(elapsed) / 1000.0);
  t.succeeded = ok.load();
  return t;
}

// SHA-256 alone over the image in memory, one thread: the least a receiver that checks the image
// must spend per byte.
double hash_cpu_s_per_mib(const std::string& image, std::size_t bytes) {
  std::vector<std::uint8_t> payload(bytes);
  std::ifstream in(image, std::ios::binary);
  in.seekg(128);
  in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(bytes));
  const double before = thread_cpu_s();
  for (int i = 0; i < 4; ++i) {
    vla::wire::Sha256 hash;
    hash.update(payload.data(), payload.size());
    (void)hash.finish();
  }
  return (thread_cpu_s() - before) / (4.0 * static_cast<double>(bytes) / (1024.0 * 1024.0));
}

void upgrade_bench(const std::string& dir) {
  constexpr int kDevices = 32;
  constexpr int kRuns = 5;
  constexpr double kGoal = 0.9;
  constexpr std::size_t kImage = 16u * 1024 * 1024;
  const double mib = static_cast<double>(kImage) * kDevices / (1024.0 * 1024.0);
  std::string image = write_image(dir + "/fw.img", kImage);
  std::string scenario = dir + "/upgrade.scn";
  std::ofstream(scenario) << "set reboot_ms=100\ndecoder count=32 ip=127.70.0.1\n";
  vla::test::SimLauncher sim({"--scenario", scenario});
  if (!sim.ready()) {
    std::printf("upgrade simulator did not start: %s\n", sim.failure().c_str());
    return;
  }
  sim.apply_environment();

  std::printf(
      "upgrade: %d devices x 16 MiB at once through decNetLib into the simulator, against a raw\n"
      "TCP copy of the same bytes on loopback into receivers that hash them (SHA-256); %d runs\n"
      "after one untimed pair, each run's two transfers back to back, taking turns at going first\n",
      kDevices, kRuns);
  // The first transfers after the simulator starts run colder than the rest (page cache, socket
  // memory, the simulator's first sessions); both are run once untimed. Going first in a pair is
  // not neutral either on a shared machine, so the two take turns.
  const Transfer warm_upgrade = library_upgrade(sim, image, kDevices, kImage);
  if (warm_upgrade.succeeded != kDevices) {
    std::printf("warm-up: only %d of %d upgrades succeeded\n", warm_upgrade.succeeded, kDevices);
    return;
  }
  (void)raw_copy(image, kDevices, kImage);

  std::printf("%-4s %-8s %12s %12s %8s\n", "run", "first", "upgrade MiB/s", "raw MiB/s", "ratio");
  std::array<double, kRuns> ratios{};
  Transfer upgrade_cpu, raw_cpu;  // summed over the runs
  for (int run = 1; run <= kRuns; ++run) {
    const bool upgrade_first = run % 2 == 1;
    Transfer upgrade, raw;
    if (!upgrade_first) raw = raw_copy(image, kDevices, kImage);
    upgrade = library_upgrade(sim, image, kDevices, kImage);
    if (upgrade.succeeded != kDevices) {
      std::printf("%-4d only %d of %d upgrades succeeded\n", run, upgrade.succeeded, kDevices);
      return;
    }
    if (upgrade_first) raw = raw_copy(image, kDevices, kImage);
    ratios[run - 1] = upgrade.mib_s / raw.mib_s;
    std::printf("%-4d %-8s %12.0f %12.0f %8.2f\n", run, upgrade_first ? "upgrade" : "raw", upgrade.mib_s,
                raw.mib_s, ratios[run - 1]);
    upgrade_cpu.sender_cpu_s += upgrade.sender_cpu_s;
    upgrade_cpu.receiver_cpu_s += upgrade.receiver_cpu_s;
    upgrade_cpu.softirq_cpu_s += upgrade.softirq_cpu_s;
    raw_cpu.softirq_cpu_s += raw.softirq_cpu_s;
    raw_cpu.sender_cpu_s += raw.sender_cpu_s;
    raw_cpu.receiver_cpu_s += raw.receiver_cpu_s;
  }
  std::array<double, kRuns> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  std::printf(
      "upgrade throughput / raw hashing copy: worst %.2f, median %.2f (goal >= %.2f in the worst run)%s\n",
      sorted[0], sorted[kRuns / 2], kGoal, sorted[0] < kGoal ? "  MISSED" : "");

  const double total_mib = mib * kRuns;
  const double hash_ms = 1000.0 * hash_cpu_s_per_mib(image, kImage);
  auto per_mib = [&](double seconds) { return 1000.0 * seconds / total_mib; };
  std::printf("CPU per MiB moved (ms, all runs):  %10s %10s %10s %10s\n", "sender", "receiver", "softirq",
              "all");
  for (const auto& [name, t] :
       {std::pair<const char*, const Transfer&>{"upgrade (library / simulator)", upgrade_cpu},
        std::pair<const char*, const Transfer&>{"raw hashing copy", raw_cpu}})
    std::printf("  %-31s %10.3f %10.3f %10.3f %10.3f\n", name, per_mib(t.sender_cpu_s),
                per_mib(t.receiver_cpu_s), per_mib(t.softirq_cpu_s),
                per_mib(t.sender_cpu_s + t.receiver_cpu_s + t.softirq_cpu_s));
  std::printf("  SHA-256 alone                    %10s %10.3f\n", "", hash_ms);
  std::printf("  receiver beyond hashing          %10s %10.3f (upgrade) %.3f (raw)\n", "",
              1000.0 * upgrade_cpu.receiver_cpu_s / total_mib - hash_ms,
              1000.0 * raw_cpu.receiver_cpu_s / total_mib - hash_ms);
}

std::string congestion_control() {
  std::ifstream in("/proc/sys/net/ipv4/tcp_congestion_control");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "unknown" : name;
}

// Moves this (single-threaded) process into a network namespace of its own, with only its loopback,
// and sets that namespace's congestion control. Everything started afterwards (the simulator too)
// lives there. Needs root; the machine's own settings are not touched.
bool private_namespace_with(const std::string& congestion, std::string& why) {
  if (::unshare(CLONE_NEWNET) != 0) {
    why = std::string("no private network namespace: ") + std::strerror(errno) + " (run as root)";
    return false;
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
  const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 &&
                  (ifr.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0);
  if (fd >= 0) ::close(fd);
  if (!up) {
    why = "the private namespace's loopback would not come up";
    return false;
  }
  std::ofstream out("/proc/sys/net/ipv4/tcp_congestion_control");
  out << congestion << '\n';
  out.close();
  if (!out || congestion_control() != congestion) {
    why = "this kernel does not offer " + congestion;
    return false;
  }
  return true;
}

}  // namespace

int main() {
  // Loopback only, whatever the caller's environment says.
  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);
  std::string dir = scratch_dir();
  const std::string own = congestion_control();
  std::printf("TCP congestion control: %s (this machine's)\n", own.c_str());
  upgrade_bench(dir);
  if (own != "cubic") {
    std::printf(
        "\nTCP congestion control: cubic (the Debian kernel's default), in a private network namespace\n");
    std::string why;
    if (private_namespace_with("cubic", why))
      upgrade_bench(dir);
    else
      std::printf("not measured: %s\n", why.c_str());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
