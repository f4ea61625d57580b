// The wire codec: round trips, malformed input rejected, truncation and corruption never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vla/wire/wire.h"

using namespace vla::wire;

namespace {

// Unit tests for the wire codec: UDP-style datagrams, framed session messages and firmware image
// headers, plus the login key derivation and SHA-256. Sample structs are zero-filled, encoded,
// decoded and compared byte for byte, so each decoder must rebuild the exact bytes that were sent.
// Malformed cases patch single fields of a known-good encoding at fixed offsets, and a good
// baseline is checked first so each rejection comes from the patch alone. The fuzz tests feed
// every prefix and many single-byte corruptions of every message to every decoder. Those tests
// only require that nothing crashes, or that truncated input is refused.
DeviceEntry sample_entry() {
  DeviceEntry e;
  // Zeroing first makes padding and unused tail bytes deterministic, which the whole-struct memcmp
  // round trips depend on.
  std::memset(&e, 0, sizeof e);
  e.msg.dev_class = 0x1234;
  e.msg.data_port = 37010;
  set_field(e.msg.dev_name, "Zeb-IPC");
  std::memcpy(e.msg.mac, "00:1A:2B:3C:4D:5E0123456", 24);  // a full-width field, no NUL
  set_field(e.msg.ip, "127.1.2.3");
  set_field(e.msg.netmask, "255.0.0.0");
  set_field(e.msg.gateway, "127.0.0.1");
  set_field(e.msg.version, "V2.1.0 build 7");
  set_field(e.msg.dns1, "8.8.8.8");
  // A single digit is stored as DNS 2 and the round trip still succeeds, so the reply decoder
  // accepts this field without a dotted-address check.
  set_field(e.msg.dns2, "1");
  e.msg.dns_enable = 1;
  e.msg.web_port = 80;
  e.dhcp_enable = 1;
  e.wireless = 1;
  set_field(e.dev_type, "IPC");
  e.dev_kind = VL_KIND_CAMERA;
  e.model_code = 77;
  return e;
}

KorDeviceInfo sample_kor() {
  KorDeviceInfo k;
  // Zeroed for the same reason as the device entry: the reply round trip compares every byte of
  // the struct.
  std::memset(&k, 0, sizeof k);
  set_field(k.ip, "127.9.0.1");
  k.data_port = 37010;
  k.web_port = 8080;
  set_field(k.netmask, "255.255.0.0");
  set_field(k.gateway, "127.9.0.254");
  set_field(k.mac, "AA:BB:CC:00:00:01");
  set_field(k.dev_type, "AHD");
  return k;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. On failure it
// returns an empty view, so the payload decoder that follows also fails.
ByteView payload_of(const Bytes& datagram) {
  auto d = decode_datagram(datagram);
  EXPECT_TRUE(d.has_value());
  return d ? d->payload : ByteView{};
}

// Skips the header without validating it. Callers pass encoder output, which is always at least a
// header long.
ByteView frame_payload(const Bytes& frame) {
  return ByteView(frame).subspan(kFrameHeaderSize);
}

}  // namespace

TEST(WireBytes, ReaderNeverReadsPastItsBufferAndStaysFailed) {
  const std::uint8_t data[] = {1, 2, 3};
  ByteReader r(data);
  // Two bytes read as 0x0201 shows that multi-byte integers are little-endian.
  EXPECT_EQ(r.u16(), 0x0201);
  // Four bytes are needed but only one is left, so the read yields 0 and marks the reader failed.
  EXPECT_EQ(r.u32(), 0u);  // only one byte left
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0);  // the failure is sticky: even the byte that is there is not read
  EXPECT_TRUE(r.bytes(1).empty());
  // After the failure the reader reports nothing remaining, even though one unread byte is still
  // in the buffer.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(WireBytes, FixedTextFieldsStopAtTheirWidth) {
  ByteWriter w;
  // The first text is cut to the 4-byte width and the second is NUL-padded to it, so the two
  // fields total 8 bytes.
  w.text("abcdef", 4);
  w.text("xy", 4);
  ASSERT_EQ(w.size(), 8u);
  ByteReader r(w.data());
  EXPECT_EQ(r.text(4), "abcd");
  // Reading a fixed field stops at the first NUL of its padding.
  EXPECT_EQ(r.text(4), "xy");
  EXPECT_TRUE(r.at_end());

  char field[4];
  // With a 4-byte field, set_field keeps only 3 characters so the last byte can hold the
  // terminator.
  set_field(field, "toolong");
  EXPECT_EQ(field_text(field), "too");  // a terminating NUL is kept
  std::memcpy(field, "full", 4);
  EXPECT_EQ(field_text(field), "full");  // no NUL: read up to the width, not past it
}

TEST(WireDatagram, RoundTripsEveryMessage) {
  DeviceEntry entry = sample_entry();
  Bytes dec = encode_dec_reply(0xCAFE, entry);
  auto d = decode_datagram(dec);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type, DatagramType::DecReply);
  EXPECT_EQ(d->id, 0xCAFEu);
  auto back = decode_dec_reply(d->payload);
  ASSERT_TRUE(back);
  // Only the first kDecReplyPayloadSize bytes of a DeviceEntry travel on the wire, so only that
  // prefix is compared.
  EXPECT_EQ(std::memcmp(&*back, &entry, kDecReplyPayloadSize), 0);
  // Every byte past the wired prefix must come back zero; the decoder zero-fills the rest of the
  // struct.
  for (std::size_t i = kDecReplyPayloadSize; i < sizeof(DeviceEntry); ++i)
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&*back)[i], 0) << i;

  KorDeviceInfo kor = sample_kor();
  // Encodes, unwraps the datagram and decodes the payload in one chain; an empty view from
  // payload_of makes the decode fail.
  auto kor_back = decode_kor_reply(payload_of(encode_kor_reply(5, kor)));
  ASSERT_TRUE(kor_back);
  EXPECT_EQ(std::memcmp(&*kor_back, &kor, sizeof kor), 0);

  _msg_setip_t setip;
  std::memset(&setip, 0, sizeof setip);
  set_field(setip.old_mac, "00:11:22:33:44:55");
  set_field(setip.new_ip, "127.5.5.5");
  setip.dhcp_enable = 1;
  setip.new_web_port = 8081;
  auto setip_back = decode_set_ip(payload_of(encode_set_ip(9, setip)));
  ASSERT_TRUE(setip_back);
  EXPECT_EQ(std::memcmp(&*setip_back, &setip, sizeof setip), 0);

  // A restore request carries only the message part of the entry, whichever of the restore types
  // is used.
  Bytes restore = encode_restore(DatagramType::RestoreFactory, 11, entry.msg);
  EXPECT_EQ(decode_datagram(restore)->type, DatagramType::RestoreFactory);
  auto restore_back = decode_restore(payload_of(restore));
  ASSERT_TRUE(restore_back);
  EXPECT_EQ(std::memcmp(&*restore_back, &entry.msg, sizeof entry.msg), 0);

  // The fields are request type, result code 0, MAC and IP. Only the type and the two texts are
  // compared afterwards.
  SettingAck ack{DatagramType::SetIp, 0, "00:11:22:33:44:55", "127.5.5.5"};
  auto ack_back = decode_setting_ack(payload_of(encode_setting_ack(9, ack)));
  ASSERT_TRUE(ack_back);
  EXPECT_EQ(ack_back->request_type, DatagramType::SetIp);
  EXPECT_EQ(ack_back->mac, ack.mac);
  EXPECT_EQ(ack_back->ip, ack.ip);

  Bytes probe = encode_probe(DatagramType::KorProbe, 77, 2);
  EXPECT_EQ(decode_datagram(probe)->type, DatagramType::KorProbe);
  // The probe's small value argument comes back unchanged from decode_probe.
  EXPECT_EQ(decode_probe(payload_of(probe)), 2);
}

TEST(WireDatagram, SettingResultsMapToLibraryResults) {
  // Device result codes map as 0 to 0, 1 to -2 and 2 to -3.
  EXPECT_EQ(setting_call_result(0), 0);
  EXPECT_EQ(setting_call_result(1), -2);
  EXPECT_EQ(setting_call_result(2), -3);
}

// One rejection case: make builds the bytes when the case runs, and decodes names which full
// decode chain must refuse them.
struct MalformedCase {
  const char* what;
  std::function<Bytes()> make;
  std::function<bool(ByteView)> decodes;  // true when the whole chain accepts the bytes
};

namespace {

// Acceptance needs both layers: the datagram must decode, have the reply type, and carry a payload
// the reply decoder takes.
bool dec_reply_accepted(ByteView bytes) {
  auto d = decode_datagram(bytes);
  return d && d->type == DatagramType::DecReply && decode_dec_reply(d->payload).has_value();
}

bool kor_reply_accepted(ByteView bytes) {
  auto d = decode_datagram(bytes);
  return d && d->type == DatagramType::KorReply && decode_kor_reply(d->payload).has_value();
}

bool ack_accepted(ByteView bytes) {
  auto d = decode_datagram(bytes);
  return d && d->type == DatagramType::SettingAck && decode_setting_ack(d->payload).has_value();
}

// Takes the buffer by value, so the shared good encoding is never changed. The offset plus the
// patch length must fit inside the buffer.
Bytes patched(Bytes b, std::size_t offset, std::vector<std::uint8_t> with) {
  std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
  return b;
}

// Builds a reply from the sample entry after one edit, for cases where the encoder will write a
// bad field value.
Bytes dec_reply_with(const std::function<void(DeviceEntry&)>& change) {
  DeviceEntry e = sample_entry();
  change(e);
  return encode_dec_reply(1, e);
}

}  // namespace

TEST(WireDatagram, RejectsMalformedDatagrams) {
  const Bytes good = encode_dec_reply(1, sample_entry());
  // Each case below changes a single thing, so the baseline must pass for each rejection to point
  // at that change.
  ASSERT_TRUE(dec_reply_accepted(good));
  const std::vector<MalformedCase> cases = {
      {"wrong magic", [&] { return patched(good, 0, {'X'}); }, dec_reply_accepted},
      {"wrong version",
       [&] {
         // Two bytes at offset 4 hold the datagram version; version 2 is refused.
         return patched(good, 4, {2, 0});
       },
       dec_reply_accepted},
      {"unknown type",
       [&] {
         // Two bytes at offset 6 hold the datagram type; 0x77 is not a known type.
         return patched(good, 6, {0x77, 0});
       },
       dec_reply_accepted},
      {"length field larger than the datagram",
       [&] {
         // The 16-bit little-endian length sits at offset 12. Because 209 must read as too large
         // and 207 as too small, the good reply's length field is 208.
         return patched(good, 12, {209, 0});
       },
       dec_reply_accepted},
      {"length field smaller than the datagram",
       [&] {
         return patched(good, 12, {207, 0});
       },
       dec_reply_accepted},
      {"trailing byte",
       [&] {
         // One extra zero byte after a correctly sized payload is enough to refuse the datagram.
         Bytes b = good;
         b.push_back(0);
         return b;
       },
       dec_reply_accepted},
      {"payload of another type's size",
       [&] { return encode_datagram(DatagramType::DecReply, 1, Bytes(164, 0)); }, dec_reply_accepted},
      {"header only", [&] { return Bytes(good.begin(), good.begin() + 16); }, dec_reply_accepted},
      {"empty", [] { return Bytes{}; }, dec_reply_accepted},
      {"ip without NUL",
       [] { return dec_reply_with([](DeviceEntry& e) { std::memcpy(e.msg.ip, "127.000.000.001X", 16); }); },
       dec_reply_accepted},
      {"ip not dotted", [] { return dec_reply_with([](DeviceEntry& e) { set_field(e.msg.ip, "camera"); }); },
       dec_reply_accepted},
      {"ip part above 255",
       [] { return dec_reply_with([](DeviceEntry& e) { set_field(e.msg.ip, "127.0.0.256"); }); },
       dec_reply_accepted},
      {"data port 0", [] { return dec_reply_with([](DeviceEntry& e) { e.msg.data_port = 0; }); },
       dec_reply_accepted},
      {"data port above 65535",
       [] { return dec_reply_with([](DeviceEntry& e) { e.msg.data_port = 70000; }); }, dec_reply_accepted},
      {"camera reply with bad ip",
       [] {
         // Three parts do not make a dotted address, so the camera reply decoder refuses it.
         KorDeviceInfo k = sample_kor();
         set_field(k.ip, "1.2.3");
         return encode_kor_reply(1, k);
       },
       kor_reply_accepted},
      {"camera reply with port 0",
       [] {
         KorDeviceInfo k = sample_kor();
         k.data_port = 0;
         return encode_kor_reply(1, k);
       },
       kor_reply_accepted},
      {"ack for an unknown request type",
       [] {
         // A probe type is not a setting request, so an ack claiming to answer it is refused.
         return encode_setting_ack(1, SettingAck{DatagramType::DecProbe, 0, "m", "127.0.0.1"});
       },
       ack_accepted},
      {"ack with a bad address",
       [] {
         // An ack whose IP has only three parts is refused like a reply with a bad IP.
         return encode_setting_ack(1, SettingAck{DatagramType::SetIp, 0, "m", "127.0.0"});
       },
       ack_accepted},
  };
  // Each case builds its bytes fresh, and its label is printed if the chain accepts them.
  for (const auto& c : cases) EXPECT_FALSE(c.decodes(c.make())) << c.what;
}

// An all-zero address passes the dotted-quad check, unlike a part above 255.
TEST(WireDatagram, AddressZeroIsAValidReply) {
  // A device that lost its address still answers, and the library must list it.
  EXPECT_TRUE(dec_reply_accepted(dec_reply_with([](DeviceEntry& e) { set_field(e.msg.ip, "0.0.0.0"); })));
}

TEST(WireFrame, RoundTripsEveryMessage) {
  // The fields are service, client nonce and user name. One nonce byte is set below so the nonce
  // comparison catches a dropped field.
  Hello hello{Service::CameraNet, {}, "admin"};
  hello.client_nonce[3] = 9;
  Bytes hb = encode_hello(hello);
  auto header = decode_frame_header(hb);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->type, FrameType::Hello);
  // The header's length counts only the payload, not the header itself.
  EXPECT_EQ(header->length, hb.size() - kFrameHeaderSize);
  auto hello_back = decode_hello(frame_payload(hb));
  ASSERT_TRUE(hello_back);
  EXPECT_EQ(hello_back->service, Service::CameraNet);
  EXPECT_EQ(hello_back->user, "admin");
  EXPECT_EQ(hello_back->client_nonce, hello.client_nonce);

  Challenge ch;
  ch.salt[0] = 1;
  ch.device_nonce[31] = 2;
  // KdfParams holds passes and memory_mib, so this sends three passes over 64 MiB.
  ch.kdf_params = KdfParams{3, 64};
  auto ch_back = decode_challenge(frame_payload(encode_challenge(ch)));
  ASSERT_TRUE(ch_back);
  // auth_required and kdf are never set here, so the values that come back are the Challenge
  // defaults, which encode as auth required with Argon2id.
  EXPECT_TRUE(ch_back->auth_required);
  EXPECT_EQ(ch_back->salt, ch.salt);
  EXPECT_EQ(ch_back->device_nonce, ch.device_nonce);
  EXPECT_EQ(ch_back->kdf, kKdfArgon2id);
  EXPECT_EQ(ch_back->kdf_params, ch.kdf_params);

  Digest answer{};
  answer[5] = 5;
  EXPECT_EQ(decode_answer(frame_payload(encode_answer(answer))), answer);

  LoginResult lr;
  lr.session_id = 42;
  lr.proof[0] = 7;
  // Login info is an arbitrary blob; 296 bytes of 0xAB must come back intact.
  lr.info = Bytes(296, 0xAB);
  auto lr_back = decode_login_result(frame_payload(encode_login_result(lr)));
  ASSERT_TRUE(lr_back);
  EXPECT_EQ(lr_back->session_id, 42u);
  EXPECT_EQ(lr_back->proof, lr.proof);
  EXPECT_EQ(lr_back->info, lr.info);

  EXPECT_EQ(decode_heartbeat(frame_payload(encode_heartbeat(FrameType::Heartbeat, 99))), 99u);
  // The result code 10 is carried in an upgrade-accept frame and read back by the generic result
  // decoder.
  EXPECT_EQ(decode_result_frame(frame_payload(encode_result_frame(FrameType::UpgradeAccept, 10))), 10);
  auto pr = decode_upgrade_progress(frame_payload(encode_upgrade_progress({2, 99})));
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->phase, 2);
  EXPECT_EQ(pr->percent, 99);
  auto ur = decode_upgrade_result(frame_payload(encode_upgrade_result({14, "V1.0"})));
  ASSERT_TRUE(ur);
  EXPECT_EQ(ur->result, 14);
  EXPECT_EQ(ur->version, "V1.0");

  // The fields are id, op, a zero field, channel -3, count 0 and data. The channel is signed, and
  // the data, though large, is within kMaxChunk, since the encoder refuses more.
  KnRequest rq{7, KnOp::SetLargeB, 0, -3, 0, Bytes(165992, 0x5A)};
  Bytes rqb = encode_kn_request(rq);
  ASSERT_TRUE(decode_frame_header(rqb));
  auto rq_back = decode_kn_request(frame_payload(rqb));
  ASSERT_TRUE(rq_back);
  EXPECT_EQ(rq_back->op, KnOp::SetLargeB);
  EXPECT_EQ(rq_back->channel, -3);
  EXPECT_EQ(rq_back->data, rq.data);

  // An error code with the high bit set must round trip as an unsigned value.
  KnReply rp{7, 1, 0x80000002u, 4, Bytes(16, 1)};
  auto rp_back = decode_kn_reply(frame_payload(encode_kn_reply(rp)));
  ASSERT_TRUE(rp_back);
  EXPECT_EQ(rp_back->last_error, 0x80000002u);
  EXPECT_EQ(rp_back->count, 4u);
  EXPECT_EQ(rp_back->data, rp.data);

  // A logout frame has no payload, so its encoding is exactly a header.
  EXPECT_EQ(encode_empty(FrameType::Logout).size(), kFrameHeaderSize);
}

TEST(WireFrame, RejectsMalformedHeadersAndPayloads) {
  const Bytes hello = encode_hello(Hello{Service::Decoder, {}, "admin"});
  struct HeaderCase {
    const char* what;
    Bytes bytes;
  };
  const std::vector<HeaderCase> headers = {
      {"wrong magic", patched(hello, 1, {'X'})},
      {"wrong version", patched(hello, 4, {9})},
      {"unknown type", patched(hello, 6, {0x99, 0x09})},
      {"hello longer than its limit", patched(hello, 8, {85, 0})},
      {"hello shorter than its limit", patched(hello, 8, {19, 0})},
      {"huge length", patched(hello, 8, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"data frame of length 0",
       [] {
         // Upgrade data must carry at least one byte, and the header decoder alone enforces that.
         auto h = encode_frame_header(FrameType::UpgradeData, 0);
         return Bytes(h.begin(), h.end());
       }()},
      {"data frame above the chunk limit",
       [] {
         auto h = encode_frame_header(FrameType::UpgradeData, static_cast<std::uint32_t>(kMaxChunk + 1));
         return Bytes(h.begin(), h.end());
       }()},
      {"eleven bytes", Bytes(hello.begin(), hello.begin() + 11)},
  };
  for (const auto& c : headers) EXPECT_FALSE(decode_frame_header(c.bytes)) << c.what;

  // The encoders enforce the same limits as the decoders and report refusal with an empty buffer.
  // An answer payload of 31 bytes is refused.
  EXPECT_TRUE(encode_frame(FrameType::Answer, Bytes(31, 0)).empty()) << "encoder keeps the limits";
  EXPECT_TRUE(encode_kn_request(KnRequest{1, KnOp::SetConfig, 0, 0, 0, Bytes(kMaxChunk + 1, 0)}).empty());

  struct PayloadCase {
    const char* what;
    std::function<bool()> accepted;
  };
  // Builds a hello payload by hand so values the encoder would never produce reach the decoder.
  // The layout is service, a zero u16, 16 zero bytes, then the user name without a terminator.
  auto hello_payload = [](std::uint16_t service, const std::string& user) {
    ByteWriter w;
    w.u16(service);
    w.u16(0);
    w.zeros(16);
    w.raw(user.data(), user.size());
    return w.take();
  };
  // A hand-built login payload: result, a zero u16, session id, a zero u32, then 32 zero bytes
  // plus info extra bytes.
  auto login_payload = [](std::uint16_t result, std::uint32_t session, std::size_t info) {
    ByteWriter w;
    w.u16(result);
    w.u16(0);
    w.u32(session);
    w.u32(0);
    w.zeros(32 + info);
    return w.take();
  };
  const std::vector<PayloadCase> payloads = {
      {"hello for service 0", [&] { return decode_hello(hello_payload(0, "a")).has_value(); }},
      {"hello for service 5", [&] { return decode_hello(hello_payload(5, "a")).has_value(); }},
      {"hello with a NUL in the user name",
       [&] { return decode_hello(hello_payload(1, std::string("ad\0min", 6))).has_value(); }},
      {"challenge with the retired SHA-256 key derivation",
       [] {
         Challenge c;
         // Key derivation 1 is refused, like an unknown value such as 3.
         c.kdf = 1;
         return decode_challenge(frame_payload(encode_challenge(c))).has_value();
       }},
      {"challenge with an unknown key derivation",
       [] {
         Challenge c;
         c.kdf = 3;
         return decode_challenge(frame_payload(encode_challenge(c))).has_value();
       }},
      {"challenge with auth flag 2",
       [] {
         Bytes b = encode_challenge(Challenge{});
         // The auth flag is the third payload byte; only the value 2 is tried here, and it is
         // refused.
         b[kFrameHeaderSize + 2] = 2;
         return decode_challenge(frame_payload(b)).has_value();
       }},
      {"login success without a session",
       [&] { return decode_login_result(login_payload(0, 0, 0)).has_value(); }},
      {"login failure with a session",
       [&] { return decode_login_result(login_payload(1, 5, 0)).has_value(); }},
      {"login failure with service info",
       [&] { return decode_login_result(login_payload(1, 0, 4)).has_value(); }},
      {"progress above 100",
       [] {
         Bytes b = encode_upgrade_progress({1, 100});
         // Percent is the second payload byte and phase the first; 101 percent and phase 3 are
         // refused.
         b[kFrameHeaderSize + 1] = 101;
         return decode_upgrade_progress(frame_payload(b)).has_value();
       }},
      {"progress of phase 3",
       [] {
         Bytes b = encode_upgrade_progress({1, 1});
         b[kFrameHeaderSize] = 3;
         return decode_upgrade_progress(frame_payload(b)).has_value();
       }},
      {"result version without NUL",
       [] {
         Bytes b = encode_upgrade_result({0, "v"});
         // The version text starts 4 bytes into the payload. Filling it to the end with 'x' leaves
         // no terminator.
         std::fill(b.begin() + kFrameHeaderSize + 4, b.end(), 'x');
         return decode_upgrade_result(frame_payload(b)).has_value();
       }},
      {"request of op 0",
       [] {
         Bytes b = encode_kn_request(KnRequest{});
         // The op is the fifth payload byte; ops 0 and 22 are refused.
         b[kFrameHeaderSize + 4] = 0;
         return decode_kn_request(frame_payload(b)).has_value();
       }},
      {"request of op 22",
       [] {
         Bytes b = encode_kn_request(KnRequest{});
         b[kFrameHeaderSize + 4] = 22;
         return decode_kn_request(frame_payload(b)).has_value();
       }},
      {"get asking for more than a chunk",
       [] {
         // A get asking for a 300000-byte count is refused even though the request itself carries
         // no data.
         return decode_kn_request(
                    frame_payload(encode_kn_request(KnRequest{1, KnOp::GetConfig, 0, 0, 300000, {}})))
             .has_value();
       }},
  };
  for (const auto& c : payloads) EXPECT_FALSE(c.accepted()) << c.what;
}

namespace {

// Every encoded message of both transports, for the truncation and corruption sweeps.
std::vector<std::pair<const char*, Bytes>> all_messages() {
  // The image header is encoded first so a valid upgrade-begin payload can be framed;
  // dereferencing it assumes the encode succeeded.
  ImageHeader ih{ImageFamily::Recorder, 3, "V9", 10, {}};
  auto img = encode_image_header(ih);
  _msg_setip_t setip;
  // An all-zero set-IP struct is used only as input for the sweeps, not as a valid request.
  std::memset(&setip, 0, sizeof setip);
  return {
      {"dec probe", encode_probe(DatagramType::DecProbe, 1, 0)},
      {"dec reply", encode_dec_reply(1, sample_entry())},
      {"kor reply", encode_kor_reply(1, sample_kor())},
      {"set ip", encode_set_ip(1, setip)},
      {"restore", encode_restore(DatagramType::RestoreDefault, 1, sample_entry().msg)},
      {"ack", encode_setting_ack(1, SettingAck{DatagramType::SetIp, 0, "mac", "127.0.0.1"})},
      {"hello", encode_hello(Hello{Service::Recorder, {}, "admin"})},
      {"challenge", encode_challenge(Challenge{})},
      {"answer", encode_answer(Digest{})},
      {"login result", encode_login_result(LoginResult{0, 1, 0, {}, Bytes(176, 1)})},
      {"heartbeat", encode_heartbeat(FrameType::HeartbeatAck, 1)},
      {"accept", encode_result_frame(FrameType::UpgradeAccept, 0)},
      {"begin", encode_frame(FrameType::UpgradeBegin, *img)},
      {"progress", encode_upgrade_progress({1, 50})},
      {"result", encode_upgrade_result({0, "V9"})},
      {"kn request", encode_kn_request(KnRequest{1, KnOp::SetConfig, 3, 1, 0, Bytes(40, 2)})},
      {"kn reply", encode_kn_reply(KnReply{1, 1, 0, 0, Bytes(40, 3)})},
  };
}

// Runs every decoder of the codec over the bytes; they must only ever say yes or no.
void decode_everything(ByteView b) {
  // The payload decoders only run when the outer datagram decodes. Frame payload decoders run
  // whether or not the frame header is valid, to exercise them on arbitrary bytes.
  if (auto d = decode_datagram(b)) {
    (void)decode_probe(d->payload);
    (void)decode_dec_reply(d->payload);
    (void)decode_kor_reply(d->payload);
    (void)decode_set_ip(d->payload);
    (void)decode_restore(d->payload);
    (void)decode_setting_ack(d->payload);
  }
  (void)decode_frame_header(b);
  // Input shorter than a frame header gives the payload decoders an empty view instead of an
  // out-of-range subspan.
  ByteView p = b.size() >= kFrameHeaderSize ? b.subspan(kFrameHeaderSize) : ByteView{};
  (void)decode_hello(p);
  (void)decode_challenge(p);
  (void)decode_answer(p);
  (void)decode_login_result(p);
  (void)decode_heartbeat(p);
  (void)decode_result_frame(p);
  (void)decode_upgrade_progress(p);
  (void)decode_upgrade_result(p);
  (void)decode_kn_request(p);
  (void)decode_kn_reply(p);
  (void)decode_image_header(p);
}

}  // namespace

TEST(WireFuzz, EveryTruncationIsRejectedWithoutCrashing) {
  for (const auto& [what, full] : all_messages()) {
    ASSERT_FALSE(full.empty()) << what;
    // len stays below the full size, so every strict prefix is tried, including the empty one.
    for (std::size_t len = 0; len < full.size(); ++len) {
      // Copy the prefix so that a read past it would land outside the allocation (and trip ASan).
      Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
      decode_everything(prefix);
      // No prefix of any message, frames included, may pass as a complete datagram.
      EXPECT_FALSE(decode_datagram(prefix)) << what << " cut at " << len;
      if (len >= kFrameHeaderSize) {
        // A cut frame announces more payload than is there; its header alone is complete.
        auto header = decode_frame_header(prefix);
        if (header) {
          // When a cut frame's header still decodes, its declared payload length must exceed the
          // bytes left, so a reader knows to wait for more.
          EXPECT_GT(header->length, len - kFrameHeaderSize) << what;
        }
      }
    }
  }
}

TEST(WireFuzz, EverySingleByteCorruptionIsHandled) {
  for (const auto& [what, full] : all_messages()) {
    for (std::size_t i = 0; i < full.size(); ++i) {
      // Each byte is set to 0x00, to 0xFF and to itself with the top bit flipped; the flip always
      // differs from the original value.
      for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t(full[i] ^ 0x80)}) {
        Bytes b = full;
        b[i] = value;
        decode_everything(b);
      }
    }
  }
  // Passing means only that no decoder crashed or tripped a sanitizer; accept and reject are both
  // fine.
  SUCCEED();
}

TEST(WireImage, HeaderRoundTripAndHash) {
  const std::string payload = "firmware bytes";
  ImageHeader h;
  h.family = ImageFamily::CameraLibrary;
  h.model_code = 0x42;
  h.version = "V3.2.1_240101";
  h.payload_length = payload.size();
  // The hash covers only the payload that follows the header, not the header itself.
  h.sha256 = sha256(ByteView(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  auto bytes = encode_image_header(h);
  ASSERT_TRUE(bytes);
  auto back = decode_image_header(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->family, h.family);
  EXPECT_EQ(back->model_code, h.model_code);
  EXPECT_EQ(back->version, h.version);
  EXPECT_EQ(back->payload_length, h.payload_length);
  EXPECT_EQ(back->sha256, h.sha256);

  // SHA-256("abc"), FIPS 180-2 example; incremental hashing gives the same digest.
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  const Digest expected = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                           0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                           0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(sha256(abc), expected);
  Sha256 inc;
  // Splitting the input across two updates must give the same digest as one call.
  inc.update(abc, 1);
  inc.update(abc + 1, 2);
  EXPECT_EQ(inc.finish(), expected);
}

TEST(WireImage, RejectsBadHeaders) {
  ImageHeader good{ImageFamily::Recorder, 1, "V1", 100, {}};
  // Dereferencing assumes the good header encodes; each case below then changes one field of these
  // bytes.
  const auto bytes = *encode_image_header(good);
  auto with = [&](std::size_t offset, std::vector<std::uint8_t> b) {
    Bytes out(bytes.begin(), bytes.end());
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    return out;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    ImageHeaderError expected;
  };
  const std::uint8_t huge[8] = {1, 0, 0, 0x10, 0, 0, 0, 0};  // 256 MiB + 1
  const std::vector<Case> cases = {
      {"short", Bytes(bytes.begin(), bytes.begin() + 127), ImageHeaderError::Truncated},
      {"magic", with(0, {'X'}), ImageHeaderError::BadMagic},
      {"header version", with(8, {2}), ImageHeaderError::BadHeaderVersion},
      {"header length", with(10, {64}), ImageHeaderError::BadHeaderLength},
      {"family 0", with(12, {0}), ImageHeaderError::BadFamily},
      {"family 5", with(12, {5}), ImageHeaderError::BadFamily},
      {"empty version", with(20, {0, 0}), ImageHeaderError::BadVersionText},
      {"version without NUL", with(20, std::vector<std::uint8_t>(32, 'v')), ImageHeaderError::BadVersionText},
      {"control character in version", with(20, {'V', 0x01}), ImageHeaderError::BadVersionText},
      {"bytes after the version's NUL", with(30, {'x'}), ImageHeaderError::BadVersionText},
      {"payload length 0", with(52, {0}), ImageHeaderError::BadPayloadLength},
      {"payload above the limit", with(52, std::vector<std::uint8_t>(huge, huge + 8)),
       ImageHeaderError::BadPayloadLength},
      {"reserved after family", with(14, {1}), ImageHeaderError::ReservedNotZero},
      {"reserved tail", with(127, {1}), ImageHeaderError::ReservedNotZero},
  };
  for (const auto& c : cases) {
    // The error starts as None, so a decoder that failed without reporting a reason would fail the
    // comparison.
    ImageHeaderError error = ImageHeaderError::None;
    EXPECT_FALSE(decode_image_header(c.bytes, &error)) << c.what;
    EXPECT_EQ(error, c.expected) << c.what;
  }
  // The encoder refuses an empty version or a zero payload length, matching the decoder's rules.
  EXPECT_FALSE(encode_image_header(ImageHeader{ImageFamily::Recorder, 0, "", 1, {}})) << "empty version";
  EXPECT_FALSE(encode_image_header(ImageHeader{ImageFamily::Recorder, 0, "v", 0, {}})) << "empty payload";
}

TEST(WireLogin, AnswerDependsOnEveryInputAndNeverRepeats) {
  Salt salt{};
  salt[0] = 1;
  DeviceNonce nonce{};
  nonce[0] = 2;
  ClientNonce client{};
  client[0] = 3;
  // A failed derivation is recorded and replaced with an all-zero digest, so the comparisons below
  // still run.
  auto derive = [](const Salt& s, std::string_view password) {
    auto key = derive_login_key(s, kLoginKdf, password);
    EXPECT_TRUE(key.has_value());
    return key.value_or(Digest{});
  };
  const Digest key = derive(salt, "secret");
  const Digest answer = login_answer(key, nonce, "admin", client);

  // The same inputs must give the same answer.
  EXPECT_TRUE(digests_equal(answer, login_answer(derive(salt, "secret"), nonce, "admin", client)));
  DeviceNonce other_nonce = nonce;
  // Each altered input differs from the original by one bit, so any input left out of the answer
  // would show up as equal digests.
  other_nonce[31] ^= 1;
  Salt other_salt = salt;
  other_salt[15] ^= 1;
  ClientNonce other_client = client;
  other_client[7] ^= 1;
  EXPECT_FALSE(digests_equal(answer, login_answer(derive(salt, "Secret"), nonce, "admin", client)));
  // A fresh device nonce makes a recorded answer useless.
  EXPECT_FALSE(digests_equal(answer, login_answer(key, other_nonce, "admin", client))) << "a replay fails";
  EXPECT_FALSE(digests_equal(answer, login_answer(key, nonce, "admin2", client)));
  EXPECT_FALSE(digests_equal(answer, login_answer(key, nonce, "admin", other_client)));
  EXPECT_FALSE(digests_equal(answer, login_answer(derive(other_salt, "secret"), nonce, "admin", client)));
  // The device proof uses the same key and nonces, yet must not equal the client's answer.
  EXPECT_FALSE(digests_equal(answer, device_proof(key, client, nonce))) << "the proof is not the answer";

  // Nothing on the wire holds the password or its key.
  Bytes wire = encode_answer(answer);
  const std::string password = "secret";
  // Neither the password text nor the derived key may appear anywhere in the encoded answer.
  EXPECT_EQ(std::search(wire.begin(), wire.end(), password.begin(), password.end()), wire.end());
  EXPECT_EQ(std::search(wire.begin(), wire.end(), key.begin(), key.end()), wire.end());

  // The password hash: no weaker than every account's, no costlier than a client will spend.
  const struct {
    KdfParams params;
    bool acceptable;
  } kdf_cases[] = {
      {kLoginKdf, true}, {kLoginKdfCeiling, true}, {{1, 19}, false},  {{2, 18}, false},
      {{2, 8}, false},   {{7, 19}, false},         {{2, 129}, false}, {{0, 0}, false},
  };
  // Parameters refused by login_kdf_acceptable must also make derive_login_key return nothing.
  for (const auto& c : kdf_cases) {
    EXPECT_EQ(login_kdf_acceptable(c.params), c.acceptable) << c.params.passes << "/" << c.params.memory_mib;
    if (!c.acceptable) {
      EXPECT_FALSE(derive_login_key(salt, c.params, "secret").has_value());
    }
  }
  // Three passes over 19 MiB are acceptable, and the resulting key must differ from the default
  // one.
  auto costlier = derive_login_key(salt, KdfParams{3, 19}, "secret");
  ASSERT_TRUE(costlier);
  EXPECT_FALSE(digests_equal(*costlier, key)) << "the parameters are part of the key";

  // A random id is never zero, and two random nonces in a row must differ.
  EXPECT_NE(random_id(), 0u);
  DeviceNonce a{}, b{};
  ASSERT_TRUE(random_bytes(a));
  ASSERT_TRUE(random_bytes(b));
  EXPECT_NE(a, b);
}
