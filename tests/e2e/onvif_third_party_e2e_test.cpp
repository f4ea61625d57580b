// The simulator's ONVIF devices against a client no one here wrote: the npm package "onvif" (installed
// into the build folder on first use) runs tests/e2e/onvif_third_party.js, which discovers the
// devices, connects with the digest login, reads their information and network interfaces, reboots
// one and has a wrong password refused; it must understand every answer.
//
// Discovery is multicast, so it runs inside a network namespace this test creates (its loopback
// gets the multicast route; the initial namespace is not touched). Where namespaces cannot be made,
// the client connects to the devices by address and discovery is left out, with a note.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "device_e2e.h"

namespace vla::e2e {
namespace {

// Runs a program to its end (bounded, then killed); its standard output and error go to *output.
int RunProgram(std::vector<std::string> args, std::string* output, std::chrono::seconds timeout) {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    if (output != nullptr) output->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    while (std::chrono::steady_clock::now() < deadline && ::waitpid(pid, &status, WNOHANG) == 0)
      std::this_thread::sleep_for(20ms);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A network namespace of this test's own with multicast on its loopback; deleted at the end.
class OwnNamespace {
 public:
  OwnNamespace() {
    name_ = "vla-onvif-" + std::to_string(::getpid() % 100000) + "-" +
            std::to_string(std::random_device{}() % 100000);
    if (::geteuid() != 0) {
      why_ = "network namespaces need root";
      return;
    }
    if (RunProgram({"ip", "netns", "add", name_}, nullptr, 20s) != 0) {
      why_ = "cannot create a network namespace here";
      return;
    }
    created_ = true;
    for (auto step : std::vector<std::vector<std::string>>{
             {"ip", "-n", name_, "link", "set", "lo", "up"},
             {"ip", "-n", name_, "link", "set", "lo", "multicast", "on"},
             {"ip", "-n", name_, "route", "add", "224.0.0.0/4", "dev", "lo"}}) {
      if (RunProgram(step, nullptr, 20s) != 0) {
        why_ = "cannot set up multicast on the namespace's loopback";
        return;
      }
    }
  }
  ~OwnNamespace() {
    if (created_) RunProgram({"ip", "netns", "del", name_}, nullptr, 20s);
  }
  bool usable() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  std::vector<std::string> exec() const { return {"ip", "netns", "exec", name_}; }

 private:
  std::string name_, why_;
  bool created_ = false;
};

TEST(OnvifThirdPartyClient, UnderstandsEveryAnswerOfTheSimulatorsDevices) {
  // The client, once per build folder.
  const std::string prefix = VLA_NPM_PREFIX;
  if (!std::filesystem::exists(prefix + "/node_modules/onvif/package.json")) {
    std::string out;
    const int installed = RunProgram(
        {"npm", "install", "--no-audit", "--no-fund", "--prefix", prefix, "onvif@0.8.3"}, &out, 300s);
    ASSERT_EQ(installed, 0) << "npm could not install the onvif package:\n" << out;
  }

  ScratchDir dir;
  const std::string scenario = dir.write(
      "site.scn",
      "set reply_delay_max=50 reboot_ms=500\n"
      "onvif ip=127.61.0.1 mac=00:0F:7C:61:00:01 maker=\"Axiom Vision\" hardware=AV-2040 password=s3cret "
      "clock_offset=-50000000\n"
      "onvif ip=127.61.0.2 mac=00:0F:7C:61:00:02 maker=Northwind hardware=NW-500 onvif=legacy "
      "password=s3cret\n"
      "decoder ip=127.61.0.3 mac=00:0F:7C:61:00:03 onvif=1 password=s3cret\n");
  OwnNamespace ns;
  test::SimLaunchOptions options;
  std::vector<std::string> args{"--scenario", scenario};
  if (ns.usable()) {
    options.command_prefix = ns.exec();
    args.push_back("--lan-addresses");
  } else {
    std::cout << "note: " << ns.why() << "; discovery is left out\n";
  }
  test::SimLauncher sim(args, options);
  ASSERT_TRUE(sim.ready()) << sim.failure();

  std::vector<std::string> node = ns.usable() ? ns.exec() : std::vector<std::string>{};
  for (std::string a :
       {std::string("env"), std::string("VLA_ONVIF_DISCOVER=") + (ns.usable() ? "1" : "0"),
        std::string("node"), std::string(VLA_ONVIF_CLIENT_SCRIPT), prefix + "/node_modules",
        std::to_string(wire::ports_for_base(sim.port_base()).onvif_service), std::string("s3cret"),
        std::string("127.61.0.1"), std::string("127.61.0.2"), std::string("127.61.0.3")})
    node.push_back(a);
  std::string out;
  const int code = RunProgram(node, &out, 120s);
  EXPECT_EQ(code, 0) << out;
  if (ns.usable()) {
    EXPECT_NE(out.find("ok discovery 127.61.0.1 127.61.0.2 127.61.0.3"), std::string::npos) << out;
  }
  for (const char* line : {"ok info 127.61.0.1 Axiom Vision / AV-2040 / V1.0.0", "ok interfaces 127.61.0.2",
                           "ok connect 127.61.0.3", "ok wrong-password refused"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_TRUE(sim.wait_for_line("reboot ip=127.61.0.1 reason=onvif", 10s));
}

}  // namespace
}  // namespace vla::e2e
