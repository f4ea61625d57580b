// Camera network replies as the library copies them into its caller's buffers: whatever a reply
// says about its length or its entry count, nothing is written past a buffer (exact-size heap
// blocks, so AddressSanitizer sees the first byte too many) and no entry is reported that is not
// in the caller's buffer.
#include <memory>

#include "fuzz_support.h"
#include "kornet_reply.h"
#include "vla/wire/frame.h"

using namespace vla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reply = wire::decode_kn_reply(wire::ByteView(data, size));
  if (!reply) return 0;
  const std::uint32_t sizes[] = {0,    1, 4, 12, 16, 64, 256, static_cast<std::uint32_t>(reply->data.size()),
                                 16384};
  for (const std::uint32_t caller_size : sizes) {
    auto buffer = std::make_unique<std::uint8_t[]>(caller_size == 0 ? 1 : caller_size);
    std::uint32_t returned = 0xFFFFFFFFu;
    kornet::copy_get_reply(*reply, buffer.get(), caller_size, &returned, nullptr);
    VLA_FUZZ_REQUIRE(returned <= caller_size && returned <= reply->data.size());
    for (const std::uint32_t list_type : {2u, 7u}) {
      std::uint32_t count = 0, got = 0;
      const auto copied = kornet::copy_get_reply(*reply, buffer.get(), caller_size, &got, &count,
                                                 kornet::list_entry_size(list_type));
      if (copied == kornet::ReplyCopy::Copied)
        VLA_FUZZ_REQUIRE(static_cast<std::uint64_t>(count) * kornet::list_entry_size(list_type) <= got);
      else
        VLA_FUZZ_REQUIRE(count == 0 && got == 0);
    }
  }
  for (const std::uint32_t param_size : {4u, 12u}) {
    auto param = std::make_unique<std::uint8_t[]>(param_size);
    kornet::copy_control_reply(*reply, param.get(), param_size);
  }
  kornet::copy_control_reply(*reply, nullptr, 0);
  return 0;
}
