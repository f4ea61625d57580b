/*
 * Encodes and decodes a fixed-size firmware image header: magic, header version, header length,
 * family, reserved word, model code, fixed-width version text, 64-bit payload length, SHA-256
 * digest and zero padding up to kImageHeaderSize. check_image_header holds the content rules that
 * encode and decode share. Decoding also checks magic, header version and length, zero padding and
 * reserved bytes, and reports the first failure through an optional error pointer. Family names
 * and the numbers 1..4 map to each other.
 */
#include "vla/wire/image.h"

#include <algorithm>
#include <cstring>

namespace vla::wire {

namespace {

constexpr char kMagic[8] = {'V', 'L', 'A', 'F', 'W', 'I', 'M', 'G'};

bool valid_family(std::uint16_t f) {
  return f >= 1 && f <= 4;
}

// Version must be non-empty printable ASCII and shorter than the field, so a terminating zero
// always fits.
bool valid_version_text(const std::string& v) {
  if (v.empty() || v.size() >= kImageVersionField) return false;
  return std::all_of(v.begin(), v.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

ImageHeaderError check_image_header(const ImageHeader& h) {
  if (!valid_family(static_cast<std::uint16_t>(h.family))) return ImageHeaderError::BadFamily;
  if (!valid_version_text(h.version)) return ImageHeaderError::BadVersionText;
  // Payload length must be 1..kMaxImagePayload.
  if (h.payload_length == 0 || h.payload_length > kMaxImagePayload) return ImageHeaderError::BadPayloadLength;
  return ImageHeaderError::None;
}

std::optional<std::array<std::uint8_t, kImageHeaderSize>> encode_image_header(const ImageHeader& h) {
  if (check_image_header(h) != ImageHeaderError::None) return std::nullopt;
  ByteWriter w(kImageHeaderSize);
  w.raw(kMagic, sizeof kMagic);
  w.u16(kImageHeaderVersion);
  w.u16(static_cast<std::uint16_t>(kImageHeaderSize));
  w.u16(static_cast<std::uint16_t>(h.family));
  w.u16(0);
  w.u32(h.model_code);
  w.text(h.version, kImageVersionField);
  w.u64(h.payload_length);
  w.bytes(h.sha256);
  // Fills the rest of the header with zeros, up to exactly kImageHeaderSize bytes.
  w.zeros(kImageHeaderSize - w.size());
  std::array<std::uint8_t, kImageHeaderSize> out{};
  std::copy(w.data().begin(), w.data().end(), out.begin());
  return out;
}

std::optional<ImageHeader> decode_image_header(ByteView data, ImageHeaderError* error) {
  auto fail = [error](ImageHeaderError e) -> std::optional<ImageHeader> {
    if (error != nullptr) *error = e;
    return std::nullopt;
  };
  if (data.size() < kImageHeaderSize) return fail(ImageHeaderError::Truncated);
  // Only the first kImageHeaderSize bytes are parsed; anything after them is left to the caller.
  ByteReader r(data.first(kImageHeaderSize));
  ByteView magic = r.bytes(sizeof kMagic);
  // The data length was checked above, so the magic view always holds the full 8 bytes.
  if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) return fail(ImageHeaderError::BadMagic);
  if (r.u16() != kImageHeaderVersion) return fail(ImageHeaderError::BadHeaderVersion);
  if (r.u16() != kImageHeaderSize) return fail(ImageHeaderError::BadHeaderLength);
  std::uint16_t family = r.u16();
  std::uint16_t reserved = r.u16();
  ImageHeader h;
  h.model_code = r.u32();
  ByteView version = r.bytes(kImageVersionField);
  h.payload_length = r.u64();
  ByteView digest = r.bytes(h.sha256.size());
  ByteView tail = r.rest();
  if (!r.ok()) return fail(ImageHeaderError::Truncated);
  if (!valid_family(family)) return fail(ImageHeaderError::BadFamily);
  h.family = static_cast<ImageFamily>(family);
  auto nul = std::find(version.begin(), version.end(), 0);
  if (nul == version.end()) return fail(ImageHeaderError::BadVersionText);
  h.version.assign(version.begin(), nul);
  // Every byte after the first zero must also be zero, so each version has exactly one valid
  // encoding.
  if (!std::all_of(nul, version.end(), [](std::uint8_t b) { return b == 0; }))
    return fail(ImageHeaderError::BadVersionText);
  std::copy(digest.begin(), digest.end(), h.sha256.begin());
  if (reserved != 0 || !std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; }))
    return fail(ImageHeaderError::ReservedNotZero);
  // Covers the rules not yet checked here: printable version characters and the payload length
  // range.
  if (auto e = check_image_header(h); e != ImageHeaderError::None) return fail(e);
  if (error != nullptr) *error = ImageHeaderError::None;
  return h;
}

// Accepts either the name or its number as text, e.g. "2" and "recorder" both give Recorder.
std::optional<ImageFamily> image_family_from_name(std::string_view name) {
  if (name == "decoder" || name == "1") return ImageFamily::DecoderCamera;
  if (name == "recorder" || name == "2") return ImageFamily::Recorder;
  if (name == "camera" || name == "3") return ImageFamily::CameraLibrary;
  if (name == "onvif" || name == "4") return ImageFamily::Onvif;
  return std::nullopt;
}

const char* image_family_name(ImageFamily family) {
  switch (family) {
    case ImageFamily::DecoderCamera:
      return "decoder";
    case ImageFamily::Recorder:
      return "recorder";
    case ImageFamily::CameraLibrary:
      return "camera";
    case ImageFamily::Onvif:
      return "onvif";
  }
  // Reached for values outside the enum.
  return "unknown";
}

}  // namespace vla::wire
