// The discovery exchange of both search libraries: probes, reply collection, merge, end rule.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "vla/netio/socket.h"
#include "vla/wire/datagram.h"

namespace vla::netio {

struct DiscoveryParams {
  wire::DatagramType probe_type = wire::DatagramType::DecProbe;
  wire::DatagramType reply_type = wire::DatagramType::DecReply;
  std::uint16_t port = 0;    // where the probes go
  Millis deadline{3000};     // after the first probe
  Millis reply_window{600};  // after the last probe
  Millis quiet{150};         // without a new device
  int probes = 3;
  Millis probe_spacing{60};
};

struct DiscoveryStats {
  int datagrams = 0;               // datagrams read
  int dropped = 0;                 // malformed, foreign or late
  Clock::time_point last_reply{};  // arrival of the last accepted reply (any repetition)
};

enum class ReplyVerdict { NewDevice, Duplicate, Malformed, Refused, Full };

// Which replies of one search are taken as devices (docs/protocol.md 2.6):
// - a reply whose advertised address is neither the address it came from nor 0.0.0.0 (a device
//   without an address) is not taken: nobody may answer for another address;
// - one device is one (source address, MAC text); its later replies are duplicates;
// - one source address brings at most wire::kMaxDevicesPerSource devices, so no host can fill the
//   result buffer (which ends the search) or push real devices out of it.
class DeviceMerge {
 public:
  ReplyVerdict add(std::uint32_t source_ip, const char (&advertised_ip)[16], std::string_view mac);

 private:
  std::unordered_set<std::string> seen_;
  std::unordered_map<std::uint32_t, int> per_source_;
};

// Called for each reply datagram of this search (right type and id), with the datagram's source
// address and its payload; says what the reply was. Full ends the collection.
using ReplySink = std::function<ReplyVerdict(std::uint32_t source_ip, wire::ByteView payload)>;

// Runs one search over the given destinations. Returns false when no probe could be sent at all
// (no socket, no destination reachable).
bool run_discovery(const DiscoveryParams& params, const std::vector<std::uint32_t>& destinations,
                   const ReplySink& sink, DiscoveryStats* stats = nullptr);

}  // namespace vla::netio
