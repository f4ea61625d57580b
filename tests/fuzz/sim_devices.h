// The simulated LAN the simulator's fuzz targets talk to: one device of each family (and a few
// faults), fed directly, never started, so it opens no socket.
#pragma once

#include <cstdio>
#include <memory>

#include "scenario.h"
#include "simulator.h"

namespace vla::fuzz {

inline constexpr char kFuzzLan[] =
    "set reboot_ms=0 reply_delay_max=0 stall_ms=0 quiet_search=1 seed=1\n"
    "decoder ip=127.9.0.1 mac=00:09:00:00:00:01 password=fuzz\n"
    "decoder ip=127.9.0.2 mac=00:09:00:00:00:01 fault=zero-address,no-ack password=fuzz\n"
    "nvr ip=127.9.0.3 mac=00:09:00:00:00:03 name=\"東京 NVR\" password=fuzz\n"
    "camera ip=127.9.0.4 mac=00:09:00:00:00:04 password=fuzz\n"
    "decoder ip=127.9.0.5 mac=00:09:00:00:00:05 fault=refuse-upgrade password=fuzz\n";

inline constexpr std::uint16_t kFuzzPortBase = 24000;

inline std::unique_ptr<sim::Simulator> MakeFuzzSimulator() {
  sim::SimConfig cfg;
  if (!sim::parse_scenario(kFuzzLan, cfg).empty()) std::abort();
  cfg.port_base = kFuzzPortBase;
  sim::complete_devices(cfg);
  // The event lines of the simulator are of no use here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return std::make_unique<sim::Simulator>(cfg);
}

}  // namespace vla::fuzz
