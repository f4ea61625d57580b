/*
 * Maps a device record to its displayed type word and a model name to a numeric model code.
 * TypeWordOf tests dev_kind before dev_class. IsCameraTypeWord searches a prefix of the camera
 * word list. ModelCodeFromName scans the fixed model table in order, comparing each narrow ASCII
 * name with the UTF-16 text unit by unit.
 */
#include "discovery/classification.h"

#include <algorithm>

namespace vla::discovery {
namespace {

// One naming pattern per product line: 0x00 decoders, 0x01 hybrid recorders, 0x02 network
// recorders, 0x03 high-density recorders, 0x04 the generic network recorder, 0x05 the control
// keyboard, 0x06 video-wall decoders.
constexpr ModelRow kModels[] = {
    {"VD-1001", ModelCode(0x00, 0)}, {"VD-1002", ModelCode(0x00, 1)},    {"VD-1004", ModelCode(0x00, 2)},
    {"VD-1008", ModelCode(0x00, 3)}, {"VD-1016", ModelCode(0x00, 4)},

    {"VR-2104", ModelCode(0x01, 0)}, {"VR-2108", ModelCode(0x01, 1)},    {"VR-2116", ModelCode(0x01, 2)},
    {"VR-2204", ModelCode(0x01, 3)}, {"VR-2208", ModelCode(0x01, 4)},    {"VR-2216", ModelCode(0x01, 5)},

    {"VN-3104", ModelCode(0x02, 0)}, {"VN-3108", ModelCode(0x02, 1)},    {"VN-3116", ModelCode(0x02, 2)},
    {"VN-3132", ModelCode(0x02, 3)}, {"VN-3208", ModelCode(0x02, 4)},    {"VN-3216", ModelCode(0x02, 5)},
    {"VN-3232", ModelCode(0x02, 6)}, {"VN-3264", ModelCode(0x02, 7)},    {"VN-3432", ModelCode(0x02, 8)},
    {"VN-3464", ModelCode(0x02, 9)},

    {"VH-4004", ModelCode(0x03, 0)}, {"VH-4008", ModelCode(0x03, 1)},    {"VH-4016", ModelCode(0x03, 2)},
    {"VH-4024", ModelCode(0x03, 3)}, {"VH-4032", ModelCode(0x03, 4)},    {"VH-4104", ModelCode(0x03, 5)},
    {"VH-4108", ModelCode(0x03, 6)}, {"VH-4116", ModelCode(0x03, 7)},    {"VH-4124", ModelCode(0x03, 8)},
    {"VH-4132", ModelCode(0x03, 9)}, {"VH-4164", ModelCode(0x03, 0x10)},

    {"NVR", ModelCode(0x04, 0)},

    {"VK-5000", ModelCode(0x05, 0)},

    {"VW-6104", ModelCode(0x06, 0)}, {"VW-6108", ModelCode(0x06, 1)},    {"VW-6116", ModelCode(0x06, 2)},
    {"VW-6132", ModelCode(0x06, 3)},
};
// Guards the row count that ModelTable callers and the header promise; adding or removing a row
// means changing this number too.
static_assert(std::size(kModels) == 38, "the model table has 38 rows");

// The names are ASCII, so a wide text equals a name exactly when every unit equals its byte.
bool SameText(std::string_view narrow, std::u16string_view wide) {
  // Sizes are compared first, so a prefix never matches: "NVR" against u"NVR1" fails before any
  // unit is read.
  return narrow.size() == wide.size() &&
         std::equal(narrow.begin(), narrow.end(), wide.begin(), [](char n, char16_t w) {
           // Widening through unsigned char turns a byte such as 0xE2 into 0x00E2 rather than a
           // sign-extended 0xFFE2.
           return static_cast<char16_t>(static_cast<unsigned char>(n)) == w;
         });
}

}  // namespace

TypeWord TypeWordOf(const DeviceEntry& entry) {
  // A DVR or NVR kind wins even when dev_class is 42000. A converted camera result has dev_kind 0,
  // so it reaches the class test and gets "AHD_DVR".
  if (entry.dev_kind == VL_KIND_DVR) return {kTypeDvr, kTypeDvrW};
  if (entry.dev_kind == VL_KIND_NVR) return {kTypeNvr, kTypeNvrW};
  if (entry.msg.dev_class == VL_CAMERA_SEARCH_CLASS) return {kTypeAhdDvr, kTypeAhdDvrW};
  return {kTypeIpCamera, kTypeIpCameraW};
}

bool IsCameraTypeWord(std::u16string_view text, std::size_t first) {
  // first is clamped to the list size, so any value above 5 searches all words and 0 searches
  // none. For example, first 1 accepts only u"IPCamera".
  const std::size_t n = std::min(first, kCameraTypeWords.size());
  return std::find(kCameraTypeWords.begin(), kCameraTypeWords.begin() + static_cast<std::ptrdiff_t>(n),
                   text) != kCameraTypeWords.begin() + static_cast<std::ptrdiff_t>(n);
}

std::span<const ModelRow> ModelTable() {
  return kModels;
}

std::uint32_t ModelCodeFromName(std::u16string_view text) {
  for (const ModelRow& row : kModels) {
    // Example: u"VH-4164" matches the row built as ModelCode(0x03, 0x10), which is 0x4C560000 + 3
    // * 0x100 + 0x10 = 0x4C560310.
    if (SameText(row.name, text)) return row.code;
  }
  // Any text not in the table gives 0xFFFFFFFF, and so does empty text, since no row has an empty
  // name.
  return kUnknownModelCode;
}

}  // namespace vla::discovery
