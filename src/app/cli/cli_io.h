// What a vlassistant-cli command reads and writes besides the devices: standard output and error,
// standard input, the controlling terminal and the environment. The program passes the process's
// own; tests pass a recording one, so no test touches a real terminal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vla::cli {

class ICliIo {
 public:
  virtual ~ICliIo() = default;
  virtual void Out(std::string_view text) = 0;  // standard output
  virtual void Err(std::string_view text) = 0;  // standard error
  // Progress lines are rewritten in place only on a terminal; elsewhere they are plain lines.
  virtual bool ErrIsTerminal() const = 0;
  // One line of standard input without its line end; nullopt at the end of the input.
  virtual std::optional<std::string> ReadStdinLine() = 0;
  // Asks on the controlling terminal. With echo off for secrets. nullopt when there is no
  // terminal to ask on (a script, a pipe, a service) or the user ended the input.
  virtual std::optional<std::string> AskTerminal(std::string_view prompt, bool secret) = 0;
  // The environment variable name, or nullopt when it is unset.
  virtual std::optional<std::string> Env(const char* name) const = 0;
};

// The process's own standard streams, /dev/tty and environment.
class ProcessIo final : public ICliIo {
 public:
  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  bool ErrIsTerminal() const override;
  std::optional<std::string> ReadStdinLine() override;
  std::optional<std::string> AskTerminal(std::string_view prompt, bool secret) override;
  std::optional<std::string> Env(const char* name) const override;
};

// The environment variable that may carry the device password for scripts.
inline constexpr const char* kPasswordEnv = "VLA_PASSWORD";

// Where a command takes the device password from, in this order: standard input when
// `from_stdin` (its first line), else the VLA_PASSWORD environment variable, else a prompt on the
// terminal without echo. Never from the command line, which every user of the machine can read.
// nullopt, with `error` set, when none of them gives one.
std::optional<std::string> ReadPassword(ICliIo& io, bool from_stdin, std::string& error);

// Asks "question [y/N] " on the terminal. `assume_yes` (--yes) answers for the user. Without a
// terminal and without --yes the answer is no, and `error` says to pass --yes.
bool Confirm(ICliIo& io, std::string_view question, bool assume_yes, std::string& error);

}  // namespace vla::cli
