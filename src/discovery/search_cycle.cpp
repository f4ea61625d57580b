#include "discovery/search_cycle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "devlibs/device_libraries.h"
#include "discovery/classification.h"
#include "discovery/device_record.h"
#include "discovery/search_state.h"
#include "i18n/translation_catalogue.h"
#include "platform/debug_output.h"
#include "platform/text.h"

namespace vla::discovery {
namespace {

constexpr int kResultCapacity = static_cast<int>(kCapacity);
constexpr int kCameraBufferBytes = 32800;  // 200 KorDeviceInfo records
constexpr int kCameraSearchTimeoutMs = 4000;

// A record's text field in the system code page. Addresses, MACs and versions are plain ASCII,
// which every supported code page shares, so they skip the charset converter (which dominated the
// time to fill a long list).
template <std::size_t N>
std::u16string FieldToWide(const char (&field)[N]) {
  const std::string_view text = FieldText(field);
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::u16string(text.begin(), text.end());
  }
  return platform::NarrowFieldToWide(field, platform::CodePage::System);
}

template <std::size_t N>
bool FieldHasDot(const char (&field)[N]) {
  return std::memchr(field, '.', N) != nullptr;
}

template <std::size_t N>
std::string FieldString(const char (&field)[N]) {
  return std::string(FieldText(field));
}

// The recorders' names are UTF-8. The decoder reads up to a NUL, and a name may fill its whole
// field, so it gets a terminated copy.
std::u16string RecorderName(const char (&field)[24]) {
  char terminated[sizeof field + 1] = {};
  std::memcpy(terminated, field, sizeof field);
  std::u16string name;
  i18n::DecodeUtf8(terminated, name);
  return name;
}

void WriteCameraDebugLine(int index, const KorDeviceInfo& info) {
  if (!platform::DebugOutputEnabled()) return;
  char line[1024] = {};
  std::snprintf(line, sizeof line, "Index:%d\tIP:%s\tmac:%s\tgateway:%s\twebport:%d\tdataport:%d", index,
                FieldString(info.ip).c_str(), FieldString(info.mac).c_str(),
                FieldString(info.gateway).c_str(), static_cast<int>(info.web_port),
                static_cast<int>(info.data_port));
  platform::DebugOutput(line);
}

bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_acquire);
}

}  // namespace

// ---- the cycle ---------------------------------------------------------------------------------

SearchCycle::SearchCycle(devlibs::IDecNetLib& decoder, devlibs::IKorUpSdk& camera, SearchState& state,
                         ISearchSink& sink)
    : decoder_(decoder), camera_(camera), state_(state), sink_(sink) {}

void SearchCycle::SetBatchSize(std::size_t rows) {
  batch_size_ = std::max<std::size_t>(rows, 1);
}

const SearchOutcome& SearchCycle::Outcome() const {
  return outcome_;
}

// Each library spends its search waiting for its own devices' replies, so asking one after the other
// only adds the two waits up: the camera library searches on a thread of its own while the decoder
// library searches on this one. Each writes only its own buffer, and both are back before anything
// reads them, so the merge sees exactly what two calls in turn would have given. Should no thread
// be available, the camera library is asked afterwards, as before.
int SearchCycle::SearchBothLibraries(DeviceEntry* results, std::vector<unsigned char>& camera_buffer,
                                     int& camera_bytes) {
  auto camera_search = [&] {
    camera_.SearchDevice(camera_buffer.data(), static_cast<int>(camera_buffer.size()), &camera_bytes,
                         kCameraSearchTimeoutMs, 0);
  };
  std::jthread camera_thread;  // joined when it goes, whatever the decoder search does
  try {
    camera_thread = std::jthread(camera_search);
  } catch (const std::system_error&) {
  }
  const int decoder_count = decoder_.SearchDevice(results, kResultCapacity);
  if (camera_thread.joinable()) {
    camera_thread.join();
  } else {
    camera_search();
  }
  return decoder_count;
}

void SearchCycle::Run(const std::atomic<bool>* stop) {
  outcome_ = SearchOutcome{};
  bool list_disabled = false;
  // Whatever happens, the sink sees a consistent end: the list enabled again, the end signalled.
  auto finish = [&](bool stopped) {
    outcome_.stopped = stopped;
    if (extra_ != nullptr) extra_->Wait();
    if (list_disabled) sink_.SetListEnabled(true);
    sink_.Finished();
  };

  sink_.BeginSearch();
  state_.BeginSearch();  // zero the result buffer, empty the device list
  if (extra_ != nullptr) extra_->Begin(stop);
  if (Stopped(stop)) return finish(true);

  DeviceEntry* const results = state_.Results().data();
  std::vector<unsigned char> camera_buffer(kCameraBufferBytes, 0);
  int camera_bytes = 0;
  const int decoder_count = SearchBothLibraries(results, camera_buffer, camera_bytes);
  outcome_.decoder_count = decoder_count;
  if (Stopped(stop)) return finish(true);

  // Only whole records inside the buffer count, whatever byte count the library claims.
  const int camera_records =
      camera_bytes > 0 ? std::min(camera_bytes, kCameraBufferBytes) / static_cast<int>(sizeof(KorDeviceInfo))
                       : 0;
  outcome_.camera_records = camera_records;
  if (Stopped(stop)) return finish(true);

  int total = 0;
  if (decoder_count >= 0) {
    // A count above the capacity cannot be records the library wrote; take the capacity.
    const int decoded = std::min(decoder_count, kResultCapacity);
    int converted = 0;
    for (int k = 0; k < camera_records && decoded + k < kResultCapacity; ++k) {
      KorDeviceInfo info;
      std::memcpy(&info, camera_buffer.data() + static_cast<std::size_t>(k) * sizeof(KorDeviceInfo),
                  sizeof info);
      results[decoded + k] = ConvertCameraResult(info);
      WriteCameraDebugLine(k, info);
      ++converted;
    }
    outcome_.camera_converted = converted;
    total = decoded + converted;
  }

  // A failed decoder search adds no row: the list is not disabled, only enabled again below.
  if (decoder_count >= 0) {
    sink_.SetListEnabled(false);
    list_disabled = true;
  }

  // Column 5 in the chosen language, like every other text the user sees.
  const std::u16string wire_text = i18n::Translate(u"wire");
  const std::u16string wireless_text = i18n::Translate(u"wireless");

  // The address of the row each MAC text got, to tell a second claim from another address.
  std::unordered_map<std::u16string, std::u16string> macs_listed;
  std::vector<listview::RowTexts> batch;
  batch.reserve(std::min<std::size_t>(batch_size_, static_cast<std::size_t>(kResultCapacity)));
  auto flush = [&] {
    if (batch.empty()) return;
    sink_.AddRows(std::move(batch));
    batch.clear();
  };

  for (int r = 0; r < total; ++r) {
    DeviceEntry& entry = results[r];
    _msg_broadcast_t& msg = entry.msg;
    std::u16string mac = FieldToWide(msg.mac);
    if (const auto listed = macs_listed.find(mac); listed != macs_listed.end()) {
      // A row with this MAC text exists already: the first record keeps it.
      std::u16string ip = FieldToWide(msg.ip);
      MacConflict conflict{mac, listed->second, std::move(ip)};
      if (conflict.other_ip != conflict.listed_ip &&
          std::find(outcome_.conflicts.begin(), outcome_.conflicts.end(), conflict) ==
              outcome_.conflicts.end())
        outcome_.conflicts.push_back(std::move(conflict));
      continue;
    }
    macs_listed.emplace(mac, FieldToWide(msg.ip));

    ++outcome_.rows_added;

    const TypeWord type_word = TypeWordOf(entry);
    std::memset(entry.dev_type, 0, sizeof entry.dev_type);
    std::memcpy(entry.dev_type, type_word.narrow.data(),
                std::min(type_word.narrow.size(), sizeof entry.dev_type - 1));
    std::u16string type_text(type_word.wide);

    if (!FieldHasDot(msg.dns1)) std::memset(msg.dns1, 0, sizeof msg.dns1);
    if (!FieldHasDot(msg.dns2)) std::memset(msg.dns2, 0, sizeof msg.dns2);

    if (msg.dev_name[0] != '\0') {
      const bool recorder = entry.dev_kind == VL_KIND_DVR || entry.dev_kind == VL_KIND_NVR;
      type_text = recorder ? RecorderName(msg.dev_name) : FieldToWide(msg.dev_name);
    }

    const std::string row_number = std::to_string(outcome_.rows_added);
    const std::string data_port = std::to_string(static_cast<std::int32_t>(msg.data_port));
    batch.push_back(listview::RowTexts{
        std::u16string(row_number.begin(), row_number.end()),
        FieldToWide(msg.ip),
        std::u16string(data_port.begin(), data_port.end()),
        std::u16string(),
        std::move(type_text),
        entry.wireless != 0 ? wireless_text : wire_text,
        FieldToWide(msg.netmask),
        FieldToWide(msg.gateway),
        std::move(mac),
        FieldToWide(msg.version),
        std::u16string(),
    });

    state_.AddRow(static_cast<std::size_t>(r));  // device list, kind slot r, row counter

    if (batch.size() >= batch_size_) {
      flush();
      if (Stopped(stop)) return finish(true);
    }
  }
  flush();

  if (extra_ != nullptr) {
    // The further source's rows go after the libraries' rows sorted by address, and its records are
    // written before the list is enabled again (lookups read the records once it is).
    sink_.SortByColumn(1, true);
    extra_->Wait();
    if (Stopped(stop)) return finish(true);
    std::vector<listview::RowTexts> more =
        extra_->Append(state_, static_cast<std::size_t>(total), macs_listed);
    outcome_.extra_rows = static_cast<int>(more.size());
    outcome_.rows_added += outcome_.extra_rows;
    if (!more.empty()) sink_.AddRows(std::move(more));
    sink_.SetListEnabled(true);
    list_disabled = false;
  } else {
    sink_.SetListEnabled(true);
    list_disabled = false;
    if (Stopped(stop)) return finish(true);
    sink_.SortByColumn(1, true);
  }
  sink_.Renumber();
  if (!outcome_.conflicts.empty()) sink_.ReportConflicts(outcome_.conflicts);
  finish(false);
}

// ---- a sink on a model of our own ---------------------------------------------------------------

ModelSearchSink::ModelSearchSink(listview::DeviceListModel& model) : model_(model) {}

void ModelSearchSink::BeginSearch() {
  model_.RemoveAllRows();
  finished_ = false;
  conflicts_.clear();
}

void ModelSearchSink::SetListEnabled(bool enabled) {
  list_enabled_ = enabled;
}

void ModelSearchSink::AddRows(std::vector<listview::RowTexts> rows) {
  model_.AddRows(std::move(rows));
}

void ModelSearchSink::SortByColumn(int column, bool ascending) {
  model_.SortByColumn(column, ascending);
}

void ModelSearchSink::Renumber() {
  RenumberRows(model_);
}

void ModelSearchSink::ReportConflicts(const std::vector<MacConflict>& conflicts) {
  conflicts_ = conflicts;
}

void ModelSearchSink::Finished() {
  finished_ = true;
}

void RenumberRows(listview::DeviceListModel& model) {
  for (int i = 1; i <= model.RowCount(); ++i) {
    const std::string number = std::to_string(i);
    model.SetCellText(i - 1, 0, std::u16string(number.begin(), number.end()));
  }
}

}  // namespace vla::discovery
