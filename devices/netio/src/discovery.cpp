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

SearchEndRule::SearchEndRule(const DiscoveryParams& params, Clock::time_point start)
    : window_(params.reply_window),
      quiet_(params.quiet),
      probes_(std::max(1, params.probes)),
      deadline_(start + params.deadline),
      last_probe_(start),
      last_new_(start) {}

void SearchEndRule::probe_sent(Clock::time_point at) {
  last_probe_ = at;
  ++probes_sent_;
}

void SearchEndRule::new_device(Clock::time_point heard_at) {
  last_new_ = std::max(last_new_, heard_at);
}

Clock::time_point SearchEndRule::end() const {
  if (probes_sent_ < probes_) return deadline_;
  return std::min(deadline_, std::max(last_probe_ + window_, last_new_ + quiet_));
}

bool run_discovery(const DiscoveryParams& params, const std::vector<std::uint32_t>& destinations,
                   const ReplySink& sink, DiscoveryStats* stats) {
  auto socket = UdpSocket::open();
  if (!socket || destinations.empty()) return false;
  ReceiveDrain drain(*socket);

  const std::uint32_t search_id = wire::random_id();
  const auto start = Clock::now();
  SearchEndRule rule(params, start);
  const int probes = std::max(1, params.probes);

  int probes_sent = 0;
  bool any_sent = false;
  Clock::time_point next_probe = start;
  std::vector<ReceivedDatagram> batch;
  DiscoveryStats local;
  bool full = false;

  // One received datagram: a reply of this search goes to the sink; a new device is heard at the
  // moment the datagram was read off the socket, however late this thread gets round to it.
  auto take_in = [&](const ReceivedDatagram& d) {
    ++local.datagrams;
    auto datagram = wire::decode_datagram(d.bytes);
    if (full || !datagram || datagram->type != params.reply_type || datagram->id != search_id) {
      ++local.dropped;
      return;
    }
    switch (sink(d.source_ip, datagram->payload)) {
      case ReplyVerdict::NewDevice:
        rule.new_device(d.received);
        local.last_reply = std::max(local.last_reply, d.received);
        break;
      case ReplyVerdict::Duplicate:
        local.last_reply = std::max(local.last_reply, d.received);
        break;
      case ReplyVerdict::Malformed:
      case ReplyVerdict::Refused:
        ++local.dropped;
        break;
      case ReplyVerdict::Full:
        full = true;
        break;
    }
  };

  while (!full) {
    const auto now = Clock::now();
    if (probes_sent < probes && now >= next_probe) {
      auto probe = wire::encode_probe(params.probe_type, search_id, static_cast<std::uint16_t>(probes_sent));
      for (std::uint32_t to : destinations) any_sent = socket->send_to(to, params.port, probe) || any_sent;
      const auto sent = Clock::now();
      rule.probe_sent(sent);
      next_probe = sent + params.probe_spacing;
      ++probes_sent;
      if (probes_sent == probes && !any_sent) return false;
      continue;
    }
    batch.clear();
    if (now >= rule.end()) {
      // The end as it stood: what is queued already was heard before now and may still bring a
      // device heard before the end, which moves it on.
      drain.take(batch, Deadline(now));
      for (auto& d : batch) take_in(d);
      if (now >= rule.end()) break;
      continue;
    }
    // Wait for replies until the next thing to do: the next probe or the end as it stands.
    const auto wake = probes_sent < probes ? std::min(next_probe, rule.end()) : rule.end();
    drain.take(batch, Deadline(wake));
    for (auto& d : batch) take_in(d);
  }
  // Replies that reached the socket before the end but were not read yet (a busy host) are taken
  // too: nothing that arrived in time is lost to a slow reader. A full buffer takes nothing more, so
  // it ends the search without reading them.
  if (!full) {
    batch.clear();
    drain.finish(batch);
    for (auto& d : batch) take_in(d);
  }

  if (stats != nullptr) *stats = local;
  return true;
}

}  // namespace vla::netio
