// TCP frames as either end receives them: the header with its limits, then every payload decoder.
// What decodes encodes back to the same payload.
#include "fuzz_support.h"
#include "vla/wire/frame.h"

using namespace vla;

namespace {

wire::Bytes PayloadOf(const wire::Bytes& frame) {
  return wire::Bytes(frame.begin() + static_cast<std::ptrdiff_t>(wire::kFrameHeaderSize), frame.end());
}

// Every payload decoder is tried on the same bytes, so one input can exercise several message
// types at once; the copy in bytes is for the exact-byte comparisons below.
void Payloads(wire::ByteView p) {
  const wire::Bytes bytes(p.begin(), p.end());
  // The hello round trip compares decoded fields, not bytes, so it passes whenever the fields
  // survive re-encoding, even if other bytes differ.
  if (auto m = wire::decode_hello(p)) {
    auto back = wire::decode_hello(PayloadOf(wire::encode_hello(*m)));
    VLA_FUZZ_REQUIRE(back && back->service == m->service && back->user == m->user &&
                     back->client_nonce == m->client_nonce);
  }
  if (auto m = wire::decode_challenge(p)) {
    auto back = wire::decode_challenge(PayloadOf(wire::encode_challenge(*m)));
    VLA_FUZZ_REQUIRE(back && back->salt == m->salt && back->device_nonce == m->device_nonce &&
                     back->kdf_params == m->kdf_params && back->result == m->result);
  }
  // Answer, heartbeat and kn reply must re-encode to exactly the bytes that decoded.
  if (auto m = wire::decode_answer(p)) VLA_FUZZ_REQUIRE(PayloadOf(wire::encode_answer(*m)) == bytes);
  if (auto m = wire::decode_login_result(p)) {
    auto back = wire::decode_login_result(PayloadOf(wire::encode_login_result(*m)));
    VLA_FUZZ_REQUIRE(back && back->info == m->info && back->proof == m->proof &&
                     back->session_id == m->session_id);
  }
  if (auto m = wire::decode_heartbeat(p))
    VLA_FUZZ_REQUIRE(PayloadOf(wire::encode_heartbeat(wire::FrameType::Heartbeat, *m)) == bytes);
  // Only decoded, with no property checked, so the fuzzer looks for crashes or sanitizer reports
  // in it.
  wire::decode_result_frame(p);
  // A decoded progress message must keep percent within 0 to 100 and phase at 1 or 2.
  if (auto m = wire::decode_upgrade_progress(p))
    VLA_FUZZ_REQUIRE(m->percent <= 100 && m->phase >= 1 && m->phase <= 2);
  if (auto m = wire::decode_upgrade_result(p)) {
    auto back = wire::decode_upgrade_result(PayloadOf(wire::encode_upgrade_result(*m)));
    VLA_FUZZ_REQUIRE(back && back->version == m->version && back->result == m->result);
  }
  if (auto m = wire::decode_kn_request(p)) {
    // The decoder must keep both the declared size and the carried data within kMaxChunk.
    VLA_FUZZ_REQUIRE(m->size <= wire::kMaxChunk && m->data.size() <= wire::kMaxChunk);
    auto back = wire::decode_kn_request(PayloadOf(wire::encode_kn_request(*m)));
    VLA_FUZZ_REQUIRE(back && back->request_id == m->request_id && back->op == m->op &&
                     back->command == m->command && back->channel == m->channel && back->size == m->size &&
                     back->data == m->data);
  }
  if (auto m = wire::decode_kn_reply(p)) {
    VLA_FUZZ_REQUIRE(m->data.size() <= wire::kMaxChunk);
    VLA_FUZZ_REQUIRE(PayloadOf(wire::encode_kn_reply(*m)) == bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const wire::ByteView in(data, size);
  if (size >= wire::kFrameHeaderSize) {
    if (auto h = wire::decode_frame_header(in.first(wire::kFrameHeaderSize))) {
      auto limits = wire::frame_payload_limits(static_cast<std::uint16_t>(h->type));
      // Any header that decodes must have a type with limits, and a length inside them.
      VLA_FUZZ_REQUIRE(limits && h->length >= limits->min && h->length <= limits->max);
      const wire::ByteView rest = in.subspan(wire::kFrameHeaderSize);
      // Bytes past the declared length are ignored: with length 10 and 15 payload bytes present,
      // only the header plus 10 bytes must match the re-encoded frame.
      if (rest.size() >= h->length) {
        const wire::ByteView payload = rest.first(h->length);
        const wire::Bytes frame = wire::encode_frame(h->type, payload);
        VLA_FUZZ_REQUIRE(frame ==
                         wire::Bytes(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(
                                                                  wire::kFrameHeaderSize + h->length)));
        Payloads(payload);
      }
    }
  }
  // The whole input also goes to the payload decoders, whether or not a header decoded.
  Payloads(in);
  return 0;
}
