// A search over a real bridged LAN: two network namespaces joined by a bridge (in a third one) on a
// 192.168.x subnet. The simulator runs in the first namespace; the search runs in the second with
// the "lan" scope, so the library finds the broadcast address of that namespace's only interface.
//
// The simulator answers only on loopback (its devices live on 127.x.y.z), so a small relay in the
// simulator's namespace carries the LAN's discovery datagrams to the simulator's loopback and the
// answers back onto the LAN. Everything this test sends stays inside the namespaces it creates.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "decnetlib.h"
#include "device_e2e.h"
#include "vla/wire/bytes.h"

namespace vla::e2e {
namespace {

int run(std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Three namespaces (simulator side, search side, bridge), removed again whatever happens.
class BridgedLan {
 public:
  BridgedLan() {
    std::string tag = std::to_string(::getpid() % 100000) + std::to_string(std::random_device{}() % 1000);
    sim_ns = "vla-sim-" + tag;
    search_ns = "vla-cli-" + tag;
    bridge_ns = "vla-br-" + tag;
  }
  ~BridgedLan() {
    for (const auto& ns : created_) run({"ip", "netns", "del", ns});
  }

  // Empty on success, else why the namespaces could not be built.
  std::string build() {
    for (const auto& ns : {sim_ns, search_ns, bridge_ns}) {
      if (run({"ip", "netns", "add", ns}) != 0) return "cannot create network namespace " + ns;
      created_.push_back(ns);
    }
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "-n", bridge_ns, "link", "add", "br0", "type", "bridge"},
        {"ip", "-n", bridge_ns, "link", "add", "vsim", "type", "veth", "peer", "name", "eth0", "netns", sim_ns},
        {"ip", "-n", bridge_ns, "link", "add", "vcli", "type", "veth", "peer", "name", "eth0", "netns", search_ns},
        {"ip", "-n", bridge_ns, "link", "set", "vsim", "master", "br0"},
        {"ip", "-n", bridge_ns, "link", "set", "vcli", "master", "br0"},
        {"ip", "-n", bridge_ns, "link", "set", "br0", "up"},
        {"ip", "-n", bridge_ns, "link", "set", "vsim", "up"},
        {"ip", "-n", bridge_ns, "link", "set", "vcli", "up"},
        {"ip", "-n", sim_ns, "addr", "add", "192.168.77.2/24", "brd", "+", "dev", "eth0"},
        {"ip", "-n", search_ns, "addr", "add", "192.168.77.3/24", "brd", "+", "dev", "eth0"},
        {"ip", "-n", sim_ns, "link", "set", "eth0", "up"},
        {"ip", "-n", search_ns, "link", "set", "eth0", "up"},
        {"ip", "-n", sim_ns, "link", "set", "lo", "up"},
        {"ip", "-n", search_ns, "link", "set", "lo", "up"},
    };
    for (const auto& step : steps)
      if (run(step) != 0) return "network setup step failed: " + step[3] + " " + step[4];
    return {};
  }

  std::string sim_ns, search_ns, bridge_ns;

 private:
  std::vector<std::string> created_;
};

// Moves the calling thread into a namespace; false if that is not possible.
bool enter_namespace(const std::string& ns) {
  int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return ok;
}

// The interfaces this thread sees, by name.
std::set<std::string> visible_interfaces() {
  std::set<std::string> names;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return names;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) names.insert(it->ifa_name);
  ::freeifaddrs(list);
  return names;
}

// Carries discovery datagrams between the LAN port (lan_port on every address of the namespace)
// and the simulator's loopback broadcast (sim_port), in the simulator's namespace.
class Relay {
 public:
  Relay(std::string ns, std::uint16_t lan_port, std::uint16_t sim_port)
      : thread_([this, ns, lan_port, sim_port] { run(ns, lan_port, sim_port); }) {
    std::unique_lock lock(mutex_);
    started_.wait_for(lock, 5s, [&] { return state_ != 0; });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
  }
  bool ok() {
    std::lock_guard lock(mutex_);
    return state_ == 1;
  }

 private:
  void signal(int state) {
    std::lock_guard lock(mutex_);
    state_ = state;
    started_.notify_all();
  }

  void run(const std::string& ns, std::uint16_t lan_port, std::uint16_t sim_port) {
    if (!enter_namespace(ns)) return signal(2);
    int lan = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int sim = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(sim, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in lan_addr = make(INADDR_ANY, lan_port), sim_addr = make(INADDR_LOOPBACK, 0);
    if (::bind(lan, reinterpret_cast<sockaddr*>(&lan_addr), sizeof lan_addr) != 0 ||
        ::bind(sim, reinterpret_cast<sockaddr*>(&sim_addr), sizeof sim_addr) != 0) {
      ::close(lan);
      ::close(sim);
      return signal(2);
    }
    signal(1);
    sockaddr_in searcher{};
    std::uint8_t buffer[2048];
    while (!stop_) {
      pollfd p[2] = {{lan, POLLIN, 0}, {sim, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (p[0].revents & POLLIN) {
        socklen_t len = sizeof searcher;
        ssize_t n = ::recvfrom(lan, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&searcher), &len);
        sockaddr_in to = make(0x7FFFFFFFu, sim_port);  // 127.255.255.255
        if (n > 0) ::sendto(sim, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      if (p[1].revents & POLLIN) {
        ssize_t n = ::recv(sim, buffer, sizeof buffer, 0);
        if (n > 0 && searcher.sin_port != 0)
          ::sendto(lan, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&searcher), sizeof searcher);
      }
    }
    ::close(lan);
    ::close(sim);
  }

  static sockaddr_in make(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable started_;
  int state_ = 0;  // 0 starting, 1 relaying, 2 failed
  std::thread thread_;
};

TEST(NamespaceSearch, FindsTheDevicesAcrossABridgedLan) {
  if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; this machine runs the tests as a user";
  if (run({"ip", "-V"}) != 0) GTEST_SKIP() << "the ip tool (iproute2) is not installed";
  BridgedLan net;
  if (auto why = net.build(); !why.empty())
    GTEST_SKIP() << "network namespaces are not allowed here (" << why << ")";

  // The simulator, started inside the simulator's namespace through a wrapper.
  ScratchDir dir;
  std::string wrapper = dir.write("sim-in-ns.sh", "#!/bin/sh\nexec ip netns exec " + net.sim_ns + " " +
                                                      test::sim_binary_path() + " \"$@\"\n");
  ::chmod(wrapper.c_str(), 0755);
  constexpr int kDevices = 12;
  std::string scenario = dir.write("lan.scn", "set reply_delay_max=100\ndecoder count=12 ip=127.60.0.1\n");
  std::unique_ptr<test::SimLauncher> sim;
  {
    ScopedEnv via("VLA_SIM", wrapper.c_str());
    sim = std::make_unique<test::SimLauncher>(std::vector<std::string>{"--scenario", scenario});
  }
  ASSERT_TRUE(sim->ready()) << sim->failure();

  // The LAN's port base differs from the simulator's; the relay joins them.
  const auto lan_base = static_cast<std::uint16_t>(sim->port_base() >= 40000 ? sim->port_base() - 100
                                                                            : sim->port_base() + 100);
  Relay relay(net.sim_ns, lan_base, sim->port_base());
  ASSERT_TRUE(relay.ok()) << "relay could not start in " << net.sim_ns;

  int found = -1;
  std::vector<DeviceEntry> results(64);
  std::string where;
  std::thread searcher([&] {
    if (!enter_namespace(net.search_ns)) return;
    // Only in the namespace (its loopback and its one LAN interface) may the LAN scope be used.
    auto names = visible_interfaces();
    if (names != std::set<std::string>{"lo", "eth0"}) return;
    where = "namespace";
    ScopedEnv scope("VLA_SEARCH_SCOPE", "lan");
    ScopedEnv base("VLA_PORT_BASE", std::to_string(lan_base).c_str());
    found = vl_net_searchDevice(results.data(), static_cast<int>(results.size()));
  });
  searcher.join();
  ASSERT_EQ(where, "namespace") << "the search thread could not enter " << net.search_ns << " alone";
  ASSERT_EQ(found, kDevices);
  std::set<std::string> macs;
  for (int i = 0; i < found; ++i) macs.insert(wire::field_text(results[static_cast<std::size_t>(i)].msg.mac));
  EXPECT_EQ(macs.size(), static_cast<std::size_t>(kDevices));
}

}  // namespace
}  // namespace vla::e2e
