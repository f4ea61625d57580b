// UDP datagrams: discovery probes and replies, setting broadcasts and their acknowledgement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vl_records.h"
#include "vla/wire/bytes.h"

namespace vla::wire {

inline constexpr std::uint32_t kDatagramMagic = 0x44414C56u;  // "VLAD"
inline constexpr std::uint16_t kDatagramVersion = 1;
inline constexpr std::size_t kDatagramHeaderSize = 16;

enum class DatagramType : std::uint16_t {
  DecProbe = 0x0001,
  DecReply = 0x0002,
  KorProbe = 0x0003,
  KorReply = 0x0004,
  SetIp = 0x0010,
  RestoreDefault = 0x0011,
  RestoreFactory = 0x0012,
  SettingAck = 0x0013,
};

inline constexpr std::size_t kProbePayloadSize = 4;
inline constexpr std::size_t kDecReplyPayloadSize = 208;
inline constexpr std::size_t kKorReplyPayloadSize = sizeof(KorDeviceInfo);
inline constexpr std::size_t kSetIpPayloadSize = sizeof(_msg_setip_t);
inline constexpr std::size_t kBroadcastPayloadSize = sizeof(_msg_broadcast_t);
inline constexpr std::size_t kSettingAckPayloadSize = 44;

// The exact payload size of a type; nullopt for an unknown type value.
std::optional<std::size_t> datagram_payload_size(std::uint16_t type);

struct Datagram {
  DatagramType type;
  std::uint32_t id;
  ByteView payload;  // points into the decoded buffer
};

Bytes encode_datagram(DatagramType type, std::uint32_t id, ByteView payload);
// Checks magic, version, type, the length field and the type's payload size.
std::optional<Datagram> decode_datagram(ByteView datagram);

// Probes (type DecProbe or KorProbe).
Bytes encode_probe(DatagramType type, std::uint32_t search_id, std::uint16_t probe_index);
std::optional<std::uint16_t> decode_probe(ByteView payload);  // the probe index

// Decoder reply: bytes 0..207 of a DeviceEntry. The decoded record has bytes 208..275 zero.
// Malformed: data_port outside 1..65535, or ip not a dotted IPv4 C text.
Bytes encode_dec_reply(std::uint32_t search_id, const DeviceEntry& entry);
std::optional<DeviceEntry> decode_dec_reply(ByteView payload);

// Camera-library reply: a whole KorDeviceInfo. Same validity rules as the decoder reply.
Bytes encode_kor_reply(std::uint32_t search_id, const KorDeviceInfo& info);
std::optional<KorDeviceInfo> decode_kor_reply(ByteView payload);

Bytes encode_set_ip(std::uint32_t request_id, const _msg_setip_t& msg);
std::optional<_msg_setip_t> decode_set_ip(ByteView payload);

// type is RestoreDefault or RestoreFactory.
Bytes encode_restore(DatagramType type, std::uint32_t request_id, const _msg_broadcast_t& msg);
std::optional<_msg_broadcast_t> decode_restore(ByteView payload);

struct SettingAck {
  DatagramType request_type = DatagramType::SetIp;
  std::uint16_t result = 0;  // SettingResult
  std::string mac;           // at most 24 bytes
  std::string ip;            // at most 15 bytes, dotted IPv4
};

Bytes encode_setting_ack(std::uint32_t request_id, const SettingAck& ack);
// Malformed: a request type other than the three setting types, or an ip that is not dotted IPv4.
std::optional<SettingAck> decode_setting_ack(ByteView payload);

// Library result of a setting broadcast for an acknowledgement result (0 -> 0, r -> -(r + 1)).
inline int setting_call_result(std::uint16_t ack_result) {
  return ack_result == 0 ? 0 : -(static_cast<int>(ack_result) + 1);
}

}  // namespace vla::wire
