/*
 * Finds the device-list row whose MAC column matches a moved device's MAC, and fills the
 * not-found-again message with that device's MAC and address.
 */
#include "netparams/moved_device.h"

#include "i18n/translation_catalogue.h"
#include "listview/device_list_model.h"

namespace vla::netparams {
namespace {

constexpr int kMacColumn = 8;

char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Lengths must match first; then characters are compared one by one with only A to Z folded, so
// "AA:bb" matches "aa:BB" but every other character must be identical.
bool SameMac(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

int RowShowingMac(const listview::DeviceListModel& rows, std::u16string_view mac) {
  // An empty MAC never matches, not even a row whose MAC cell is empty.
  if (mac.empty()) return -1;
  for (int row = 0; row < rows.RowCount(); ++row) {
    if (SameMac(rows.CellText(row, kMacColumn), mac)) return row;
  }
  return -1;
}

std::u16string NotFoundAgainText(const MovedDevice& device) {
  std::u16string text = i18n::Translate(u"DeviceNotFoundAgain");
  const std::pair<std::u16string_view, std::u16string_view> marks[] = {{u"{0}", device.mac},
                                                                       {u"{1}", device.ip}};
  for (const auto& [mark, value] : marks) {
    // The search resumes after the inserted value, so a value that contains the mark is not
    // expanded again.
    for (auto at = text.find(mark); at != std::u16string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

}  // namespace vla::netparams
