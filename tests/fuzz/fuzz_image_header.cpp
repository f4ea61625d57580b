// The firmware image header as the libraries and the devices read it from a file or a frame.
// A header that decodes encodes back to the same 128 bytes.
#include <algorithm>

#include "fuzz_support.h"
#include "vla/wire/image.h"

using namespace vla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wire::ImageHeaderError error{};
  auto header = wire::decode_image_header(wire::ByteView(data, size), &error);
  VLA_FUZZ_REQUIRE(header.has_value() == (error == wire::ImageHeaderError::None));
  if (!header) return 0;
  VLA_FUZZ_REQUIRE(wire::check_image_header(*header) == wire::ImageHeaderError::None);
  VLA_FUZZ_REQUIRE(header->payload_length >= 1 && header->payload_length <= wire::kMaxImagePayload);
  auto encoded = wire::encode_image_header(*header);
  VLA_FUZZ_REQUIRE(encoded.has_value());
  VLA_FUZZ_REQUIRE(std::equal(encoded->begin(), encoded->end(), data));
  return 0;
}
