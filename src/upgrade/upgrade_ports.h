// What the upgrade needs from the window, each as a small interface so the logic runs without a
// display: the device list's cells by row position, the window's few controls, and the search
// results it routes by. All of them are used on the UI thread only; workers reach them through the
// UI-thread bridge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vla::upgrade {

// The device list, addressed by row position and fixed column number.
class IUpgradeList {
 public:
  virtual ~IUpgradeList() = default;
  virtual int RowCount() const = 0;
  // "" for a row or column out of range.
  virtual std::u16string CellText(int row, int column) const = 0;
  virtual void SetCellText(int row, int column, std::u16string_view text) = 0;
  // The first selected row after position `after` (-1: from the top), in list order; -1 when none.
  virtual int NextSelectedRow(int after) const = 0;
};

// The window's controls that the upgrade reads or changes.
class IUpgradeControls {
 public:
  virtual ~IUpgradeControls() = default;
  virtual void SetSearchEnabled(bool enabled) = 0;     // the Search button (1007)
  virtual std::u16string UserName() const = 0;         // edit 1025
  virtual std::u16string Password() const = 0;         // edit 1024
  virtual std::u16string UpgradeFileText() const = 0;  // the path edit (1018)
  virtual void SetUpgradeFileText(std::u16string_view text) = 0;
};

// The search's results, as far as the routing reads them.
class IDeviceDirectory {
 public:
  virtual ~IDeviceDirectory() = default;
  // dev_class of the first found record (in row order) whose ip equals ip; nullopt when none does.
  virtual std::optional<std::uint32_t> ClassOf(std::u16string_view ip) const = 0;
  // kind of the first kind-table slot whose ip equals ip; nullopt when none does.
  virtual std::optional<std::uint32_t> KindOf(std::u16string_view ip) const = 0;
  // The device service address of the device at ip when the search found it over ONVIF (the switch
  // is on); nullopt for every other device.
  virtual std::optional<std::string> OnvifServiceOf(std::u16string_view /*ip*/) const { return std::nullopt; }
};

}  // namespace vla::upgrade
