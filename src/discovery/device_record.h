// The device record as the application reads it: field texts, the family of a device and the
// conversion of a camera-library search result into a device record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vl_records.h"

namespace vla::discovery {

// Slots of the result buffer, the kind table and every per-row array.
inline constexpr std::size_t kCapacity = 5120;

// Class code of a record converted from a camera-library result.
inline constexpr std::uint32_t kCameraSearchClass = VL_CAMERA_SEARCH_CLASS;

// The text of a fixed-width, NUL-padded field: up to its first NUL or its full width (a field that
// fills its width has no terminator), never past.
inline std::string_view FieldText(const char* field, std::size_t width) {
  std::size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return {field, n};
}

template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Which search found a device: one of the two libraries, or (with the ONVIF switch on) the ONVIF
// search. FamilyOf reads the record alone and so never says Onvif; SearchState::FamilyOfRecord does.
enum class DeviceFamily { DecoderSearch, CameraSearch, Onvif };

DeviceFamily FamilyOf(const DeviceEntry& entry);
DeviceFamily FamilyOf(const _msg_broadcast_t& msg);

// A camera-library result as a device record: all zero except ip, data_port, web_port, netmask,
// gateway, mac and dev_type (copied byte for byte with their full widths) and dev_class 42000.
DeviceEntry ConvertCameraResult(const KorDeviceInfo& info);

// The record a device-list pointer belongs to (the message is the record's first member).
const DeviceEntry& EntryOf(const _msg_broadcast_t& msg);
DeviceEntry& EntryOf(_msg_broadcast_t& msg);

}  // namespace vla::discovery
