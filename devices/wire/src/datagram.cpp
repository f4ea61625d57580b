/*
 * Builds and parses datagrams made of a little-endian header (magic, version, type, id, payload
 * length) and a payload whose size is fixed for each type. decode_datagram checks the header and
 * exact size, then the per-type decoders check the payload size again and validate any address
 * text in it. Device entries, set-IP and restore payloads travel as the raw memory of their
 * structs, so their wire layout is the in-memory layout. Probes and setting acks are serialized
 * field by field.
 */
#include "vla/wire/datagram.h"

#include <cstring>

#include "vla/wire/ipv4.h"

namespace vla::wire {

// Any type value outside the enum falls out of the switch and yields nullopt, which makes
// decode_datagram reject it.
std::optional<std::size_t> datagram_payload_size(std::uint16_t type) {
  switch (static_cast<DatagramType>(type)) {
    case DatagramType::DecProbe:
    case DatagramType::KorProbe:
      return kProbePayloadSize;
    case DatagramType::DecReply:
      return kDecReplyPayloadSize;
    case DatagramType::KorReply:
      return kKorReplyPayloadSize;
    case DatagramType::SetIp:
      return kSetIpPayloadSize;
    case DatagramType::RestoreDefault:
    case DatagramType::RestoreFactory:
      return kBroadcastPayloadSize;
    case DatagramType::SettingAck:
      return kSettingAckPayloadSize;
  }
  return std::nullopt;
}

Bytes encode_datagram(DatagramType type, std::uint32_t id, ByteView payload) {
  ByteWriter w(kDatagramHeaderSize + payload.size());
  w.u32(kDatagramMagic);
  w.u16(kDatagramVersion);
  w.u16(static_cast<std::uint16_t>(type));
  w.u32(id);
  w.u32(static_cast<std::uint32_t>(payload.size()));
  w.bytes(payload);
  return w.take();
}

std::optional<Datagram> decode_datagram(ByteView datagram) {
  ByteReader r(datagram);
  std::uint32_t magic = r.u32();
  std::uint16_t version = r.u16();
  std::uint16_t type = r.u16();
  std::uint32_t id = r.u32();
  std::uint32_t length = r.u32();
  // All header fields are read before one ok() check; a datagram shorter than the header fails
  // there.
  if (!r.ok() || magic != kDatagramMagic || version != kDatagramVersion) return std::nullopt;
  auto expected = datagram_payload_size(type);
  // The length must match both the bytes actually left and the size fixed for the type, so
  // trailing bytes and truncated payloads are both rejected.
  if (!expected || length != r.remaining() || length != *expected) return std::nullopt;
  return Datagram{static_cast<DatagramType>(type), id, r.rest()};
}

Bytes encode_probe(DatagramType type, std::uint32_t search_id, std::uint16_t probe_index) {
  ByteWriter w;
  // Payload is the probe index followed by two zero padding bytes.
  w.u16(probe_index);
  w.u16(0);
  return encode_datagram(type, search_id, w.data());
}

std::optional<std::uint16_t> decode_probe(ByteView payload) {
  if (payload.size() != kProbePayloadSize) return std::nullopt;
  ByteReader r(payload);
  // The padding word is not checked.
  return r.u16();
}

namespace {

// The ip field must pass field_is_c_text and hold dotted IPv4 text, and the port must be 1..65535.
bool valid_address_and_port(const char (&ip)[16], std::uint32_t port) {
  return field_is_c_text(ip) && is_dotted_ipv4(field_text(ip)) && port >= 1 && port <= 65535;
}

}  // namespace

Bytes encode_dec_reply(std::uint32_t search_id, const DeviceEntry& entry) {
  return encode_datagram(DatagramType::DecReply, search_id,
                         ByteView(reinterpret_cast<const std::uint8_t*>(&entry), kDecReplyPayloadSize));
}

std::optional<DeviceEntry> decode_dec_reply(ByteView payload) {
  if (payload.size() != kDecReplyPayloadSize) return std::nullopt;
  DeviceEntry entry;
  // Zeroes the whole struct first, so any bytes of DeviceEntry beyond the copied payload stay
  // zero.
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(&entry, payload.data(), kDecReplyPayloadSize);
  if (!valid_address_and_port(entry.msg.ip, entry.msg.data_port)) return std::nullopt;
  return entry;
}

Bytes encode_kor_reply(std::uint32_t search_id, const KorDeviceInfo& info) {
  return encode_datagram(DatagramType::KorReply, search_id,
                         ByteView(reinterpret_cast<const std::uint8_t*>(&info), sizeof info));
}

std::optional<KorDeviceInfo> decode_kor_reply(ByteView payload) {
  if (payload.size() != kKorReplyPayloadSize) return std::nullopt;
  KorDeviceInfo info;
  std::memcpy(&info, payload.data(), sizeof info);
  if (!valid_address_and_port(info.ip, info.data_port)) return std::nullopt;
  return info;
}

Bytes encode_set_ip(std::uint32_t request_id, const _msg_setip_t& msg) {
  return encode_datagram(DatagramType::SetIp, request_id,
                         ByteView(reinterpret_cast<const std::uint8_t*>(&msg), sizeof msg));
}

std::optional<_msg_setip_t> decode_set_ip(ByteView payload) {
  // Set-IP and restore payloads are checked only for size; their fields are taken as received.
  if (payload.size() != kSetIpPayloadSize) return std::nullopt;
  _msg_setip_t msg;
  std::memcpy(&msg, payload.data(), sizeof msg);
  return msg;
}

Bytes encode_restore(DatagramType type, std::uint32_t request_id, const _msg_broadcast_t& msg) {
  return encode_datagram(type, request_id, ByteView(reinterpret_cast<const std::uint8_t*>(&msg), sizeof msg));
}

std::optional<_msg_broadcast_t> decode_restore(ByteView payload) {
  if (payload.size() != kBroadcastPayloadSize) return std::nullopt;
  _msg_broadcast_t msg;
  std::memcpy(&msg, payload.data(), sizeof msg);
  return msg;
}

Bytes encode_setting_ack(std::uint32_t request_id, const SettingAck& ack) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(ack.request_type));
  w.u16(ack.result);
  // The MAC is cut or zero-padded to 24 bytes; the IP is cut to 15 characters so its 16-byte field
  // always ends in a zero.
  w.text(ack.mac, 24);
  w.text(ack.ip.substr(0, 15), 16);
  return encode_datagram(DatagramType::SettingAck, request_id, w.data());
}

// Payload layout: u16 request type, u16 result, 24-byte MAC text, 16-byte IP text.
std::optional<SettingAck> decode_setting_ack(ByteView payload) {
  if (payload.size() != kSettingAckPayloadSize) return std::nullopt;
  ByteReader r(payload);
  SettingAck ack;
  std::uint16_t type = r.u16();
  ack.result = r.u16();
  ack.mac = r.text(24);
  ack.ip = r.text(16);
  if (!r.ok()) return std::nullopt;
  // Only the request types that receive acks (SetIp, RestoreDefault, RestoreFactory) are accepted.
  if (type != static_cast<std::uint16_t>(DatagramType::SetIp) &&
      type != static_cast<std::uint16_t>(DatagramType::RestoreDefault) &&
      type != static_cast<std::uint16_t>(DatagramType::RestoreFactory))
    return std::nullopt;
  if (!is_dotted_ipv4(ack.ip)) return std::nullopt;
  ack.request_type = static_cast<DatagramType>(type);
  return ack;
}

}  // namespace vla::wire
