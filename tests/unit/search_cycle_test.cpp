// The search cycle against scripted doubles of both search libraries.
#include "discovery/search_cycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devlibs/device_libraries.h"
#include "discovery/device_record.h"
#include "discovery/search_state.h"
#include "listview/device_list_model.h"
#include "search_library_doubles.h"

namespace vla::discovery {
namespace {

using test::Camera;
using test::Decoder;
using test::ScriptedCamera;
using test::ScriptedDecoder;
using test::SetField;

// Records the order of the sink calls and can raise the stop flag after a number of batches.
class RecordingSink : public ModelSearchSink {
 public:
  explicit RecordingSink(listview::DeviceListModel& model) : ModelSearchSink(model) {}
  void BeginSearch() override {
    calls.push_back("begin");
    ModelSearchSink::BeginSearch();
  }
  void SetListEnabled(bool enabled) override {
    calls.push_back(enabled ? "enable" : "disable");
    ModelSearchSink::SetListEnabled(enabled);
  }
  void AddRows(std::vector<listview::RowTexts> rows) override {
    calls.push_back("rows " + std::to_string(rows.size()));
    ModelSearchSink::AddRows(std::move(rows));
    if (stop != nullptr && ++batches == stop_after_batches) stop->store(true);
  }
  void SortByColumn(int column, bool ascending) override {
    calls.push_back("sort " + std::to_string(column) + (ascending ? " up" : " down"));
    ModelSearchSink::SortByColumn(column, ascending);
  }
  void Renumber() override {
    calls.push_back("renumber");
    ModelSearchSink::Renumber();
  }
  void ReportConflicts(const std::vector<MacConflict>& conflicts) override {
    calls.push_back("conflicts " + std::to_string(conflicts.size()));
    ModelSearchSink::ReportConflicts(conflicts);
  }
  void Finished() override {
    calls.push_back("finished");
    ModelSearchSink::Finished();
  }

  std::vector<std::string> calls;
  std::atomic<bool>* stop = nullptr;
  int stop_after_batches = 0;
  int batches = 0;
};

std::u16string W(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::string N(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The scenarios of the tests below, each a setup of both libraries' answers. The tests that check
// what a scenario shows use them, and so does the test that runs every one of them with the two
// library searches ending in either order.
void MixedFamilies(ScriptedDecoder& decoder, ScriptedCamera& camera) {
  decoder.devices = {Decoder("192.168.1.20", "00:AA:00:00:00:02", VL_KIND_DVR,
                             "Lager \xC3\xBC"
                             "ber"),
                     Decoder("192.168.1.3", "00:AA:00:00:00:01")};
  decoder.devices[1].wireless = 1;
  camera.devices = {Camera("10.0.0.9", "CA:00:00:00:00:01")};
}

void SharedMacTexts(ScriptedDecoder& decoder, ScriptedCamera& camera) {
  decoder.devices = {Decoder("10.0.0.1", "00:aa:bb:cc:dd:ee"), Decoder("10.0.0.2", "00:aa:bb:cc:dd:ee"),
                     Decoder("10.0.0.3", "00:AA:BB:CC:DD:EE")};
  camera.devices = {Camera("10.0.0.4", "00:aa:bb:cc:dd:ee"), Camera("10.0.0.5", "cam")};
}

void FieldRules(ScriptedDecoder& decoder, ScriptedCamera&) {
  DeviceEntry dns_digit = Decoder("10.0.0.1", "m1");
  SetField(dns_digit.msg.dns1, "8");
  SetField(dns_digit.msg.dns2, "1234567890abcde.");  // 16 bytes, the dot in the last one
  DeviceEntry full_name = Decoder("10.0.0.2", "m2", VL_KIND_NVR,
                                  "\xE5\xBD\x95\xE5\x83\x8F\xE6\x9C\xBA\xE5\xBD\x95\xE5\x83\x8F\xE6\x9C\xBA"
                                  "\xE5\xBD\x95\xE5\x83\x8F");  // 8 characters, 24 bytes, no NUL
  DeviceEntry camera_named = Decoder("10.0.0.3", "m3", VL_KIND_CAMERA, "Gate");
  camera_named.msg.data_port = 0xFFFFFFFFu;
  camera_named.wireless = 7;
  DeviceEntry dvr_camera_class = Decoder("10.0.0.4", "m4", VL_KIND_DVR);
  dvr_camera_class.msg.dev_class = kCameraSearchClass;
  DeviceEntry other_kind = Decoder("10.0.0.5", "m5", 0x12345678u);
  decoder.devices = {dns_digit, full_name, camera_named, dvr_camera_class, other_kind};
}

void FailingDecoder(ScriptedDecoder& decoder, ScriptedCamera& camera) {
  decoder.devices = {Decoder("10.0.0.1", "m1")};
  decoder.result_override = -1;
  camera.devices = {Camera("10.0.0.9", "c1")};
}

void Counted(ScriptedDecoder& decoder, ScriptedCamera& camera, int decoder_devices, int camera_devices,
             int extra_bytes) {
  for (int i = 0; i < decoder_devices; ++i) {
    decoder.devices.push_back(Decoder("10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1",
                                      "d" + std::to_string(i)));
  }
  for (int i = 0; i < camera_devices; ++i)
    camera.devices.push_back(Camera("172.16.0." + std::to_string(i), "c" + std::to_string(i)));
  camera.extra_bytes = extra_bytes;
}

void ManyWithDuplicates(ScriptedDecoder& decoder, ScriptedCamera& camera) {
  for (int i = 0; i < 600; ++i) {
    decoder.devices.push_back(Decoder("10.1." + std::to_string(i % 7) + "." + std::to_string(i % 250),
                                      "mac" + std::to_string(i % 450)));  // some duplicates
  }
  for (int i = 0; i < 30; ++i)
    camera.devices.push_back(Camera("10.2.0." + std::to_string(i), "mac" + std::to_string(i * 20)));
}

class SearchCycleTest : public testing::Test {
 protected:
  void Run(std::size_t batch = SearchCycle::kDefaultBatchSize, const std::atomic<bool>* stop = nullptr) {
    sink_.calls.clear();
    SearchCycle cycle(decoder_, camera_, state_, sink_);
    cycle.SetBatchSize(batch);
    cycle.Run(stop);
    outcome_ = cycle.Outcome();
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < model_.RowCount(); ++row) texts.push_back(N(model_.CellText(row, column)));
    return texts;
  }
  std::vector<listview::RowTexts> Rows() const {
    std::vector<listview::RowTexts> rows;
    for (int row = 0; row < model_.RowCount(); ++row) {
      listview::RowTexts texts;
      for (int c = 0; c < listview::kFixedColumns; ++c)
        texts[static_cast<std::size_t>(c)] = model_.CellText(row, c);
      rows.push_back(texts);
    }
    return rows;
  }

  ScriptedDecoder decoder_;
  ScriptedCamera camera_;
  SearchState state_;
  listview::DeviceListModel model_;
  RecordingSink sink_{model_};
  SearchOutcome outcome_;
};

TEST_F(SearchCycleTest, MergesBothLibrariesIntoSortedNumberedRows) {
  MixedFamilies(decoder_, camera_);
  Run();

  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"begin", "disable", "rows 3", "enable", "sort 1 up",
                                                   "renumber", "finished"}));
  ASSERT_EQ(model_.RowCount(), 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.9", "192.168.1.3", "192.168.1.20"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"5000", "8000", "8000"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(model_.CellText(0, 4), u"AHD_DVR");  // camera-library device: empty name
  EXPECT_EQ(model_.CellText(1, 4), u"IPCamera");
  EXPECT_EQ(model_.CellText(2, 4), u"Lager \u00fcber");  // recorder name decoded as UTF-8
  EXPECT_EQ(Column(5), (std::vector<std::string>{"wire", "wireless", "wire"}));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"255.255.0.0", "255.255.255.0", "255.255.255.0"}));
  EXPECT_EQ(Column(7), (std::vector<std::string>{"10.0.0.1", "192.168.1.1", "192.168.1.1"}));
  EXPECT_EQ(Column(8),
            (std::vector<std::string>{"CA:00:00:00:00:01", "00:AA:00:00:00:01", "00:AA:00:00:00:02"}));
  EXPECT_EQ(Column(9), (std::vector<std::string>{"", "V2.0.1", "V2.0.1"}));
  EXPECT_EQ(Column(10), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(sink_.finished());
  EXPECT_TRUE(sink_.list_enabled());

  // The records: type words written into dev_type (never the name), the device list in insertion
  // order, kind slots by result index, the camera record converted after the decoder's.
  const auto results = state_.Results();
  EXPECT_STREQ(results[0].dev_type, "DVR");
  EXPECT_STREQ(results[1].dev_type, "IPCamera");
  EXPECT_STREQ(results[2].dev_type, "AHD_DVR");
  EXPECT_EQ(results[2].msg.dev_class, kCameraSearchClass);
  EXPECT_EQ(results[2].msg.web_port, 8080);
  ASSERT_EQ(state_.DeviceList().size(), 3u);
  EXPECT_EQ(state_.DeviceList()[0], &results[0].msg);
  EXPECT_EQ(state_.DeviceList()[2], &results[2].msg);
  EXPECT_STREQ(state_.KindSlotAt(0).ip, "192.168.1.20");
  EXPECT_EQ(state_.KindSlotAt(0).kind, VL_KIND_DVR);
  EXPECT_EQ(state_.KindSlotAt(2).kind, 0u);
  EXPECT_EQ(state_.RowCounter(), 3);
  EXPECT_EQ(camera_.arguments, (std::vector<int>{32800, 4000, 0, 0}));
  EXPECT_EQ(outcome_.decoder_count, 2);
  EXPECT_EQ(outcome_.camera_converted, 1);
}

TEST_F(SearchCycleTest, OneRowPerExactMacTextFirstRecordWins) {
  SharedMacTexts(decoder_, camera_);
  Run();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.5"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  // The skipped records stay in the buffer, but not in the device list or the kind table.
  const auto results = state_.Results();
  EXPECT_STREQ(results[1].msg.ip, "10.0.0.2");
  EXPECT_STREQ(results[1].dev_type, "reported");
  ASSERT_EQ(state_.DeviceList().size(), 3u);
  EXPECT_STREQ(state_.KindSlotAt(1).ip, "");
  EXPECT_STREQ(state_.KindSlotAt(2).ip, "10.0.0.3");
  EXPECT_STREQ(state_.KindSlotAt(4).ip, "10.0.0.5");
}

// A MAC claimed again from another address is reported once per pair of addresses, after the
// list is complete; the same address again (a device both libraries found) is no conflict.
TEST_F(SearchCycleTest, AMacClaimedFromAnotherAddressIsReportedWithBothAddresses) {
  decoder_.devices = {Decoder("10.0.0.1", "00:aa:bb:cc:dd:ee"), Decoder("10.0.0.7", "00:aa:bb:cc:dd:ee"),
                      Decoder("10.0.0.7", "00:aa:bb:cc:dd:ee"), Decoder("10.0.0.2", "m2")};
  camera_.devices = {Camera("10.0.0.2", "m2"), Camera("10.0.0.9", "00:aa:bb:cc:dd:ee")};
  Run();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  const std::vector<MacConflict> expected = {{u"00:aa:bb:cc:dd:ee", u"10.0.0.1", u"10.0.0.7"},
                                             {u"00:aa:bb:cc:dd:ee", u"10.0.0.1", u"10.0.0.9"}};
  EXPECT_EQ(outcome_.conflicts, expected);
  EXPECT_EQ(sink_.conflicts(), expected);
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"begin", "disable", "rows 2", "enable", "sort 1 up",
                                                   "renumber", "conflicts 2", "finished"}));

  decoder_.devices = {Decoder("10.0.0.1", "m1"), Decoder("10.0.0.2", "m2")};
  camera_.devices = {};
  Run();
  EXPECT_TRUE(outcome_.conflicts.empty());
  EXPECT_TRUE(sink_.conflicts().empty());
}

TEST_F(SearchCycleTest, FieldRulesForNamesDnsPortsAndLinks) {
  FieldRules(decoder_, camera_);
  Run();

  const auto results = state_.Results();
  EXPECT_EQ(std::string(results[0].msg.dns1, 16), std::string(16, '\0'));
  EXPECT_EQ(std::string(results[0].msg.dns2, 16), "1234567890abcde.");
  EXPECT_STREQ(results[1].msg.dns1, "8.8.8.8");
  EXPECT_EQ(model_.CellText(1, 4), u"录像机录像机录像");
  EXPECT_STREQ(results[1].dev_type, "NVR");
  EXPECT_EQ(model_.CellText(2, 4), u"Gate");
  EXPECT_EQ(model_.CellText(2, 2), u"-1");
  EXPECT_EQ(model_.CellText(2, 5), u"wireless");
  EXPECT_STREQ(results[2].dev_type, "IPCamera");
  EXPECT_EQ(model_.CellText(3, 4), u"DVR");
  EXPECT_EQ(model_.CellText(4, 4), u"IPCamera");
}

TEST_F(SearchCycleTest, FailingDecoderSearchEndsWithAnEmptyList) {
  FailingDecoder(decoder_, camera_);
  model_.AddRow(listview::RowTexts{u"1", u"old"});
  Run();
  EXPECT_EQ(model_.RowCount(), 0);
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"begin", "enable", "sort 1 up", "renumber", "finished"}));
  EXPECT_TRUE(state_.DeviceList().empty());
  EXPECT_EQ(outcome_.decoder_count, -1);
  EXPECT_EQ(outcome_.camera_converted, 0);
}

struct CapacityCase {
  int decoder_devices;
  int camera_devices;
  int extra_bytes;
  int expected_rows;
  int expected_converted;
};

class SearchCapacityTest : public SearchCycleTest, public testing::WithParamInterface<CapacityCase> {};

TEST_P(SearchCapacityTest, CameraRecordsFillOnlyWhatIsLeft) {
  const CapacityCase& c = GetParam();
  Counted(decoder_, camera_, c.decoder_devices, c.camera_devices, c.extra_bytes);
  Run();
  EXPECT_EQ(model_.RowCount(), c.expected_rows);
  EXPECT_EQ(outcome_.camera_converted, c.expected_converted);
  EXPECT_EQ(model_.CellText(c.expected_rows - 1, 0), W(std::to_string(c.expected_rows)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchCapacityTest,
                         testing::Values(CapacityCase{5120, 3, 0, 5120, 0},       // full: camera dropped
                                         CapacityCase{5118, 5, 0, 5120, 2},       // two fit
                                         CapacityCase{2, 200, 0, 202, 200},       // the whole camera buffer
                                         CapacityCase{1, 2, 100, 3, 2},           // partial record ignored
                                         CapacityCase{1, 200, 5000, 201, 200}));  // claim beyond the buffer

TEST_F(SearchCycleTest, BatchingGivesTheSameRowsAsOneByOne) {
  ManyWithDuplicates(decoder_, camera_);

  Run(1);
  const auto one_by_one = Rows();
  EXPECT_EQ(std::count(sink_.calls.begin(), sink_.calls.end(), "rows 1"),
            static_cast<long>(one_by_one.size()));
  for (std::size_t batch : {7u, 256u, 10000u}) {
    Run(batch);
    EXPECT_EQ(Rows(), one_by_one) << "batch " << batch;
  }
}

TEST_F(SearchCycleTest, RowCounterCarriesOverWhileNumbersRestart) {
  decoder_.devices = {Decoder("10.0.0.1", "a"), Decoder("10.0.0.2", "b")};
  Run();
  decoder_.devices = {Decoder("10.0.0.7", "c")};
  Run();
  EXPECT_EQ(state_.RowCounter(), 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.7"}));
  EXPECT_STREQ(state_.KindSlotAt(1).ip, "10.0.0.2");  // earlier slots keep their content
  ASSERT_EQ(state_.DeviceList().size(), 1u);
}

TEST_F(SearchCycleTest, StopBeforeTheLibrariesEndsAtOnce) {
  std::atomic<bool> stop{true};
  decoder_.devices = {Decoder("10.0.0.1", "a")};
  Run(SearchCycle::kDefaultBatchSize, &stop);
  EXPECT_EQ(decoder_.calls, 0);
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"begin", "finished"}));
  EXPECT_TRUE(outcome_.stopped);
}

TEST_F(SearchCycleTest, StopBetweenBatchesLeavesAConsistentList) {
  for (int i = 0; i < 50; ++i)
    decoder_.devices.push_back(Decoder("10.0.0." + std::to_string(i), "m" + std::to_string(i)));
  std::atomic<bool> stop{false};
  sink_.stop = &stop;
  sink_.stop_after_batches = 2;
  Run(10, &stop);
  EXPECT_EQ(sink_.calls,
            (std::vector<std::string>{"begin", "disable", "rows 10", "rows 10", "enable", "finished"}));
  EXPECT_TRUE(outcome_.stopped);
  EXPECT_TRUE(sink_.list_enabled());
  ASSERT_EQ(model_.RowCount(), 20);
  // What the sink holds matches the device list and the row numbers as added.
  EXPECT_EQ(state_.DeviceList().size(), 20u);
  EXPECT_EQ(state_.RowCounter(), 20);
  EXPECT_EQ(model_.CellText(19, 0), u"20");
}

// Closing the window while the decoder library is still searching: the window raises the stop flag
// from its own thread; when the library returns, the cycle ends without touching the list again
// except for its consistent end.
TEST_F(SearchCycleTest, StopRaisedFromAnotherThreadWhileTheLibrarySearches) {
  class BlockingDecoder : public ScriptedDecoder {
   public:
    int SearchDevice(DeviceEntry* results, int capacity) override {
      std::unique_lock<std::mutex> lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      return ScriptedDecoder::SearchDevice(results, capacity);
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
  } decoder;
  decoder.devices = {Decoder("10.0.0.1", "a"), Decoder("10.0.0.2", "b")};
  std::atomic<bool> stop{false};
  SearchCycle cycle(decoder, camera_, state_, sink_);
  std::thread search([&] { cycle.Run(&stop); });
  {
    std::unique_lock<std::mutex> lock(decoder.mutex);
    decoder.changed.wait(lock, [&] { return decoder.entered; });
    stop.store(true);
    decoder.released = true;
    decoder.changed.notify_all();
  }
  search.join();
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"begin", "finished"}));
  EXPECT_TRUE(cycle.Outcome().stopped);
  EXPECT_EQ(model_.RowCount(), 0);
  // The camera library searched at the same time; the cycle waited for it before it ended.
  EXPECT_EQ(camera_.arguments.size(), 4u);
}

// ---- both library searches at once ----------------------------------------------------------------

// Opened once by one thread, waited for by another. The wait gives up after a guard far beyond
// anything a working search needs, so a broken order fails the test instead of hanging it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Each library's search enters only once the other one has entered: a cycle that asked them one
// after the other could never meet this.
TEST_F(SearchCycleTest, BothLibrariesSearchAtTheSameTime) {
  MixedFamilies(decoder_, camera_);
  Gate decoder_entered, camera_entered;
  std::atomic<bool> decoder_met{false}, camera_met{false};
  decoder_.on_enter = [&] {
    decoder_entered.Open();
    decoder_met = camera_entered.Wait();
  };
  camera_.on_enter = [&] {
    camera_entered.Open();
    camera_met = decoder_entered.Wait();
  };
  Run();
  EXPECT_TRUE(decoder_met);
  EXPECT_TRUE(camera_met);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"10.0.0.9", "192.168.1.3", "192.168.1.20"}));
}

// Everything a search leaves behind, to compare two runs of one scenario.
struct SearchResult {
  std::vector<listview::RowTexts> rows;
  std::vector<std::string> sink_calls;
  std::vector<unsigned char> result_bytes;  // the whole result buffer
  std::vector<std::ptrdiff_t> device_list;  // result index of each listed record
  std::vector<std::pair<std::string, std::uint32_t>> kind_table;
  std::int32_t row_counter = 0;
  int decoder_count = 0, camera_records = 0, camera_converted = 0, rows_added = 0;
  std::vector<MacConflict> conflicts;
  bool operator==(const SearchResult&) const = default;
};

enum class Order { DecoderFirst, CameraFirst };

// One scenario searched twice (the row counter and kind table carry over), with one library's
// search held until the other has returned.
SearchResult SearchInOrder(void (*scenario)(ScriptedDecoder&, ScriptedCamera&), Order order) {
  ScriptedDecoder decoder;
  ScriptedCamera camera;
  scenario(decoder, camera);
  SearchState state;
  listview::DeviceListModel model;
  RecordingSink sink(model);
  SearchResult result;
  for (int search = 0; search < 2; ++search) {
    Gate first_returned;
    auto hold = [&] { EXPECT_TRUE(first_returned.Wait()); };
    auto release = [&] { first_returned.Open(); };
    decoder.on_enter = order == Order::CameraFirst ? std::function<void()>(hold) : nullptr;
    decoder.on_return = order == Order::DecoderFirst ? std::function<void()>(release) : nullptr;
    camera.on_enter = order == Order::DecoderFirst ? std::function<void()>(hold) : nullptr;
    camera.on_return = order == Order::CameraFirst ? std::function<void()>(release) : nullptr;
    SearchCycle cycle(decoder, camera, state, sink);
    cycle.Run();
    const SearchOutcome& outcome = cycle.Outcome();
    result.decoder_count = outcome.decoder_count;
    result.camera_records = outcome.camera_records;
    result.camera_converted = outcome.camera_converted;
    result.rows_added = outcome.rows_added;
    result.conflicts = outcome.conflicts;
  }
  for (int row = 0; row < model.RowCount(); ++row) {
    listview::RowTexts texts;
    for (int c = 0; c < listview::kFixedColumns; ++c)
      texts[static_cast<std::size_t>(c)] = model.CellText(row, c);
    result.rows.push_back(texts);
  }
  result.sink_calls = sink.calls;
  const auto records = state.Results();
  const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());
  result.result_bytes.assign(bytes, bytes + records.size_bytes());
  for (const _msg_broadcast_t* listed : state.DeviceList())
    result.device_list.push_back(reinterpret_cast<const DeviceEntry*>(listed) - records.data());
  for (std::size_t slot = 0; slot < kCapacity; ++slot)
    result.kind_table.emplace_back(state.KindSlotAt(slot).ip, state.KindSlotAt(slot).kind);
  result.row_counter = state.RowCounter();
  return result;
}

void FullBufferAndCameraRemainder(ScriptedDecoder& decoder, ScriptedCamera& camera) {
  Counted(decoder, camera, 5118, 5, 0);
}
void WholeCameraBuffer(ScriptedDecoder& decoder, ScriptedCamera& camera) {
  Counted(decoder, camera, 2, 200, 0);
}
void CameraClaimBeyondItsBuffer(ScriptedDecoder& decoder, ScriptedCamera& camera) {
  Counted(decoder, camera, 1, 200, 5000);
}

// The decoder library ending first is the order of two calls in turn; the camera library ending
// first must change nothing: not a row, a record, a list entry or a kind slot.
TEST(SearchCycleOrderTest, TheLibraryThatEndsFirstChangesNothing) {
  const std::pair<const char*, void (*)(ScriptedDecoder&, ScriptedCamera&)> scenarios[] = {
      {"mixed families", MixedFamilies},
      {"shared MAC texts", SharedMacTexts},
      {"field rules", FieldRules},
      {"failing decoder", FailingDecoder},
      {"full buffer", FullBufferAndCameraRemainder},
      {"whole camera buffer", WholeCameraBuffer},
      {"camera claim beyond its buffer", CameraClaimBeyondItsBuffer},
      {"many with duplicates", ManyWithDuplicates},
  };
  for (const auto& [name, scenario] : scenarios) {
    const SearchResult in_turn = SearchInOrder(scenario, Order::DecoderFirst);
    EXPECT_FALSE(in_turn.sink_calls.empty()) << name;
    EXPECT_TRUE(SearchInOrder(scenario, Order::CameraFirst) == in_turn) << name;
  }
}

}  // namespace
}  // namespace vla::discovery
