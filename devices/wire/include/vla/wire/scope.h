// Ports and search scope: where searches and setting broadcasts go. The caller reads the
// environment (VL_SCOPE_ENV, VL_PORT_BASE_ENV of vl_api.h) and hands the texts in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vl_api.h"

namespace vla::wire {

inline constexpr std::uint16_t kDefaultPortBase = VL_DEFAULT_PORT_BASE;
static_assert(kDefaultPortBase + 15 < 32768, "the default ports stay below the ephemeral range");
inline constexpr std::uint16_t kMinPortBase = 1024;
inline constexpr std::uint16_t kMaxPortBase = 65500;

struct Ports {
  std::uint16_t decoder_discovery;  // UDP: decoder probe and setting broadcasts
  std::uint16_t camera_discovery;   // UDP: camera-library probe
  std::uint16_t camera_upgrade;     // TCP: camera-library upgrade and reboot
  std::uint16_t default_data_port;  // TCP: data port the simulator gives its devices by default
  std::uint16_t onvif_discovery;    // UDP: WS-Discovery probes of simulated ONVIF devices on loopback
  std::uint16_t onvif_service;      // TCP: the simulator's ONVIF device service (HTTP)
};

constexpr Ports ports_for_base(std::uint16_t base) {
  return Ports{base,
               static_cast<std::uint16_t>(base + 1),
               static_cast<std::uint16_t>(base + 2),
               static_cast<std::uint16_t>(base + 10),
               static_cast<std::uint16_t>(base + 3),
               static_cast<std::uint16_t>(base + 4)};
}

// Null or empty: the default base. Otherwise decimal digits only, kMinPortBase..kMaxPortBase.
std::optional<std::uint16_t> parse_port_base(const char* value);

inline constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;  // 127.255.255.255
inline constexpr std::size_t kMaxScopeAddresses = 256;

struct SearchScope {
  enum class Kind { Loopback, Lan, List };
  Kind kind = Kind::Lan;
  std::vector<std::uint32_t> addresses;  // List only; host byte order, in the given order
};

// Null or empty: Lan. "loopback", "lan", or "list:A,B,..." (1..256 dotted addresses).
std::optional<SearchScope> parse_search_scope(const char* value);

struct NetSettings {
  SearchScope scope;
  Ports ports;
};

// Both settings at once; nullopt when either is invalid.
std::optional<NetSettings> parse_net_settings(const char* scope_value, const char* port_base_value);

}  // namespace vla::wire
