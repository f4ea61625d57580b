// The painted controls and the Qt backend of the platform layer: progress bar, header, the
// UI-thread bridge and the window timers.
#include <gtest/gtest.h>

#include <QImage>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "listview/my_header_ctrl_ex.h"
#include "listview/my_list_ctrl.h"
#include "listview/progress_ctrl_ex.h"
#include "platform/qt/qt_timers.h"
#include "platform/qt/qt_ui_bridge.h"
#include "window_fixture.h"

namespace vla::test {
namespace {

using listview::CMyHeaderCtrlEx;
using listview::CProgressCtrlEx;

TEST(ProgressCtrlEx, FilledWidthIsWidthTimesPositionOverTheRange) {
  struct Case {
    int width, position, lower, upper, expected;
  };
  // 333 × 1 / 100 = 3.33 truncates to 3; an empty range gives 0; positions above the range fill
  // the whole width and positions below it fill nothing; zero width gives 0.
  const Case cases[] = {
      {200, 0, 0, 100, 0},     {200, 90, 0, 100, 180}, {200, 100, 0, 100, 200},
      {333, 1, 0, 100, 3},     {200, 50, 0, 0, 0},     {200, 50, 10, 10, 0},
      {200, 150, 0, 100, 200}, {200, -5, 0, 100, 0},   {0, 50, 0, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.position << " " << c.lower << ".." << c.upper);
    EXPECT_EQ(CProgressCtrlEx::FilledWidth(c.width, c.position, c.lower, c.upper), c.expected);
  }
}

TEST(ProgressCtrlEx, PaintsTheTroughAndThePatternUpToThePosition) {
  CProgressCtrlEx bar;
  // Column 0 is the frame, so patterned pixels run from x = 1 to x = filled, and filled + 1 is the
  // first bare trough pixel.
  bar.resize(202, 12);  // the trough inside the 1-pixel frame is 200 wide
  bar.setRange(0, 100);
  const QColor trough = CProgressCtrlEx::BackgroundColour();
  struct Case {
    int position;
    int filled;  // pixels of the trough that carry the pattern
  };
  for (const Case c : {Case{0, 0}, Case{90, 180}, Case{100, 200}}) {
    SCOPED_TRACE(c.position);
    bar.setValue(c.position);
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 6), CProgressCtrlEx::FrameColour());
    if (c.filled > 0) {
      EXPECT_NE(image.pixelColor(c.filled, 6), trough);  // the last patterned pixel
    }
    if (c.filled < 200) {
      EXPECT_EQ(image.pixelColor(c.filled + 1, 6), trough);
    }
  }
}

TEST(MyHeaderCtrlEx, TitlesAreCutWithAnEllipsisAndShowAmpersands) {
  const QString long_title = QStringLiteral("A very long column title that does not fit");
  // 60 pixels cannot hold the title, so it is cut and ends in U+2026.
  const QString cut = CMyHeaderCtrlEx::DisplayTitle(long_title, 60);
  EXPECT_NE(cut, long_title);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  // The ampersand shows as typed, not as a mnemonic marker.
  EXPECT_EQ(CMyHeaderCtrlEx::DisplayTitle(QStringLiteral("Link & Port"), 400), QStringLiteral("Link & Port"));
  EXPECT_EQ(CMyHeaderCtrlEx::TitleFont().pixelSize(), 16);
  EXPECT_EQ(CMyHeaderCtrlEx::TitleFont().family(), QStringLiteral("Arial"));
}

TEST(MyHeaderCtrlEx, PaintsGreyBackgroundAndDarkSeparators) {
  listview::CMyListCtrl list;
  list.resize(300, 200);
  list.SetColumns(u"A,50;B,60");
  list.show();
  QCoreApplication::processEvents();
  const QImage image = list.horizontalHeader()->viewport()->grab().toImage();
  // Sections of 50 and 60 pixels put separators on their last pixels, x = 49 and x = 109; x = 200
  // lies past both columns, on bare background.
  EXPECT_EQ(image.pixelColor(200, 3), CMyHeaderCtrlEx::BackgroundColour());
  EXPECT_EQ(image.pixelColor(49, 3), CMyHeaderCtrlEx::SeparatorColour());
  EXPECT_EQ(image.pixelColor(109, 3), CMyHeaderCtrlEx::SeparatorColour());
}

TEST(MyListCtrl, ColumnsRowsAndBatchedRowsReachTheView) {
  listview::CMyListCtrl list;
  EXPECT_TRUE(list.SetColumns(u"No.,40;IP,100"));
  EXPECT_EQ(list.model()->columnCount(), 2);
  EXPECT_EQ(list.horizontalHeader()->sectionSize(1), 100);
  std::vector<listview::RowTexts> rows(300);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i][0] = u"x";
    rows[i][1] = u"127.0.0." + std::u16string(1, char16_t(u'0' + i % 10));
  }
  // 300 rows go in as one batch.
  list.AddRows(rows);
  EXPECT_EQ(list.model()->rowCount(), 300);
  list.SetCellText(5, 0, u"changed");
  EXPECT_EQ(list.model()->index(5, 0).data().toString(), QStringLiteral("changed"));
  list.RemoveAllRows();
  EXPECT_EQ(list.model()->rowCount(), 0);
  listview::RowTexts one;
  one[1] = u"127.0.0.1";
  // After clearing, the new row returns index 0.
  EXPECT_EQ(list.AddRow(one), 0);
  EXPECT_EQ(list.model()->rowCount(), 1);
}

// ---- UI-thread bridge ----

TEST(QtUiBridge, SendRunsOnTheUiThreadAndWaitsPostDoesNot) {
  platform::qt::QtUiBridge bridge;
  QThread* ui = QThread::currentThread();
  bool inline_ran = false;
  // Called on the UI thread, Send runs the work inline before returning.
  EXPECT_TRUE(bridge.Send([&] { inline_ran = true; }));  // on the UI thread: inline
  EXPECT_TRUE(inline_ran);

  std::atomic<bool> sent_on_ui{false};
  std::atomic<bool> send_returned{false};
  std::atomic<int> posted{0};
  std::thread worker([&] {
    bridge.Post([&] { ++posted; });
    const bool ran = bridge.Send([&] { sent_on_ui = QThread::currentThread() == ui; });
    send_returned = ran;
  });
  // Polling runs the event loop, which is what lets the worker's queued work run and its Send
  // return.
  ASSERT_TRUE(WaitUntil([&] { return send_returned.load(); }));
  worker.join();
  EXPECT_TRUE(sent_on_ui);
  EXPECT_EQ(posted.load(), 1);  // queued before the Send, so it ran first
}

// Many workers report at once (an upgrade batch): each sender is released once its own work has
// run, and none is left waiting.
TEST(QtUiBridge, ManySendersEachReturnAfterTheirOwnWork) {
  platform::qt::QtUiBridge bridge;
  constexpr int kSenders = 8;
  constexpr int kSends = 100;
  std::atomic<int> ran{0};
  std::atomic<int> returned{0};
  std::atomic<bool> all_ran_first{true};
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.emplace_back([&] {
      for (int n = 0; n < kSends; ++n) {
        bool mine = false;
        // Send returning true with mine still false would mean a sender was released before its
        // own work ran.
        if (!bridge.Send([&] {
              mine = true;
              ++ran;
            }) ||
            !mine) {
          all_ran_first = false;
        }
        ++returned;
      }
    });
  }
  // 8 senders × 100 sends = 800 returns expected.
  EXPECT_TRUE(WaitUntil([&] { return returned.load() == kSenders * kSends; }));
  for (auto& sender : senders) sender.join();
  EXPECT_TRUE(all_ran_first);
  EXPECT_EQ(ran.load(), kSenders * kSends);
}

TEST(QtUiBridge, ShutdownReleasesWaitingSendersAndRefusesLaterWork) {
  platform::qt::QtUiBridge bridge;
  std::atomic<int> ran{0};
  std::atomic<int> released{0};
  std::atomic<int> waiting{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      // Counted before Send is entered, so the yield loop below alone does not prove every worker
      // is blocked; the 20 ms sleep gives them time to get there.
      ++waiting;
      if (!bridge.Send([&] { ++ran; })) ++released;
    });
  }
  // No events are processed: the workers stay blocked in Send until the shutdown releases them.
  while (waiting.load() < 4) std::this_thread::yield();
  QThread::msleep(20);
  // Shutdown must make each blocked Send return false without running its work.
  bridge.Shutdown();
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(released.load(), 4);
  std::atomic<int> results{-1};
  // After shutdown, Send and Post refuse work from the UI thread and from another thread alike.
  EXPECT_FALSE(bridge.Send([&] { ++ran; }));
  EXPECT_FALSE(bridge.Post([&] { ++ran; }));
  std::thread late([&] { results = bridge.Send([&] { ++ran; }) ? 1 : 0; });
  late.join();
  EXPECT_EQ(results.load(), 0);
  // Processing events now shows that none of the refused work was queued.
  QCoreApplication::processEvents();
  EXPECT_EQ(ran.load(), 0);
}

// ---- Window timers ----

TEST(QtWindowTimers, TicksCarryTheirOwnIdsAndStopWhenKilled) {
  std::vector<int> ticks;
  platform::qt::QtWindowTimers timers([&](int id) { ticks.push_back(id); });
  // Both timers tick every 5 ms, and each tick passes its own id to the callback.
  timers.StartTimer(101, 5);
  timers.StartTimer(100, 5);
  ASSERT_TRUE(WaitUntil([&] {
    return std::count(ticks.begin(), ticks.end(), 101) >= 2 &&
           std::count(ticks.begin(), ticks.end(), 100) >= 2;
  }));
  timers.KillTimer(101);
  EXPECT_FALSE(timers.IsRunning(101));
  EXPECT_TRUE(timers.IsRunning(100));
  // Cleared so that only ticks after the kill are counted.
  ticks.clear();
  ASSERT_TRUE(WaitUntil([&] { return std::count(ticks.begin(), ticks.end(), 100) >= 2; }));
  EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 101), 0);
  timers.KillTimer(42);  // harmless
  timers.KillAll();
  EXPECT_FALSE(timers.IsRunning(100));
}

}  // namespace
}  // namespace vla::test
