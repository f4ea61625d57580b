/*
 * Runs shell command lines under coreutils timeout and collects their standard output, exit code
 * and standard error. It also implements the CliSimTest fixture, which sets up a scratch folder,
 * locates vlassistant-cli and starts the simulator.
 */
#include "cli_run.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/program_dir.h"

namespace vla::test {

CliRun RunBounded(const std::string& command, int seconds, const std::string& err_file,
                  const std::string& before) {
  CliRun result;
  std::string err_path = err_file;
  std::string own_err_file;
  if (err_path.empty()) {
    // mkstemp both creates and opens the file; the descriptor is closed at once because the shell
    // reopens the file by name through the 2> redirection.
    char pattern[] = "/tmp/vla-cli-err-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
      result.err = std::string("mkstemp: ") + std::strerror(errno);
      return result;
    }
    ::close(fd);
    err_path = own_err_file = pattern;
  }

  // For example, seconds=120 gives "timeout -k 5 120 <command> 2>/tmp/vla-cli-err-…". timeout
  // sends KILL if the command is still running 5 s after the first signal.
  const std::string line =
      before + "timeout -k 5 " + std::to_string(seconds) + " " + command + " 2>" + err_path;
  if (std::FILE* pipe = ::popen(line.c_str(), "r"); pipe == nullptr) {
    result.err = std::string("popen: ") + std::strerror(errno);
  } else {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A run that timeout ended normally exits with timeout's own code, 124 when the time ran out.
    // Only death by a signal gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Standard error is read only after pclose, so the file is complete.
    std::ifstream in(err_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    result.err = text.str();
  }

  // Only a temporary file created here is removed; a caller's err_file is kept.
  if (!own_err_file.empty()) ::unlink(own_err_file.c_str());
  return result;
}

std::string CliProgramPath() {
  return platform::ProgramDirectory() + "vlassistant-cli";
}

void CliSimTest::SetUp() {
  std::string pattern = "/tmp/" + folder_prefix_ + "-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so pattern becomes the real folder name.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern << ": " << std::strerror(errno);
  dir_ = pattern;
  cli_ = CliProgramPath();
  ASSERT_EQ(::access(cli_.c_str(), X_OK), 0) << "missing " << cli_;
}

void CliSimTest::TearDown() {
  if (sim_) sim_->stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    // The error_code overload keeps a removal failure from throwing during teardown.
    std::filesystem::remove_all(dir_, ignored);
  }
}

void CliSimTest::StartSimulator(const std::string& file_name, const std::string& scenario) {
  const std::string path = dir_ + "/" + file_name;
  std::ofstream(path) << scenario;
  sim_ = std::make_unique<SimLauncher>(std::vector<std::string>{"--scenario", path});
  ASSERT_TRUE(sim_->ready()) << sim_->failure();
  sim_->apply_environment();  // the port base reaches the program through its environment
}

}  // namespace vla::test
