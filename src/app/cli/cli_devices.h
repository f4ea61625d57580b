// The devices a command acts on: one search as the window makes it (the same search cycle on a
// list of our own), each row with the record it came from, and the choice of devices by address,
// MAC or all.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/search_cycle.h"
#include "discovery/search_state.h"
#include "listview/device_list_model.h"

namespace vla::devlibs {
class IDecNetLib;
class IKorUpSdk;
class IOnvifClient;
}  // namespace vla::devlibs

namespace vla::onvif_app {
class OnvifDirectory;
class OnvifSearch;
}  // namespace vla::onvif_app

namespace vla::cli {

// One row of the final list and the record that made it.
struct FoundDevice {
  int row = 0;  // position in the sorted list (column 0 shows row + 1)
  listview::RowTexts cells;
  const DeviceEntry* entry = nullptr;  // points into the search's result buffer
  discovery::DeviceFamily family = discovery::DeviceFamily::DecoderSearch;
};

// One search and what it found. Keeps the result buffer alive for the devices' `entry` pointers.
class DeviceSearch {
 public:
  DeviceSearch(devlibs::IDecNetLib& decoder, devlibs::IKorUpSdk& camera);
  ~DeviceSearch();
  DeviceSearch(const DeviceSearch&) = delete;
  DeviceSearch& operator=(const DeviceSearch&) = delete;

  // The list's columns, from a language file's "SearchListHeader" text (titles for the table view).
  void SetColumns(std::u16string_view header) { model_.SetColumns(header); }
  // ONVIF devices too, read with this login (UTF-8); their rows follow the libraries' rows.
  void UseOnvif(devlibs::IOnvifClient& client, std::string user, std::string password);
  // The devices the last search found over ONVIF (nullptr without UseOnvif).
  const onvif_app::OnvifDirectory* Onvif() const { return onvif_directory_.get(); }
  // Runs one search cycle (blocking) and collects the rows in their final order.
  const discovery::SearchOutcome& Run(const std::atomic<bool>* stop = nullptr);

  const std::vector<FoundDevice>& Devices() const { return devices_; }
  const listview::DeviceListModel& Model() const { return model_; }
  listview::DeviceListModel& Model() { return model_; }
  const discovery::SearchState& State() const { return *state_; }
  discovery::SearchState& State() { return *state_; }
  const discovery::SearchOutcome& Outcome() const { return outcome_; }

 private:
  devlibs::IDecNetLib& decoder_;
  devlibs::IKorUpSdk& camera_;
  std::unique_ptr<discovery::SearchState> state_;
  listview::DeviceListModel model_;
  std::vector<FoundDevice> devices_;
  discovery::SearchOutcome outcome_;
  std::unique_ptr<onvif_app::OnvifDirectory> onvif_directory_;
  std::unique_ptr<onvif_app::OnvifSearch> onvif_search_;
};

// Which devices a command means: --ip A,B…, --mac M,N… or --all.
struct DeviceSelection {
  std::vector<std::string> ips;
  std::vector<std::string> macs;
  bool all = false;
  bool Empty() const { return ips.empty() && macs.empty() && !all; }
};

// MAC texts are compared without regard to letter case or to ':' versus '-' separators.
bool SameMac(std::string_view a, std::string_view b);

struct SelectionResult {
  std::vector<const FoundDevice*> devices;  // in list order, each once
  std::vector<std::string> unmatched;       // selectors that named no found device
};

// The found devices a selection names. An address or MAC that several rows show selects each.
SelectionResult SelectDevices(const std::vector<FoundDevice>& found, const DeviceSelection& selection);

// Short names of a device's family for people and scripts: "decoder" (found by the decoder
// library), "camera" (found by the camera library) or "onvif" (found over ONVIF).
const char* FamilyName(discovery::DeviceFamily family);

// The one-line summary of a search for standard error, e.g. "60 devices (40 from the decoder
// library, 20 from the camera library)".
std::string SearchSummary(const std::vector<FoundDevice>& found);

// What to tell the user when no device answered: the scope that was searched and the two UDP
// discovery ports (port base and port base + 1) a firewall must let through.
std::string NoDeviceHint(std::string_view scope, int port_base);

}  // namespace vla::cli
