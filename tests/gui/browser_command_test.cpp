// The browser fallback's text work: the Exec line of a desktop entry, the command composed from it
// and the URL, and the split into program and arguments.
#include "platform/browser_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vla::platform {
namespace {

const std::string kUrl = "http://127.0.0.9:8080";

struct ComposeCase {
  const char* exec;
  const char* expected;  // nullptr: refused
};

TEST(ComposeBrowserCommand, CutsAtTheUrlFieldCodeOrAppendsToTheWholeLine) {
  const ComposeCase cases[] = {
      {"firefox %u", "firefox  http://127.0.0.9:8080"},
      {"firefox %U", "firefox  http://127.0.0.9:8080"},
      {"/usr/bin/browser --new-window %f", "/usr/bin/browser --new-window  http://127.0.0.9:8080"},
      {"chromium %F --flag", "chromium  http://127.0.0.9:8080"},
      {"\"/opt/My Browser/run\" \"%u\"", "\"/opt/My Browser/run\"  http://127.0.0.9:8080"},
      {"browser", "browser http://127.0.0.9:8080"},
      {"browser --private", "browser --private http://127.0.0.9:8080"},
      {"browser %i %u", "browser %i  http://127.0.0.9:8080"},
      {"browser --percent=100%% %u", "browser --percent=100%%  http://127.0.0.9:8080"},
      {"browser %%u", "browser %%u http://127.0.0.9:8080"},
      {"", " http://127.0.0.9:8080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    const auto command = ComposeBrowserCommand(c.exec, kUrl);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, c.expected);
  }
}

TEST(ComposeBrowserCommand, RefusesACommandThatDoesNotFitTheBufferWithItsTerminator) {
  // "b", two blanks, URL: the longest command that fits is 519 characters (520 with the terminator).
  const std::string fits_url = "http://" + std::string(519 - 3 - 7, 'a');
  const auto fits = ComposeBrowserCommand("b %u", fits_url);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->size(), 519u);

  EXPECT_FALSE(ComposeBrowserCommand("b %u", fits_url + "a").has_value());
  EXPECT_FALSE(ComposeBrowserCommand(std::string(600, 'x'), kUrl).has_value());
}

TEST(DesktopEntryExec, ReadsExecOfTheDesktopEntryGroupOnly) {
  struct Case {
    const char* file;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {"[Desktop Entry]\nName=Web\nExec=web-browser %u\n", "web-browser %u"},
      {"[Desktop Entry]\r\nExec = web %U\r\n", "web %U"},
      {"# comment\n[Desktop Entry]\nExec=/opt/a\\sb/run %u\n", "/opt/a b/run %u"},
      {"[Desktop Action new]\nExec=web --new %u\n[Desktop Entry]\nExec=web %u\n", "web %u"},
      {"[Desktop Entry]\nName=Web\n[Desktop Action x]\nExec=web --x %u\n", nullptr},
      {"[Desktop Entry]\nTryExec=web\nExecutable=no\n", nullptr},
      {"[Desktop Entry]\nExec=\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto exec = DesktopEntryExec(c.file);
    if (c.expected == nullptr) {
      EXPECT_FALSE(exec.has_value());
    } else {
      ASSERT_TRUE(exec.has_value());
      EXPECT_EQ(*exec, c.expected);
    }
  }
}

TEST(SplitCommandLine, SplitsWithoutAShellAndKeepsQuotedBlanks) {
  struct Case {
    const char* command;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"firefox  http://127.0.0.1:80", {"firefox", "http://127.0.0.1:80"}},
      {"\"/opt/My Browser/run\"  http://h", {"/opt/My Browser/run", "http://h"}},
      {"run \"a \\\"quoted\\\" \\$x\" b", {"run", "a \"quoted\" $x", "b"}},
      {"browser %i  http://h", {"browser", "http://h"}},
      {"browser --p=100%% http://h", {"browser", "--p=100%", "http://h"}},
      {"run ; rm -rf x", {"run", ";", "rm", "-rf", "x"}},
      {"  ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(SplitCommandLine(c.command), c.expected);
  }
}

// The URL is one argument whatever the Exec line does with quotes and blanks; a URL that could be
// read as more than one (a device "address" with a blank or a quote) is refused.
TEST(BrowserArguments, TheUrlIsOneArgumentOfItsOwn) {
  struct Case {
    std::string exec;
    std::string url;
    std::optional<std::vector<std::string>> expected;
  };
  const Case cases[] = {
      {"firefox %u", kUrl, std::vector<std::string>{"firefox", kUrl}},
      {"\"/opt/My Browser/run\" --new \"%u\" --tail", kUrl,
       std::vector<std::string>{"/opt/My Browser/run", "--new", kUrl}},
      {"browser --private", kUrl, std::vector<std::string>{"browser", "--private", kUrl}},
      {"firefox %u", "http://name with blank:80", std::nullopt},
      {"firefox %u", "http://x\"--evil\":80", std::nullopt},
      {"firefox %u", "http://x\n:80", std::nullopt},
      {"firefox %u", "http://x\t:80", std::nullopt},
      {"%u", kUrl, std::nullopt},                   // no program
      {std::string(600, 'x'), kUrl, std::nullopt},  // does not fit the command buffer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec.substr(0, 40) + " / " + c.url);
    EXPECT_EQ(BrowserArguments(c.exec, c.url), c.expected);
  }
}

}  // namespace
}  // namespace vla::platform
