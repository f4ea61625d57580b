// The main window under the offscreen platform, with scripted device libraries.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cstring>
#include <utility>

#include "app/about_dlg.h"
#include "listview/my_header_ctrl_ex.h"
#include "listview/my_list_ctrl.h"
#include "listview/progress_ctrl_ex.h"
#include "platform/qt/qt_text.h"
#include "upgrade/upgrade_batch.h"
#include "window_fixture.h"

namespace vla::test {
namespace {

using app::CVLAssistantDlg;
using platform::qt::ToQString;
using platform::qt::ToU16;

template <typename T>
T* Control(CVLAssistantDlg& w, int id) {
  return w.findChild<T*>(QString::number(id));
}

template <typename T>
T* Control(CVLAssistantDlg& w, const char* name) {
  return w.findChild<T*>(QLatin1String(name));
}

// Three devices; the second has its own web port.
void AddThreeDevices(ScriptedDecNetLib& decoder) {
  decoder.devices = {MakeDevice("127.0.0.30", "00:11:22:33:44:03", 80),
                     MakeDevice("127.0.0.9", "00:11:22:33:44:01", 8080),
                     MakeDevice("127.0.0.10", "00:11:22:33:44:02", 0)};
}

std::vector<std::u16string> Column(const listview::CMyListCtrl& list, int column) {
  std::vector<std::u16string> out;
  for (int r = 0; r < list.RowCount(); ++r) out.push_back(list.CellText(r, column));
  return out;
}

TEST(MainWindow, StartsItsFirstSearchAndShowsTheSortedRowsWhenItEnds) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  t.decoder.hold = true;
  CVLAssistantDlg& w = t.Open();
  w.show();

  // While the libraries are asked: Search is disabled and the progress timer runs.
  ASSERT_TRUE(t.decoder.WaitEntered(std::chrono::seconds(20)));
  EXPECT_TRUE(w.SearchRunning());
  EXPECT_FALSE(Control<QPushButton>(w, 1007)->isEnabled());
  EXPECT_TRUE(w.TimerRunning(CVLAssistantDlg::SEARCH_PROGRESS_TIMER));
  auto* progress = Control<listview::CProgressCtrlEx>(w, 1020);
  ASSERT_TRUE(WaitUntil([&] { return progress->value() >= 1; }));
  EXPECT_LE(progress->value(), 90);
  // The bar says a search runs (the Search button looks the same enabled or not).
  EXPECT_EQ(progress->Caption(), QStringLiteral("Busy"));

  t.decoder.Release();
  ASSERT_TRUE(t.WaitForSearchEnd());
  EXPECT_EQ(progress->value(), 100);
  EXPECT_EQ(progress->Caption(), QStringLiteral("Done"));
  EXPECT_TRUE(Control<QPushButton>(w, 1007)->isEnabled());
  EXPECT_FALSE(w.TimerRunning(CVLAssistantDlg::SEARCH_PROGRESS_TIMER));
  EXPECT_TRUE(w.DeviceList()->isEnabled());

  const auto& list = *w.DeviceList();
  EXPECT_EQ(Column(list, 1), (std::vector<std::u16string>{u"127.0.0.9", u"127.0.0.10", u"127.0.0.30"}));
  EXPECT_EQ(Column(list, 0), (std::vector<std::u16string>{u"1", u"2", u"3"}));
  // The link column speaks the language of the window.
  EXPECT_EQ(Column(list, 5), (std::vector<std::u16string>{u"cable", u"cable", u"cable"}));
  EXPECT_EQ(t.decoder.searches.load(), 1);
  EXPECT_EQ(t.camera.searches.load(), 1);
}

// After each search the status line says how many devices answered and through which library, or,
// when none did, where the search went and which ports a firewall must let through.
TEST(MainWindow, StatusLineSaysWhatTheSearchFound) {
  struct Case {
    const char* name;
    std::vector<DeviceEntry> devices;
    int result_override;
    QString status;
  };
  DeviceEntry camera = MakeDevice("127.0.0.40", "00:11:22:33:44:40", 80);
  camera.msg.dev_class = VL_CAMERA_SEARCH_CLASS;
  DeviceEntry twin = MakeDevice("127.0.0.41", "00:11:22:33:44:01", 80);  // a MAC listed already
  const Case cases[] = {
      {"mixed",
       {MakeDevice("127.0.0.9", "00:11:22:33:44:01", 80), twin,
        MakeDevice("127.0.0.10", "00:11:22:33:44:02", 80), camera},
       0,
       QStringLiteral("Found 3: 2 decoder, 1 camera")},
      {"none", {}, 0, QStringLiteral("None in loopback, ports 23000 23001")},
      {"failed", {}, -1, QStringLiteral("Failed -1 in loopback, ports 23000 23001")},
  };
  ::setenv("VLA_PORT_BASE", "23000", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowUnderTest t;
    t.decoder.devices = c.devices;
    t.decoder.result_override = c.result_override;
    CVLAssistantDlg& w = t.Open();
    ASSERT_TRUE(t.WaitForSearchEnd());
    EXPECT_EQ(w.StatusText(), c.status);
    EXPECT_EQ(Control<QLabel>(w, "statusLine")->text(), c.status);
  }
  ::unsetenv("VLA_PORT_BASE");
}

TEST(MainWindow, SearchButtonRunsAnotherSearchThatReplacesTheRows) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  CVLAssistantDlg& w = t.Open();
  ASSERT_TRUE(t.WaitForSearchEnd());
  t.decoder.devices.resize(1);
  QTest::mouseClick(Control<QPushButton>(w, 1007), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return t.decoder.searches == 2 && !w.SearchRunning(); }));
  EXPECT_EQ(w.DeviceList()->RowCount(), 1);
  EXPECT_EQ(w.DeviceList()->CellText(0, 0), u"1");
}

TEST(MainWindow, StartUpAppliesLanguageCaptionAndLoginDefaults) {
  WindowUnderTest t;
  CVLAssistantDlg& w = t.Open();
  ASSERT_TRUE(t.WaitForSearchEnd());
  EXPECT_EQ(w.Caption(), QStringLiteral("Test Assistant 1.0.0.9 (1.0.0.9)"));
  EXPECT_EQ(Control<QLabel>(w, 1030)->text(), QStringLiteral("User name"));
  EXPECT_EQ(Control<QLabel>(w, 1031)->text(), QStringLiteral("Password:"));
  EXPECT_EQ(Control<QLineEdit>(w, 1025)->text(), QStringLiteral("admin"));
  EXPECT_TRUE(Control<QLineEdit>(w, 1024)->text().isEmpty());
  EXPECT_EQ(Control<QLineEdit>(w, 1024)->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Control<QLineEdit>(w, 1018)->isReadOnly());
  ASSERT_EQ(w.DeviceList()->Model().ColumnCount(), 11);
  EXPECT_EQ(w.DeviceList()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("IP Address"));
  EXPECT_EQ(w.DeviceList()->horizontalHeader()->sectionSize(8), 130);
  EXPECT_EQ(w.DeviceList()->verticalHeader()->defaultSectionSize(), 20);
  EXPECT_EQ(t.recorder.inits.load(), 1);
  EXPECT_TRUE(w.RecorderLibraryReady());
  EXPECT_EQ(w.CurrentLanguage(), u"en");
  EXPECT_EQ(w.ConfigLanguageFile(), u"100.lang");
}

TEST(MainWindow, LanguageComesFromLangIniBesideTheProgram) {
  struct Case {
    const char* lang_ini;    // nullptr: no lang.ini
    const char* extra_file;  // written beside en.po, with the caption "Zhong"
    std::u16string language;
    std::u16string config_file;
    QString caption;
    QString missing;  // the file the status line names; "" when the language loaded
  };
  const QString english = QStringLiteral("Test Assistant 1.0.0.9 (1.0.0.9)");
  const Case cases[] = {
      {nullptr, nullptr, u"en", u"100.lang", english, ""},
      {"\n", nullptr, u"en", u"100.lang", english, ""},
      // The file of another letter case is found, as on a file system that ignores case.
      {"ZH-CN\r\n", "zh-cn.po", u"ZH-CN", u"101.lang", QStringLiteral("Zhong 1.0.0.9"), ""},
      // No file of that name in any case: English texts and columns, and the window says which file.
      {"ZH-CN\r\n", nullptr, u"ZH-CN", u"101.lang", english, "ZH-CN.po"},
      {"portuguese\nen\n", nullptr, u"portuguese", u"109.lang", english, "portuguese.po"},
      {"en \n", nullptr, u"en ", u"100.lang", english, "en .po"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang_ini == nullptr ? "missing" : c.lang_ini);
    WindowUnderTest t(c.lang_ini);
    if (c.extra_file != nullptr) {
      t.program_dir.WriteFile(c.extra_file,
                              "msgid \"WindowTitle\"\nmsgstr \"Zhong {0}\"\nmsgid \"SearchListHeader\"\n"
                              "msgstr \"A,10;B,20\"\n");
    }
    CVLAssistantDlg& w = t.Open();
    ASSERT_TRUE(t.WaitForSearchEnd());
    EXPECT_EQ(w.CurrentLanguage(), c.language);
    EXPECT_EQ(w.ConfigLanguageFile(), c.config_file);
    EXPECT_EQ(w.Caption(), c.caption);
    EXPECT_GE(w.DeviceList()->Model().ColumnCount(), 2);
    if (c.missing.isEmpty()) {
      EXPECT_FALSE(w.StatusText().contains(QStringLiteral("Missing"))) << w.StatusText().toStdString();
    } else {
      EXPECT_TRUE(
          w.StatusText().startsWith(QStringLiteral("Missing \u201c") + c.missing + QStringLiteral("\u201d")))
          << w.StatusText().toStdString();
    }
  }
}

TEST(MainWindow, HeaderClicksSortAscendingDescendingAscendingAndANewColumnAscending) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  t.decoder.devices[0].msg.data_port = 7000;  // ports 7000, 9000, 9000 -> 127.0.0.30 first
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  auto& list = *w.DeviceList();
  QHeaderView* header = list.horizontalHeader();
  auto click = [&](int column) {
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  };
  struct Step {
    int column;
    bool ascending;
    std::vector<std::u16string> ips;
  };
  const Step steps[] = {
      {1, false, {u"127.0.0.30", u"127.0.0.10", u"127.0.0.9"}},  // after the search: 1 ascending
      {1, true, {u"127.0.0.9", u"127.0.0.10", u"127.0.0.30"}},
      {2, true, {u"127.0.0.30", u"127.0.0.9", u"127.0.0.10"}},
      {2, false, {u"127.0.0.9", u"127.0.0.10", u"127.0.0.30"}},
      {2, true, {u"127.0.0.30", u"127.0.0.9", u"127.0.0.10"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.column);
    click(s.column);
    EXPECT_EQ(list.Model().SortColumn(), s.column);
    EXPECT_EQ(list.Model().Ascending(), s.ascending);
    EXPECT_EQ(Column(list, 1), s.ips);
    // What the view shows follows the model.
    EXPECT_EQ(list.model()->index(0, 1).data().toString(), ToQString(s.ips.front()));
  }
}

// A header click moves rows; the devices the user selected must stay the selected ones, or a
// later command would act on other devices than the ones picked.
TEST(MainWindow, SelectionFollowsItsDevicesThroughAHeaderSort) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  auto& list = *w.DeviceList();
  auto selected_ips = [&] {
    std::vector<std::u16string> ips;
    for (const QModelIndex& row : list.selectionModel()->selectedRows(1)) {
      ips.push_back(ToU16(row.data().toString()));
    }
    std::sort(ips.begin(), ips.end());
    return ips;
  };
  // Rows after the search: 127.0.0.9, 127.0.0.10, 127.0.0.30; select the first two.
  list.selectionModel()->select(list.model()->index(0, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.selectionModel()->select(list.model()->index(1, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const std::vector<std::u16string> picked = {u"127.0.0.10", u"127.0.0.9"};
  ASSERT_EQ(selected_ips(), picked);

  QHeaderView* header = list.horizontalHeader();
  const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));  // 1 descending
  ASSERT_EQ(Column(list, 1), (std::vector<std::u16string>{u"127.0.0.30", u"127.0.0.10", u"127.0.0.9"}));
  EXPECT_EQ(selected_ips(), picked);
}

TEST(MainWindow, EscapeAndEnterAreSwallowedByTheWindowAndEveryControl) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  QSignalSpy rejected(&w, &QDialog::rejected);
  QSignalSpy accepted(&w, &QDialog::accepted);
  auto* user = Control<QLineEdit>(w, 1025);
  QSignalSpy user_return(user, &QLineEdit::returnPressed);
  QSignalSpy searched(Control<QPushButton>(w, 1007), &QPushButton::clicked);

  const std::vector<QWidget*> targets = {&w,
                                         user,
                                         Control<QLineEdit>(w, 1024),
                                         Control<QLineEdit>(w, 1018),
                                         w.DeviceList(),
                                         w.DeviceList()->viewport(),
                                         Control<QPushButton>(w, 1007),
                                         Control<QPushButton>(w, 1014)};
  for (QWidget* target : targets) {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
      QTest::keyClick(target, key);
    }
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(rejected.count(), 0);
  EXPECT_EQ(accepted.count(), 0);
  EXPECT_EQ(user_return.count(), 0);
  EXPECT_EQ(searched.count(), 0);
  EXPECT_EQ(t.decoder.searches.load(), 1);

  // Other keys still reach the controls.
  QTest::keyClicks(user, "x");
  EXPECT_EQ(user->text(), QStringLiteral("adminx"));
}

TEST(MainWindow, WindowMenuCommandSixteenOpensTheAboutBoxWithItsTexts) {
  WindowUnderTest t;
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  QMenu* menu = w.WindowMenu();
  ASSERT_NE(menu, nullptr);
  QAction* about = nullptr;
  std::vector<int> commands;
  QStringList texts;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    commands.push_back(a->data().toInt());
    texts.append(a->text());
    if (a->data().toInt() == CVLAssistantDlg::kAboutCommand) about = a;
  }
  EXPECT_EQ(commands, (std::vector<int>{CVLAssistantDlg::kMoveCommand, CVLAssistantDlg::kMinimiseCommand,
                                        CVLAssistantDlg::kCloseCommand, 16}));
  // The standard entries speak the chosen language as well.
  EXPECT_EQ(texts, (QStringList{"Shift", "Shrink", "Shut", "About Test Assistant..."}));
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text(), QStringLiteral("About Test Assistant..."));

  about->trigger();
  app::CAboutDlg* box = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    box = w.findChild<app::CAboutDlg*>();
    return box != nullptr && box->isVisible();
  }));
  EXPECT_TRUE(box->isModal());
  EXPECT_EQ(box->windowTitle(), QStringLiteral("About the assistant"));
  EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("1033"))->text(),
            QStringLiteral("Test Assistant version 1.0.0.9"));
  EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("1043"))->text(),
            QStringLiteral("Copyright the test authors"));
  auto* ok = box->findChild<QPushButton*>(QStringLiteral("1"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("Fine"));
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return w.findChild<app::CAboutDlg*>() == nullptr; }));
  EXPECT_TRUE(w.isVisible());
}

TEST(MainWindow, WindowMenuOpensFromTheTitleStripAndFromAltSpace) {
  WindowUnderTest t;
  CVLAssistantDlg& w = t.Open();
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(t.WaitForSearchEnd());
  QMenu* menu = w.WindowMenu();

  QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(200, 10));  // on the title strip
  EXPECT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  menu->close();
  QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(200, CVLAssistantDlg::kTitleStripHeight + 5));
  QCoreApplication::processEvents();
  EXPECT_FALSE(menu->isVisible());  // below the strip: no window menu

  QTest::keyClick(&w, Qt::Key_Space, Qt::AltModifier);
  EXPECT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  menu->close();
}

TEST(MainWindow, ContextMenuGreysTheUpgradeItemForBusySlotsAndSoftDecoders) {
  struct Case {
    const char* name;
    std::vector<int> selected;
    int busy_slot;                // -1: none
    const char16_t* type_row;     // column-3 text put into row 1, or nullptr
    const char16_t* number_row1;  // column-0 text put into row 1, or nullptr
    bool menu_shown;
    bool enabled;
  };
  const Case cases[] = {
      {"idle rows", {0, 1}, -1, nullptr, nullptr, true, true},
      {"second selected row busy", {0, 1}, 1, nullptr, nullptr, true, false},
      {"busy slot of an unselected row", {0}, 1, nullptr, nullptr, true, true},
      {"softdecoder in lower case", {0, 1}, -1, u"softdecoder", nullptr, true, false},
      {"SOFTDECODER", {1}, -1, u"SOFTDECODER", nullptr, true, false},
      {"e-nvs in mixed case", {1, 2}, -1, u"E-nvs", nullptr, true, false},
      {"other type", {1}, -1, u"SOFTDECODER2", nullptr, true, true},
      {"row number beyond the slots", {1}, 5119, nullptr, u"9999", true, true},
      {"row number zero", {1}, 5119, nullptr, u"0", true, true},
      {"no selection", {}, -1, nullptr, nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowUnderTest t;
    AddThreeDevices(t.decoder);
    CVLAssistantDlg& w = t.Open();
    w.show();
    ASSERT_TRUE(t.WaitForSearchEnd());
    auto& list = *w.DeviceList();
    // A slot made busy for real: a decoder upgrade of row 1 under that number, held in the library.
    std::shared_ptr<Gate> held;
    struct Release {
      std::shared_ptr<Gate>& gate;
      CVLAssistantDlg& window;
      ~Release() {
        if (!gate) return;
        gate->Open();
        EXPECT_TRUE(WaitUntil([&] { return window.Upgrade().ActiveUpgrades() == 0; }));
      }
    } release{held, w};
    if (c.busy_slot >= 0) {
      held = std::make_shared<Gate>();
      const std::u16string number = list.CellText(1, 0);
      list.SetCellText(1, 0, QString::number(c.busy_slot + 1).toStdU16String());
      list.SetCellText(1, 4, u"IPCamera");
      t.decoder.SetScript(QString::fromStdU16String(list.CellText(1, 1)).toStdString(),
                          {0, {}, VL_UPGRADE_OK, held, 0});
      w.Upgrade().SetUpgradeFilePath(u"/fw/image.img");
      w.Upgrade().DispatchUpgrade(1);
      ASSERT_TRUE(w.Upgrade().SlotBusy(c.busy_slot));
      list.SetCellText(1, 0, number);
    }
    if (c.type_row != nullptr) list.SetCellText(1, 3, c.type_row);
    if (c.number_row1 != nullptr) list.SetCellText(1, 0, c.number_row1);
    list.clearSelection();
    for (int row : c.selected) {
      list.selectionModel()->select(list.model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    emit list.customContextMenuRequested(QPoint(5, 5));
    QCoreApplication::processEvents();
    auto* menu = w.findChild<QMenu*>(QStringLiteral("132"));
    if (!c.menu_shown) {
      EXPECT_EQ(menu, nullptr);
      continue;
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* upgrade = menu->actions().front();
    EXPECT_EQ(upgrade->data().toInt(), 32771);
    EXPECT_EQ(upgrade->text(), QStringLiteral("Upgrade firmware"));
    EXPECT_EQ(upgrade->isEnabled(), c.enabled);
    menu->close();
  }
}

TEST(MainWindow, ClickOnTheAddressOpensTheDeviceWebPage) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  auto& list = *w.DeviceList();
  auto click = [&](int row, int column) {
    const QRect cell = list.visualRect(list.model()->index(row, column));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
  };
  // Rows after the sort: 127.0.0.9 (web port 8080), 127.0.0.10 (web port 0), 127.0.0.30 (80).
  click(0, 1);
  click(0, 2);  // not the address column: nothing
  click(1, 1);
  list.SetCellText(2, 1, u"127.0.0.77");  // an address without a found record
  click(2, 1);
  EXPECT_EQ(t.browser.urls, (std::vector<std::u16string>{u"http://127.0.0.9:8080", u"http://127.0.0.10:0",
                                                         u"http://127.0.0.77:80"}));
  EXPECT_EQ(t.browser.show_commands, (std::vector<int>{5, 5, 5}));

  // An address cell whose text is no dotted IPv4 address is no link: nothing is opened.
  for (const char16_t* text : {u"name with blank", u"127.0.0.77 --new-window", u"1.2.3", u""}) {
    list.SetCellText(2, 1, text);
    click(2, 1);
  }
  EXPECT_EQ(t.browser.urls.size(), 3u);
}

// A device listed as 0.0.0.0 has no web page to open: no link cursor, no browser. When no browser
// can be started, the window says so.
TEST(MainWindow, AddressLinksLeadOnlyWhereABrowserCanGo) {
  WindowUnderTest t;
  t.decoder.devices = {MakeDevice("0.0.0.0", "00:11:22:33:44:00", 80),
                       MakeDevice("127.0.0.9", "00:11:22:33:44:01", 8080)};
  t.browser.starts = false;
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  auto& list = *w.DeviceList();
  ASSERT_EQ(list.CellText(0, 1), u"0.0.0.0");
  const QRect unset = list.visualRect(list.model()->index(0, 1));
  const QRect real = list.visualRect(list.model()->index(1, 1));
  EXPECT_FALSE(list.IsOnLinkCell(unset.center()));
  EXPECT_TRUE(list.IsOnLinkCell(real.center()));

  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, unset.center());
  EXPECT_TRUE(t.browser.urls.empty());
  EXPECT_TRUE(t.dialogs.asked.empty());

  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, real.center());
  EXPECT_EQ(t.browser.urls, (std::vector<std::u16string>{u"http://127.0.0.9:8080"}));
  ASSERT_EQ(t.dialogs.asked.size(), 1u);
  EXPECT_EQ(t.dialogs.asked[0].text, u"No browser for http://127.0.0.9:8080");
  EXPECT_EQ(t.dialogs.asked[0].caption, u"Trouble");
  EXPECT_EQ(t.dialogs.asked[0].style.icon, platform::MessageIcon::Error);
}

// The keyboard alone drives the window: F5 searches, Tab walks the controls and leaves the list,
// Space presses a focused button, Shift+F10 and the Menu key open the menu at the selected row, and
// Ctrl+C copies the selected rows for a report.
class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    AddThreeDevices(t_.decoder);
    w_ = &t_.Open();
    w_->show();
    w_->activateWindow();
    ASSERT_TRUE(t_.WaitForSearchEnd());
  }
  listview::CMyListCtrl& List() { return *w_->DeviceList(); }
  void Select(std::initializer_list<int> rows) {
    List().clearSelection();
    for (int row : rows) {
      List().selectionModel()->select(List().model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  WindowUnderTest t_;
  CVLAssistantDlg* w_ = nullptr;
};

TEST_F(KeyboardTest, TheKeyboardStartsOnTheDevicesAfterTheFirstSearch) {
  // The first search ran with the list disabled; its end hands the focus to the list.
  EXPECT_EQ(QApplication::focusWidget(), &List());
}

TEST_F(KeyboardTest, F5SearchesFromAnyControl) {
  for (int id : {1000, 1025}) {
    const int before = t_.decoder.searches;
    QTest::keyClick(Control<QWidget>(*w_, id), Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return t_.decoder.searches == before + 1 && !w_->SearchRunning(); }));
  }
}

TEST_F(KeyboardTest, TabLeavesTheListAndSpacePressesAFocusedButton) {
  List().setFocus();
  List().setCurrentIndex(List().model()->index(0, 1));
  QTest::keyClick(&List(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(*w_, 1014)) << "Tab stayed in the list";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), &List());
  // Left and right do not walk cells: the current row and column stay.
  QTest::keyClick(&List(), Qt::Key_Right);
  EXPECT_EQ(List().currentIndex(), List().model()->index(0, 1));
  QTest::keyClick(&List(), Qt::Key_End);
  EXPECT_EQ(List().currentIndex().row(), 2);
  QTest::keyClick(&List(), Qt::Key_Backtab);
  auto* search = Control<QPushButton>(*w_, 1007);
  EXPECT_EQ(QApplication::focusWidget(), search);
  const int before = t_.decoder.searches;
  QTest::keyClick(search, Qt::Key_Space);
  ASSERT_TRUE(WaitUntil([&] { return t_.decoder.searches == before + 1 && !w_->SearchRunning(); }));
}

TEST_F(KeyboardTest, ContextMenuKeysOpenTheMenuAtTheSelectedRow) {
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                       std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()}}) {
    Select({2});
    List().setFocus();
    QTest::keyClick(&List(), key, modifiers);
    auto* menu = w_->findChild<QMenu*>(QStringLiteral("132"));
    ASSERT_NE(menu, nullptr);
    const QRect row = List().visualRect(List().model()->index(2, 1));
    EXPECT_EQ(menu->pos(), List().viewport()->mapToGlobal(row.bottomLeft()));
    menu->close();
    QCoreApplication::processEvents();
  }
  Select({});
  QTest::keyClick(&List(), Qt::Key_F10, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  const auto* menu = w_->findChild<QMenu*>(QStringLiteral("132"));
  EXPECT_TRUE(menu == nullptr || !menu->isVisible()) << "no selection, no menu";
}

TEST_F(KeyboardTest, CtrlCCopiesTheSelectedRowsWithAHeaderLine) {
  List().SetCellText(2, 4, u"Cam\tera\nNorth");  // a tab and a line break inside a name
  Select({2, 0});
  QApplication::clipboard()->clear();
  QTest::keyClick(&List(), Qt::Key_C, Qt::ControlModifier);
  // Column 3 has width 0 and does not show, so it is not copied either.
  EXPECT_EQ(
      QApplication::clipboard()->text(),
      QStringLiteral(
          "No.\tIP Address\tPort\tType\tLink\tSubnet Mask\tGateway\tMAC Address\tVersion\tProgress\n"
          "1\t127.0.0.9\t9000\tNVR\tcable\t255.0.0.0\t127.0.0.1\t00:11:22:33:44:01\t2.4.1\t\n"
          "3\t127.0.0.30\t9000\tCam era North\tcable\t255.0.0.0\t127.0.0.1\t00:11:22:33:44:03\t2.4.1\t\n"));
  // Ctrl+A then Ctrl+C: every row, top to bottom.
  List().setFocus();
  QTest::keyClick(&List(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&List(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 4);
}

// What the window tells without a click: the sorted column and its direction in the header,
// tooltips on the picture buttons and the drawn title buttons, and on cells and titles that are cut.
TEST(MainWindow, HeaderMarksTheSortAndTooltipsExplainWhatIsCut) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  t.decoder.devices[0].msg.dev_name[0] = 'X';
  std::memset(t.decoder.devices[0].msg.dev_name, 'W', sizeof t.decoder.devices[0].msg.dev_name - 1);
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.WaitForSearchEnd());
  auto& list = *w.DeviceList();
  auto* header = list.Header();
  EXPECT_EQ(header->SortMarkColumn(), 1);  // the search's sort by address
  EXPECT_TRUE(header->SortMarkAscending());
  list.OnHeaderClick(4);
  EXPECT_EQ(header->SortMarkColumn(), 4);
  EXPECT_TRUE(header->SortMarkAscending());
  list.OnHeaderClick(4);
  EXPECT_FALSE(header->SortMarkAscending());

  EXPECT_EQ(Control<QPushButton>(w, 1007)->toolTip(), QStringLiteral("Look around (F5)"));
  EXPECT_EQ(Control<QPushButton>(w, 1014)->toolTip(), QStringLiteral("Pick a file"));

  // Row of 127.0.0.30 (its name of 23 W's does not fit the 110-pixel Type column); the others do.
  int named = -1;
  for (int r = 0; r < list.RowCount(); ++r)
    if (list.CellText(r, 1) == u"127.0.0.30") named = r;
  ASSERT_GE(named, 0);
  EXPECT_TRUE(list.CellTextIsCut(named, 4));
  EXPECT_FALSE(list.CellTextIsCut(named, 1));
  header->resizeSection(8, 30);
  EXPECT_TRUE(header->TitleIsCut(8));
  EXPECT_FALSE(header->TitleIsCut(1));

  // The tooltip events themselves.
  QHelpEvent cell_help(QEvent::ToolTip, list.visualRect(list.model()->index(named, 4)).center(),
                       QPoint(10, 10));
  QCoreApplication::sendEvent(list.viewport(), &cell_help);
  EXPECT_EQ(QToolTip::text(), ToQString(list.CellText(named, 4)));
  QHelpEvent title_help(QEvent::ToolTip, QPoint(w.width() - 35, 12), QPoint(10, 10));
  QCoreApplication::sendEvent(&w, &title_help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Shrink"));
  QToolTip::hideText();
}

// A second record with a listed MAC from another address keeps the first row and is shown to the
// user once the search has ended, with the MAC and both addresses.
TEST(MainWindow, AMacClaimedFromTwoAddressesIsShownAfterTheSearch) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  t.decoder.devices.push_back(MakeDevice("127.66.0.2", "00:11:22:33:44:01", 80));
  CVLAssistantDlg& w = t.Open();
  ASSERT_TRUE(t.WaitForSearchEnd());
  EXPECT_EQ(Column(*w.DeviceList(), 1),
            (std::vector<std::u16string>{u"127.0.0.9", u"127.0.0.10", u"127.0.0.30"}));
  ASSERT_EQ(t.dialogs.asked.size(), 1u);
  const std::u16string& text = t.dialogs.asked[0].text;
  EXPECT_NE(text.find(u"00:11:22:33:44:01: 127.0.0.9, 127.66.0.2"), std::u16string::npos);
  EXPECT_EQ(t.dialogs.asked[0].style.icon, platform::MessageIcon::Warning);

  // The next search without the second claim says nothing.
  t.decoder.devices.pop_back();
  w.OnSearch();
  ASSERT_TRUE(WaitUntil([&] { return t.decoder.searches == 2 && !w.SearchRunning(); }));
  EXPECT_EQ(t.dialogs.asked.size(), 1u);
}

TEST(MainWindow, ListLayoutEntryIsWrittenEmptyToTheProfile) {
  WindowUnderTest t;
  {
    QSettings before(QString::fromStdString(t.SettingsFile()), QSettings::IniFormat);
    before.setValue(QStringLiteral("ListCtrls/1000"), QByteArray("old layout"));
  }
  t.Open();
  ASSERT_TRUE(t.WaitForSearchEnd());
  t.window.reset();
  QSettings after(QString::fromStdString(t.SettingsFile()), QSettings::IniFormat);
  ASSERT_TRUE(after.contains(QStringLiteral("ListCtrls/1000")));
  EXPECT_TRUE(after.value(QStringLiteral("ListCtrls/1000")).toByteArray().isEmpty());
}

TEST(MainWindow, FailedSocketStartLeavesTextsButNoLibrariesAndNoSearch) {
  WindowUnderTest t;
  t.start_sockets = [] { return false; };
  CVLAssistantDlg& w = t.Open();
  w.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(Control<QLabel>(w, 1030)->text(), QStringLiteral("User name"));
  EXPECT_FALSE(w.SearchRunning());
  QTest::mouseClick(Control<QPushButton>(w, 1007), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.SearchRunning());
  w.close();
  EXPECT_EQ(t.decoder.searches.load(), 0);
  EXPECT_EQ(t.recorder.inits.load(), 0);
  EXPECT_EQ(t.recorder.cleanups.load(), 0);
}

// ---- Closing while a search runs ----

TEST(MainWindowClose, WhileTheSearchThreadIsInsideTheLibrary) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  t.decoder.hold = true;
  CVLAssistantDlg& w = t.Open();
  w.show();
  ASSERT_TRUE(t.decoder.WaitEntered(std::chrono::seconds(20)));
  // The library answers a moment later, on its own; close must wait for it, not free under it.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t.decoder.Release();
  });
  w.close();
  releaser.join();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.SearchRunning());
  EXPECT_EQ(t.recorder.cleanups.load(), 1);
  EXPECT_FALSE(t.recorder.cleanup_during_search.load());
  EXPECT_FALSE(w.TimerRunning(CVLAssistantDlg::SEARCH_PROGRESS_TIMER));
  t.window.reset();
}

TEST(MainWindowClose, WhileTheSearchThreadWaitsForTheWindow) {
  WindowUnderTest t;
  // Enough devices that the rows arrive in many batches.
  for (int i = 0; i < 3000; ++i) {
    char ip[16], mac[24];
    std::snprintf(ip, sizeof ip, "127.1.%d.%d", i / 250, i % 250 + 1);
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i / 256, i % 256);
    t.decoder.devices.push_back(MakeDevice(ip, mac, 80));
  }
  CVLAssistantDlg& w = t.Open();
  w.show();
  // No events are processed here: the search thread is soon blocked handing its first step to the
  // window, and the close comes while it waits.
  ASSERT_TRUE(WaitUntil([&] { return t.decoder.searches.load() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return w.DeviceList()->RowCount() > 0; }));
  w.close();
  EXPECT_FALSE(w.SearchRunning());
  EXPECT_EQ(t.recorder.cleanups.load(), 1);
  t.window.reset();
}

TEST(MainWindowClose, BeforeTheSearchThreadGotItsFirstAnswer) {
  WindowUnderTest t;
  AddThreeDevices(t.decoder);
  CVLAssistantDlg& w = t.Open();  // the search thread's first Send waits: no events run here
  w.close();
  EXPECT_EQ(t.recorder.cleanups.load(), 1);
  EXPECT_EQ(w.DeviceList()->RowCount(), 0);
  t.window.reset();
}

}  // namespace
}  // namespace vla::test
