// The simulator's UDP handler: any datagram, from a loopback source, to any of the destinations a
// device may see (broadcast, the loopback broadcast, a device's own address), on either port.
#include <memory>

#include "fuzz_support.h"
#include "sim_devices.h"

using namespace vla;

namespace {
std::unique_ptr<sim::Simulator> g_sim;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_sim = fuzz::MakeFuzzSimulator();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::uint32_t kDestinations[] = {
      0xFFFFFFFFu, wire::kLoopbackBroadcast, 0x7F090001u, 0x7F090002u, 0x7F090004u, 0x7F000001u};
  const std::uint32_t dst = kDestinations[(data[0] >> 1) % std::size(kDestinations)];
  g_sim->feed_datagram(wire::ByteView(data + 1, size - 1), 0x7F000001u, 40000, dst, (data[0] & 1) != 0);
  return 0;
}
