/*
 * Runs one search cycle into a private list model and pairs each resulting row with the broadcast
 * record that produced it, then lets commands pick rows by address, MAC or all and describe the
 * search. DeviceSearch::Run must be called before Devices() holds anything. Each FoundDevice's
 * entry points into the search state's device list, so it is usable only while its DeviceSearch
 * lives. Rows are tied to records through column 8 (the MAC text), or column 1 (the address) for
 * an ONVIF device whose MAC could not be read.
 */
#include "app/cli/cli_devices.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "onvif/onvif_search.h"
#include "platform/text.h"

namespace vla::cli {
namespace {

// Folds one character so that '-' and ':' compare equal and letters compare without case: 'A' and
// 'a' both give 'a', and '-' gives ':'.
char MacChar(char c) {
  if (c == '-') return ':';
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
  // which is undefined.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The record behind a device-list entry: the broadcast message is the first member of the
// record, so both share one address.
const DeviceEntry* EntryOf(const _msg_broadcast_t* msg) {
  // Compilation stops if msg ever leaves the front of DeviceEntry, which would make the cast below
  // point at the wrong address.
  static_assert(offsetof(DeviceEntry, msg) == 0);
  return reinterpret_cast<const DeviceEntry*>(msg);
}

}  // namespace

DeviceSearch::DeviceSearch(devlibs::IDecNetLib& decoder, devlibs::IKorUpSdk& camera)
    : decoder_(decoder), camera_(camera), state_(std::make_unique<discovery::SearchState>()) {}

DeviceSearch::~DeviceSearch() = default;

void DeviceSearch::UseOnvif(devlibs::IOnvifClient& client, std::string user, std::string password) {
  onvif_directory_ = std::make_unique<onvif_app::OnvifDirectory>();
  onvif_search_ = std::make_unique<onvif_app::OnvifSearch>(client, *onvif_directory_);
  onvif_search_->SetCredentials(std::move(user), std::move(password));
}

const discovery::SearchOutcome& DeviceSearch::Run(const std::atomic<bool>* stop) {
  // Cleared first so that a second Run does not append to the rows of the first.
  devices_.clear();
  discovery::ModelSearchSink sink(model_);
  discovery::SearchCycle cycle(decoder_, camera_, *state_, sink);
  cycle.SetExtraSearch(onvif_search_.get());
  cycle.Run(stop);
  outcome_ = cycle.Outcome();

  // Each row shows a MAC text no other row shows; its record is the one that added it.
  // A device found over ONVIF whose MAC could not be read shows none: its address names it.
  std::unordered_map<std::u16string, const DeviceEntry*> by_mac;
  std::unordered_map<std::u16string, const DeviceEntry*> by_ip_without_mac;
  for (const _msg_broadcast_t* msg : state_->DeviceList()) {
    // Only a record that came over ONVIF with an empty MAC is keyed by address. A library record
    // with an empty MAC goes into by_mac under the empty key. emplace keeps the first record for a
    // key, so where two records show the same text, the earlier one in DeviceList wins.
    if (msg->mac[0] == '\0' && state_->FoundOverOnvif(*msg)) {
      by_ip_without_mac.emplace(platform::NarrowFieldToWide(msg->ip, platform::CodePage::System),
                                EntryOf(msg));
    } else {
      by_mac.emplace(platform::NarrowFieldToWide(msg->mac, platform::CodePage::System), EntryOf(msg));
    }
  }
  devices_.reserve(static_cast<std::size_t>(model_.RowCount()));
  for (int row = 0; row < model_.RowCount(); ++row) {
    FoundDevice device;
    device.row = row;
    for (int column = 0; column < listview::kFixedColumns; ++column) {
      device.cells[static_cast<std::size_t>(column)] = model_.CellText(row, column);
    }
    const DeviceEntry* entry = nullptr;
    // An empty MAC cell first tries the address map. If that fails, it falls back to by_mac, where
    // the empty key may belong to a library record.
    if (device.cells[8].empty()) {
      if (const auto it = by_ip_without_mac.find(device.cells[1]); it != by_ip_without_mac.end())
        entry = it->second;
    }
    if (entry == nullptr) {
      const auto it = by_mac.find(device.cells[8]);
      if (it == by_mac.end()) continue;  // cannot happen: every row came from a record
      entry = it->second;
    }
    device.entry = entry;
    device.family = state_->FamilyOfRecord(device.entry->msg);
    devices_.push_back(std::move(device));
  }
  return outcome_;
}

bool SameMac(std::string_view a, std::string_view b) {
  // Separators are compared position by position, not removed, so texts of different lengths never
  // match: "aa:bb" matches "AA-BB" but not "AABB".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (MacChar(a[i]) != MacChar(b[i])) return false;
  }
  return true;
}

SelectionResult SelectDevices(const std::vector<FoundDevice>& found, const DeviceSelection& selection) {
  SelectionResult result;
  // With --all every flag starts set. The address and MAC selectors still run, so any that match
  // nothing are still reported in unmatched.
  std::vector<bool> chosen(found.size(), selection.all);
  auto mark = [&](const std::string& selector, auto matches) {
    bool any = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (matches(found[i])) {
        chosen[i] = true;
        any = true;
      }
    }
    if (!any) result.unmatched.push_back(selector);
  };
  for (const std::string& ip : selection.ips) {
    // Addresses are compared as exact text; unlike MACs they are not folded.
    mark(ip, [&](const FoundDevice& d) { return platform::Utf16ToUtf8(d.cells[1]) == ip; });
  }
  for (const std::string& mac : selection.macs) {
    mark(mac, [&](const FoundDevice& d) { return SameMac(platform::Utf16ToUtf8(d.cells[8]), mac); });
  }
  // Collecting by index keeps list order and lists a row once, even when both an address and a MAC
  // name it.
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (chosen[i]) result.devices.push_back(&found[i]);
  }
  return result;
}

const char* FamilyName(discovery::DeviceFamily family) {
  switch (family) {
    case discovery::DeviceFamily::CameraSearch:
      return "camera";
    case discovery::DeviceFamily::Onvif:
      return "onvif";
    case discovery::DeviceFamily::DecoderSearch:
      // Falls out of the switch so that DecoderSearch, and any value the cases do not list, gives
      // "decoder".
      break;
  }
  return "decoder";
}

std::string SearchSummary(const std::vector<FoundDevice>& found) {
  auto count = [&](discovery::DeviceFamily family) {
    return std::count_if(found.begin(), found.end(),
                         [&](const FoundDevice& d) { return d.family == family; });
  };
  const auto cameras = count(discovery::DeviceFamily::CameraSearch);
  const auto onvif = count(discovery::DeviceFamily::Onvif);
  // Decoders are the remainder, so any family other than camera or ONVIF counts as decoder, as in
  // FamilyName. For example, 60 found with 20 camera and 0 ONVIF gives 40.
  const auto decoders = static_cast<std::ptrdiff_t>(found.size()) - cameras - onvif;
  std::string line = std::to_string(found.size()) + (found.size() == 1 ? " device" : " devices");
  // An empty search prints only "0 devices". The ONVIF part appears only when at least one device
  // came over ONVIF.
  if (!found.empty()) {
    line += " (" + std::to_string(decoders) + " from the decoder library, " + std::to_string(cameras) +
            " from the camera library" +
            (onvif > 0 ? ", " + std::to_string(onvif) + " over ONVIF" : std::string()) + ")";
  }
  return line;
}

std::string NoDeviceHint(std::string_view scope, int port_base) {
  const std::string shown = scope.empty() ? std::string("lan") : std::string(scope);
  return "no device answered the search (scope: " + shown +
         ").\n"
         "  - Check the scope: --scope loopback for the simulator, lan for every network interface,\n"
         "    or list:A,B,... for given addresses.\n"
         "  - Check that no firewall blocks UDP ports " +
         std::to_string(port_base) + " and " + std::to_string(port_base + 1) +
         " (the discovery probes) and the replies to this program.\n";
}

}  // namespace vla::cli
