#include "vla/netio/discovery.h"

#include <algorithm>

#include "vla/wire/crypto.h"
#include "vla/wire/protocol.h"

namespace vla::netio {

ReplyVerdict DeviceMerge::add(std::uint32_t source_ip, const char (&advertised_ip)[16],
                              std::string_view mac) {
  auto advertised = parse_ip_text(advertised_ip, sizeof advertised_ip);
  if (!advertised || (*advertised != 0 && *advertised != source_ip)) return ReplyVerdict::Refused;
  std::string key(reinterpret_cast<const char*>(&source_ip), sizeof source_ip);
  key.append(mac);
  if (seen_.count(key) != 0) return ReplyVerdict::Duplicate;
  int& from_source = per_source_[source_ip];
  if (from_source >= wire::kMaxDevicesPerSource) return ReplyVerdict::Refused;
  ++from_source;
  seen_.insert(std::move(key));
  return ReplyVerdict::NewDevice;
}

bool run_discovery(const DiscoveryParams& params, const std::vector<std::uint32_t>& destinations,
                   const ReplySink& sink, DiscoveryStats* stats) {
  auto socket = UdpSocket::open();
  if (!socket || destinations.empty()) return false;
  ReceiveDrain drain(*socket);

  const std::uint32_t search_id = wire::random_id();
  const auto start = Clock::now();
  const Deadline deadline(start + params.deadline);
  const int probes = std::max(1, params.probes);

  int probes_sent = 0;
  bool any_sent = false;
  Clock::time_point next_probe = start;
  Clock::time_point last_probe = start;
  Clock::time_point last_new = start;
  std::vector<ReceivedDatagram> batch;
  DiscoveryStats local;
  bool full = false;

  while (!deadline.passed() && !full) {
    auto now = Clock::now();
    if (probes_sent < probes && now >= next_probe) {
      auto probe = wire::encode_probe(params.probe_type, search_id, static_cast<std::uint16_t>(probes_sent));
      for (std::uint32_t to : destinations) any_sent = socket->send_to(to, params.port, probe) || any_sent;
      last_probe = Clock::now();
      next_probe = last_probe + params.probe_spacing;
      ++probes_sent;
      if (probes_sent == probes && !any_sent) return false;
    }
    if (probes_sent == probes) {
      auto end = std::max(last_probe + params.reply_window, last_new + params.quiet);
      if (now >= end) break;
    }
    // Wait for replies until the next thing to do: the next probe or the end of the quiet time.
    Clock::time_point wake = probes_sent < probes
                                 ? next_probe
                                 : std::max(last_probe + params.reply_window, last_new + params.quiet);
    wake = std::min(wake, deadline.at());
    batch.clear();
    drain.take(batch, Deadline(wake));
    for (auto& d : batch) {
      ++local.datagrams;
      auto datagram = wire::decode_datagram(d.bytes);
      if (!datagram || datagram->type != params.reply_type || datagram->id != search_id) {
        ++local.dropped;
        continue;
      }
      if (full) {
        ++local.dropped;
        continue;
      }
      switch (sink(d.source_ip, datagram->payload)) {
        case ReplyVerdict::NewDevice:
          local.last_reply = last_new = Clock::now();
          break;
        case ReplyVerdict::Duplicate:
          local.last_reply = Clock::now();
          break;
        case ReplyVerdict::Malformed:
        case ReplyVerdict::Refused:
          ++local.dropped;
          break;
        case ReplyVerdict::Full:
          full = true;
          break;
      }
    }
  }
  if (stats != nullptr) *stats = local;
  return true;
}

}  // namespace vla::netio
