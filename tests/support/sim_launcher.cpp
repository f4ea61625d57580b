/*
 * Starts the vla-sim simulator as a child process for tests, with a fresh temporary directory
 * holding its output log, a ready marker and an optional recording. The constructor picks a random
 * block of 16 ports free for both UDP and TCP, spawns the simulator on that base with a
 * loopback-only search environment, and waits for the ready file. On failure it retries with a new
 * base, up to the configured number of attempts. stop() sends SIGTERM, then SIGKILL if the process
 * has not exited after ten seconds. The destructor stops the process and removes the directory.
 * Output is read back from the log file line by line for counts and waits.
 */
#include "sim_launcher.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace vla::test {

namespace {

using Clock = std::chrono::steady_clock;

// Binds and closes at once, leaving the port unowned. A socket that cannot be opened counts as not
// free.
bool port_free(int type, std::uint16_t port) {
  int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Falls back to "." when the link cannot be read, so the binaries are then looked up relative to
// the working directory.
std::string program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

// A file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::uint16_t pick_free_port_base() {
  std::random_device rd;
  // Mixing in the pid keeps test processes started at the same moment from picking the same bases.
  std::mt19937 gen(rd() ^ static_cast<unsigned>(::getpid()));
  // Below the ephemeral range (32768 and up): no outgoing connection takes a port between the pick
  // and the simulator's bind.
  constexpr int kLowest = 10000;
  constexpr int kEnd = 32768;
  // (32768 − 10000) / 16 = 1423 slots, numbered 0 to 1422. Bases run from 10000 to 32752, so the
  // last block ends at 32767.
  std::uniform_int_distribution<int> slot(0, (kEnd - kLowest) / 16 - 1);
  for (int attempt = 0; attempt < 200; ++attempt) {
    auto base = static_cast<std::uint16_t>(kLowest + 16 * slot(gen));
    bool free = true;
    // Each of the 16 ports must be free for both UDP and TCP, and the first busy port ends the
    // scan. After 200 busy blocks the function returns 0, which the constructor treats as fatal.
    for (std::uint16_t p = base; p < base + 16 && free; ++p)
      free = port_free(SOCK_DGRAM, p) && port_free(SOCK_STREAM, p);
    if (free) return base;
  }
  return 0;
}

std::string sim_binary_path() {
  if (const char* env = std::getenv("VLA_SIM"); env != nullptr && *env != '\0') return env;
  return program_dir() + "/vla-sim";
}

std::string mkimage_binary_path() {
  if (const char* env = std::getenv("VLA_MKIMAGE"); env != nullptr && *env != '\0') return env;
  return program_dir() + "/vla-mkimage";
}

// The loop stops at the first ready start, and each attempt uses a new base. If every attempt
// fails, failure_ keeps the last attempt's message.
SimLauncher::SimLauncher(std::vector<std::string> args, SimLaunchOptions options) {
  char templ[] = "/tmp/vla-sim-XXXXXX";
  if (::mkdtemp(templ) == nullptr) {
    failure_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  dir_ = templ;
  output_file_ = dir_ + "/stdout.log";
  ready_file_ = dir_ + "/ready";
  if (options.record) record_file_ = dir_ + "/record.bin";
  command_prefix_ = options.command_prefix;
  for (int attempt = 0; attempt < options.attempts && !ready_; ++attempt) {
    std::uint16_t base = pick_free_port_base();
    if (base == 0) {
      failure_ = "no free port base found";
      return;
    }
    if (start_once(args, base, options.ready_timeout)) {
      ready_ = true;
      port_base_ = base;
      failure_.clear();
    }
  }
}

SimLauncher::~SimLauncher() {
  stop();
  // Any value of VLA_KEEP_SIM_FILES, even an empty one, keeps the directory for inspection.
  if (!dir_.empty() && std::getenv("VLA_KEEP_SIM_FILES") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool SimLauncher::start_once(const std::vector<std::string>& args, std::uint16_t base,
                             std::chrono::milliseconds timeout) {
  ::unlink(ready_file_.c_str());
  std::vector<std::string> argv_s = command_prefix_;
  argv_s.push_back(sim_binary_path());
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  // Arguments are ordered: prefix, simulator, caller's arguments, port base and ready file, then
  // the recording flag.
  argv_s.insert(argv_s.end(), {"--port-base", std::to_string(base), "--ready-file", ready_file_});
  if (!record_file_.empty()) argv_s.insert(argv_s.end(), {"--record", record_file_});
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The simulator must only ever see the loopback scope, whatever the caller's environment says.
  std::vector<std::string> env_s;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    if (!v.starts_with("VLA_SEARCH_SCOPE=") && !v.starts_with("VLA_PORT_BASE=")) env_s.emplace_back(v);
  }
  env_s.push_back("VLA_SEARCH_SCOPE=loopback");
  env_s.push_back("VLA_PORT_BASE=" + std::to_string(base));
  std::vector<char*> envp;
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // With a prefix, argv[0] is the prefix program, looked up through PATH. Without one, the
  // simulator path is used as given.
  int rc = command_prefix_.empty()
               ? ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
               : ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    failure_ = "cannot start " + argv_s[0] + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Readiness is only the file's existence. If the child exits first, waitpid reaps it and its
    // output is attached to the failure.
    if (::access(ready_file_.c_str(), F_OK) == 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      failure_ = "vla-sim exited before it was ready (status " + std::to_string(status) + "); output:\n" +
                 read_file(output_file_);
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  failure_ = "vla-sim was not ready in time";
  // A start that timed out is killed and reaped here, so the next attempt starts without it.
  stop();
  return false;
}

void SimLauncher::reap(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (pid_ > 0 && Clock::now() < deadline) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD means nothing is left to reap. Only a normal exit yields a status; a child ended by a
    // signal, or one that could not be reaped, records -1.
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      exit_status_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Once the child has been reaped, further calls just return the stored status.
int SimLauncher::stop() {
  if (pid_ <= 0) return exit_status_;
  ::kill(pid_, SIGTERM);
  reap(std::chrono::milliseconds(10000));
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    exit_status_ = -1;
  }
  return exit_status_;
}

// Gives this test process the same scope and port base the simulator was started with. setenv
// changes the whole process's environment.
void SimLauncher::apply_environment() const {
  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);
  ::setenv("VLA_PORT_BASE", std::to_string(port_base_).c_str(), 1);
}

std::string SimLauncher::recorded_bytes() const {
  return record_file_.empty() ? std::string() : read_file(record_file_);
}

std::vector<std::string> SimLauncher::lines() const {
  std::vector<std::string> out;
  std::istringstream in(read_file(output_file_));
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::size_t SimLauncher::count_lines(std::string_view needle) const {
  std::size_t n = 0;
  for (const auto& line : lines())
    if (line.find(needle) != std::string::npos) ++n;
  return n;
}

// Rereads the whole log every 20 ms and returns true once at least count lines contain the needle.
// For example, count 2 waits for a second matching line. The count is checked before the deadline,
// so a match present at the last poll still succeeds.
bool SimLauncher::wait_for_line(std::string_view needle, std::chrono::milliseconds timeout,
                                std::size_t count) const {
  auto deadline = Clock::now() + timeout;
  while (true) {
    if (count_lines(needle) >= count) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vla::test
