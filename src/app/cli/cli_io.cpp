/*
 * Implements ICliIo over POSIX file descriptors, and builds the password and confirmation helpers
 * on the interface alone, so they work with any ICliIo. Output is written in a loop until every
 * byte is out. Lines are read a byte at a time. AskTerminal opens /dev/tty itself, so prompts
 * still reach the user when standard input and output are redirected.
 */
#include "app/cli/cli_io.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace vla::cli {
namespace {

// A partial write advances past the bytes written and loops, and EINTR retries. Any other error or
// a zero-byte write ends the loop and is not reported.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads one line from fd, byte by byte so nothing after the line end is consumed.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  bool any = false;
  while (true) {
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  // Input that ends before any byte gives nullopt, while a bare "\n" gives an empty string.
  if (!any) return std::nullopt;
  // One trailing CR is dropped so that CRLF input gives the same text as LF input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Removes every trailing CR and LF: "pw\r\n" becomes "pw".
void StripLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

}  // namespace

void ProcessIo::Out(std::string_view text) {
  WriteAll(STDOUT_FILENO, text);
}

void ProcessIo::Err(std::string_view text) {
  WriteAll(STDERR_FILENO, text);
}

bool ProcessIo::ErrIsTerminal() const {
  return ::isatty(STDERR_FILENO) == 1;
}

std::optional<std::string> ProcessIo::ReadStdinLine() {
  return ReadLine(STDIN_FILENO);
}

std::optional<std::string> ProcessIo::AskTerminal(std::string_view prompt, bool secret) {
  // O_NOCTTY keeps this open from making /dev/tty the controlling terminal. The open fails when
  // the process has no controlling terminal, which gives nullopt.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return std::nullopt;
  termios saved{};
  const bool have_termios = ::tcgetattr(tty, &saved) == 0;
  if (secret && have_termios) {
    termios quiet = saved;
    // Echo is turned off, but ECHONL still echoes the newline, so the cursor moves on once the
    // secret is entered. TCSAFLUSH discards input typed before the prompt.
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  WriteAll(tty, prompt);
  std::optional<std::string> answer = ReadLine(tty);
  // The saved settings are restored before the descriptor closes. When tcgetattr failed, echo was
  // never changed, so nothing is restored.
  if (secret && have_termios) ::tcsetattr(tty, TCSAFLUSH, &saved);
  ::close(tty);
  return answer;
}

std::optional<std::string> ProcessIo::Env(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> ReadPassword(ICliIo& io, bool from_stdin, std::string& error) {
  if (from_stdin) {
    std::optional<std::string> line = io.ReadStdinLine();
    // An empty first line still counts as a password; only input that has ended before any byte is
    // an error.
    if (!line) error = "--password-stdin was given, but standard input is empty";
    return line;
  }
  if (std::optional<std::string> value = io.Env(kPasswordEnv)) {
    StripLineEnd(*value);
    return value;
  }
  std::optional<std::string> typed = io.AskTerminal("Device password: ", true);
  if (!typed) {
    error = std::string("no password: there is no terminal to ask on; use --password-stdin or set ") +
            kPasswordEnv;
  }
  return typed;
}

bool Confirm(ICliIo& io, std::string_view question, bool assume_yes, std::string& error) {
  if (assume_yes) return true;
  const std::optional<std::string> answer = io.AskTerminal(std::string(question) + " [y/N] ", false);
  if (!answer) {
    error = "no terminal to confirm on; pass --yes to go ahead without asking";
    return false;
  }
  // Only these five spellings agree. Anything else, including an empty answer, is no with error
  // left empty, which lets callers tell a refusal from a missing terminal.
  return *answer == "y" || *answer == "Y" || *answer == "yes" || *answer == "YES" || *answer == "Yes";
}

}  // namespace vla::cli
