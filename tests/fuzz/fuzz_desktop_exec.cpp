// The browser fallback's text work on a .desktop file: its Exec line, the command with the URL, and
// the split into arguments without a shell. The URL stays one argument of its own, whatever the
// line holds, and no command is longer than its buffer.
#include <string>

#include "fuzz_support.h"
#include "platform/browser_command.h"

using namespace vla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file = fuzz::AsText(data, size);
  platform::SplitCommandLine(file);
  auto exec = platform::DesktopEntryExec(file);
  if (!exec) return 0;
  VLA_FUZZ_REQUIRE(!exec->empty());
  const std::string url = "http://127.0.0.9:8080";
  if (auto command = platform::ComposeBrowserCommand(*exec, url)) {
    VLA_FUZZ_REQUIRE(command->size() + 1 <= platform::kBrowserCommandCapacity);
    platform::SplitCommandLine(*command);
  }
  if (auto args = platform::BrowserArguments(*exec, url)) {
    VLA_FUZZ_REQUIRE(args->size() >= 2 && args->back() == url);
  }
  return 0;
}
