// Scenario files of the simulator, with and without LAN addresses: a refused file names its line,
// an accepted one never exceeds the device limit and completes into devices with addresses.
#include <string>

#include "fuzz_support.h"
#include "scenario.h"

using namespace vla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  sim::SimConfig cfg;
  cfg.lan_addresses = (data[0] & 1) != 0;
  const std::string text(fuzz::AsText(data + 1, size - 1));
  const std::string error = sim::parse_scenario(text, cfg);
  VLA_FUZZ_REQUIRE(cfg.devices.size() <= sim::kMaxDevices);
  if (!error.empty()) {
    VLA_FUZZ_REQUIRE(error.rfind("line ", 0) == 0);
    return 0;
  }
  sim::complete_devices(cfg);
  for (const auto& d : cfg.devices) {
    VLA_FUZZ_REQUIRE(d.address != 0 && !d.mac.empty());
    if (!cfg.lan_addresses) VLA_FUZZ_REQUIRE((d.address >> 24) == 127);
  }
  return 0;
}
