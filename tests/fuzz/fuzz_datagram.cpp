// Datagrams as a searching client or a device receives them: the header, every payload decoder,
// and the search merge of the libraries over what decodes. What decodes encodes back to itself.
#include <cstring>

#include "fuzz_support.h"
#include "vla/netio/discovery.h"
#include "vla/wire/datagram.h"

using namespace vla;

namespace {

template <typename T>
bool SameBytes(const T& a, wire::ByteView b, std::size_t n) {
  return b.size() >= n && std::memcmp(&a, b.data(), n) == 0;
}

void Payloads(wire::ByteView payload, std::uint32_t id, netio::DeviceMerge& merge) {
  wire::decode_probe(payload);
  if (auto e = wire::decode_dec_reply(payload)) {
    const wire::Bytes again = wire::encode_dec_reply(id, *e);
    VLA_FUZZ_REQUIRE(SameBytes(*e, wire::ByteView(again).subspan(wire::kDatagramHeaderSize), 208));
    VLA_FUZZ_REQUIRE(SameBytes(*e, payload, 208));
    merge.add(id, e->msg.ip, wire::field_text(e->msg.mac));
  }
  if (auto k = wire::decode_kor_reply(payload)) {
    VLA_FUZZ_REQUIRE(SameBytes(*k, payload, sizeof *k));
    merge.add(id, k->ip, wire::field_text(k->mac));
  }
  if (auto s = wire::decode_set_ip(payload)) VLA_FUZZ_REQUIRE(SameBytes(*s, payload, sizeof *s));
  if (auto r = wire::decode_restore(payload)) VLA_FUZZ_REQUIRE(SameBytes(*r, payload, sizeof *r));
  if (auto ack = wire::decode_setting_ack(payload)) {
    const wire::Bytes encoded = wire::encode_setting_ack(id, *ack);
    auto again = wire::decode_datagram(encoded);
    VLA_FUZZ_REQUIRE(again.has_value());
    auto back = wire::decode_setting_ack(again->payload);
    VLA_FUZZ_REQUIRE(back && back->mac == ack->mac && back->ip == ack->ip && back->result == ack->result);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const wire::ByteView in(data, size);
  netio::DeviceMerge merge;  // the source address is taken from the id: any address may occur
  if (auto d = wire::decode_datagram(in)) {
    VLA_FUZZ_REQUIRE(d->payload.size() + wire::kDatagramHeaderSize == size);
    VLA_FUZZ_REQUIRE(wire::datagram_payload_size(static_cast<std::uint16_t>(d->type)) == d->payload.size());
    VLA_FUZZ_REQUIRE(wire::encode_datagram(d->type, d->id, d->payload) == wire::Bytes(in.begin(), in.end()));
    Payloads(d->payload, d->id, merge);
  }
  // The payload decoders on their own, on bytes no header vouched for.
  std::uint32_t source = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i) source = (source << 8) | data[i];
  Payloads(in, source, merge);
  return 0;
}
