// The double-click on a device row: which window a device gets. A device found by the camera
// library is logged in to and gets the configuration window; every other device gets the network
// parameter dialog, which needs no login.
#pragma once

#include <string>

#include "netparams/net_param_inputs.h"
#include "vl_records.h"

namespace vla::discovery {
class SearchState;
}

namespace vla::config {

// What the double-click reads from the main window and what it opens there (UI thread).
class IDispatchWindow {
 public:
  virtual ~IDispatchWindow() = default;
  virtual int RowCount() const = 0;
  // The text of a cell of the device list ("" outside the list).
  virtual std::u16string CellText(int row, int column) const = 0;
  // The records of the last search, or nullptr while a search is still writing them.
  virtual const discovery::SearchState* FoundDevices() const = 0;
  // Shows the network parameter dialog for one device, modal over the window.
  virtual void OpenNetParamDialog(netparams::NetParamInputs inputs) = 0;
};

enum class DoubleClickResult {
  Ignored,              // no row under the click, or the records are not readable now
  NoRecord,             // the row's address matches no found record
  CameraConfiguration,  // a camera-library device: login and configuration window
  NetworkParameters,    // any other device: the network parameter dialog
};

class DeviceDispatch {
 public:
  // Item indices above this are never rows (the list holds at most 5120 devices).
  static constexpr unsigned kMaxItem = 5120;
  // Columns of the device list that the dispatch reads.
  static constexpr int kIpColumn = 1;

  explicit DeviceDispatch(IDispatchWindow& window) : window_(window) {}

  // The double-click on item `item` of the device list (-1: below the last row).
  DoubleClickResult OnDoubleClick(int item);

 private:
  // Camera-library device (dev_class 42000): log in with the user name and password of the main
  // window and open its configuration window. The configuration subsystem fills this in; until
  // then a double-click on such a device does nothing.
  void LoginAndOpenConfiguration(int item, const DeviceEntry& record);

  // Any other device: the network parameter dialog with the row's and the record's values.
  void OpenNetworkParameters(int item, const DeviceEntry& record);

  IDispatchWindow& window_;
};

}  // namespace vla::config
