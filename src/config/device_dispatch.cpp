#include "config/device_dispatch.h"

#include "discovery/device_record.h"
#include "discovery/search_state.h"
#include "listview/device_list_model.h"

namespace vla::config {

DoubleClickResult DeviceDispatch::OnDoubleClick(int item) {
  // Taken as unsigned, -1 (no item) is far above the bound.
  if (static_cast<unsigned>(item) > kMaxItem || item >= window_.RowCount()) {
    return DoubleClickResult::Ignored;
  }
  const discovery::SearchState* found = window_.FoundDevices();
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

void DeviceDispatch::LoginAndOpenConfiguration(int /*item*/, const DeviceEntry& /*record*/) {
  // Filled in by the configuration subsystem (camera login and configuration window).
}

void DeviceDispatch::OpenNetworkParameters(int item, const DeviceEntry& record) {
  listview::RowTexts row;
  for (int column = 0; column < listview::kFixedColumns; ++column) {
    row[static_cast<std::size_t>(column)] = window_.CellText(item, column);
  }
  window_.OpenNetParamDialog(netparams::InputsFromRow(row, record));
}

}  // namespace vla::config
