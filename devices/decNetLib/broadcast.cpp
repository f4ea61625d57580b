// The three setting broadcasts and their acknowledgement.
#include <string>

#include "decnetlib.h"
#include "vla/netio/socket.h"
#include "vla/wire/crypto.h"
#include "vla/wire/datagram.h"
#include "vla/wire/protocol.h"

namespace {

using namespace vla;

// Sends one request to the scope up to three times until the addressed device (its MAC)
// acknowledges; returns the call result of docs/protocol.md (0 done, -(r+1) refused, -1 none).
template <typename Encode>
int broadcast_request(wire::DatagramType type, Encode encode, const std::string& addressed_mac) {
  // Without settings there is no scope to send into, so the call returns -1, the same result as
  // getting no acknowledgement.
  auto settings = netio::current_settings();
  if (!settings) return -1;
  auto destinations = netio::scope_destinations(settings->scope);
  auto socket = netio::UdpSocket::open(256 * 1024);
  // A socket that failed to open and a scope with no destinations both end the call before
  // anything is sent.
  if (!socket || destinations.empty()) return -1;

  // A fresh id for each call lets the loop below skip acknowledgements of earlier or concurrent
  // requests, since the id travels inside the encoded request.
  const std::uint32_t request_id = wire::random_id();
  const wire::Bytes request = encode(request_id);
  const netio::Deadline give_up{netio::Millis(wire::kSettingWaitMs)};
  int sends = 0;
  auto next_send = netio::Clock::now();
  while (!give_up.passed()) {
    // Each round goes to every destination at once; at most kSettingSends rounds are sent,
    // kSettingSpacingMs apart, while receiving goes on until kSettingWaitMs has passed.
    if (sends < wire::kSettingSends && netio::Clock::now() >= next_send) {
      for (std::uint32_t to : destinations) socket->send_to(to, settings->ports.decoder_discovery, request);
      ++sends;
      next_send = netio::Clock::now() + netio::Millis(wire::kSettingSpacingMs);
    }
    // While sends remain, the wait ends at the next send time, so a resend is not held back by a
    // quiet network; after the last send it lasts until give_up.
    netio::Deadline wait(sends < wire::kSettingSends ? std::min(next_send, give_up.at()) : give_up.at());
    auto d = socket->receive(wait);
    if (!d) continue;
    auto datagram = wire::decode_datagram(d->bytes);
    if (!datagram || datagram->type != wire::DatagramType::SettingAck || datagram->id != request_id) continue;
    auto ack = wire::decode_setting_ack(datagram->payload);
    // Only an acknowledgement that matches the request type and the addressed MAC, as well as the
    // id above, ends the call; anything else is skipped and listening continues.
    if (!ack || ack->request_type != type || ack->mac != addressed_mac) continue;
    return wire::setting_call_result(ack->result);
  }
  return -1;
}

}  // namespace

extern "C" VL_API int vl_net_broadcastDefaultSetting(_msg_broadcast_t msg) {
  return broadcast_request(
      wire::DatagramType::RestoreDefault,
      [&](std::uint32_t id) { return wire::encode_restore(wire::DatagramType::RestoreDefault, id, msg); },
      wire::field_text(msg.mac));
}

extern "C" VL_API int vl_net_broadcastFactorySetting(_msg_broadcast_t msg) {
  return broadcast_request(
      wire::DatagramType::RestoreFactory,
      [&](std::uint32_t id) { return wire::encode_restore(wire::DatagramType::RestoreFactory, id, msg); },
      wire::field_text(msg.mac));
}

// The acknowledgement is matched against old_mac, the MAC the device has before its address
// changes.
extern "C" VL_API int vl_net_broadcastSetIp(_msg_setip_t msg) {
  return broadcast_request(
      wire::DatagramType::SetIp, [&](std::uint32_t id) { return wire::encode_set_ip(id, msg); },
      wire::field_text(msg.old_mac));
}
