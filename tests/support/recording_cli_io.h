// A scripted terminal for the tests of vlassistant-cli commands: it records what a command writes
// and answers its reads from lists the test fills. No test touches a real terminal.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/cli/cli_io.h"

namespace vla::cli::test {

class RecordingCliIo final : public ICliIo {
 public:
  std::string out;
  std::string err;
  bool err_is_terminal = false;
  std::deque<std::string> stdin_lines;       // ReadStdinLine answers these, then end of input
  std::deque<std::string> terminal_answers;  // AskTerminal answers these; none left: no terminal
  std::map<std::string, std::string> env;
  std::string prompts;  // every prompt shown, with "(secret)" before those asked without echo

  void Out(std::string_view text) override { out += text; }
  void Err(std::string_view text) override { err += text; }
  bool ErrIsTerminal() const override { return err_is_terminal; }
  std::optional<std::string> ReadStdinLine() override {
    if (stdin_lines.empty()) return std::nullopt;
    std::string line = std::move(stdin_lines.front());
    stdin_lines.pop_front();
    return line;
  }
  std::optional<std::string> AskTerminal(std::string_view prompt, bool secret) override {
    if (terminal_answers.empty()) return std::nullopt;
    prompts += (secret ? "(secret)" : "") + std::string(prompt);
    std::string answer = std::move(terminal_answers.front());
    terminal_answers.pop_front();
    return answer;
  }
  std::optional<std::string> Env(const char* name) const override {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace vla::cli::test
