// The visible type word of a device and the numeric model code of a model name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vl_records.h"

namespace vla::discovery {

// Type words, narrow and wide with the same letters.
inline constexpr std::string_view kTypeDvr = "DVR";
inline constexpr std::string_view kTypeNvr = "NVR";
inline constexpr std::string_view kTypeAhdDvr = "AHD_DVR";
inline constexpr std::string_view kTypeIpCamera = "IPCamera";
inline constexpr std::u16string_view kTypeDvrW = u"DVR";
inline constexpr std::u16string_view kTypeNvrW = u"NVR";
inline constexpr std::u16string_view kTypeAhdDvrW = u"AHD_DVR";
inline constexpr std::u16string_view kTypeIpCameraW = u"IPCamera";

struct TypeWord {
  std::string_view narrow;
  std::u16string_view wide;
};

// dev_kind DVR -> "DVR", dev_kind NVR -> "NVR", dev_class 42000 -> "AHD_DVR", else "IPCamera"
// (tested in this order).
TypeWord TypeWordOf(const DeviceEntry& entry);

// Column-4 texts that mark a camera-like device, in this order. The search itself only produces the
// first; the others match device names spelled exactly so.
inline constexpr std::array<std::u16string_view, 5> kCameraTypeWords = {
    u"IPCamera", u"IPkamepa", u"C\u00e2mera IP", u"IP kamera", u"Zeb-IPC"};

// True when text equals (exactly, case-sensitively) one of the first `first` camera type words.
bool IsCameraTypeWord(std::u16string_view text, std::size_t first = kCameraTypeWords.size());

// Model codes: 0x4C560000 + line * 0x100 + variant.
inline constexpr std::uint32_t kUnknownModelCode = 0xFFFFFFFFu;
constexpr std::uint32_t ModelCode(std::uint32_t line, std::uint32_t variant) {
  return 0x4C560000u + line * 0x100u + variant;
}

struct ModelRow {
  std::string_view name;  // narrow, unique within the table
  std::uint32_t code;
};

// The 38 rows in table order.
std::span<const ModelRow> ModelTable();

// The code of the first row whose name equals text exactly (case-sensitive, whole text);
// kUnknownModelCode when none does.
std::uint32_t ModelCodeFromName(std::u16string_view text);

}  // namespace vla::discovery
