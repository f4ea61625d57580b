// vl_net_searchDevice: the decoder-library discovery.
#include <cstring>

#include "decnetlib.h"
#include "vla/netio/discovery.h"
#include "vla/wire/protocol.h"

using namespace vla;

extern "C" VL_API int vl_net_searchDevice(DeviceEntry* results, int capacity) {
  // Returns -1 for a null buffer, a capacity below 1, missing settings or a failed discovery run,
  // and otherwise the number of distinct devices written.
  if (results == nullptr || capacity < 1) return -1;
  auto settings = netio::current_settings();
  if (!settings) return -1;
  auto destinations = netio::scope_destinations(settings->scope);

  netio::DiscoveryParams params;
  params.probe_type = wire::DatagramType::DecProbe;
  params.reply_type = wire::DatagramType::DecReply;
  params.port = settings->ports.decoder_discovery;
  params.deadline = netio::Millis(wire::kDecoderSearchDeadlineMs);
  params.reply_window = netio::Millis(wire::kReplyWindowMs);
  params.quiet = netio::Millis(wire::kSearchQuietMs);
  params.probes = wire::kProbeCount;
  params.probe_spacing = netio::Millis(wire::kProbeSpacingMs);

  int count = 0;
  netio::DeviceMerge merge;
  // DeviceMerge decides from source address, reported IP and MAC whether a reply names a new
  // device; only replies judged NewDevice are copied into results.
  auto sink = [&](std::uint32_t source_ip, wire::ByteView payload) {
    if (count >= capacity) return netio::ReplyVerdict::Full;
    auto entry = wire::decode_dec_reply(payload);
    if (!entry) return netio::ReplyVerdict::Malformed;
    const auto verdict = merge.add(source_ip, entry->msg.ip, wire::field_text(entry->msg.mac));
    if (verdict != netio::ReplyVerdict::NewDevice) return verdict;
    // count is the next free slot: with capacity 2, the first new device makes count 1 and returns
    // NewDevice, and the second makes count 2 and returns Full.
    std::memcpy(&results[count], &*entry, sizeof(DeviceEntry));
    ++count;
    return count >= capacity ? netio::ReplyVerdict::Full : netio::ReplyVerdict::NewDevice;
  };
  // A full buffer still counts its last device; Full only stops further collection.
  if (!netio::run_discovery(params, destinations, sink)) return -1;
  return count;
}
