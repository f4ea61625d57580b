// The main window over the real libraries and the real ONVIF client, against a simulated mixed site
// on loopback: with the switch off nothing differs (no ONVIF traffic at all); switched on (and kept
// in the profile) the ONVIF devices join after the others, a device both speak shows once, the web
// page opens on the device's HTTP port, a double-click's dialog changes the device over ONVIF, and
// the upgrade command upgrades it with progress in its row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/vlassistant_dlg.h"
#include "device_e2e.h"
#include "devlibs/real_device_libraries.h"
#include "devlibs/real_onvif_client.h"
#include "listview/my_list_ctrl.h"
#include "netparams/ip_address_ctrl.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/program_dir.h"
#include "platform/qt/qt_profile.h"
#include "platform/text.h"
#include "upgrade/upgrade_batch.h"

namespace vla::e2e {
namespace {

using app::CVLAssistantDlg;

// Creates one QApplication before the first test of this binary and destroys it after the last, so
// every Site can build widgets without making its own application object.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because QApplication keeps references to argc and argv, which must stay valid for as
    // long as it lives.
    static int argc = 1;
    static char name[] = "window_onvif_e2e_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Resets the application while gtest still runs its teardown, instead of leaving it to static
  // destruction.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// Registering from a namespace-scope initializer hands the environment to gtest, which calls SetUp
// before any test runs.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Keeps each URL the window asks to open, as UTF-8, and reports success without opening anything;
// the second argument is ignored.
class RecordingBrowser final : public platform::IBrowser {
 public:
  std::vector<std::string> urls;
  bool Open(std::u16string_view url, int) override {
    urls.push_back(platform::Utf16ToUtf8(url));
    return true;
  }
};

// Answers every box with Yes/OK and keeps its text.
class RecordingDialogs final : public platform::IDialogs {
 public:
  std::vector<std::string> texts;
  platform::MessageAnswer Ask(std::u16string_view text, std::u16string_view,
                              platform::MessageStyle style) override {
    texts.push_back(platform::Utf16ToUtf8(text));
    // YesNo boxes get Yes and all others Ok, so any confirmation the window asks for is accepted
    // and the box's text is still recorded.
    return style.buttons == platform::MessageButtons::YesNo ? platform::MessageAnswer::Yes
                                                            : platform::MessageAnswer::Ok;
  }
};

// Polls every 10 ms through QTest::qWait so queued signals, timers and network replies keep being
// handled; after the deadline it tests pred once more, so a condition met during the last wait
// still counts; false means it timed out.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    QTest::qWait(10);
  }
  return true;
}

constexpr char kSite[] =
    "set reply_delay_max=50 reboot_ms=300\n"
    "decoder ip=127.50.0.1 mac=00:0F:7C:50:00:01 kind=camera\n"
    "decoder ip=127.50.0.2 mac=00:0F:7C:50:00:02 kind=camera onvif=1\n"
    "onvif ip=127.50.0.3 mac=00:0F:7C:50:00:03 maker=\"Axiom Vision\" hardware=AV-2040 web_port=8088 "
    "clock_offset=-90000000\n"
    "onvif ip=127.50.0.4 mac=00:0F:7C:50:00:04 maker=Northwind hardware=NW-500 onvif=legacy\n";

// Members are destroyed in reverse order, so the window goes before the libraries, browser,
// dialogs and profile it was given, and the simulated LAN goes last.
struct Site {
  SimulatedLan lan{kSite};
  devlibs::RealDecNetLib decoder;
  devlibs::RealKorUpSdk camera;
  devlibs::RealDvrNetSdk recorder;
  devlibs::RealOnvifClient onvif;
  RecordingBrowser browser;
  RecordingDialogs dialogs;
  std::unique_ptr<platform::qt::QtProfile> profile;
  std::unique_ptr<CVLAssistantDlg> window;

  // The profile lives in the simulator's directory, so it exists only when the LAN came up; every
  // test asserts lan.ready() before Open dereferences it.
  Site() {
    if (lan.ready())
      profile =
          std::make_unique<platform::qt::QtProfile>(QString::fromStdString(lan.dir.file("profile.ini")));
  }
  // Closes the window before any member it uses is destroyed.
  ~Site() { Close(); }
  // A window as the program makes it (its first search runs and is waited for).
  void Open() {
    // The fourth slot stays nullptr; the ONVIF client is attached through services.onvif instead.
    app::WindowServices services{decoder, camera,  recorder, nullptr,
                                 dialogs, browser, *profile, platform::ProgramDirectory()};
    services.onvif = &onvif;
    window = std::make_unique<CVLAssistantDlg>(std::move(services));
    window->show();
    // The password edit is found by its object name, kPasswordId written in decimal; later
    // upgrades log in with this password.
    window->findChild<QLineEdit*>(QString::number(CVLAssistantDlg::kPasswordId))
        ->setText(QStringLiteral("admin"));
    EXPECT_TRUE(WaitUntil([&] { return !window->SearchRunning(); }, std::chrono::seconds(60)));
  }
  void Close() {
    if (window) window->close();
    window.reset();
  }
  // False when a search is still running after 60 s.
  bool Search() {
    window->OnSearch();
    return WaitUntil([&] { return !window->SearchRunning(); }, std::chrono::seconds(60));
  }
  // Column 1 holds each row's address and column 0 its number.
  std::vector<std::string> Rows(int column = 1) const {
    std::vector<std::string> rows;
    const auto& list = *window->DeviceList();
    for (int r = 0; r < list.RowCount(); ++r) rows.push_back(platform::Utf16ToUtf8(list.CellText(r, column)));
    return rows;
  }
  // Returns the first row whose address matches, or -1 when there is none.
  int RowOf(const std::string& ip) const {
    const auto rows = Rows();
    const auto it = std::find(rows.begin(), rows.end(), ip);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
  }
  // Returns "(no row)" for an unknown address, so the mismatch shows up in the assertion message
  // instead of reading row -1.
  std::string Cell(const std::string& ip, int column) const {
    const int row = RowOf(ip);
    return row < 0 ? "(no row)" : platform::Utf16ToUtf8(window->DeviceList()->CellText(row, column));
  }
  // The switch is the menu action whose data equals kOnvifCommand; nullptr if no action carries
  // it.
  QAction* OnvifSwitch() const {
    for (QAction* a : window->WindowMenu()->actions())
      if (a->data().toInt() == CVLAssistantDlg::kOnvifCommand) return a;
    return nullptr;
  }
};

TEST(WindowOnvifE2E, OffByDefaultNothingDiffersAndNoOnvifTrafficLeaves) {
  Site s;
  ASSERT_TRUE(s.lan.ready()) << s.lan.sim->failure();
  s.Open();
  QAction* onvif = s.OnvifSwitch();
  ASSERT_NE(onvif, nullptr);
  EXPECT_TRUE(onvif->isCheckable());
  EXPECT_FALSE(onvif->isChecked());
  EXPECT_EQ(s.Rows(), (std::vector<std::string>{"127.50.0.1", "127.50.0.2"}));
  // Zero answered probes in the simulator's log shows the window sent no ONVIF discovery while the
  // switch is off.
  EXPECT_EQ(s.lan.sim->count_lines("onvif-probe-answered"), 0u);
  EXPECT_EQ(s.window->StatusText().toStdString().find("ONVIF"), std::string::npos);
}

TEST(WindowOnvifE2E, SwitchedOnTheSiteShowsEveryDeviceOnceAndTheSwitchIsKept) {
  Site s;
  ASSERT_TRUE(s.lan.ready()) << s.lan.sim->failure();
  s.Open();
  // Triggering the checkable action flips it from off to on.
  s.OnvifSwitch()->trigger();
  ASSERT_TRUE(s.window->OnvifDevicesShown());
  ASSERT_TRUE(s.Search());
  // Ours first (the decoder that also speaks ONVIF shows once, as ours), then the ONVIF devices.
  EXPECT_EQ(s.Rows(), (std::vector<std::string>{"127.50.0.1", "127.50.0.2", "127.50.0.3", "127.50.0.4"}));
  // Numbers follow display order, so the ONVIF rows come out as 3 and 4.
  EXPECT_EQ(s.Rows(0), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(s.Cell("127.50.0.3", 4), "Axiom Vision AV-2040")
      << "maker and model, read despite the device's clock";
  EXPECT_EQ(s.Cell("127.50.0.3", 8), "00:0F:7C:50:00:03");
  EXPECT_EQ(s.Cell("127.50.0.4", 9), "V1.0.0");
  EXPECT_NE(s.window->StatusText().toStdString().find("2 over ONVIF"), std::string::npos)
      << s.window->StatusText().toStdString();

  // The web page: the device's own HTTP port.
  s.window->DeviceList()->clicked(s.window->DeviceList()->model()->index(s.RowOf("127.50.0.3"), 1));
  ASSERT_FALSE(s.browser.urls.empty());
  EXPECT_EQ(s.browser.urls.back(), "http://127.50.0.3:8088");

  // The switch is kept: a new window starts with it on and lists the ONVIF devices at once.
  s.Close();
  s.Open();
  EXPECT_TRUE(s.OnvifSwitch()->isChecked());
  EXPECT_EQ(s.Rows().size(), 4u);
}

TEST(WindowOnvifE2E, TheDialogChangesAnOnvifDeviceAndTheUpgradeShowsItsProgress) {
  Site s;
  ASSERT_TRUE(s.lan.ready()) << s.lan.sim->failure();
  s.Open();
  // Turns the switch on through the window's method instead of the menu action.
  s.window->SetOnvifDevicesShown(true);
  ASSERT_TRUE(s.Search());

  // Double-click: the network parameter dialog, read over ONVIF; a modify moves the device.
  const int row = s.RowOf("127.50.0.3");
  ASSERT_GE(row, 0);
  s.window->DeviceList()->doubleClicked(s.window->DeviceList()->model()->index(row, 1));
  // The dialog appears only after the device has been read over ONVIF, so it is waited for.
  ASSERT_TRUE(WaitUntil([&] { return s.window->NetParamDialog() != nullptr; }, std::chrono::seconds(10)));
  auto* dialog = s.window->NetParamDialog();
  EXPECT_TRUE(dialog->findChild<QLineEdit*>(QStringLiteral("1002"))->isReadOnly()) << "ONVIF changes no MAC";
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("1024"))->text().toStdString(), "8088");
  dialog->findChild<netparams::CIpAddressCtrl*>(QStringLiteral("1004"))->SetAddress({127, 50, 1, 3});
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1008")), Qt::LeftButton);
  EXPECT_TRUE(s.lan.wait("onvif-set-network old=127.50.0.3 new=127.50.1.3"));
  // After button 2 is pressed, the test expects the window to search again.
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return s.RowOf("127.50.1.3") >= 0 && !s.window->SearchRunning(); },
                        std::chrono::seconds(60)))
      << "the window searches again and finds the device where it went";

  // The upgrade: both ONVIF routes (upload, and the older attachment), progress in the rows.
  const std::string image =
      write_image(s.lan.dir, "fw", {wire::ImageFamily::Onvif, "6.0.1", 200 * 1024, 0, false});
  auto& list = *s.window->DeviceList();
  list.clearSelection();
  // Selects both rows whole; RowOf is read again here because the earlier move changed the row
  // order.
  for (const char* ip : {"127.50.1.3", "127.50.0.4"})
    list.selectionModel()->select(list.model()->index(s.RowOf(ip), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  s.window->Upgrade().SetUpgradeFilePath(platform::Utf8ToUtf16(image));
  // Cleared so the count below holds only this upgrade's boxes: one result box per device.
  s.dialogs.texts.clear();
  s.window->Upgrade().OnUpgrade();
  ASSERT_TRUE(WaitUntil([&] { return s.window->Upgrade().ActiveUpgrades() == 0; }, std::chrono::seconds(90)));
  // Handles progress updates still queued after the last upgrade ends, before the cells are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(s.Cell("127.50.1.3", 10), "100%");
  EXPECT_EQ(s.Cell("127.50.0.4", 10), "100%");
  EXPECT_EQ(s.dialogs.texts.size(), 2u);
  for (const auto& text : s.dialogs.texts) EXPECT_NE(text.find("succeeded"), std::string::npos) << text;
  EXPECT_TRUE(s.lan.wait("upgrade-result ip=127.50.1.3 result=0 version=6.0.1"));
  EXPECT_TRUE(s.lan.wait("upgrade-result ip=127.50.0.4 result=0 version=6.0.1"));

  // A wrong password: the login failure of that device, nothing else.
  s.window->findChild<QLineEdit*>(QString::number(CVLAssistantDlg::kPasswordId))
      ->setText(QStringLiteral("nope"));
  list.clearSelection();
  list.selectionModel()->select(list.model()->index(s.RowOf("127.50.0.4"), 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  s.dialogs.texts.clear();
  ASSERT_TRUE(WaitUntil([&] { return s.lan.sim->count_lines("reboot ip=127.50.0.4") >= 1; },
                        std::chrono::seconds(10)));
  QTest::qWait(500);  // back from its reboot
  s.window->Upgrade().OnUpgrade();
  ASSERT_TRUE(WaitUntil([&] { return s.window->Upgrade().ActiveUpgrades() == 0; }, std::chrono::seconds(60)));
  QCoreApplication::processEvents();
  ASSERT_EQ(s.dialogs.texts.size(), 1u);
  EXPECT_NE(s.dialogs.texts[0].find("login failed"), std::string::npos) << s.dialogs.texts[0];
  // The failed login leaves this device's progress at 0%.
  EXPECT_EQ(s.Cell("127.50.0.4", 10), "0%");
}

}  // namespace
}  // namespace vla::e2e
