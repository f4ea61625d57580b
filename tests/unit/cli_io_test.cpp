// vlassistant-cli: where the device password comes from, and confirmations.
#include "app/cli/cli_io.h"

#include <gtest/gtest.h>

#include "recording_cli_io.h"

namespace vla::cli {
namespace {

// With from_stdin set, only the first stdin line counts, and an empty stdin is an error rather
// than a fallback. Otherwise the environment variable wins, with its trailing newline cut, and
// even an empty value is taken as the password. Only when that variable is absent is the terminal
// asked; with no terminal, the error points to --password-stdin.
TEST(ReadPassword, TakesStdinThenEnvironmentThenAPromptWithoutEcho) {
  struct Case {
    const char* name;
    bool from_stdin;
    std::vector<std::string> stdin_lines;
    std::optional<std::string> env;
    std::vector<std::string> terminal;
    std::optional<std::string> expected;
    const char* error_part;  // nullptr: no error
    bool prompted;
  };
  const Case cases[] = {
      {"stdin first line", true, {"s3cret", "other"}, "fromenv", {"typed"}, "s3cret", nullptr, false},
      {"stdin empty", true, {}, "fromenv", {"typed"}, std::nullopt, "standard input is empty", false},
      {"environment", false, {}, "fromenv\n", {"typed"}, "fromenv", nullptr, false},
      {"empty environment is a password", false, {}, "", {"typed"}, "", nullptr, false},
      {"prompt", false, {}, std::nullopt, {"typed"}, "typed", nullptr, true},
      {"no terminal", false, {}, std::nullopt, {}, std::nullopt, "--password-stdin", false},
  };
  for (const Case& c : cases) {
    test::RecordingCliIo io;
    io.stdin_lines.assign(c.stdin_lines.begin(), c.stdin_lines.end());
    io.terminal_answers.assign(c.terminal.begin(), c.terminal.end());
    if (c.env) io.env[kPasswordEnv] = *c.env;
    std::string error;
    EXPECT_EQ(ReadPassword(io, c.from_stdin, error), c.expected) << c.name;
    if (c.error_part == nullptr) {
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    }
    // The whole prompt string, marker included, is compared, so a case that must not prompt fails
    // if any prompt text at all was written.
    EXPECT_EQ(io.prompts == "(secret)Device password: ", c.prompted) << c.name << ": " << io.prompts;
  }
}

// With yes set, Confirm returns true and asks nothing. Otherwise only "y" or "yes" confirms, and
// an empty or any other answer declines. With no terminal answer available, it refuses and names
// --yes in the error.
TEST(Confirm, AsksUnlessYesAndRefusesWithoutATerminal) {
  std::string error;
  test::RecordingCliIo yes_flag;
  EXPECT_TRUE(Confirm(yes_flag, "Restore?", true, error));
  EXPECT_EQ(yes_flag.prompts, "");

  for (const auto& [answer, expected] : {std::pair<const char*, bool>{"y", true},
                                         {"yes", true},
                                         {"n", false},
                                         {"", false},
                                         {"maybe", false}}) {
    test::RecordingCliIo io;
    io.terminal_answers = {answer};
    EXPECT_EQ(Confirm(io, "Restore?", false, error), expected) << answer;
    EXPECT_EQ(io.prompts, "Restore? [y/N] ");
  }

  test::RecordingCliIo no_terminal;
  // The error is cleared so the check sees only what this call wrote.
  error.clear();
  EXPECT_FALSE(Confirm(no_terminal, "Restore?", false, error));
  EXPECT_NE(error.find("--yes"), std::string::npos) << error;
}

}  // namespace
}  // namespace vla::cli
