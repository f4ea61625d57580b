// WS-Discovery (the 2005/04 version ONVIF uses): Probe and ProbeMatches, Hello and Bye, and a search
// with repeated probes that ends on silence like the device libraries' own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vla/onvif/types.h"
#include "vla/wire/scope.h"

namespace vla::onvif {

inline constexpr std::string_view kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr std::string_view kAddressingNs = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr std::string_view kNetworkWsdlNs = "http://www.onvif.org/ver10/network/wsdl";
inline constexpr std::uint32_t kDiscoveryMulticast = 0xEFFFFFFAu;  // 239.255.255.250
inline constexpr std::uint16_t kDiscoveryPort = 3702;
// Simulated devices on loopback listen for probes here, beside the port base's other ports: the
// standard port and its multicast group cannot be shared by many devices on one loopback.
inline constexpr std::uint16_t kLoopbackDiscoveryOffset = 3;
inline constexpr std::size_t kMaxDiscoveryDatagram = 65535;

// A Probe for one type list ("dn:NetworkVideoTransmitter", "tds:Device"; empty: every device).
std::string BuildProbe(std::string_view message_id, std::string_view types);

// The matches of a ProbeMatches message that answers message_id (anything else gives nothing).
// Matches without an endpoint address are skipped. source_ip is stored in each.
std::vector<DiscoveredDevice> ParseProbeMatches(std::string_view text, std::string_view message_id,
                                                std::uint32_t source_ip);

enum class AnnouncementKind { Hello, Bye };
struct Announcement {
  AnnouncementKind kind = AnnouncementKind::Hello;
  DiscoveredDevice device;
};
std::optional<Announcement> ParseAnnouncement(std::string_view text, std::uint32_t source_ip);

// The device side (used by the simulator): a ProbeMatches answering relates_to, and the two
// announcements. app_sequence: the device's instance id and message number.
std::string BuildProbeMatches(std::string_view relates_to, const DiscoveredDevice& device,
                              std::uint32_t instance_id, std::uint32_t message_number);
std::string BuildHello(const DiscoveredDevice& device, std::uint32_t instance_id,
                       std::uint32_t message_number);
std::string BuildBye(const DiscoveredDevice& device, std::uint32_t instance_id, std::uint32_t message_number);
// Whether a Probe's Types and Scopes match a device (types by local name; scopes by prefix, the
// RFC 3986 rule of WS-Discovery). A Probe that is not one gives nullopt; its MessageID goes to
// message_id.
std::optional<bool> ProbeMatchesDevice(std::string_view probe, const DiscoveredDevice& device,
                                       std::string& message_id);

// Where one search sends its probes.
struct ProbeDestination {
  std::uint32_t address = 0;  // host order
  std::uint16_t port = kDiscoveryPort;
  std::uint32_t interface_address = 0;  // multicast only: the interface it leaves by (0: the default)
};

// The destinations of a search scope: loopback, 127.255.255.255 on the port base + 3; a list, each
// address (127.x.y.z on the port base + 3, others on 3702); the LAN, the multicast group on every
// IPv4 interface that is up, multicast-capable and not loopback.
std::vector<ProbeDestination> DestinationsForScope(const wire::SearchScope& scope, std::uint16_t port_base);

struct DiscoveryOptions {
  std::vector<ProbeDestination> destinations;
  int probes = 3;  // rounds; each round sends one probe per type list to each destination
  std::chrono::milliseconds probe_spacing{200};
  std::chrono::milliseconds deadline{4000};      // after the first probe
  std::chrono::milliseconds reply_window{1500};  // after the last probe (devices wait up to 500 ms)
  std::chrono::milliseconds quiet{300};          // without a new device
  std::size_t max_devices = 5120;
};

struct DiscoveryStats {
  int datagrams = 0;
  int dropped = 0;    // not a match of this search, or malformed
  int byes = 0;       // devices that said Bye during the search
  bool sent = false;  // at least one probe left
};

// One search: devices in the order they first answered, each endpoint once (the first answer keeps
// its addresses; later ones from the same source add metadata only). A Bye heard during the search
// removes its device; a Hello adds one. stop is checked at least every 100 ms.
std::vector<DiscoveredDevice> Discover(const DiscoveryOptions& options,
                                       const std::atomic<bool>* stop = nullptr,
                                       DiscoveryStats* stats = nullptr);

}  // namespace vla::onvif
