// The double-click on a device row: which window a device gets. A device found by the camera
// library is logged in to and gets the configuration window; every other device gets the network
// parameter dialog, which needs no login.
#pragma once

#include <cstdint>
#include <string>

#include "netparams/net_param_inputs.h"
#include "vl_records.h"

namespace vla::discovery {
class SearchState;
}
namespace vla::devlibs {
class IKorNetSdk;
}
namespace vla::platform {
class IDialogs;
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

  // The camera branch: the texts of the user-name edit (1025) and the password edit (1024), the
  // camera network library (nullptr when the program has none), the message boxes, and a new
  // configuration window for a login, created modeless over the window and remembered as the
  // newest (earlier ones stay open on their own).
  virtual std::u16string UserNameText() const = 0;
  virtual std::u16string PasswordText() const = 0;
  virtual devlibs::IKorNetSdk* CameraNetLibrary() = 0;
  virtual platform::IDialogs& Dialogs() = 0;
  virtual void OpenConfigWindow(std::int32_t login_id) = 0;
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

  // The result of the most recent camera login (a failed one included); 0 before any.
  std::int32_t config_login_id() const { return config_login_id_; }

 private:
  // Camera-library device (dev_class 42000): log in with the user name and password of the main
  // window; below 1 "LoginFailed" is shown, else a new configuration window opens for the login.
  void LoginAndOpenConfiguration(int item, const DeviceEntry& record);

  // Any other device: the network parameter dialog with the row's and the record's values.
  void OpenNetworkParameters(int item, const DeviceEntry& record);

  IDispatchWindow& window_;
  std::int32_t config_login_id_ = 0;
};

}  // namespace vla::config
