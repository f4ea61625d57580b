/*
 * Builds and parses length-prefixed frames: a header of magic, version, type and payload length,
 * then a payload whose length must fall within limits set for each type. encode_frame and
 * decode_frame_header both enforce these limits, so a message out of range encodes to empty Bytes
 * and a header out of range decodes to nullopt. Each message has an encode_/decode_ pair: the
 * login handshake (Hello, Challenge, Answer, LoginResult), heartbeats, upgrade progress and
 * result, and Kn requests and replies. Decoders check exact sizes and value ranges and return
 * nullopt on any mismatch.
 */
#include "vla/wire/frame.h"

#include <algorithm>

namespace vla::wire {

namespace {

// Fixed parts: LoginResult 2+2+4+4+32 = 44, KnRequest 4+2+2+4+4+4 = 20, KnReply 4+4+4+4 = 16
// bytes.
constexpr std::uint32_t kLoginResultFixed = 44;
constexpr std::uint32_t kKnRequestFixed = 20;
constexpr std::uint32_t kKnReplyFixed = 16;
constexpr std::size_t kUpgradeVersionField = 32;

// On a short read out is left unchanged; the reader's ok flag reports the failure.
template <std::size_t N>
void read_array(ByteReader& r, std::array<std::uint8_t, N>& out) {
  ByteView v = r.bytes(N);
  if (v.size() == N) std::copy(v.begin(), v.end(), out.begin());
}

// Goes through encode_frame, so a payload outside the type's limits gives empty Bytes.
Bytes frame(FrameType type, const ByteWriter& w) {
  ByteWriter copy = w;
  return encode_frame(type, copy.data());
}

}  // namespace

// Unknown type values give nullopt. Variable-length types get a fixed part as the minimum and that
// part plus the largest allowed tail as the maximum.
std::optional<PayloadLimits> frame_payload_limits(std::uint16_t type) {
  const auto fixed = [](std::uint32_t n) { return PayloadLimits{n, n}; };
  switch (static_cast<FrameType>(type)) {
    case FrameType::Hello:
      return PayloadLimits{20, 20 + kMaxUserName};
    case FrameType::Challenge:
      return fixed(56);
    case FrameType::Answer:
      return fixed(32);
    case FrameType::LoginResult:
      return PayloadLimits{kLoginResultFixed, kLoginResultFixed + kMaxServiceInfo};
    case FrameType::Heartbeat:
    case FrameType::HeartbeatAck:
      return fixed(4);
    case FrameType::Logout:
    case FrameType::LogoutAck:
    case FrameType::Reboot:
      return fixed(0);
    case FrameType::UpgradeBegin:
      return fixed(128);
    case FrameType::UpgradeAccept:
    case FrameType::RebootAck:
    case FrameType::UpgradeProgress:
      return fixed(4);
    case FrameType::UpgradeData:
      return PayloadLimits{1, kMaxChunk};
    case FrameType::UpgradeResult:
      return fixed(36);
    case FrameType::KnRequest:
      return PayloadLimits{kKnRequestFixed, kKnRequestFixed + kMaxChunk};
    case FrameType::KnReply:
      return PayloadLimits{kKnReplyFixed, kKnReplyFixed + kMaxChunk};
  }
  return std::nullopt;
}

std::optional<FrameHeader> decode_frame_header(ByteView data) {
  ByteReader r(data);
  std::uint32_t magic = r.u32();
  std::uint16_t version = r.u16();
  std::uint16_t type = r.u16();
  std::uint32_t length = r.u32();
  if (!r.ok() || magic != kFrameMagic || version != kFrameVersion) return std::nullopt;
  auto limits = frame_payload_limits(type);
  // The length is checked against the type's limits from the header alone, before any payload
  // bytes are read.
  if (!limits || length < limits->min || length > limits->max) return std::nullopt;
  return FrameHeader{static_cast<FrameType>(type), length};
}

std::array<std::uint8_t, kFrameHeaderSize> encode_frame_header(FrameType type, std::uint32_t length) {
  ByteWriter w(kFrameHeaderSize);
  w.u32(kFrameMagic);
  w.u16(kFrameVersion);
  w.u16(static_cast<std::uint16_t>(type));
  w.u32(length);
  std::array<std::uint8_t, kFrameHeaderSize> out{};
  std::copy(w.data().begin(), w.data().end(), out.begin());
  return out;
}

Bytes encode_frame(FrameType type, ByteView payload) {
  auto limits = frame_payload_limits(static_cast<std::uint16_t>(type));
  // Returns empty Bytes for an unknown type or a size out of range. Even zero-length types produce
  // a full header, so empty output never stands for a valid frame.
  if (!limits || payload.size() < limits->min || payload.size() > limits->max) return {};
  auto header = encode_frame_header(type, static_cast<std::uint32_t>(payload.size()));
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Layout: service, zero pad, client nonce, then the user name cut to kMaxUserName with no length
// or terminator; its length follows from the frame length.
Bytes encode_hello(const Hello& m) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(m.service));
  w.u16(0);
  w.bytes(m.client_nonce);
  w.raw(m.user.data(), std::min(m.user.size(), kMaxUserName));
  return frame(FrameType::Hello, w);
}

std::optional<Hello> decode_hello(ByteView payload) {
  if (payload.size() < 20 || payload.size() > 20 + kMaxUserName) return std::nullopt;
  ByteReader r(payload);
  Hello m;
  std::uint16_t service = r.u16();
  r.skip(2);
  read_array(r, m.client_nonce);
  ByteView user = r.rest();
  // Service must be 1..4, and the user name may be empty but must contain no zero byte.
  if (!r.ok() || service < 1 || service > 4) return std::nullopt;
  if (std::find(user.begin(), user.end(), 0) != user.end()) return std::nullopt;
  m.service = static_cast<Service>(service);
  m.user.assign(user.begin(), user.end());
  return m;
}

Bytes encode_challenge(const Challenge& m) {
  // Layout: result, auth flag byte, KDF id byte, salt, device nonce, passes, memory in MiB.
  ByteWriter w;
  w.u16(m.result);
  w.u8(m.auth_required ? 1 : 0);
  w.u8(m.kdf);
  w.bytes(m.salt);
  w.bytes(m.device_nonce);
  w.u16(m.kdf_params.passes);
  w.u16(m.kdf_params.memory_mib);
  return frame(FrameType::Challenge, w);
}

std::optional<Challenge> decode_challenge(ByteView payload) {
  if (payload.size() != 56) return std::nullopt;
  ByteReader r(payload);
  Challenge m;
  m.result = r.u16();
  std::uint8_t auth = r.u8();
  m.kdf = r.u8();
  read_array(r, m.salt);
  read_array(r, m.device_nonce);
  m.kdf_params.passes = r.u16();
  m.kdf_params.memory_mib = r.u16();
  // The auth byte must be exactly 0 or 1.
  if (!r.ok() || auth > 1) return std::nullopt;
  // A challenge that asks for an answer names a key derivation we know; whether its parameters
  // are acceptable is the client's decision (login_kdf_acceptable).
  if (m.result == 0 && auth == 1 && m.kdf != kKdfArgon2id) return std::nullopt;
  m.auth_required = auth == 1;
  return m;
}

Bytes encode_answer(const Digest& answer) {
  return encode_frame(FrameType::Answer, answer);
}

std::optional<Digest> decode_answer(ByteView payload) {
  if (payload.size() != 32) return std::nullopt;
  Digest d{};
  std::copy(payload.begin(), payload.end(), d.begin());
  return d;
}

Bytes encode_login_result(const LoginResult& m) {
  ByteWriter w;
  w.u16(m.result);
  w.u16(0);
  w.u32(m.session_id);
  w.u32(m.retry_after_ms);
  w.bytes(m.proof);
  // Service info is cut to kMaxServiceInfo and has no length field; it runs to the end of the
  // payload.
  w.raw(m.info.data(), std::min(m.info.size(), kMaxServiceInfo));
  return frame(FrameType::LoginResult, w);
}

std::optional<LoginResult> decode_login_result(ByteView payload) {
  if (payload.size() < kLoginResultFixed || payload.size() > kLoginResultFixed + kMaxServiceInfo)
    return std::nullopt;
  ByteReader r(payload);
  LoginResult m;
  m.result = r.u16();
  r.skip(2);
  m.session_id = r.u32();
  m.retry_after_ms = r.u32();
  read_array(r, m.proof);
  ByteView info = r.rest();
  if (!r.ok()) return std::nullopt;
  // A success names its session; a failure carries no session and no service info.
  if ((m.result == 0) != (m.session_id != 0)) return std::nullopt;
  if (m.result != 0 && !info.empty()) return std::nullopt;
  m.info.assign(info.begin(), info.end());
  return m;
}

// Serves both Heartbeat and HeartbeatAck; encode_frame rejects a type whose limits do not allow 4
// bytes.
Bytes encode_heartbeat(FrameType type, std::uint32_t sequence) {
  ByteWriter w;
  w.u32(sequence);
  return frame(type, w);
}

std::optional<std::uint32_t> decode_heartbeat(ByteView payload) {
  if (payload.size() != 4) return std::nullopt;
  ByteReader r(payload);
  return r.u32();
}

Bytes encode_empty(FrameType type) {
  return encode_frame(type, {});
}

// A u16 result plus two zero bytes, matching the 4-byte limit of UpgradeAccept and RebootAck.
Bytes encode_result_frame(FrameType type, std::uint16_t result) {
  ByteWriter w;
  w.u16(result);
  w.u16(0);
  return frame(type, w);
}

std::optional<std::uint16_t> decode_result_frame(ByteView payload) {
  if (payload.size() != 4) return std::nullopt;
  ByteReader r(payload);
  return r.u16();
}

Bytes encode_upgrade_progress(const UpgradeProgress& m) {
  ByteWriter w;
  w.u8(m.phase);
  w.u8(m.percent);
  w.u16(0);
  return frame(FrameType::UpgradeProgress, w);
}

std::optional<UpgradeProgress> decode_upgrade_progress(ByteView payload) {
  if (payload.size() != 4) return std::nullopt;
  ByteReader r(payload);
  UpgradeProgress m;
  m.phase = r.u8();
  m.percent = r.u8();
  // Phase must be 1 or 2 and percent at most 100.
  if (m.phase < 1 || m.phase > 2 || m.percent > 100) return std::nullopt;
  return m;
}

Bytes encode_upgrade_result(const UpgradeResult& m) {
  ByteWriter w;
  w.u16(m.result);
  w.u16(0);
  // Version is cut to 31 characters so the 32-byte field always keeps a zero, which
  // decode_upgrade_result requires.
  w.text(m.version.substr(0, kUpgradeVersionField - 1), kUpgradeVersionField);
  return frame(FrameType::UpgradeResult, w);
}

std::optional<UpgradeResult> decode_upgrade_result(ByteView payload) {
  if (payload.size() != 36) return std::nullopt;
  ByteReader r(payload);
  UpgradeResult m;
  m.result = r.u16();
  r.skip(2);
  ByteView version = r.bytes(kUpgradeVersionField);
  auto nul = std::find(version.begin(), version.end(), 0);
  // A failed read gives an empty view, where find returns end, so both cases reject.
  if (!r.ok() || nul == version.end()) return std::nullopt;
  m.version.assign(version.begin(), nul);
  return m;
}

Bytes encode_kn_request(const KnRequest& m) {
  // Data over kMaxChunk is refused before writing; the size field is written as given, separate
  // from the data length.
  if (m.data.size() > kMaxChunk) return {};
  ByteWriter w(kKnRequestFixed + m.data.size());
  w.u32(m.request_id);
  w.u16(static_cast<std::uint16_t>(m.op));
  w.u16(0);
  w.u32(m.command);
  w.i32(m.channel);
  w.u32(m.size);
  w.bytes(m.data);
  return encode_frame(FrameType::KnRequest, w.data());
}

std::optional<KnRequest> decode_kn_request(ByteView payload) {
  if (payload.size() < kKnRequestFixed || payload.size() > kKnRequestFixed + kMaxChunk) return std::nullopt;
  ByteReader r(payload);
  KnRequest m;
  m.request_id = r.u32();
  std::uint16_t op = r.u16();
  r.skip(2);
  m.command = r.u32();
  m.channel = r.i32();
  m.size = r.u32();
  ByteView data = r.rest();
  // m.size is range-checked on its own, not against the length of data.
  if (!r.ok() || op < 1 || op > kKnOpMax || m.size > kMaxChunk) return std::nullopt;
  m.op = static_cast<KnOp>(op);
  m.data.assign(data.begin(), data.end());
  return m;
}

Bytes encode_kn_reply(const KnReply& m) {
  if (m.data.size() > kMaxChunk) return {};
  ByteWriter w(kKnReplyFixed + m.data.size());
  w.u32(m.request_id);
  w.i32(m.result);
  w.u32(m.last_error);
  w.u32(m.count);
  w.bytes(m.data);
  return encode_frame(FrameType::KnReply, w.data());
}

std::optional<KnReply> decode_kn_reply(ByteView payload) {
  if (payload.size() < kKnReplyFixed || payload.size() > kKnReplyFixed + kMaxChunk) return std::nullopt;
  ByteReader r(payload);
  KnReply m;
  m.request_id = r.u32();
  m.result = r.i32();
  m.last_error = r.u32();
  m.count = r.u32();
  ByteView data = r.rest();
  // Result, last_error and count are taken as received, with no range checks.
  if (!r.ok()) return std::nullopt;
  m.data.assign(data.begin(), data.end());
  return m;
}

}  // namespace vla::wire
