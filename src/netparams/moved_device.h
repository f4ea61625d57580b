// A device that a modify has just moved, and how the list finds it again after the next search.
#pragma once

#include <string>
#include <string_view>

namespace vla::listview {
class DeviceListModel;
}

namespace vla::netparams {

// Where a device is after a modify it acknowledged: the MAC it now has and its new address.
struct MovedDevice {
  std::u16string mac;
  std::u16string ip;
  bool operator==(const MovedDevice&) const = default;
};

// The row whose MAC column shows mac (ASCII letters compared without case: a device may write its
// hex digits in either case), or -1 when no row does. The first such row wins.
int RowShowingMac(const listview::DeviceListModel& rows, std::u16string_view mac);

// The message for a moved device that the search after the move did not find.
std::u16string NotFoundAgainText(const MovedDevice& device);

}  // namespace vla::netparams
