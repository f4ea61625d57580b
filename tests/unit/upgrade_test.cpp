// The batch upgrade against scripted libraries and a fake window: routing, the three routes'
// sequences, the monitor timer, the refusals of input that does not fit, waiting for workers, and
// the file choice rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/file_filter.h"
#include "platform/text.h"
#include "upgrade/upgrade_batch.h"
#include "upgrade/upgrade_file.h"
#include "upgrade_library_doubles.h"

namespace vla::upgrade {
namespace {

using platform::MessageAnswer;
using platform::MessageStyle;
using platform::U16;
using platform::Utf16ToUtf8;
using test::EventLog;
using test::Gate;

// The window as the upgrade sees it. One lock plays the UI thread: Send runs under it, and the test
// holds it (Ui) whenever it reads or changes the window itself.
class FakeWindow final : public platform::IUiBridge,
                         public platform::ITimers,
                         public platform::IDialogs,
                         public IUpgradeList,
                         public IUpgradeControls,
                         public IDeviceDirectory {
 public:
  // Every dialog is logged into the shared EventLog as "box " plus its text, so tests can order
  // boxes against library calls.
  explicit FakeWindow(EventLog& log) : log_(log) {}

  // ---- the test's side ----
  void Ui(const std::function<void()>& fn) {
    // ui_ is recursive, so a function run here may call Send, which locks again on the same
    // thread, without deadlocking.
    std::lock_guard lock(ui_);
    fn();
  }
  // Waits (generously: the machine may be busy) until pred holds on the UI side.
  bool WaitUntil(const std::function<bool()>& pred) {
    // Polls every 2 ms and releases the lock between tries, so workers blocked in Send can
    // progress while the test waits.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(ui_);
        if (pred()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Runs the queued Post callbacks as the UI thread would. Messages delivered by Post appear in
  // boxes only after this call.
  void DrainPosts() {
    std::deque<std::function<void()>> posts;
    {
      std::lock_guard lock(posts_mutex_);
      // The queue is swapped out first, so posts_mutex_ is not held while callbacks run, and
      // anything they Post waits for the next drain.
      posts.swap(posts_);
    }
    std::lock_guard lock(ui_);
    for (auto& fn : posts) fn();
  }
  // Rows have 11 columns: 0 holds the number, 1 the IP, 2 the port, 4 the type, and 10 the
  // progress the upgrade writes. The rest stay empty.
  void AddRow(const std::string& number, const std::string& ip, const std::string& type,
              const std::string& port = "8000") {
    std::array<std::u16string, 11> row;
    row[0] = U16(number.c_str());
    row[1] = U16(ip.c_str());
    row[2] = U16(port.c_str());
    // The type goes through Utf8ToUtf16, so a UTF-8 byte pair such as "\xc3\xa2" becomes the
    // single unit U+00E2.
    row[4] = platform::Utf8ToUtf16(type);
    rows.push_back(row);
  }
  void SelectAll() {
    // Selects every row index. The walk itself decides the order through NextSelectedRow.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) selected.insert(i);
  }
  // Reads column 10. at() throws for a row that is not there.
  std::string Progress(int row) const { return Utf16ToUtf8(rows.at(static_cast<std::size_t>(row))[10]); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(Utf16ToUtf8(box.text));
    return texts;
  }

  struct Box {
    std::u16string text, caption;
    MessageStyle style;
  };
  // The public fields are the window's state. The test reads and changes them under Ui while
  // workers may run.
  std::vector<std::array<std::u16string, 11>> rows;
  std::set<int> selected;
  std::vector<Box> boxes;
  std::map<int, int> timers;  // running timers: id -> period
  bool search_enabled = true;
  std::u16string user = u"admin", password = u"pw", path_edit;
  std::vector<std::pair<std::u16string, std::uint32_t>> records;  // ip, dev_class; first wins
  // Keyed by IP. KindOf returns nothing for an IP that is not in the map.
  std::map<std::u16string, std::uint32_t> kinds;

  // ---- IUiBridge ----
  bool Send(std::function<void()> fn) override {
    // Runs fn at once under the UI lock and reports it delivered. A worker's Send therefore waits
    // while the test holds Ui.
    std::lock_guard lock(ui_);
    fn();
    return true;
  }
  bool Post(std::function<void()> fn) override {
    std::lock_guard lock(posts_mutex_);
    // Only queues fn. Nothing runs until DrainPosts.
    posts_.push_back(std::move(fn));
    return true;
  }
  // ---- ITimers ----
  void StartTimer(int id, int period_ms) override { timers[id] = period_ms; }
  void KillTimer(int id) override { timers.erase(id); }
  bool IsRunning(int id) const override { return timers.count(id) != 0; }
  // ---- IDialogs ----
  MessageAnswer Ask(std::u16string_view text, std::u16string_view caption, MessageStyle style) override {
    boxes.push_back({std::u16string(text), std::u16string(caption), style});
    log_.Add("box " + Utf16ToUtf8(text));
    return MessageAnswer::Ok;
  }
  // ---- IUpgradeList ----
  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::u16string CellText(int row, int column) const override {
    // Out-of-range cells read as empty rather than failing.
    if (row < 0 || row >= RowCount() || column < 0 || column >= 11) return {};
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  void SetCellText(int row, int column, std::u16string_view text) override {
    if (row < 0 || row >= RowCount() || column < 0 || column >= 11) return;
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    // Each column-10 write is also appended to progress_history under the row's IP at the moment
    // of writing. The history therefore follows a device even after its row moves.
    if (column == 10)
      progress_history[Utf16ToUtf8(rows[static_cast<std::size_t>(row)][1])].push_back(Utf16ToUtf8(text));
  }
  int NextSelectedRow(int after) const override {
    // upper_bound gives the first selected index above after, and -1 ends the walk. With {0, 2,
    // 3}: after -1 gives 0, after 0 gives 2, after 2 gives 3, and after 3 gives -1.
    const auto it = selected.upper_bound(after);
    return it == selected.end() ? -1 : *it;
  }
  // ---- IUpgradeControls ----
  void SetSearchEnabled(bool enabled) override { search_enabled = enabled; }
  std::u16string UserName() const override { return user; }
  std::u16string Password() const override { return password; }
  std::u16string UpgradeFileText() const override { return path_edit; }
  void SetUpgradeFileText(std::u16string_view text) override { path_edit = text; }
  // ---- IDeviceDirectory ----
  std::optional<std::uint32_t> ClassOf(std::u16string_view ip) const override {
    // A linear scan of the vector, so the first record with the IP decides its class.
    for (const auto& [record_ip, dev_class] : records) {
      if (record_ip == ip) return dev_class;
    }
    return std::nullopt;
  }
  std::optional<std::uint32_t> KindOf(std::u16string_view ip) const override {
    const auto it = kinds.find(std::u16string(ip));
    if (it == kinds.end()) return std::nullopt;
    return it->second;
  }

  std::map<std::string, std::vector<std::string>> progress_history;  // by IP, every column-10 text

 private:
  EventLog& log_;
  std::recursive_mutex ui_;
  std::mutex posts_mutex_;
  std::deque<std::function<void()>> posts_;
};

// The class the tests give to a record that is not VL_CAMERA_SEARCH_CLASS.
constexpr std::uint32_t kDecoderClass = 0x4C560100;

// The window is built after the log it refers to, and the batch after the three scripted libraries
// and the window it is handed.
struct Fixture {
  EventLog log;
  FakeWindow window{log};
  test::ScriptedUpgradeDecNetLib decoder{log};
  test::ScriptedUpgradeKorUpSdk camera{log};
  test::ScriptedUpgradeDvrNetSdk recorder{log};
  std::unique_ptr<UpgradeBatch> batch;
  std::vector<std::string> results;  // each device's result as the observer hears it (UI side)

  // The batch receives the one FakeWindow for every UI-side service. The recorder library is
  // marked ready, every result is captured as "ip key", and the same path is set in the batch and
  // the edit. Library log lines therefore end in "/fw/image.img".
  Fixture() {
    batch =
        std::make_unique<UpgradeBatch>(UpgradeServices{decoder, camera, recorder, window, window, window,
                                                       window, window, window, std::chrono::milliseconds(1)});
    batch->SetRecorderReady(1);
    batch->SetResultObserver([this](const std::u16string& ip, std::u16string_view key) {
      results.push_back(Utf16ToUtf8(ip) + " " + Utf16ToUtf8(key));
    });
    batch->SetUpgradeFilePath(u"/fw/image.img");
    window.path_edit = u"/fw/image.img";
  }
  // The batch goes first, while the doubles and the window it refers to still exist.
  ~Fixture() { batch.reset(); }

  void Upgrade() {
    // Runs the command under the UI lock, as a button handler on the UI thread would.
    window.Ui([&] { batch->OnUpgrade(); });
  }
  bool WaitIdle() {
    // Idle means ActiveUpgrades is 0, read under the UI lock.
    return window.WaitUntil([&] { return batch->ActiveUpgrades() == 0; });
  }
  void Tick() {
    // FakeWindow timers never fire, so the test calls the monitor timer's handler itself.
    window.Ui([&] { batch->OnUpgradeMonitorTimer(); });
  }
};

// ---------------------------------------------------------------------------------------------
// Routing

TEST(UpgradeRouting, EachRowGoesToTheLibraryThatServesIt) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> dev_class;  // of the first record with the IP
    std::optional<std::uint32_t> kind;       // kind table
    const char* type;                        // column 4
    int recorder_ready;
    const char* number;    // column 0
    const char* expected;  // "camera", "decoder", "recorder" or "none"
  };
  // The route shows in the log: "bios" is the camera library, "init" the decoder library, and
  // "rec-login" the recorder library. Only rows numbered 1 to 5120 have a slot, and the camera
  // route runs without one. A recorder library that is not ready blocks the recorder route only.
  const Case cases[] = {
      {"camera library record", VL_CAMERA_SEARCH_CLASS, VL_KIND_CAMERA, "AHD_DVR", 1, "1", "camera"},
      {"camera route needs no slot", VL_CAMERA_SEARCH_CLASS, std::nullopt, "AHD_DVR", 1, "0", "camera"},
      {"decoder record first", kDecoderClass, VL_KIND_DVR, "DVR", 1, "1", "recorder"},
      {"kind camera", kDecoderClass, VL_KIND_CAMERA, "DVR", 1, "1", "decoder"},
      {"kind zero", kDecoderClass, 0u, "NVR", 1, "1", "decoder"},
      {"camera word", kDecoderClass, VL_KIND_DVR, "IPCamera", 1, "1", "decoder"},
      {"fifth camera word", std::nullopt, VL_KIND_NVR, "Zeb-IPC", 1, "1", "decoder"},
      {"accented camera word", std::nullopt, VL_KIND_NVR, "C\xc3\xa2mera IP", 1, "1", "decoder"},
      {"camera word is case-sensitive", std::nullopt, VL_KIND_NVR, "ipcamera", 1, "1", "recorder"},
      {"other kind", std::nullopt, 0x12345678u, "IPC-X", 1, "1", "recorder"},
      {"not in the kind table", std::nullopt, std::nullopt, "DVR", 1, "1", "recorder"},
      {"recorder library not started", std::nullopt, VL_KIND_DVR, "DVR", 0, "1", "none"},
      {"decoder route unaffected by the recorder library", std::nullopt, VL_KIND_CAMERA, "IPCamera", 0, "1",
       "decoder"},
      {"number 0 has no slot", std::nullopt, VL_KIND_CAMERA, "IPCamera", 1, "0", "none"},
      {"number 5121 has no slot", std::nullopt, VL_KIND_CAMERA, "IPCamera", 1, "5121", "none"},
      {"number 5120 is the last slot", std::nullopt, VL_KIND_DVR, "DVR", 1, "5120", "recorder"},
      {"no number", std::nullopt, VL_KIND_DVR, "DVR", 1, "x", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Fixture for each case, so no log line or slot carries over.
    Fixture f;
    f.batch->SetRecorderReady(c.recorder_ready);
    f.window.AddRow(c.number, "127.0.0.9", c.type);
    f.window.SelectAll();
    // A later record with the same IP, from the other library, never decides.
    if (c.dev_class) {
      // The second record gives the same IP the other class. Routing by the last record would
      // therefore choose differently.
      f.window.records.emplace_back(u"127.0.0.9", *c.dev_class);
      f.window.records.emplace_back(
          u"127.0.0.9", *c.dev_class == VL_CAMERA_SEARCH_CLASS ? kDecoderClass : VL_CAMERA_SEARCH_CLASS);
    }
    if (c.kind) f.window.kinds[u"127.0.0.9"] = *c.kind;
    f.Upgrade();
    // Let a started camera upgrade end and the workers log in, so nothing is left running.
    for (const auto& started : f.camera.StartedUpgrades()) started.callback(100, -1, 0, started.context);
    ASSERT_TRUE(f.WaitIdle());
    const std::string route = f.log.IndexOf("bios 127.0.0.9 /fw/image.img") >= 0        ? "camera"
                              : f.log.IndexOf("init 127.0.0.9 8000 admin pw") >= 0      ? "decoder"
                              : f.log.IndexOf("rec-login 127.0.0.9 8000 admin pw") >= 0 ? "recorder"
                                                                                        : "none";
    EXPECT_EQ(route, c.expected);
    // A row with no route says nothing: no box is shown.
    if (route == "none") {
      EXPECT_TRUE(f.window.boxes.empty());
    }
  }
}

TEST(UpgradeCommand, WithoutAFileSaysSoAndChangesNothing) {
  Fixture f;
  // With no chosen file, the command stops before reading the selection. It shows one error box,
  // starts no timer, leaves Search enabled and calls no library.
  f.batch->SetUpgradeFilePath(u"");
  f.window.AddRow("1", "127.0.0.9", "IPCamera");
  f.window.SelectAll();
  f.Upgrade();
  ASSERT_EQ(f.window.boxes.size(), 1u);
  EXPECT_EQ(f.window.boxes[0].text, u"UpgradeFileEmpty");
  EXPECT_EQ(f.window.boxes[0].caption, u"Error");
  EXPECT_EQ(f.window.boxes[0].style.icon, platform::MessageIcon::Error);
  EXPECT_TRUE(f.window.timers.empty());
  EXPECT_TRUE(f.window.search_enabled);
  EXPECT_EQ(f.log.Events().size(), 1u);  // only the box
}

// The camera route calls the library during the walk itself, so the log order is the walk's order.
TEST(UpgradeCommand, WalksTheSelectionInListOrderAndStartsTheMonitor) {
  Fixture f;
  // The camera route starts on the walk itself, so its calls show the walk's order.
  for (int i = 1; i <= 4; ++i) {
    const std::string ip = "127.0.0." + std::to_string(i);
    f.window.AddRow(std::to_string(i), ip, "AHD_DVR");
    f.window.records.emplace_back(U16(ip.c_str()), VL_CAMERA_SEARCH_CLASS);
  }
  // The set keeps indices sorted, so {3, 0, 2} is walked as 0, 2, 3, which is IPs .1, .3 and .4.
  f.window.selected = {3, 0, 2};
  f.Upgrade();
  EXPECT_EQ(f.log.Events(),
            (std::vector<std::string>{"bios 127.0.0.1 /fw/image.img", "bios 127.0.0.3 /fw/image.img",
                                      "bios 127.0.0.4 /fw/image.img"}));
  // Starting an upgrade starts the monitor timer with its period and disables Search.
  EXPECT_EQ(f.window.timers.at(kUpgradeMonitorTimer), kUpgradeMonitorPeriodMs);
  EXPECT_FALSE(f.window.search_enabled);
  // Ends each camera upgrade. Once idle, a single tick gives Search back and kills the timer.
  for (const auto& started : f.camera.StartedUpgrades()) started.callback(100, -1, 0, started.context);
  ASSERT_TRUE(f.WaitIdle());
  f.Tick();
  EXPECT_TRUE(f.window.search_enabled);
  EXPECT_TRUE(f.window.timers.empty());
}

// The walk only routes and starts: a login that waits (Argon2id, a device that does not answer)
// holds its own worker, never the UI thread, and its slot counts as busy from the dispatch on.
TEST(UpgradeCommand, TheWalkReturnsWhileLoginsWait) {
  Fixture f;
  // The two gates hold the two logins and the third device's upgrade. OpenAtExit opens them on any
  // early exit, so no worker stays blocked past the test.
  auto logins = std::make_shared<Gate>();
  auto upgrade = std::make_shared<Gate>();
  const test::OpenAtExit open_logins{logins};
  const test::OpenAtExit open_upgrade{upgrade};
  f.window.AddRow("1", "127.0.0.70", "IPCamera");
  f.window.AddRow("2", "127.0.0.71", "NVR");
  f.window.AddRow("3", "127.0.0.72", "IPCamera");  // logs in at once, then its upgrade waits
  f.window.SelectAll();
  f.decoder.SetScript("127.0.0.70", {0, {50, 100}, VL_UPGRADE_OK, nullptr, 0, logins});
  f.recorder.SetScript("127.0.0.71", {0, 0, false, {1}, {100}, logins});
  f.decoder.SetScript("127.0.0.72", {0, {10, 100}, VL_UPGRADE_OK, upgrade, 1, nullptr});

  // The walk runs on a thread of its own playing the UI thread, so a walk that waited for a login
  // fails here instead of hanging the test.
  std::atomic<bool> walked{false};
  std::thread ui([&] {
    f.Upgrade();
    walked = true;
  });
  bool returned = false;
  // 30000 tries of 2 ms give the same 60-second limit as WaitUntil.
  for (int i = 0; i < 30000 && !(returned = walked.load()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // If the walk is stuck, opening both gates lets it finish, so join below cannot hang.
  if (!returned) {
    logins->Open();
    upgrade->Open();
  }
  ui.join();
  ASSERT_TRUE(returned) << "the walk waited for a login";

  // The third device reaches 10% while the first two still wait on their logins.
  ASSERT_TRUE(f.window.WaitUntil([&] { return f.window.Progress(2) == "10%......"; }));
  f.window.Ui([&] {
    // Row number n uses slot n − 1, so rows 1 and 2 hold slots 0 and 1 while their logins wait.
    EXPECT_TRUE(f.batch->SlotBusy(0));
    EXPECT_TRUE(f.batch->SlotBusy(1));
    EXPECT_EQ(f.batch->ActiveUpgrades(), 3);
    EXPECT_TRUE(f.window.boxes.empty());
  });
  // Timer 100 counts the slots that are logging in, and sends no heartbeat to a connection whose
  // login has not succeeded. Heartbeats go out in slot order: once 127.0.0.72 has had its one,
  // 127.0.0.70 (slot 0) has been passed.
  f.Tick();
  // Heartbeats go out on another thread, so the test waits for the last one before checking that
  // slot 0 got none.
  ASSERT_TRUE(f.window.WaitUntil([&] { return f.log.Count("heartbeat 127.0.0.72") == 1; }));
  EXPECT_EQ(f.log.Count("heartbeat 127.0.0.70"), 0);
  f.window.Ui([&] {
    EXPECT_FALSE(f.window.search_enabled);
    EXPECT_TRUE(f.window.timers.count(kUpgradeMonitorTimer));
  });

  // A file dialog opened meanwhile forgets the choice: the devices keep the file of their dispatch.
  f.window.Ui([&] { f.batch->SetUpgradeFilePath(u""); });
  logins->Open();
  upgrade->Open();
  ASSERT_TRUE(f.WaitIdle());
  EXPECT_EQ(f.log.Count("upgrade 127.0.0.70 /fw/image.img"), 1);
  EXPECT_EQ(f.log.Count("rec-upgrade 127.0.0.71 /fw/image.img"), 1);
  // Result boxes from the workers arrive by Post, so the queue is drained before reading them.
  f.window.DrainPosts();
  std::vector<std::string> messages = f.window.Messages();
  // The three workers end in any order. The decoder messages put four spaces between IP and key,
  // and the recorder message puts none.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"127.0.0.70    UpgradeOK", "127.0.0.71UpgradeOK",
                                                "127.0.0.72    UpgradeOK"}));
  // Every decoder record was released.
  EXPECT_EQ(f.decoder.LiveRecords(), 0u);
  f.Tick();
  EXPECT_TRUE(f.window.search_enabled);
}

// Logins run at once on their workers, never more than kConcurrentLogins (each holds its key
// derivation's memory).
TEST(UpgradeCommand, LoginsRunSideBySideUpToTheBound) {
  Fixture f;
  // One counter is shared by both libraries, so the bound covers logins across routes.
  test::LoginCounter counter;
  f.decoder.CountLoginsIn(&counter);
  f.recorder.CountLoginsIn(&counter);
  auto logins = std::make_shared<Gate>();
  const test::OpenAtExit open_logins{logins};
  // Four more devices than the bound, so at least four logins must wait for a free place.
  const int devices = kConcurrentLogins + 4;
  for (int i = 0; i < devices; ++i) {
    const std::string ip = "127.0.1." + std::to_string(i + 1);
    // Rows alternate between the decoder route ("IPCamera") and the recorder route ("DVR").
    f.window.AddRow(std::to_string(i + 1), ip, i % 2 == 0 ? "IPCamera" : "DVR");
    f.decoder.SetScript(ip, {0, {100}, VL_UPGRADE_OK, nullptr, 0, logins});
    f.recorder.SetScript(ip, {0, 0, false, {1}, {100}, logins});
  }
  f.window.SelectAll();
  f.Upgrade();
  // While the gate holds them, exactly the bound is running. The next logins start only when these
  // return.
  ASSERT_TRUE(f.window.WaitUntil([&] { return counter.Running() == kConcurrentLogins; }));
  logins->Open();
  ASSERT_TRUE(f.WaitIdle());
  // Most() is the peak of concurrent logins, which never went past the bound.
  EXPECT_EQ(counter.Most(), kConcurrentLogins);
  f.window.DrainPosts();
  // Every device reports a result, even those that waited for a login place.
  EXPECT_EQ(f.results.size(), static_cast<std::size_t>(devices));
  for (const std::string& result : f.results)
    EXPECT_NE(result.find("UpgradeOK"), std::string::npos) << result;
}

// ---------------------------------------------------------------------------------------------
// Decoder route

TEST(DecoderRoute, WorkerAndCallbackSequences) {
  struct Case {
    const char* name;
    std::vector<int> percents;
    int result;
    std::vector<std::string> messages;  // after message 1125 has been handled
    std::string final_text;
  };
  // A failure ends at "0%". When 100 was reported and the result is then a failure, both the
  // failure and the success are said. Result 3 without a 100 says nothing and keeps the last
  // percent. 100000 gives no text that fits the column, so column 10 is never written.
  const Case cases[] = {
      {"success", {0, 45, 100}, VL_UPGRADE_OK, {"127.0.0.5    UpgradeOK"}, "100%......"},
      {"failure", {10}, VL_UPGRADE_FAILED, {"127.0.0.5UpgradeFailed"}, "0%"},
      {"network failure", {10, 20}, VL_UPGRADE_NETWORK_ERROR, {"127.0.0.5NetwordInvalid"}, "0%"},
      {"100 reported, then failed",
       {50, 100},
       VL_UPGRADE_FAILED,
       {"127.0.0.5UpgradeFailed", "127.0.0.5    UpgradeOK"},
       "0%"},
      {"other result, no 100: silent", {30}, 3, {}, "30%......"},
      {"a percent too wide for the column", {100000}, 3, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Number 7 takes slot 6, which the check below finds free afterwards.
    f.window.AddRow("7", "127.0.0.5", "IPCamera", "9001");
    f.window.SelectAll();
    f.decoder.SetScript("127.0.0.5", {0, c.percents, c.result, nullptr, 0});
    f.Upgrade();
    ASSERT_TRUE(f.WaitIdle());
    f.window.DrainPosts();
    EXPECT_EQ(f.window.Messages(), c.messages);
    EXPECT_EQ(f.results.size(), c.messages.size());
    EXPECT_EQ(f.window.Progress(0), c.final_text);
    EXPECT_EQ(f.log.Count("logout 127.0.0.5"), 1);
    EXPECT_EQ(f.log.Count("deinit 127.0.0.5"), 1);
    // The login is ended before the library is shut down, and each happens once whatever the
    // result.
    EXPECT_LT(f.log.IndexOf("logout 127.0.0.5"), f.log.IndexOf("deinit 127.0.0.5"));
    // The upgrade call immediately follows the login in the log.
    EXPECT_EQ(f.log.IndexOf("upgrade 127.0.0.5 /fw/image.img"), f.log.IndexOf("login 127.0.0.5") + 1);
    EXPECT_EQ(f.decoder.LiveRecords(), 0u);
    EXPECT_FALSE(f.batch->SlotBusy(6));
    // Stops at the first percent over 100, because such a percent was never shown. History entries
    // are compared in order.
    for (std::size_t i = 0; i < c.percents.size() && c.percents[i] <= 100; ++i) {
      EXPECT_EQ(f.window.progress_history["127.0.0.5"].at(i), std::to_string(c.percents[i]) + "%......");
    }
  }
}

// Login results 1 and -1 are both refusals. Each device gets its own Error box, its record is
// released, and no upgrade is called.
TEST(DecoderRoute, LoginRefusedIsSaidAndTheRecordReleased) {
  Fixture f;
  f.window.AddRow("1", "127.0.0.5", "IPCamera");
  f.window.AddRow("2", "127.0.0.6", "IPCamera");
  f.window.SelectAll();
  f.decoder.SetScript("127.0.0.5", {1, {}, 0, nullptr, 0});
  f.decoder.SetScript("127.0.0.6", {-1, {}, 0, nullptr, 0});
  f.Upgrade();
  ASSERT_TRUE(f.WaitIdle());
  std::vector<std::string> messages = f.window.Messages();
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"127.0.0.5LoginFailed", "127.0.0.6LoginFailed"}));
  EXPECT_EQ(f.window.boxes[0].caption, u"Error");
  EXPECT_EQ(f.window.boxes[0].style.icon, platform::MessageIcon::Error);
  EXPECT_EQ(f.decoder.LiveRecords(), 0u);
  EXPECT_EQ(f.log.IndexOf("upgrade 127.0.0.5 /fw/image.img"), -1);
  EXPECT_FALSE(f.batch->SlotBusy(0));
  // The next tick ends the batch.
  f.Tick();
  EXPECT_TRUE(f.window.search_enabled);
  EXPECT_TRUE(f.window.timers.empty());
}

TEST(DecoderRoute, UpdatesFollowTheDeviceThroughASortAndMissRowsThatAreGone) {
  Fixture f;
  auto gate = std::make_shared<Gate>();
  f.window.AddRow("1", "127.0.0.5", "IPCamera");
  f.window.AddRow("2", "127.0.0.6", "IPCamera");
  f.window.AddRow("3", "127.0.0.7", "IPCamera");
  // Only rows 0 and 1 are selected, so the device at .7 is never upgraded.
  f.window.selected = {0, 1};
  f.decoder.SetScript("127.0.0.5", {0, {10, 60}, VL_UPGRADE_OK, gate, 1});
  f.decoder.SetScript("127.0.0.6", {0, {10, 100}, VL_UPGRADE_OK, gate, 1});
  f.Upgrade();
  // Both workers are held after their first percent, 10.
  ASSERT_TRUE(gate->WaitUntilWaiting());
  ASSERT_TRUE(f.window.WaitUntil(
      [&] { return f.window.Progress(0) == "10%......" && f.window.Progress(1) == "10%......"; }));
  f.window.Ui([&] {
    // Sorted by another column: row 2 now first; row number 2 disappears from the list.
    std::swap(f.window.rows[0], f.window.rows[2]);
    f.window.rows[1][0] = u"9";
  });
  // After the release, updates find the row by its number in column 0. Number 1 (.5) now sits in
  // row 2 and gets 60%. No row carries number 2, so the update for .6 is dropped and row 1 keeps
  // 10%.
  gate->Open();
  ASSERT_TRUE(f.WaitIdle());
  f.window.DrainPosts();
  EXPECT_EQ(f.window.Progress(2), "60%......");  // 127.0.0.5, moved to the bottom
  EXPECT_EQ(f.window.Progress(1), "10%......");  // 127.0.0.6, no row carries its number any more
  EXPECT_EQ(f.window.Progress(0), "");
  // Only .6 reached 100. No row carries its number, so its message has an empty address.
  EXPECT_EQ(f.window.Messages(), (std::vector<std::string>{"    UpgradeOK"}));
}

TEST(DecoderRoute, HeartbeatsGoToBusyCameraWordRowsAndNeverMeetARelease) {
  Fixture f;
  auto gate = std::make_shared<Gate>();
  // Every row has the camera kind. "Zeb-IPC" routes to the decoder library yet gets no heartbeat,
  // while "IPkamepa" and "IP kamera" do.
  const char* types[] = {"IPCamera", "IPkamepa", "Zeb-IPC", "IP kamera"};
  for (int i = 0; i < 4; ++i) {
    const std::string ip = "127.0.0." + std::to_string(10 + i);
    f.window.AddRow(std::to_string(i + 1), ip, types[i]);
    f.window.kinds[U16(ip.c_str())] = VL_KIND_CAMERA;
    f.decoder.SetScript(ip, {0, {5, 100}, VL_UPGRADE_OK, gate, 1});
  }
  f.window.SelectAll();
  f.Upgrade();
  // All four workers have shown their first percent, so every slot is busy before the tick.
  ASSERT_TRUE(f.window.WaitUntil([&] { return f.window.progress_history.size() == 4; }));
  f.Tick();
  // Sent by the heartbeat thread, in slot order: once the last one is out, the others are too.
  ASSERT_TRUE(f.window.WaitUntil([&] { return f.log.Count("heartbeat 127.0.0.13") == 1; }));
  EXPECT_EQ(f.log.Count("heartbeat 127.0.0.10"), 1);
  EXPECT_EQ(f.log.Count("heartbeat 127.0.0.11"), 1);
  EXPECT_EQ(f.log.Count("heartbeat 127.0.0.12"), 0);  // "Zeb-IPC" rows get none
  EXPECT_EQ(f.log.Count("heartbeat 127.0.0.13"), 1);
  EXPECT_FALSE(f.window.search_enabled);
  // Ticks keep coming while the workers release their connections.
  gate->Open();
  std::atomic<bool> done{false};
  // Ticks run without pause while the workers log out. HeartbeatsOnReleased then shows that no
  // heartbeat reached a released connection.
  std::thread ticker([&] {
    while (!done) f.Tick();
  });
  ASSERT_TRUE(f.WaitIdle());
  done = true;
  ticker.join();
  EXPECT_EQ(f.decoder.HeartbeatsOnReleased(), 0);
  f.Tick();
  EXPECT_TRUE(f.window.search_enabled);
}

// ---------------------------------------------------------------------------------------------
// Recorder route

TEST(RecorderRoute, WorkerSequences) {
  using Script = test::ScriptedUpgradeDvrNetSdk::Script;
  struct Case {
    const char* name;
    Script script;
    std::vector<std::string> shown;  // column-10 texts in order
    std::string message;
    int state_calls;
  };
  // Column 10 ends at "0%" in every case. Polling ends when the state call gives 0, and that is a
  // failure before 100. A percent of -1, or any above 100, ends as a network failure. INT32_MIN
  // has no text that fits, so it is not shown at all.
  const Case cases[] = {
      {"success", {0, 0, false, {1}, {0, 35, 100}}, {"0%", "35%", "100%", "0%"}, "127.0.0.8UpgradeOK", 3},
      {"state 0 at once", {0, 0, false, {0}, {50}}, {"0%"}, "127.0.0.8UpgradeFailed", 1},
      {"stops before 100",
       {0, 0, false, {1, 1, 0}, {20, 40}},
       {"20%", "40%", "0%"},
       "127.0.0.8UpgradeFailed",
       3},
      {"-1 ends at once", {0, 0, false, {1}, {-1}}, {"-1%", "0%"}, "127.0.0.8NetwordInvalid", 1},
      {"above 100", {0, 0, false, {1}, {10, 101}}, {"10%", "101%", "0%"}, "127.0.0.8NetwordInvalid", 2},
      {"too wide for the column", {0, 0, false, {1}, {INT32_MIN}}, {"0%"}, "127.0.0.8NetwordInvalid", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.window.AddRow("3", "127.0.0.8", "NVR", "6000");
    f.window.SelectAll();
    f.recorder.SetScript("127.0.0.8", c.script);
    f.Upgrade();
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.window.progress_history["127.0.0.8"], c.shown);
    EXPECT_EQ(f.window.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(f.recorder.StateCalls("127.0.0.8"), c.state_calls);
    EXPECT_EQ(f.log.Count("rec-logout 127.0.0.8"), 1);
    // The logout comes before the result box.
    EXPECT_LT(f.log.IndexOf("rec-logout 127.0.0.8"), f.log.IndexOf("box " + c.message));
    const std::vector<std::string> events = f.log.Events();
    ASSERT_GE(events.size(), 4u);
    // The two connection settings are made before the login, followed by the login and the upgrade
    // with the row's port 6000.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
              (std::vector<std::string>{"rec-connect-time 1600 1", "rec-reconnect 15000 1",
                                        "rec-login 127.0.0.8 6000 admin pw",
                                        "rec-upgrade 127.0.0.8 /fw/image.img"}));
    // Number 3 frees slot 2 at the end.
    EXPECT_FALSE(f.batch->SlotBusy(2));
  }
}

TEST(RecorderRoute, RefusalsAreSaidPerDevice) {
  using Script = test::ScriptedUpgradeDvrNetSdk::Script;
  Fixture f;
  f.window.AddRow("1", "127.0.0.21", "DVR");
  f.window.AddRow("2", "127.0.0.22", "DVR");
  f.window.SelectAll();
  // A login result of -1 is refused. The next script logs in but has its upgrade refused.
  f.recorder.SetScript("127.0.0.21", Script{-1, 0, false, {1}, {100}});
  f.recorder.SetScript("127.0.0.22", Script{0, 0, true, {1}, {100}});
  f.Upgrade();
  ASSERT_TRUE(f.WaitIdle());
  std::vector<std::string> messages = f.window.Messages();
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"127.0.0.21LoginFailed", "127.0.0.22UpgradeFailed"}));
  EXPECT_EQ(f.log.Count("rec-logout 127.0.0.22"), 1);  // the refused upgrade's login is ended
  EXPECT_EQ(f.log.Count("rec-logout 127.0.0.21"), 0);  // a failed login has nothing to end
  std::sort(f.results.begin(), f.results.end());
  // The observer hears the IP and the bare key separately from the box text.
  EXPECT_EQ(f.results, (std::vector<std::string>{"127.0.0.21 LoginFailed", "127.0.0.22 UpgradeFailed"}));
  EXPECT_EQ(f.batch->ActiveUpgrades(), 0);
  EXPECT_FALSE(f.batch->SlotBusy(1));
}

// ---------------------------------------------------------------------------------------------
// Camera route

struct CameraFixture : Fixture {
  CameraFixture() {
    window.AddRow("1", "127.0.0.30", "AHD_DVR");
    window.AddRow("2", "127.0.0.31", "AHD_DVR");
    window.AddRow("3", "127.0.0.30", "AHD_DVR");  // the same device shown twice
    window.records.emplace_back(u"127.0.0.30", VL_CAMERA_SEARCH_CLASS);
    window.selected = {0};
  }
  // The library reports from a thread of its own.
  void Report(int total, int current, int error) {
    // Copied, so the callback and context stay valid in the thread below.
    const auto started = camera.StartedUpgrades().at(0);
    // The callback runs on another thread and is joined, so the report arrives off the test
    // thread, as from the library, and ends before the checks.
    std::thread([&] { started.callback(total, current, error, started.context); }).join();
  }
};

// (0, 5) is skipped because the total is zero. (200, 150) gives 150 × 100 / 200 = 75%. Every row
// with the device's IP is written, so each report appears twice in the history.
TEST(CameraRoute, SuccessRebootsFirstThenSaysSoAndEveryRowOfTheDeviceReadsZero) {
  CameraFixture f;
  f.Upgrade();
  EXPECT_EQ(f.log.IndexOf("bios 127.0.0.30 /fw/image.img"), 0);
  f.Report(100, 10, 0);
  f.Report(0, 5, 0);  // nothing to divide by: no change
  f.Report(200, 150, 0);
  EXPECT_EQ(f.window.Progress(0), "75%");
  EXPECT_EQ(f.window.Progress(2), "75%");
  EXPECT_EQ(f.window.Progress(1), "");
  EXPECT_FALSE(f.window.search_enabled);
  f.Tick();  // the camera upgrade still runs: the batch goes on
  EXPECT_FALSE(f.window.search_enabled);
  EXPECT_TRUE(f.window.timers.count(kUpgradeMonitorTimer));
  // The final report reboots, says so, sets "0%", and gives Search back with no tick needed,
  // because nothing else is running.
  f.Report(100, -1, 0);
  EXPECT_LT(f.log.IndexOf("reboot 127.0.0.30"), f.log.IndexOf("box 127.0.0.30UpgradeOK"));
  EXPECT_EQ(f.window.boxes.back().caption, u"Message");
  EXPECT_EQ(f.window.Progress(0), "0%");
  EXPECT_EQ(f.window.Progress(2), "0%");
  EXPECT_TRUE(f.window.search_enabled);
  EXPECT_EQ(f.batch->ActiveUpgrades(), 0);
  EXPECT_EQ(f.window.progress_history["127.0.0.30"],
            (std::vector<std::string>{"10%", "10%", "75%", "75%", "0%", "0%"}));
}

TEST(CameraRoute, FailureAndRefusal) {
  {
    CameraFixture f;
    f.Upgrade();
    f.Report(100, 40, 0);
    // A nonzero error ends the upgrade as a failure, without a reboot. Search comes back at once.
    f.Report(100, 40, KOR_ERR_NETWORK);
    EXPECT_EQ(f.window.Messages(), std::vector<std::string>{"127.0.0.30UpgradeFailed"});
    EXPECT_EQ(f.window.boxes.back().style.icon, platform::MessageIcon::Error);
    EXPECT_EQ(f.window.Progress(0), "40%");  // the row keeps its last text
    EXPECT_EQ(f.log.IndexOf("reboot 127.0.0.30"), -1);
    EXPECT_TRUE(f.window.search_enabled);
  }
  {
    CameraFixture f;
    // The library refuses to start. The box shows only the key with a Warning icon, while the
    // observer still receives the IP.
    f.camera.refusal = KOR_ERR_INVALID_FILE_TYPE;
    f.Upgrade();
    EXPECT_EQ(f.window.Messages(), std::vector<std::string>{"InvalidFileType"});
    EXPECT_EQ(f.results, std::vector<std::string>{"127.0.0.30 InvalidFileType"});
    EXPECT_EQ(f.window.boxes.back().style.icon, platform::MessageIcon::Warning);
    EXPECT_EQ(f.batch->ActiveUpgrades(), 0);
    // Nothing runs: the next tick gives Search back.
    f.Tick();
    EXPECT_TRUE(f.window.search_enabled);
  }
}

TEST(CameraRoute, AFinalReportLeavesSearchDisabledWhileOtherDevicesUpgrade) {
  CameraFixture f;
  auto gate = std::make_shared<Gate>();
  f.window.AddRow("4", "127.0.0.40", "IPCamera");
  // Selects the camera device and a decoder device whose worker the gate holds.
  f.window.selected = {0, 3};
  f.decoder.SetScript("127.0.0.40", {0, {50, 100}, VL_UPGRADE_OK, gate, 1});
  f.Upgrade();
  ASSERT_TRUE(gate->WaitUntilWaiting());
  f.Report(100, -1, 0);
  // Search stays disabled because the decoder upgrade is still active.
  f.window.Ui([&] { EXPECT_FALSE(f.window.search_enabled); });
  gate->Open();
  ASSERT_TRUE(f.WaitIdle());
  f.Tick();
  EXPECT_TRUE(f.window.search_enabled);
}

// ---------------------------------------------------------------------------------------------
// Input that does not fit the libraries' buffers is refused, never cut

TEST(UpgradeInput, TextsThatDoNotFitAreRefused) {
  // Each é is two UTF-8 bytes. The path has 4 + 90 + 1 + 90 = 185 characters but 4 + 180 + 1 + 180
  // = 365 bytes, so the limit counts bytes.
  const std::u16string long_path =
      u"/fw/" + std::u16string(90, u'\u00e9') + u"/" + std::u16string(90, u'\u00e9');
  struct Case {
    const char* name;
    std::u16string user, password, ip, path;
    std::vector<std::string> messages;
    bool per_device;  // said for each row, not once for the batch
    bool logs_in;
  };
  // User name and password are limited to 23 bytes, and twelve é make 24 bytes. These are said
  // once for the batch. The address is limited to 15 characters and, like the path, is refused per
  // device with the IP before the key.
  const Case cases[] = {
      {"23-byte user and password fit",
       std::u16string(23, u'u'),
       std::u16string(23, u'p'),
       u"127.0.0.50",
       u"/fw/image.img",
       {},
       false,
       true},
      {"24-byte user",
       std::u16string(24, u'u'),
       u"pw",
       u"127.0.0.50",
       u"/fw/image.img",
       {"UserNameTooLong"},
       false,
       false},
      {"password of 12 two-byte characters",
       u"admin",
       std::u16string(12, u'\u00e9'),
       u"127.0.0.50",
       u"/fw/image.img",
       {"PasswordTooLong"},
       false,
       false},
      {"15-character address", u"admin", u"pw", u"127.000.000.050", u"/fw/image.img", {}, false, true},
      {"16-character address",
       u"admin",
       u"pw",
       u"127.0000.000.050",
       u"/fw/image.img",
       {"127.0000.000.050AddressTooLong"},
       true,
       false},
      {"path over 259 bytes",
       u"admin",
       u"pw",
       u"127.0.0.50",
       long_path,
       {"127.0.0.50UpgradePathTooLong"},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.window.user = c.user;
    f.window.password = c.password;
    f.batch->SetUpgradeFilePath(c.path);
    // Two rows: a refused user name or password is said once for the batch.
    f.window.AddRow("1", Utf16ToUtf8(c.ip), "DVR");
    f.window.AddRow("2", Utf16ToUtf8(c.ip), "DVR");
    f.window.SelectAll();
    f.Upgrade();
    ASSERT_TRUE(f.WaitIdle());
    std::vector<std::string> expected = c.messages;
    // Per-device refusals appear once for each of the two rows.
    if (c.per_device) expected.push_back(expected.front());
    std::vector<std::string> shown;
    // Success boxes from the cases that fit are dropped, leaving only refusals.
    for (const std::string& m : f.window.Messages()) {
      if (m.find("UpgradeOK") == std::string::npos) shown.push_back(m);
    }
    EXPECT_EQ(shown, expected);
    // The login is tried only when every text fits.
    EXPECT_EQ(f.log.IndexOf("rec-login " + Utf16ToUtf8(c.ip) + " 8000 " + Utf16ToUtf8(c.user) + " " +
                            Utf16ToUtf8(c.password)) >= 0,
              c.logs_in);
  }
}

// ---------------------------------------------------------------------------------------------
// Shutdown waits for every upgrade

TEST(UpgradeShutdown, WaitsForWorkersAndCameraReportsBeforeReturning) {
  Fixture f;
  auto gate = std::make_shared<Gate>();
  f.window.AddRow("1", "127.0.0.60", "IPCamera");
  f.window.AddRow("2", "127.0.0.61", "AHD_DVR");
  f.window.records.emplace_back(u"127.0.0.61", VL_CAMERA_SEARCH_CLASS);
  f.window.SelectAll();
  f.decoder.SetScript("127.0.0.60", {0, {50, 100}, VL_UPGRADE_OK, gate, 1});
  f.Upgrade();
  ASSERT_TRUE(gate->WaitUntilWaiting());
  // One decoder worker is held at the gate, and one camera upgrade waits for its report.
  EXPECT_EQ(f.batch->ActiveUpgrades(), 2);

  std::atomic<bool> returned{false};
  std::thread closer([&] {
    f.batch->Shutdown();
    returned = true;
  });
  gate->Open();
  // Once the worker ends, only the camera upgrade stays active, and Shutdown has not returned.
  ASSERT_TRUE(f.window.WaitUntil([&] { return f.batch->ActiveUpgrades() == 1; }));
  EXPECT_FALSE(returned);  // the camera upgrade has not reported its end
  const auto started = f.camera.StartedUpgrades().at(0);
  // The final camera report is the last thing Shutdown waits for.
  started.callback(100, -1, 0, started.context);
  closer.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(f.decoder.LiveRecords(), 0u);
  // After the shutdown nothing new starts.
  f.Upgrade();
  // Still one login: after Shutdown, the command starts nothing.
  EXPECT_EQ(f.log.Count("login 127.0.0.60"), 1);
}

// ---------------------------------------------------------------------------------------------
// The upgrade file

class ScriptedFileDialog final : public platform::IFileDialog {
 public:
  std::optional<std::u16string> answer;
  std::u16string filter;
  bool must_exist = false;
  std::function<void()> while_open;
  // Records the filter and the must-exist flag, runs while_open as if the dialog were open, and
  // returns answer. Nothing means cancelled.
  std::optional<std::u16string> GetOpenFileName(std::u16string_view f, bool exist) override {
    filter = f;
    must_exist = exist;
    if (while_open) while_open();
    return answer;
  }
};

TEST(UpgradeFile, ChoiceRules) {
  // 123 + 4 = 127 characters. The next line gives 1 + 125 + 1 = 127.
  const std::u16string name127 = std::u16string(123, u'n') + u".img";
  const std::u16string folder127 = u"/" + std::u16string(125, u'd') + u"/";
  struct Case {
    const char* name;
    bool by_drop;
    std::vector<std::u16string> files;  // the dialog's answer is files[0] (none: cancelled)
    bool on_path_edit;
    std::u16string expected_path;  // the chosen file afterwards
    std::u16string expected_edit;  // the path edit afterwards (it showed "/old.img")
    std::vector<std::string> messages;
  };
  // A refused name clears the chosen file but keeps the edit's text. Two files dropped on the edit
  // take the first one and also warn. Dropped beside the edit, they take nothing yet still warn.
  // One file beside the edit, or a path over 259 characters, is ignored silently. A folder is
  // accepted.
  const Case cases[] = {
      {"dialog: a file", false, {u"/fw/a.img"}, true, u"/fw/a.img", u"/fw/a.img", {}},
      {"dialog: cancelled", false, {}, true, u"", u"/old.img", {}},
      {"dialog: 127-character name and folder",
       false,
       {folder127 + name127},
       true,
       folder127 + name127,
       folder127 + name127,
       {}},
      {"dialog: 128-character name",
       false,
       {u"/fw/x" + name127},
       true,
       u"",
       u"/old.img",
       {"FileNameIsTooLong"}},
      {"dialog: 128-character folder",
       false,
       {u"/x" + folder127 + u"a.img"},
       true,
       u"",
       u"/old.img",
       {"FileNameIsTooLong"}},
      {"dialog: no folder at all", false, {name127}, true, name127, name127, {}},
      {"drop: one file on the edit", true, {u"/fw/b.tar"}, true, u"/fw/b.tar", u"/fw/b.tar", {}},
      {"drop: two files on the edit",
       true,
       {u"/fw/b.tar", u"/fw/c.tar"},
       true,
       u"/fw/b.tar",
       u"/fw/b.tar",
       {"FileIsTooMany"}},
      {"drop: two files beside the edit",
       true,
       {u"/fw/b.tar", u"/fw/c.tar"},
       false,
       u"/old.img",
       u"/old.img",
       {"FileIsTooMany"}},
      {"drop: one file beside the edit", true, {u"/fw/b.tar"}, false, u"/old.img", u"/old.img", {}},
      {"drop: a folder", true, {u"/fw/images"}, true, u"/fw/images", u"/fw/images", {}},
      {"drop: 128-character name", true, {u"/fw/x" + name127}, true, u"", u"/old.img", {"FileNameIsTooLong"}},
      {"drop: a path over 259 characters is ignored",
       true,
       {u"/" + std::u16string(300, u'a')},
       true,
       u"/old.img",
       u"/old.img",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.batch->SetUpgradeFilePath(u"/old.img");
    f.window.path_edit = u"/old.img";
    ScriptedFileDialog file_dialog;
    // The window serves as both the controls and the dialogs for the choice.
    UpgradeFileChoice choice(*f.batch, f.window, f.window, file_dialog);
    if (c.by_drop) {
      choice.OnDropFiles(c.files, c.on_path_edit);
    } else {
      if (!c.files.empty()) file_dialog.answer = c.files[0];
      // The earlier choice is forgotten as soon as the dialog opens.
      file_dialog.while_open = [&] { EXPECT_EQ(f.batch->UpgradeFilePath(), u""); };
      choice.OnSelectUpgradeFile();
      // The dialog gets the upgrade filter and must be limited to files that exist.
      EXPECT_EQ(file_dialog.filter, kUpgradeFileFilter);
      EXPECT_TRUE(file_dialog.must_exist);
    }
    EXPECT_EQ(f.batch->UpgradeFilePath(), c.expected_path);
    EXPECT_EQ(f.window.path_edit, c.expected_edit);
    EXPECT_EQ(f.window.Messages(), c.messages);
    // Every warning from the choice uses the "Message" caption and the Warning icon.
    for (const auto& box : f.window.boxes) {
      EXPECT_EQ(box.caption, u"Message");
      EXPECT_EQ(box.style.icon, platform::MessageIcon::Warning);
    }
  }
}

TEST(UpgradeFile, CancelledDialogThenUpgradeSaysNoFile) {
  Fixture f;
  ScriptedFileDialog file_dialog;
  UpgradeFileChoice choice(*f.batch, f.window, f.window, file_dialog);
  file_dialog.answer = u"/fw/a.img";
  choice.OnSelectUpgradeFile();
  file_dialog.answer.reset();
  // Cancelling clears the chosen file but leaves the edit showing "/fw/a.img", so the upgrade
  // still reports no file.
  choice.OnSelectUpgradeFile();
  EXPECT_EQ(f.window.path_edit, u"/fw/a.img");
  f.window.AddRow("1", "127.0.0.9", "DVR");
  f.window.SelectAll();
  f.Upgrade();
  EXPECT_EQ(f.window.Messages(), std::vector<std::string>{"UpgradeFileEmpty"});
}

TEST(UpgradeFile, DialogFilterBecomesNameFilters) {
  const auto entries = platform::ParseFileFilter(kUpgradeFileFilter);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].patterns, (std::vector<std::u16string>{u"*.ram", u"*.img", u"*.tar"}));
  EXPECT_EQ(platform::NameFilterOf(entries[0]), u"Data Files (*.ram *.img *.tar)");
  EXPECT_EQ(platform::NameFilterOf(entries[1]), u"All Files (*)");
  // A trailing separator gives one entry, and an empty filter gives none.
  EXPECT_EQ(platform::ParseFileFilter(u"Only|").size(), 1u);
  EXPECT_TRUE(platform::ParseFileFilter(u"").empty());
}

// The longest accepted texts here are 11 characters: "-999%......" and "9999999999%". The refused
// ones would be 12 characters: "10000%......" and "-9999999999%".
TEST(UpgradeTexts, ProgressTextsFitTheColumn) {
  EXPECT_EQ(DecoderProgressText(45), u"45%......");
  EXPECT_EQ(DecoderProgressText(-999), u"-999%......");
  EXPECT_EQ(DecoderProgressText(10000), std::nullopt);
  EXPECT_EQ(PercentText(-1), u"-1%");
  EXPECT_EQ(PercentText(9999999999LL), u"9999999999%");
  EXPECT_EQ(PercentText(-9999999999LL), std::nullopt);
}

}  // namespace
}  // namespace vla::upgrade
