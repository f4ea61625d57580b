// The window's upgrade wiring on the offscreen platform, with scripted libraries: the file button
// and drops, the context-menu command with progress in the rows, timer 100 and message 1125, and
// closing while upgrades run.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include "listview/my_list_ctrl.h"
#include "upgrade/upgrade_batch.h"
#include "window_fixture.h"

namespace vla::test {
namespace {

using app::CVLAssistantDlg;

// 127.0.0.9 (row 0, a decoder-library camera), 127.0.0.10 (row 1, an NVR), 127.0.0.30 (row 2, a
// decoder-library camera).
void AddDevices(ScriptedDecNetLib& decoder) {
  decoder.devices = {MakeDevice("127.0.0.30", "00:11:22:33:44:03", 80, VL_KIND_CAMERA),
                     MakeDevice("127.0.0.9", "00:11:22:33:44:01", 80, VL_KIND_CAMERA),
                     MakeDevice("127.0.0.10", "00:11:22:33:44:02", 80, VL_KIND_NVR)};
}

CVLAssistantDlg& OpenWithDevices(WindowUnderTest& t) {
  AddDevices(t.decoder);
  CVLAssistantDlg& w = t.Open();
  w.show();
  EXPECT_TRUE(t.WaitForSearchEnd());
  return w;
}

std::vector<std::string> Texts(const ScriptedDialogs& dialogs) {
  std::vector<std::string> texts;
  for (const auto& a : dialogs.asked) texts.push_back(QString::fromStdU16String(a.text).toStdString());
  return texts;
}

QLineEdit* PathEdit(CVLAssistantDlg& w) {
  return w.findChild<QLineEdit*>(QString::number(CVLAssistantDlg::kUpgradeFilePathId));
}
QPushButton* SearchButton(CVLAssistantDlg& w) {
  return w.findChild<QPushButton*>(QString::number(CVLAssistantDlg::kSearchButtonId));
}

// The window's drop handler with the files a drop event carries (a synthetic QDropEvent is not
// delivered without a real drag in progress).
void Drop(CVLAssistantDlg& w, const std::vector<std::u16string>& files, const QPoint& pos) {
  w.OnDropFiles(files, pos);
}

void Select(listview::CMyListCtrl& list, std::initializer_list<int> rows) {
  list.clearSelection();
  for (int row : rows) {
    list.selectionModel()->select(list.model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// Right click, then the menu's upgrade item, as the user does it.
void UpgradeFromMenu(CVLAssistantDlg& w) {
  emit w.DeviceList()->customContextMenuRequested(QPoint(5, 5));
  QCoreApplication::processEvents();
  auto* menu = w.findChild<QMenu*>(QStringLiteral("132"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->actions().front()->isEnabled());
  menu->actions().front()->trigger();
}

TEST(UpgradeWindow, FileByButtonAndByDrop) {
  WindowUnderTest t;
  CVLAssistantDlg& w = OpenWithDevices(t);
  QLineEdit* edit = PathEdit(w);
  ASSERT_NE(edit, nullptr);

  t.file_dialog.answer = u"/fw/decoder.img";
  w.findChild<QPushButton*>(QString::number(CVLAssistantDlg::kUpgradeFileButtonId))->click();
  EXPECT_EQ(t.file_dialog.opened, 1);
  EXPECT_EQ(edit->text(), QStringLiteral("/fw/decoder.img"));
  EXPECT_EQ(w.Upgrade().UpgradeFilePath(), u"/fw/decoder.img");

  // Two files beside the edit: only the warning.
  Drop(w, {u"/fw/a.tar", u"/fw/b.tar"}, edit->geometry().topLeft() - QPoint(4, 4));
  EXPECT_EQ(Texts(t.dialogs), std::vector<std::string>{"Please drop one file only."});
  EXPECT_EQ(w.Upgrade().UpgradeFilePath(), u"/fw/decoder.img");
  // One on the edit: taken.
  Drop(w, {u"/fw/a.tar"}, edit->geometry().center());
  EXPECT_EQ(edit->text(), QStringLiteral("/fw/a.tar"));
  EXPECT_EQ(w.Upgrade().UpgradeFilePath(), u"/fw/a.tar");
}

TEST(UpgradeWindow, BatchShowsProgressInTheRowsAndEndsWithTimer100) {
  WindowUnderTest t;
  CVLAssistantDlg& w = OpenWithDevices(t);
  auto& list = *w.DeviceList();
  auto gate = std::make_shared<Gate>();
  const OpenAtExit open_at_exit{gate};
  t.decoder.SetScript("127.0.0.9", {0, {20, 100}, VL_UPGRADE_OK, gate, 1});
  t.recorder.SetScript("127.0.0.10", {0, 0, false, {1}, {40, 100}});
  w.Upgrade().SetUpgradeFilePath(u"/fw/image.img");
  Select(list, {0, 1});
  UpgradeFromMenu(w);

  EXPECT_FALSE(SearchButton(w)->isEnabled());
  EXPECT_TRUE(w.TimerRunning(CVLAssistantDlg::kUpgradeMonitorTimer));
  ASSERT_TRUE(WaitUntil([&] { return list.CellText(0, 10) == u"20%......"; }));
  EXPECT_TRUE(w.Upgrade().SlotBusy(0));
  // The recorder's result: its box, then "0%".
  ASSERT_TRUE(WaitUntil([&] { return list.CellText(1, 10) == u"0%" && !w.Upgrade().SlotBusy(1); }));
  gate->Open();
  ASSERT_TRUE(WaitUntil([&] { return t.dialogs.asked.size() == 2; }));
  EXPECT_EQ(list.CellText(0, 10), u"100%......");
  EXPECT_EQ(Texts(t.dialogs),
            (std::vector<std::string>{"127.0.0.10 upgrade succeeded.", "127.0.0.9     upgrade succeeded."}));
  EXPECT_EQ(t.dialogs.asked[1].caption, u"Message");
  // The batch ends at the next tick of timer 100.
  ASSERT_TRUE(WaitUntil([&] { return w.Upgrade().ActiveUpgrades() == 0; }));
  w.OnTimer(CVLAssistantDlg::kUpgradeMonitorTimer);
  EXPECT_TRUE(SearchButton(w)->isEnabled());
  EXPECT_FALSE(w.TimerRunning(CVLAssistantDlg::kUpgradeMonitorTimer));
}

TEST(UpgradeWindow, ClosingWhileUpgradingAsksThenFinishesBeforeTheLibrariesAreReleased) {
  WindowUnderTest t;
  CVLAssistantDlg& w = OpenWithDevices(t);
  auto& list = *w.DeviceList();
  auto gate = std::make_shared<Gate>();
  const OpenAtExit open_at_exit{gate};
  t.decoder.SetScript("127.0.0.9", {0, {20, 60, 100}, VL_UPGRADE_OK, gate, 1});
  t.decoder.SetScript("127.0.0.30", {0, {20, 60, 100}, VL_UPGRADE_OK, gate, 1});
  w.Upgrade().SetUpgradeFilePath(u"/fw/image.img");
  Select(list, {0, 2});
  UpgradeFromMenu(w);
  ASSERT_TRUE(WaitUntil([&] { return gate->IsWaiting(); }));

  // No: the window stays, the upgrades go on.
  t.dialogs.answers = {platform::MessageAnswer::No};
  w.close();
  ASSERT_EQ(t.dialogs.asked.size(), 1u);
  EXPECT_EQ(t.dialogs.asked[0].text, u"2 device(s) are still upgrading. Close when done?");
  EXPECT_EQ(t.dialogs.asked[0].style.buttons, platform::MessageButtons::YesNo);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.Finishing());

  // Yes: the window shows that it is finishing, keeps the rows moving and closes by itself.
  t.dialogs.answers = {platform::MessageAnswer::Yes};
  QSignalSpy finished(&w, &QDialog::finished);
  w.close();
  EXPECT_TRUE(w.Finishing());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Caption(), QStringLiteral("Finishing 2"));
  EXPECT_EQ(t.recorder.cleanups.load(), 0);
  gate->Open();
  ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
  EXPECT_EQ(list.CellText(0, 10), u"100%......");
  EXPECT_EQ(t.dialogs.asked.size(), 2u);  // no result box held the close up
  EXPECT_EQ(t.log.Count("deinit 127.0.0.9"), 1);
  EXPECT_EQ(t.log.Count("deinit 127.0.0.30"), 1);
  EXPECT_EQ(t.recorder.cleanups.load(), 1);
}

}  // namespace
}  // namespace vla::test
