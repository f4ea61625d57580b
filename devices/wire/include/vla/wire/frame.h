// TCP session frames: a 12-byte header (magic, version, type, length) and a payload.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vla/wire/bytes.h"
#include "vla/wire/crypto.h"
#include "vla/wire/protocol.h"

namespace vla::wire {

inline constexpr std::uint32_t kFrameMagic = 0x53414C56u;  // "VLAS"
inline constexpr std::uint16_t kFrameVersion = 1;
inline constexpr std::size_t kFrameHeaderSize = 12;

enum class FrameType : std::uint16_t {
  Hello = 0x0101,
  Challenge = 0x0102,
  Answer = 0x0103,
  LoginResult = 0x0104,
  Heartbeat = 0x0110,
  HeartbeatAck = 0x0111,
  Logout = 0x0112,
  LogoutAck = 0x0113,
  UpgradeBegin = 0x0120,
  UpgradeAccept = 0x0121,
  UpgradeData = 0x0122,
  UpgradeProgress = 0x0123,
  UpgradeResult = 0x0124,
  Reboot = 0x0130,
  RebootAck = 0x0131,
  KnRequest = 0x0140,
  KnReply = 0x0141,
};

struct PayloadLimits {
  std::uint32_t min;
  std::uint32_t max;
};

// Payload limits of a type value; nullopt for an unknown type.
std::optional<PayloadLimits> frame_payload_limits(std::uint16_t type);

struct FrameHeader {
  FrameType type;
  std::uint32_t length;
};

// Reads 12 bytes; checks magic, version, type and length against the type's limits.
std::optional<FrameHeader> decode_frame_header(ByteView data);
// Header bytes for a payload of the given length (the caller keeps within the limits).
std::array<std::uint8_t, kFrameHeaderSize> encode_frame_header(FrameType type, std::uint32_t length);
// A whole frame; an empty result when the payload breaks the type's limits.
Bytes encode_frame(FrameType type, ByteView payload);

enum class Service : std::uint16_t { Decoder = 1, Recorder = 2, CameraUpgrade = 3, CameraNet = 4 };

struct Hello {
  Service service = Service::Decoder;
  ClientNonce client_nonce{};
  std::string user;  // at most kMaxUserName bytes
};

// Key derivation named in a Challenge: 2 = Argon2id with the parameters that follow it.
inline constexpr std::uint8_t kKdfArgon2id = 2;

struct Challenge {
  std::uint16_t result = 0;  // Result
  bool auth_required = true;
  std::uint8_t kdf = kKdfArgon2id;
  Salt salt{};
  DeviceNonce device_nonce{};
  KdfParams kdf_params = kLoginKdf;  // the account's password-hash parameters
};

struct LoginResult {
  std::uint16_t result = 0;
  std::uint32_t session_id = 0;
  std::uint32_t retry_after_ms = 0;
  Digest proof{};
  Bytes info;  // at most kMaxServiceInfo bytes
};

struct UpgradeProgress {
  std::uint8_t phase = 1;  // 1 receiving, 2 verifying
  std::uint8_t percent = 0;
};

struct UpgradeResult {
  std::uint16_t result = 0;
  std::string version;  // at most 31 bytes
};

enum class KnOp : std::uint16_t {
  GetConfig = 1,
  SetConfig = 2,
  GetConfigEx = 3,
  SetConfigEx = 4,
  QueryState = 5,
  GetSetting = 6,
  SetSetting = 7,
  GetList = 8,
  SetList = 9,
  GetInfo = 10,
  GetLargeA = 11,
  SetLargeA = 12,
  GetLargeB = 13,
  SetLargeB = 14,
  Control = 15,
  GetBuffer = 16,
  StartNotify = 17,
  StartNotifyEx = 18,
  OpenChannel = 19,
  ChannelSend = 20,
  CloseChannel = 21,
};
inline constexpr std::uint16_t kKnOpMax = 21;
inline constexpr std::uint32_t kKnGetBufferSize = 16384;

struct KnRequest {
  std::uint32_t request_id = 0;
  KnOp op = KnOp::GetConfig;
  std::uint32_t command = 0;
  std::int32_t channel = 0;
  std::uint32_t size = 0;  // gets: bytes wanted (at most kMaxChunk)
  Bytes data;              // sets: at most kMaxChunk bytes
};

struct KnReply {
  std::uint32_t request_id = 0;
  std::int32_t result = 0;
  std::uint32_t last_error = 0;
  std::uint32_t count = 0;
  Bytes data;  // at most kMaxChunk bytes
};

// Encoders return the whole frame (header and payload); decoders take the payload only and return
// nullopt for a payload that breaks a rule of docs/protocol.md.
Bytes encode_hello(const Hello& m);
std::optional<Hello> decode_hello(ByteView payload);
Bytes encode_challenge(const Challenge& m);
std::optional<Challenge> decode_challenge(ByteView payload);
Bytes encode_answer(const Digest& answer);
std::optional<Digest> decode_answer(ByteView payload);
Bytes encode_login_result(const LoginResult& m);
std::optional<LoginResult> decode_login_result(ByteView payload);
Bytes encode_heartbeat(FrameType type, std::uint32_t sequence);  // Heartbeat or HeartbeatAck
std::optional<std::uint32_t> decode_heartbeat(ByteView payload);
Bytes encode_empty(FrameType type);  // Logout, LogoutAck, Reboot
// UpgradeAccept and RebootAck: a result code and two reserved bytes.
Bytes encode_result_frame(FrameType type, std::uint16_t result);
std::optional<std::uint16_t> decode_result_frame(ByteView payload);
Bytes encode_upgrade_progress(const UpgradeProgress& m);
std::optional<UpgradeProgress> decode_upgrade_progress(ByteView payload);
Bytes encode_upgrade_result(const UpgradeResult& m);
std::optional<UpgradeResult> decode_upgrade_result(ByteView payload);
Bytes encode_kn_request(const KnRequest& m);
std::optional<KnRequest> decode_kn_request(ByteView payload);
Bytes encode_kn_reply(const KnReply& m);
std::optional<KnReply> decode_kn_reply(ByteView payload);

}  // namespace vla::wire
