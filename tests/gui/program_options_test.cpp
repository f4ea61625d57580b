// The window program's command line.
#include "app/program_options.h"

#include <gtest/gtest.h>

namespace vla::app {
namespace {

TEST(ProgramOptions, ReadsScopeScreenshotAndHelpAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> args;
    const char* scope;       // nullptr: none
    const char* screenshot;  // nullptr: none
    bool help;
    bool error;
  };
  // Options are taken as "--scope value" or "--scope=value"; "-platform offscreen" is accepted and
  // sets nothing; a missing value, an unknown scope, an empty list, an empty screenshot path and
  // an unknown switch are errors.
  const Case cases[] = {
      {{}, nullptr, nullptr, false, false},
      {{"--scope", "loopback"}, "loopback", nullptr, false, false},
      {{"--scope=lan"}, "lan", nullptr, false, false},
      {{"--scope", "list:127.0.0.5,127.0.0.6"}, "list:127.0.0.5,127.0.0.6", nullptr, false, false},
      {{"--screenshot", "/tmp/w.png", "--scope", "loopback"}, "loopback", "/tmp/w.png", false, false},
      {{"--help"}, nullptr, nullptr, true, false},
      {{"-platform", "offscreen", "--scope", "loopback"}, "loopback", nullptr, false, false},
      {{"--scope"}, nullptr, nullptr, false, true},
      {{"--scope", "everywhere"}, nullptr, nullptr, false, true},
      {{"--scope", "list:"}, nullptr, nullptr, false, true},
      {{"--screenshot"}, nullptr, nullptr, false, true},
      {{"--screenshot="}, nullptr, nullptr, false, true},
      {{"--verbose"}, nullptr, nullptr, false, true},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const ParsedOptions parsed = ParseProgramOptions(c.args);
    EXPECT_EQ(!parsed.error.empty(), c.error);
    // For a failed parse only the error itself is checked.
    if (c.error) continue;
    EXPECT_EQ(parsed.options.scope.has_value(), c.scope != nullptr);
    // Guarded so that a value missing against expectation fails the line above without
    // dereferencing an empty optional.
    if (c.scope != nullptr && parsed.options.scope) {
      EXPECT_EQ(*parsed.options.scope, c.scope);
    }
    EXPECT_EQ(parsed.options.screenshot_file.has_value(), c.screenshot != nullptr);
    if (c.screenshot != nullptr && parsed.options.screenshot_file) {
      EXPECT_EQ(*parsed.options.screenshot_file, c.screenshot);
    }
    EXPECT_EQ(parsed.options.help, c.help);
  }
  // The ONVIF switch from the start: off unless asked for.
  EXPECT_FALSE(ParseProgramOptions({"--scope", "loopback"}).options.onvif);
  EXPECT_TRUE(ParseProgramOptions({"--onvif", "--scope", "loopback"}).options.onvif);
  // The switch takes no value, so "--onvif=yes" is an error.
  EXPECT_FALSE(ParseProgramOptions({"--onvif=yes"}).error.empty());
}

}  // namespace
}  // namespace vla::app
