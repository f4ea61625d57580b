// Firmware image header: 128 bytes in front of the payload.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vla/wire/bytes.h"
#include "vla/wire/crypto.h"

namespace vla::wire {

inline constexpr std::size_t kImageHeaderSize = 128;
inline constexpr std::uint16_t kImageHeaderVersion = 1;
inline constexpr std::uint64_t kMaxImagePayload = 256ull * 1024 * 1024;
inline constexpr std::size_t kImageVersionField = 32;

// Onvif: the firmware of a device that speaks only ONVIF (the simulator's devices of other makers).
enum class ImageFamily : std::uint16_t { DecoderCamera = 1, Recorder = 2, CameraLibrary = 3, Onvif = 4 };

struct ImageHeader {
  ImageFamily family = ImageFamily::DecoderCamera;
  std::uint32_t model_code = 0;  // 0: any model of the family
  std::string version;           // 1..31 printable ASCII characters
  std::uint64_t payload_length = 0;
  Digest sha256{};
};

// Why a header is bad; None for a good one.
enum class ImageHeaderError {
  None,
  Truncated,
  BadMagic,
  BadHeaderVersion,
  BadHeaderLength,
  BadFamily,
  BadVersionText,
  BadPayloadLength,
  ReservedNotZero,
};

ImageHeaderError check_image_header(const ImageHeader& header);
// nullopt when the header breaks a rule (the same rules the decoder applies).
std::optional<std::array<std::uint8_t, kImageHeaderSize>> encode_image_header(const ImageHeader& header);
// Reads the first 128 bytes of data; error receives the reason on failure.
std::optional<ImageHeader> decode_image_header(ByteView data, ImageHeaderError* error = nullptr);

std::optional<ImageFamily> image_family_from_name(
    std::string_view name);  // "decoder", "recorder", "camera", "onvif"
const char* image_family_name(ImageFamily family);

}  // namespace vla::wire
