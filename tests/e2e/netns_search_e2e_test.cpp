// decNetLib over a real bridged LAN: two network namespaces joined by a bridge (in a third one) on
// 192.168.77.0/24. The simulator runs inside the first namespace with --lan-addresses, its devices
// on addresses configured on that namespace's interface; a child process moves into the second
// namespace and searches with the "lan" scope (the broadcast address of its only interface), then
// logs in, upgrades and fails a login with a wrong password across the bridge.
//
// Everything this test sends stays inside the namespaces it creates; they carry unique names and
// are deleted at the end. Where namespaces cannot be made (not root, no iproute2, not permitted)
// the namespace tests are skipped.
#include <fcntl.h>
#include <ifaddrs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decnetlib.h"
#include "device_e2e.h"
#include "vla/onvif/client.h"
#include "vla/onvif/discovery.h"
#include "vla/wire/bytes.h"

namespace vla::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Runs a program to its end (bounded by timeout, then killed) and returns its exit status, -1 when
// it did not exit by itself. Its stderr goes to *err when given, else with stdout to /dev/null.
int run(std::vector<std::string> args, std::string* err = nullptr, std::chrono::milliseconds timeout = 20s) {
  int pipe_fds[2] = {-1, -1};
  if (err != nullptr && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err != nullptr ? pipe_fds[1] : null, 2);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  auto deadline = Clock::now() + timeout;
  if (err != nullptr) {
    ::close(pipe_fds[1]);
    char buf[512];
    while (Clock::now() < deadline) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
      if (n <= 0) break;
      err->append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
  }
  int status = 0;
  while (true) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* kSimHost = "192.168.77.2";
constexpr const char* kSearchHost = "192.168.77.3";
// The simulated devices' own addresses on the simulator's side.
const std::vector<std::string> kDeviceAddresses = {"192.168.77.10", "192.168.77.11", "192.168.77.12",
                                                   "192.168.77.13"};

// Three namespaces (simulator side, search side, bridge), removed again whatever happens.
class BridgedLan {
 public:
  BridgedLan() {
    std::string tag =
        std::to_string(::getpid() % 100000) + "-" + std::to_string(std::random_device{}() % 100000);
    sim_ns = "vla-sim-" + tag;
    search_ns = "vla-cli-" + tag;
    bridge_ns = "vla-br-" + tag;
  }
  ~BridgedLan() {
    for (const auto& ns : created_) run({"ip", "netns", "del", ns});
  }
  BridgedLan(const BridgedLan&) = delete;
  BridgedLan& operator=(const BridgedLan&) = delete;

  // Empty on success, else why the namespaces could not be built.
  std::string build() {
    for (const auto& ns : {sim_ns, search_ns, bridge_ns}) {
      if (run({"ip", "netns", "add", ns}) != 0) return "cannot create network namespace " + ns;
      created_.push_back(ns);
    }
    std::vector<std::vector<std::string>> steps = {
        {"ip", "-n", bridge_ns, "link", "add", "br0", "type", "bridge"},
        {"ip", "-n", bridge_ns, "link", "add", "vsim", "type", "veth", "peer", "name", "eth0", "netns",
         sim_ns},
        {"ip", "-n", bridge_ns, "link", "add", "vcli", "type", "veth", "peer", "name", "eth0", "netns",
         search_ns},
        {"ip", "-n", bridge_ns, "link", "set", "vsim", "master", "br0"},
        {"ip", "-n", bridge_ns, "link", "set", "vcli", "master", "br0"},
        {"ip", "-n", bridge_ns, "link", "set", "br0", "up"},
        {"ip", "-n", bridge_ns, "link", "set", "vsim", "up"},
        {"ip", "-n", bridge_ns, "link", "set", "vcli", "up"},
        {"ip", "-n", sim_ns, "addr", "add", std::string(kSimHost) + "/24", "brd", "+", "dev", "eth0"},
        {"ip", "-n", search_ns, "addr", "add", std::string(kSearchHost) + "/24", "brd", "+", "dev", "eth0"},
    };
    // Every simulated device's address lives on the simulator side's interface.
    for (const auto& a : kDeviceAddresses)
      steps.push_back({"ip", "-n", sim_ns, "addr", "add", a + "/24", "dev", "eth0"});
    for (const auto& ns : {sim_ns, search_ns}) {
      steps.push_back({"ip", "-n", ns, "link", "set", "eth0", "up"});
      steps.push_back({"ip", "-n", ns, "link", "set", "lo", "up"});
    }
    for (const auto& step : steps) {
      if (run(step) != 0) {
        std::string text;
        for (const auto& w : step) text += w + " ";
        return "network setup step failed: " + text;
      }
    }
    return {};
  }

  // The simulator's command prefix: run it inside the simulator side's namespace.
  std::vector<std::string> in_sim_namespace() const { return {"ip", "netns", "exec", sim_ns}; }

  std::string sim_ns, search_ns, bridge_ns;

 private:
  std::vector<std::string> created_;
};

// One bridged LAN for every test of this program, built at first use and deleted at the end.
class LanEnvironment : public ::testing::Environment {
 public:
  // The LAN, or nullptr with *why saying why there is none.
  static BridgedLan* get(std::string* why) {
    auto& self = instance();
    if (!self.tried_) {
      self.tried_ = true;
      if (::geteuid() != 0) {
        self.why_ = "network namespaces need root; these tests run as a user";
      } else if (run({"ip", "-V"}) != 0) {
        self.why_ = "the ip tool (iproute2) is not installed";
      } else {
        self.lan_ = std::make_unique<BridgedLan>();
        if (auto e = self.lan_->build(); !e.empty()) {
          self.why_ = "network namespaces are not allowed here (" + e + ")";
          self.lan_.reset();
        }
      }
    }
    *why = self.why_;
    return self.lan_.get();
  }
  void TearDown() override { lan_.reset(); }

  static LanEnvironment& instance() {
    static LanEnvironment* env = [] {
      auto* e = new LanEnvironment;
      ::testing::AddGlobalTestEnvironment(e);  // gtest owns it and tears it down at the end
      return e;
    }();
    return *env;
  }

 private:
  bool tried_ = false;
  std::string why_;
  std::unique_ptr<BridgedLan> lan_;
};

// Registered before main() runs the tests, so that its TearDown deletes the namespaces.
[[maybe_unused]] const bool kEnvironmentRegistered = (LanEnvironment::instance(), true);

class NamespaceLan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    lan_ = LanEnvironment::get(&why);
    if (lan_ == nullptr) GTEST_SKIP() << why;
  }
  BridgedLan* lan_ = nullptr;
};

// ---- the search side: a child process in the search namespace --------------------------------

// Moves the calling process (single-threaded: a fresh child) into a named namespace.
bool enter_namespace(const std::string& ns) {
  int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return ok;
}

std::set<std::string> visible_interfaces() {
  std::set<std::string> names;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return names;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) names.insert(it->ifa_name);
  ::freeifaddrs(list);
  return names;
}

int count_progress(int percent, intptr_t user) {
  *reinterpret_cast<int*>(user) = percent;
  return 0;
}

struct SearchPlan {
  std::string ns;
  std::uint16_t port_base = 0;
  std::uint16_t data_port = 0;
  std::string upgrade_ip, image;  // logs in (admin/admin) and upgrades
  std::string wrong_password_ip;  // logs in with a wrong password
  std::string unicast_ip;         // searched once more with list:<ip>
};

// The child's work; returns its report, one "key value..." line per fact.
std::string search_side(const SearchPlan& plan) {
  std::ostringstream out;
  if (!enter_namespace(plan.ns)) return "error cannot enter " + plan.ns + "\n";
  // Only in the namespace (its loopback and its one LAN interface) may the lan scope be used.
  if (visible_interfaces() != std::set<std::string>{"lo", "eth0"})
    return "error not alone in " + plan.ns + "\n";
  out << "namespace ok\n";
  ::setenv("VLA_PORT_BASE", std::to_string(plan.port_base).c_str(), 1);
  ::setenv("VLA_SEARCH_SCOPE", "lan", 1);

  std::vector<DeviceEntry> results(64);
  int found = vl_net_searchDevice(results.data(), static_cast<int>(results.size()));
  out << "found " << found << "\n";
  for (int i = 0; i < found; ++i) {
    const auto& e = results[static_cast<std::size_t>(i)];
    out << "device " << wire::field_text(e.msg.ip) << " " << wire::field_text(e.msg.mac) << " "
        << wire::field_text(e.dev_type) << "\n";
  }

  VL_SERVER_HANDLE good = vl_net_initServerInfo(plan.upgrade_ip.c_str(), plan.data_port, "admin", "admin");
  int login = good != nullptr ? vl_net_userLogin(good) : -100;
  out << "login " << login << "\n";
  if (login == 0) {
    int last_percent = -1;
    vl_net_registerUpdateStatusCallback(good, count_progress, reinterpret_cast<intptr_t>(&last_percent));
    out << "upgrade " << vl_net_upgradeSystem(good, plan.image.c_str()) << "\n";
    out << "progress " << last_percent << "\n";
    vl_net_userLogout(good);
  }
  if (good != nullptr) vl_net_deinitServerInfo(good);

  VL_SERVER_HANDLE wrong =
      vl_net_initServerInfo(plan.wrong_password_ip.c_str(), plan.data_port, "admin", "nimda");
  out << "wrong-login " << (wrong != nullptr ? vl_net_userLogin(wrong) : -100) << "\n";
  if (wrong != nullptr) vl_net_deinitServerInfo(wrong);

  ::setenv("VLA_SEARCH_SCOPE", ("list:" + plan.unicast_ip).c_str(), 1);
  found = vl_net_searchDevice(results.data(), static_cast<int>(results.size()));
  out << "unicast-found " << found << "\n";
  for (int i = 0; i < found; ++i)
    out << "unicast " << wire::field_text(results[static_cast<std::size_t>(i)].msg.ip) << "\n";
  out << "done\n";
  return out.str();
}

// Runs work in a forked child (so that every socket and thread of the library lives in the search
// namespace, and this process never leaves its own) and returns its report, bounded in time.
std::string run_in_child(const std::function<std::string()>& work, std::chrono::milliseconds timeout = 60s) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "error pipe\n";
  pid_t pid = ::fork();
  if (pid < 0) return "error fork\n";
  if (pid == 0) {
    ::close(fds[0]);
    std::string report = work();
    std::size_t sent = 0;
    while (sent < report.size()) {
      ssize_t n = ::write(fds[1], report.data() + sent, report.size() - sent);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  auto deadline = Clock::now() + timeout;
  char buf[1024];
  while (Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) {
    // Still running after the deadline (or just closing): give it a moment, then end it.
    std::this_thread::sleep_for(200ms);
    if (::waitpid(pid, &status, WNOHANG) != pid) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      report += "error search side killed after the deadline\n";
    }
  }
  return report;
}

std::string run_search_side(const SearchPlan& plan) {
  return run_in_child([&] { return search_side(plan); });
}

// ONVIF across the bridge: multicast discovery from the search side finds the simulator's ONVIF LAN
// devices (not its loopback one), the device service answers across the bridge, and a device that
// reboots says Bye and, back again, Hello, which a search running meanwhile hears.
std::string onvif_side(const std::string& ns, std::uint16_t port_base, const std::string& reboot_ip) {
  std::ostringstream out;
  if (!enter_namespace(ns)) return "error cannot enter " + ns + "\n";
  if (visible_interfaces() != std::set<std::string>{"lo", "eth0"}) return "error not alone in " + ns + "\n";
  out << "namespace ok\n";
  onvif::DiscoveryOptions options;
  options.destinations = onvif::DestinationsForScope(*wire::parse_search_scope("lan"), port_base);
  for (const auto& d : options.destinations)
    out << "destination " << wire::format_ipv4(d.address) << ":" << d.port << " via "
        << wire::format_ipv4(d.interface_address) << "\n";
  for (const auto& d : onvif::Discover(options)) out << "onvif " << d.ServiceUrl() << "\n";

  // A second search listens while the device reboots.
  onvif::DiscoveryOptions listen = options;
  listen.probes = 1;
  listen.deadline = 6s;
  listen.reply_window = 5s;
  listen.quiet = 5s;
  onvif::DiscoveryStats stats;
  std::vector<onvif::DiscoveredDevice> heard;
  std::thread search([&] { heard = onvif::Discover(listen, nullptr, &stats); });
  std::this_thread::sleep_for(1500ms);  // its probe answered, before the reboot
  onvif::Client client;
  std::string message;
  const onvif::Result r = client.SystemReboot(
      {"http://" + reboot_ip + ":" + std::to_string(wire::ports_for_base(port_base).onvif_service) +
           "/onvif/device_service",
       "admin", "admin"},
      message);
  out << "reboot " << (r.ok() ? "ok" : r.Text()) << "\n";
  search.join();
  out << "byes " << stats.byes << "\n";
  for (const auto& d : heard) out << "heard " << wire::format_ipv4(d.source_ip) << "\n";
  out << "done\n";
  return out.str();
}

// The report's values by key (several for repeated keys).
std::multimap<std::string, std::string> parse_report(const std::string& report) {
  std::multimap<std::string, std::string> m;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    auto blank = line.find(' ');
    m.emplace(line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1));
  }
  return m;
}

std::string value(const std::multimap<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? "(missing)" : it->second;
}

std::vector<std::string> values(const std::multimap<std::string, std::string>& m, const std::string& key) {
  std::vector<std::string> out;
  auto [b, e] = m.equal_range(key);
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}

// ---- tests -------------------------------------------------------------------------------------

TEST_F(NamespaceLan, SearchFindsTheSimulatorsLanDevicesAcrossTheBridgeAndTalksToThem) {
  ScratchDir dir;
  // Three cameras and a recorder on the LAN, and one loopback camera inside the simulator's
  // namespace that a LAN broadcast must not reach.
  std::string scenario =
      dir.write("lan.scn",
                "set reply_delay_max=50 reboot_ms=200\n"
                "decoder ip=192.168.77.10 count=3 mac=00:11:22:77:00:10 netmask=255.255.255.0 "
                "gateway=192.168.77.1 dns1=192.168.77.1 name=Lan-IPC\n"
                "nvr ip=192.168.77.13 mac=00:11:22:77:00:13 netmask=255.255.255.0 "
                "gateway=192.168.77.1 name=\"Lan NVR\"\n"
                "decoder ip=127.77.0.1 mac=00:11:22:77:00:99\n");
  test::SimLaunchOptions options;
  options.command_prefix = lan_->in_sim_namespace();
  options.ready_timeout = 15s;
  test::SimLauncher sim({"--scenario", scenario, "--lan-addresses"}, options);
  ASSERT_TRUE(sim.ready()) << sim.failure();

  SearchPlan plan;
  plan.ns = lan_->search_ns;
  plan.port_base = sim.port_base();
  plan.data_port = wire::ports_for_base(sim.port_base()).default_data_port;
  plan.upgrade_ip = "192.168.77.10";
  plan.image = write_image(dir, "fw.img", {wire::ImageFamily::DecoderCamera, "V7.7.7", 64 * 1024});
  plan.wrong_password_ip = "192.168.77.11";
  plan.unicast_ip = "192.168.77.12";
  const std::string report = run_search_side(plan);
  auto facts = parse_report(report);
  ASSERT_EQ(value(facts, "namespace"), "ok") << report;

  // Exactly the four LAN devices, each with its own address and MAC.
  EXPECT_EQ(value(facts, "found"), "4") << report;
  std::set<std::string> devices;
  for (const auto& d : values(facts, "device")) devices.insert(d);
  EXPECT_EQ(devices, (std::set<std::string>{
                         "192.168.77.10 00:11:22:77:00:10 IPC", "192.168.77.11 00:11:22:77:00:11 IPC",
                         "192.168.77.12 00:11:22:77:00:12 IPC", "192.168.77.13 00:11:22:77:00:13 NVR"}))
      << report;
  EXPECT_TRUE(sim.wait_for_line("search-answered ip=192.168.77.13", 5s));
  EXPECT_EQ(sim.count_lines("search-answered ip=127.77.0.1"), 0u)
      << "a LAN broadcast reached a loopback device";

  // A session across the bridge: login, a small upgrade to 100 %, and a refused wrong password.
  EXPECT_EQ(value(facts, "login"), "0") << report;
  EXPECT_EQ(value(facts, "upgrade"), std::to_string(VL_UPGRADE_OK)) << report;
  EXPECT_EQ(value(facts, "progress"), "100") << report;
  EXPECT_NE(value(facts, "wrong-login"), "0") << report;
  EXPECT_NE(value(facts, "wrong-login"), "(missing)") << report;
  EXPECT_TRUE(sim.wait_for_line("upgrade-result ip=192.168.77.10 result=0 version=V7.7.7", 5s));
  EXPECT_TRUE(sim.wait_for_line("login-failed ip=192.168.77.11", 5s));

  // A unicast search reaches only the device that holds the address.
  EXPECT_EQ(value(facts, "unicast-found"), "1") << report;
  EXPECT_EQ(values(facts, "unicast"), std::vector<std::string>{"192.168.77.12"}) << report;
  EXPECT_EQ(value(facts, "done"), "") << report;
}

TEST_F(NamespaceLan, OnvifDiscoveryIsMulticastOnTheLanAndHearsByeAndHello) {
  ScratchDir dir;
  std::string scenario =
      dir.write("onvif.scn",
                "set reply_delay_max=50 reboot_ms=2000\n"
                "onvif ip=192.168.77.10 count=2 mac=00:11:22:77:01:10 netmask=255.255.255.0 "
                "gateway=192.168.77.1 maker=Lan hardware=LAN-1\n"
                "onvif ip=127.77.0.2 mac=00:11:22:77:01:99\n");
  test::SimLaunchOptions options;
  options.command_prefix = lan_->in_sim_namespace();
  options.ready_timeout = 15s;
  test::SimLauncher sim({"--scenario", scenario, "--lan-addresses"}, options);
  ASSERT_TRUE(sim.ready()) << sim.failure();

  const std::string report =
      run_in_child([&] { return onvif_side(lan_->search_ns, sim.port_base(), "192.168.77.11"); });
  auto facts = parse_report(report);
  ASSERT_EQ(value(facts, "namespace"), "ok") << report;
  EXPECT_EQ(values(facts, "destination"),
            std::vector<std::string>{std::string("239.255.255.250:3702 via ") + kSearchHost})
      << report;
  const std::string port = std::to_string(wire::ports_for_base(sim.port_base()).onvif_service);
  std::vector<std::string> found = values(facts, "onvif");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"http://192.168.77.10:" + port + "/onvif/device_service",
                                             "http://192.168.77.11:" + port + "/onvif/device_service"}))
      << report;
  EXPECT_EQ(sim.count_lines("onvif-probe-answered ip=127.77.0.2"), 0u)
      << "a LAN probe reached a loopback device";
  EXPECT_EQ(value(facts, "reboot"), "ok") << report;
  EXPECT_EQ(value(facts, "byes"), "1") << report;
  EXPECT_TRUE(sim.wait_for_line("onvif-bye ip=192.168.77.11", 5s));
  // The rebooted device is back in the listening search: it announced itself with Hello.
  std::vector<std::string> heard = values(facts, "heard");
  EXPECT_NE(std::find(heard.begin(), heard.end(), "192.168.77.11"), heard.end()) << report;
}

// The simulator refuses what would put devices where they do not belong.
struct RefusalCase {
  const char* name;
  const char* scenario;
  bool lan_addresses;
  const char* message;  // part of the simulator's error text
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class LanRefusals : public NamespaceLan, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LanRefusals, TheSimulatorExitsWithStatus2AndSaysWhy) {
  const auto& c = GetParam();
  ScratchDir dir;
  auto args = lan_->in_sim_namespace();
  args.insert(args.end(), {test::sim_binary_path(), "--scenario", dir.write("lan.scn", c.scenario),
                           "--port-base", std::to_string(test::pick_free_port_base())});
  if (c.lan_addresses) args.push_back("--lan-addresses");
  std::string err;
  EXPECT_EQ(run(args, &err), 2) << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanRefusals,
    ::testing::Values(
        RefusalCase{"lan_address_without_the_option", "decoder ip=192.168.77.10\n", false, "127.x.y.z"},
        RefusalCase{"address_not_configured_here", "decoder ip=192.168.77.50\n", true,
                    "192.168.77.50 is not configured on any interface"},
        RefusalCase{"multicast_address", "decoder ip=224.0.0.5\n", true, "LAN unicast address"},
        RefusalCase{"count_runs_off_the_configured_addresses", "decoder ip=192.168.77.12 count=3\n", true,
                    "192.168.77.14 is not configured"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// Whether this process runs in the initial network namespace, if that can be told.
std::optional<bool> in_initial_network_namespace() {
  struct stat own {
  }, init{};
  if (::stat("/proc/self/ns/net", &own) != 0) return std::nullopt;
  if (::stat("/proc/1/ns/net", &init) == 0) return own.st_ino == init.st_ino && own.st_dev == init.st_dev;
  // pid 1 may not be readable (a virtual machine's init); kthreadd never leaves the initial one.
  std::ifstream comm("/proc/2/comm");
  std::string name;
  if (!std::getline(comm, name) || name != "kthreadd" || ::stat("/proc/2/ns/net", &init) != 0)
    return std::nullopt;
  return own.st_ino == init.st_ino && own.st_dev == init.st_dev;
}

TEST(LanAddresses, AreRefusedInTheInitialNetworkNamespace) {
  auto initial = in_initial_network_namespace();
  if (!initial.has_value() || !*initial)
    GTEST_SKIP() << "this test program does not run in the initial network namespace";
  // Only loopback devices, so that even a wrongly started simulator would hold no LAN address.
  std::string err;
  int status = run({test::sim_binary_path(), "--lan-addresses", "--devices", "1", "--port-base",
                    std::to_string(test::pick_free_port_base())},
                   &err, 10s);
  EXPECT_EQ(status, 2) << err;
  EXPECT_NE(err.find("--lan-addresses refused"), std::string::npos) << err;
  EXPECT_NE(err.find("initial network namespace"), std::string::npos) << err;
}

}  // namespace
}  // namespace vla::e2e
