// vla-bench-devices: the device libraries against the simulator on loopback, each measurement next
// to its baseline from the same run. Prints, never asserts.
//
//   search   5120 devices, clean and with 2% of the replies lost: devices found, time from the call
//            to its return, and how long after the last reply on the wire the call returned
//            (replies are watched on the loopback interface with a packet socket where allowed).
//   upgrade  32 devices taking a 16 MiB image at once through decNetLib, against a raw TCP copy of
//            the same bytes on loopback into receivers that hash them with SHA-256 as they read.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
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

std::int64_t realtime_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Watches UDP datagrams leaving a source port on the loopback interface and keeps the kernel time
// of the latest one. Needs CAP_NET_RAW; without it, available() is false.
class ReplyWatch {
 public:
  explicit ReplyWatch(std::uint16_t source_port) : port_(source_port) {
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd_ < 0) return;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_IP);
    where.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
    int on = 1, buffer = 64 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] { run(); });
  }
  ~ReplyWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool available() const { return fd_ >= 0; }
  // Latest reply time (CLOCK_REALTIME ns) not later than `until`, and how many came after it.
  void reset() {
    latest_before_.store(0);
    cutoff_.store(INT64_MAX);
    after_.store(0);
  }
  void cut_at(std::int64_t t) { cutoff_.store(t); }
  std::int64_t latest() const { return latest_before_.load(); }
  int after() const { return after_.load(); }

 private:
  void run() {
    std::uint8_t packet[2048];
    char control[256];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      iovec iov{packet, sizeof packet};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
      if (n < 28) continue;
      std::size_t ihl = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
      if (packet[9] != IPPROTO_UDP || static_cast<std::size_t>(n) < ihl + 8) continue;
      std::uint16_t sport = static_cast<std::uint16_t>(packet[ihl] << 8 | packet[ihl + 1]);
      if (sport != port_) continue;
      std::int64_t t = realtime_ns();
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
          timespec ts{};
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          t = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
      }
      if (t <= cutoff_.load()) {
        if (t > latest_before_.load()) latest_before_.store(t);
      } else {
        ++after_;
      }
    }
  }

  std::uint16_t port_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> latest_before_{0};
  std::atomic<std::int64_t> cutoff_{INT64_MAX};
  std::atomic<int> after_{0};
  std::thread thread_;
};

std::string scratch_dir() {
  auto dir = std::filesystem::temp_directory_path() / ("vla-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

void search_bench(const std::string& dir, const char* label, const char* scenario_line) {
  std::string scenario = dir + "/search.scn";
  std::ofstream(scenario) << "set quiet_search=1\n" << scenario_line << "\n";
  vla::test::SimLauncher sim({"--scenario", scenario});
  if (!sim.ready()) {
    std::printf("search %-6s simulator did not start: %s\n", label, sim.failure().c_str());
    return;
  }
  sim.apply_environment();
  ReplyWatch watch(vla::wire::ports_for_base(sim.port_base()).decoder_discovery);
  // The application's buffer holds 5120 records, so a full LAN ends the search as soon as the last
  // device is in; a larger buffer shows the end rule (reply window and quiet time) instead.
  const int capacities[] = {5120, 5120, 8192};
  std::vector<DeviceEntry> results(8192);
  for (int round = 0; round < 3; ++round) {
    watch.reset();
    auto start = Clock::now();
    int found = vl_net_searchDevice(results.data(), capacities[round]);
    auto end = Clock::now();
    std::int64_t returned_at = realtime_ns();
    watch.cut_at(returned_at);
    std::this_thread::sleep_for(600ms);  // let late duplicates show up as "after"
    std::printf("search %-6s buffer %d: found %4d of 5120 (%.2f%%), call %.0f ms", label, capacities[round],
                found, 100.0 * found / 5120, ms(end - start));
    if (watch.available() && watch.latest() > 0) {
      std::printf(", returned %.0f ms after the last reply (%d replies came later)\n",
                  static_cast<double>(returned_at - watch.latest()) / 1e6, watch.after());
    } else {
      std::printf(", last reply not observable (needs CAP_NET_RAW)\n");
    }
  }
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

// The baseline: `streams` TCP connections on loopback, each carrying `bytes` from a file read in
// 256 KiB pieces into a receiver thread that hashes what it reads. Returns MiB/s.
double raw_copy(const std::string& image, int streams, std::size_t bytes) {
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
    });
  }
  for (auto& t : senders) t.join();
  for (auto& t : receivers) t.join();
  auto elapsed = Clock::now() - start;
  ::close(listener);
  return static_cast<double>(bytes) * streams / (1024.0 * 1024.0) / (ms(elapsed) / 1000.0);
}

void upgrade_bench(const std::string& dir) {
  constexpr int kDevices = 32;
  constexpr std::size_t kImage = 16u * 1024 * 1024;
  std::string image = write_image(dir + "/fw.img", kImage);
  std::string scenario = dir + "/upgrade.scn";
  std::ofstream(scenario) << "set reboot_ms=100\ndecoder count=32 ip=127.70.0.1\n";
  vla::test::SimLauncher sim({"--scenario", scenario});
  if (!sim.ready()) {
    std::printf("upgrade simulator did not start: %s\n", sim.failure().c_str());
    return;
  }
  sim.apply_environment();
  const int port = vla::wire::ports_for_base(sim.port_base()).default_data_port;

  std::vector<VL_SERVER_HANDLE> handles;
  for (int i = 0; i < kDevices; ++i) {
    std::string ip = "127.70.0." + std::to_string(1 + i);
    VL_SERVER_HANDLE h = vl_net_initServerInfo(ip.c_str(), port, "admin", "admin");
    if (h == nullptr || vl_net_userLogin(h) != 0) {
      std::printf("upgrade login to %s failed\n", ip.c_str());
      return;
    }
    handles.push_back(h);
  }
  std::atomic<int> ok{0};
  std::vector<std::thread> workers;
  auto start = Clock::now();
  for (auto h : handles)
    workers.emplace_back([&, h] {
      if (vl_net_upgradeSystem(h, image.c_str()) == VL_UPGRADE_OK) ++ok;
    });
  for (auto& t : workers) t.join();
  auto elapsed = Clock::now() - start;
  for (auto h : handles) {
    vl_net_userLogout(h);
    vl_net_deinitServerInfo(h);
  }
  sim.stop();
  double upgrade_mib_s = kImage * static_cast<double>(kDevices) / (1024.0 * 1024.0) / (ms(elapsed) / 1000.0);
  double raw_mib_s = raw_copy(image, kDevices, kImage);
  std::printf("upgrade %d devices x 16 MiB: %d succeeded, %.0f ms, %.0f MiB/s\n", kDevices, ok.load(),
              ms(elapsed), upgrade_mib_s);
  std::printf("raw TCP copy with SHA-256 receivers, same bytes: %.0f MiB/s\n", raw_mib_s);
  std::printf("upgrade throughput / raw hashing copy: %.2f (goal >= 0.80)\n", upgrade_mib_s / raw_mib_s);
}

}  // namespace

int main(int argc, char** argv) {
  // Loopback only, whatever the caller's environment says.
  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);
  bool search = true, upgrade = true;
  if (argc > 1 && std::strcmp(argv[1], "search") == 0) upgrade = false;
  if (argc > 1 && std::strcmp(argv[1], "upgrade") == 0) search = false;
  std::string dir = scratch_dir();
  if (search) {
    search_bench(dir, "clean", "decoder count=5120");
    search_bench(dir, "2%loss", "decoder count=5120 loss=0.02");
    std::printf(
        "goals: all 5120 found clean, >= 99.9%% with 2%% loss, return within 300 ms of the last reply\n");
  }
  if (upgrade) upgrade_bench(dir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
