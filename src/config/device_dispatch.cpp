/*
 * Routes a double-click on the device list: the row's IP cell is looked up among the last search's
 * records, and the record's family decides the branch. A camera-search device is logged in to with
 * the window's user name and password and then gets a configuration window. Any other found device
 * gets the network parameter dialog, filled from the row's cells and its record. All window access
 * goes through IDispatchWindow, and the only state kept is the latest camera login result.
 */
#include "config/device_dispatch.h"

#include "config/camera_login.h"
#include "discovery/device_record.h"
#include "discovery/search_state.h"
#include "i18n/translation_catalogue.h"
#include "listview/device_list_model.h"
#include "platform/dialogs.h"

namespace vla::config {

DoubleClickResult DeviceDispatch::OnDoubleClick(int item) {
  // Taken as unsigned, -1 (no item) is far above the bound.
  if (static_cast<unsigned>(item) > kMaxItem || item >= window_.RowCount()) {
    return DoubleClickResult::Ignored;
  }
  const discovery::SearchState* found = window_.FoundDevices();
  // Checked before the lookup because the records are null while a search is still writing them.
  if (found == nullptr) return DoubleClickResult::Ignored;

  const _msg_broadcast_t* msg = found->FindByIp(window_.CellText(item, kIpColumn));
  if (msg == nullptr) return DoubleClickResult::NoRecord;
  const DeviceEntry& record = discovery::EntryOf(*msg);

  if (discovery::FamilyOf(record) == discovery::DeviceFamily::CameraSearch) {
    LoginAndOpenConfiguration(item, record);
    return DoubleClickResult::CameraConfiguration;
  }
  OpenNetworkParameters(item, record);
  return DoubleClickResult::NetworkParameters;
}

void DeviceDispatch::LoginAndOpenConfiguration(int /*item*/, const DeviceEntry& record) {
  devlibs::IKorNetSdk* sdk = window_.CameraNetLibrary();
  if (sdk == nullptr) {
    // Without the library there is no login to make; the user hears so rather than nothing.
    config_login_id_ = 0;
    window_.Dialogs().Ask(i18n::Translate(u"LoginFailed"), i18n::Translate(u"Error"), platform::kErrorBox);
    return;
  }
  config_login_id_ = LogInToCameraDevice(*sdk, window_.Dialogs(), record.msg, window_.UserNameText(),
                                         window_.PasswordText());
  // The failed value stays in config_login_id_, so config_login_id() reports it until the next
  // login.
  if (config_login_id_ < 1) return;
  window_.OpenConfigWindow(config_login_id_);
}

void DeviceDispatch::OpenNetworkParameters(int item, const DeviceEntry& record) {
  listview::RowTexts row;
  // Copies every fixed column of the row, not just the IP, so InputsFromRow gets the row as it is
  // displayed.
  for (int column = 0; column < listview::kFixedColumns; ++column) {
    row[static_cast<std::size_t>(column)] = window_.CellText(item, column);
  }
  window_.OpenNetParamDialog(netparams::InputsFromRow(row, record));
}

}  // namespace vla::config
