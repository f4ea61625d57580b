// One search over both search libraries, without any widget. The window runs it on its search
// thread; the command-line search runs it directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "listview/device_list_model.h"

struct DeviceEntry;

namespace vla::devlibs {
class IDecNetLib;
class IKorUpSdk;
}  // namespace vla::devlibs

namespace vla::discovery {

class SearchState;

// Two records of one search that claim the same MAC text from different addresses. The first one
// got the row (the list shows one row per MAC); the other may be an impostor, or a misconfigured
// device, and the user is told.
struct MacConflict {
  std::u16string mac;
  std::u16string listed_ip;  // the address of the row
  std::u16string other_ip;   // the address that claimed the same MAC later
  friend bool operator==(const MacConflict&, const MacConflict&) = default;
};

// What one search does to the outside world. The window implements it by crossing to the UI thread
// (send = wait for the answer, post = don't); the CLI implements it directly on its own model.
class ISearchSink {
 public:
  virtual ~ISearchSink() = default;
  virtual void BeginSearch() = 0;  // remove all rows, progress 0, start timer 101
  virtual void SetListEnabled(bool enabled) = 0;
  virtual void AddRows(std::vector<listview::RowTexts> rows) = 0;  // append in order (a batch)
  virtual void SortByColumn(int column, bool ascending) = 0;
  virtual void Renumber() = 0;  // column 0 of row i-1 := "i"
  // Before Finished, once, when the search met MAC conflicts (each pair of addresses once).
  virtual void ReportConflicts(const std::vector<MacConflict>& conflicts) = 0;
  virtual void Finished() = 0;  // post WM_SEARCH_FINISHED (1124)
};

// A further source of devices whose rows join after those of the two libraries (the ONVIF search,
// when the user switched it on). It runs beside the libraries' searches.
class IExtraSearch {
 public:
  virtual ~IExtraSearch() = default;
  // At the start of a search, before the libraries are asked. Runs on its own and does not touch the
  // search state; stop is the search's stop flag.
  virtual void Begin(const std::atomic<bool>* stop) = 0;
  // Waits until it has ended (also when the search stops early).
  virtual void Wait() = 0;
  // After the libraries' rows are listed and sorted: records of the devices that no row shows yet
  // (by MAC or address; listed holds each row's MAC text and address) go into the result buffer
  // from first_free on, as far as it has room, and into the device list; their rows come back in
  // list order (column 0 is renumbered afterwards).
  virtual std::vector<listview::RowTexts> Append(
      SearchState& state, std::size_t first_free,
      const std::unordered_map<std::u16string, std::u16string>& listed) = 0;
};

// What the last Run saw, for callers that report it (the command-line search, the benchmark).
struct SearchOutcome {
  int decoder_count = 0;               // the decoder library's answer; negative: its search failed
  int camera_records = 0;              // whole records in the camera library's answer
  int camera_converted = 0;            // of these, the ones that fitted into the result buffer
  int rows_added = 0;                  // rows this search added (one per distinct MAC text)
  int extra_rows = 0;                  // of these, rows of the further source (ONVIF)
  std::vector<MacConflict> conflicts;  // records that claimed a listed MAC from another address
  bool stopped = false;                // the stop flag ended the cycle early
};

// One search cycle over both libraries (runs on the search thread). SearchState holds the result
// buffer, device list, kind table and row counter.
class SearchCycle {
 public:
  static constexpr std::size_t kDefaultBatchSize = 256;

  SearchCycle(devlibs::IDecNetLib& decoder, devlibs::IKorUpSdk& camera, SearchState& state,
              ISearchSink& sink);
  // Rows handed to the sink per AddRows call (at least 1).
  void SetBatchSize(std::size_t rows);
  // A further source whose rows join after the libraries' (nullptr: none, the default).
  void SetExtraSearch(IExtraSearch* extra) { extra_ = extra; }
  void Run(const std::atomic<bool>* stop = nullptr);  // stop: checked between steps and batches
  const SearchOutcome& Outcome() const;

 private:
  // Both library searches at once; returns the decoder count, fills the camera buffer and count.
  int SearchBothLibraries(DeviceEntry* results, std::vector<unsigned char>& camera_buffer, int& camera_bytes);

  devlibs::IDecNetLib& decoder_;
  devlibs::IKorUpSdk& camera_;
  SearchState& state_;
  ISearchSink& sink_;
  std::size_t batch_size_ = kDefaultBatchSize;
  IExtraSearch* extra_ = nullptr;
  SearchOutcome outcome_;
};

// The sink of a search that owns its list directly, on the calling thread (the command-line search,
// tests, benchmarks).
class ModelSearchSink : public ISearchSink {
 public:
  explicit ModelSearchSink(listview::DeviceListModel& model);
  void BeginSearch() override;
  void SetListEnabled(bool enabled) override;
  void AddRows(std::vector<listview::RowTexts> rows) override;
  void SortByColumn(int column, bool ascending) override;
  void Renumber() override;
  void ReportConflicts(const std::vector<MacConflict>& conflicts) override;
  void Finished() override;

  bool finished() const { return finished_; }
  const std::vector<MacConflict>& conflicts() const { return conflicts_; }
  bool list_enabled() const { return list_enabled_; }

 private:
  listview::DeviceListModel& model_;
  bool finished_ = false;
  bool list_enabled_ = true;
  std::vector<MacConflict> conflicts_;
};

// Column 0 of row i-1 := "i", for every row.
void RenumberRows(listview::DeviceListModel& model);

}  // namespace vla::discovery
