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
#include "vla/wire/protocol.h"

namespace vla::netio {

struct DiscoveryParams {
  wire::DatagramType probe_type = wire::DatagramType::DecProbe;
  wire::DatagramType reply_type = wire::DatagramType::DecReply;
  std::uint16_t port = 0;                           // where the probes go
  Millis deadline{wire::kDecoderSearchDeadlineMs};  // after the first probe
  Millis reply_window{wire::kReplyWindowMs};        // after the last probe
  Millis quiet{wire::kSearchQuietMs};               // without a new device, once the window is over
  int probes = wire::kProbeCount;
  Millis probe_spacing{wire::kProbeSpacingMs};
};

struct DiscoveryStats {
  int datagrams = 0;               // datagrams read
  int dropped = 0;                 // malformed, foreign or refused
  Clock::time_point last_reply{};  // arrival of the last accepted reply (any repetition)
};

// When one search ends (docs/protocol.md 2.6), from what it has seen so far: when each probe went
// out and when each new device was heard. Every device answers every probe within
// wire::kDeviceReplyDelayMaxMs, so the search listens for the reply window after the *last* probe
// (a device whose answer to an earlier probe was lost is still found); after the window it goes on
// while new devices keep arriving, and ends once none has been heard for the quiet time. Nothing
// goes past the deadline. A full result buffer ends the search at once (the caller's business).
class SearchEndRule {
 public:
  SearchEndRule(const DiscoveryParams& params, Clock::time_point start);
  void probe_sent(Clock::time_point at);
  void new_device(Clock::time_point heard_at);
  // The end as things stand. New devices can only move it later, and never past the deadline;
  // until the last probe is out it is the deadline.
  Clock::time_point end() const;

 private:
  Millis window_, quiet_;
  int probes_;
  Clock::time_point deadline_, last_probe_, last_new_;
  int probes_sent_ = 0;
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
