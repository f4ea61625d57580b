// Network parameters end to end: the main window over the real libraries and the simulator on
// loopback. A set-IP from the dialog moves a device and the next search selects it at its new
// address; a restore reaches only the device with that MAC; a device that does not acknowledge
// gives the failure box; records naming another MAC change nothing anywhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "app/vlassistant_dlg.h"
#include "devlibs/real_device_libraries.h"
#include "listview/my_list_ctrl.h"
#include "netparams/ip_address_ctrl.h"
#include "netparams/net_param_editor.h"
#include "netparams/updata_net_param.h"
#include "platform/browser.h"
#include "platform/program_dir.h"
#include "platform/qt/qt_profile.h"
#include "platform/qt/qt_text.h"
#include "platform/text.h"
#include "scripted_dialogs.h"
#include "sim_launcher.h"

namespace vla::test {
namespace {

using netparams::CIpAddressCtrl;
using netparams::CUpdataNetParam;
using platform::MessageAnswer;

// Owns the one QApplication that every test's widgets need: it is created before the first test
// and destroyed after the last. argc and argv are static because QApplication keeps referring to
// them for as long as it lives.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "netparams_e2e_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation, before main() runs the tests. gtest takes ownership and
// calls SetUp before any NetParamsE2E fixture builds a window.
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Reports every open request as successful without opening anything, so the window never launches
// a real browser during the tests.
class NoBrowser final : public platform::IBrowser {
 public:
  bool Open(std::u16string_view, int) override { return true; }
};

// Polls pred and pumps the Qt event loop between checks, so slots, timers and library callbacks
// can run in this thread. At the deadline it returns one last evaluation of pred, which means a
// condition that turns true at the very end still counts as met.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Delivers objects scheduled with deleteLater, so a closed dialog is actually destroyed before
    // pred is checked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(5);
  }
  return true;
}

// Three decoder-library cameras; the third acts on settings but never acknowledges them.
constexpr char kScenario[] =
    "set reply_delay_max=50\n"
    "decoder ip=127.32.0.10 mac=00:1A:2B:3C:5E:10 kind=camera web_port=8080\n"
    "decoder ip=127.32.0.11 mac=00:1A:2B:3C:5E:11 kind=camera\n"
    "decoder ip=127.32.0.12 mac=00:1A:2B:3C:5E:12 kind=camera fault=no-ack\n";

// The simulated LAN and the main window searching it.
class NetParamsE2E : public ::testing::Test {
 protected:
  // The order matters here. The scenario file is written, then the simulator starts on loopback
  // (no command prefix), then apply_environment runs before the window exists. The window is shown
  // and its first search is awaited, so every test starts with a finished device list.
  void SetUp() override {
    const std::string scenario = dir_.filePath(QStringLiteral("lan.scn")).toStdString();
    std::ofstream(scenario) << kScenario;
    sim_ = std::make_unique<SimLauncher>(std::vector<std::string>{"--scenario", scenario});
    ASSERT_TRUE(sim_->ready()) << sim_->failure();
    sim_->apply_environment();
    profile_ = std::make_unique<platform::qt::QtProfile>(dir_.filePath(QStringLiteral("profile.ini")));
    // The three real device libraries are used, nullptr goes in the fourth slot, dialogs are
    // scripted, the browser does nothing, and the profile is a file in the temporary directory.
    app::WindowServices services{decoder_, camera_,  recorder_, nullptr,
                                 dialogs_, browser_, *profile_, platform::ProgramDirectory()};
    window_ = std::make_unique<app::CVLAssistantDlg>(std::move(services));
    window_->show();
    ASSERT_TRUE(WaitForSearch());
  }

  // The window goes first, so no library call is still talking to the simulator when it stops.
  void TearDown() override {
    window_.reset();
    if (sim_) sim_->stop();
  }

  bool WaitForSearch() {
    return WaitUntil([this] { return !window_->SearchRunning(); });
  }

  // Column 1 holds the device address. The result is -1 when no row shows ip, and the tests also
  // use that to assert that a device is gone.
  int RowOf(std::u16string_view ip) const {
    const auto& list = *window_->DeviceList();
    for (int r = 0; r < list.RowCount(); ++r) {
      if (list.CellText(r, 1) == ip) return r;
    }
    return -1;
  }

  // A click selects the row, then a double click on column 4 opens the parameter dialog. The
  // return value is null if no dialog appeared within 10 s. EXPECT_GE only records a missing row
  // and carries on.
  CUpdataNetParam* Open(std::u16string_view ip) {
    const int row = RowOf(ip);
    EXPECT_GE(row, 0) << platform::Utf16ToUtf8(ip);
    auto& list = *window_->DeviceList();
    const QRect cell = list.visualRect(list.model()->index(row, 4));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    WaitUntil([this] { return window_->NetParamDialog() != nullptr; }, std::chrono::seconds(10));
    return window_->NetParamDialog();
  }

  // Buttons are found by their object name, which is the control id written as a decimal number.
  void Press(CUpdataNetParam* d, int id) {
    QTest::mouseClick(d->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
  }

  // Returns whether the dialog was gone within 10 s of pressing its close button.
  bool Close(CUpdataNetParam* d) {
    Press(d, netparams::kCloseId);
    return WaitUntil([this] { return window_->NetParamDialog() == nullptr; }, std::chrono::seconds(10));
  }

  // Returns the text of the most recent scripted message box, or an empty string if none was shown
  // yet.
  std::u16string LastMessage() const {
    return dialogs_.asked.empty() ? std::u16string() : dialogs_.asked.back().text;
  }

  QTemporaryDir dir_;
  std::unique_ptr<SimLauncher> sim_;
  devlibs::RealDecNetLib decoder_;
  devlibs::RealKorUpSdk camera_;
  devlibs::RealDvrNetSdk recorder_;
  ScriptedDialogs dialogs_;
  NoBrowser browser_;
  std::unique_ptr<platform::qt::QtProfile> profile_;
  std::unique_ptr<app::CVLAssistantDlg> window_;
};

TEST_F(NetParamsE2E, SetIpMovesTheDeviceAndTheNextSearchSelectsItAtItsNewAddress) {
  ASSERT_EQ(window_->DeviceList()->RowCount(), 3);
  CUpdataNetParam* d = Open(u"127.32.0.10");
  ASSERT_NE(d, nullptr);
  // Control 1004 is the address field; the device is moved from .10 to .77 on the same loopback
  // net.
  d->findChild<CIpAddressCtrl*>(QStringLiteral("1004"))->SetAddress({127, 32, 0, 77});
  // Answers are used in order: Yes to the confirmation, Ok to the result box. That is why exactly
  // two boxes are expected.
  dialogs_.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
  Press(d, netparams::kModifyId);
  ASSERT_EQ(dialogs_.asked.size(), 2u);
  EXPECT_EQ(dialogs_.asked[1].text,
            u"The network parameters were changed.\r\nThe device is now at 127.32.0.77.");
  EXPECT_TRUE(sim_->wait_for_line("set-ip old=127.32.0.10 new=127.32.0.77 mac=00:1A:2B:3C:5E:10",
                                  std::chrono::seconds(5)));

  // After an acknowledged change, closing the dialog leads to a new search, which is awaited here.
  // The moved device must be its selected row and must keep its MAC, shown in column 8.
  ASSERT_TRUE(Close(d));
  ASSERT_TRUE(WaitForSearch());
  EXPECT_EQ(RowOf(u"127.32.0.10"), -1);
  const int moved = RowOf(u"127.32.0.77");
  ASSERT_GE(moved, 0);
  EXPECT_EQ(window_->DeviceList()->SelectedRows(), std::vector<int>{moved});
  EXPECT_EQ(window_->DeviceList()->CellText(moved, 8), u"00:1A:2B:3C:5E:10");
  EXPECT_GE(RowOf(u"127.32.0.11"), 0);
  EXPECT_EQ(dialogs_.asked.size(), 2u) << "found again: nothing to report";
}

// Both devices first get a web port different from the default 80 and from each other. That way a
// restore that leaked to the wrong device would show up as a changed port.
TEST_F(NetParamsE2E, RestoreDefaultsReachesOnlyTheDeviceWithThatMac) {
  // Both neighbours get a web port of their own, then one of them is restored.
  for (const auto& [ip, port] : {std::pair{u"127.32.0.10", "82"}, std::pair{u"127.32.0.11", "81"}}) {
    CUpdataNetParam* d = Open(ip);
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>(QStringLiteral("1024"))->setText(QString::fromLatin1(port));
    dialogs_.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
    Press(d, netparams::kModifyId);
    ASSERT_TRUE(Close(d));
    ASSERT_TRUE(WaitForSearch());
  }
  CUpdataNetParam* d = Open(u"127.32.0.11");
  ASSERT_NE(d, nullptr);
  dialogs_.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
  Press(d, netparams::kRestoreId);
  EXPECT_EQ(LastMessage(), u"The default settings were restored.");
  ASSERT_TRUE(Close(d));
  // Every simulator line starting with "restore-" is collected. Exactly one, naming .11 and its
  // MAC, shows the restore reached no other device.
  std::vector<std::string> restores;
  for (const std::string& line : sim_->lines()) {
    if (line.rfind("restore-", 0) == 0) restores.push_back(line);
  }
  ASSERT_EQ(restores.size(), 1u);
  EXPECT_NE(restores[0].find("restore-default old=127.32.0.11"), std::string::npos) << restores[0];
  EXPECT_NE(restores[0].find("mac=00:1A:2B:3C:5E:11"), std::string::npos) << restores[0];

  // Button 1007 starts a fresh search, so the dialogs opened next read values from the devices as
  // they are now.
  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("1007")), Qt::LeftButton);
  ASSERT_TRUE(WaitForSearch());
  // Reads the web port field (1024) from a freshly opened dialog. It returns an empty QString if
  // the dialog did not open, which then fails the comparison.
  auto web_port = [this](const char16_t* ip) {
    CUpdataNetParam* dialog = Open(ip);
    const QString port = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("1024"))->text() : QString();
    if (dialog) Close(dialog);
    return port;
  };
  EXPECT_EQ(web_port(u"127.32.0.11"), QStringLiteral("80")) << "back to its default";
  EXPECT_EQ(web_port(u"127.32.0.10"), QStringLiteral("82")) << "the neighbour keeps its setting";
}

TEST_F(NetParamsE2E, ADeviceThatDoesNotAcknowledgeGivesTheFailureBoxes) {
  CUpdataNetParam* d = Open(u"127.32.0.12");
  ASSERT_NE(d, nullptr);
  // Two actions, each consuming a Yes for the confirmation and an Ok for the result box.
  dialogs_.answers = {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::Yes, MessageAnswer::Ok};
  Press(d, netparams::kModifyId);
  EXPECT_EQ(LastMessage(), u"Changing the network parameters failed.");
  EXPECT_EQ(dialogs_.asked.back().style.icon, platform::MessageIcon::Warning);
  Press(d, netparams::kRestoreFactoryId);
  EXPECT_EQ(LastMessage(), u"Restoring the factory settings failed.");
  EXPECT_EQ(dialogs_.asked.back().style.buttons, platform::MessageButtons::YesNo);
  // At least one unacknowledged setting per action: the modify and the factory restore.
  EXPECT_GE(sim_->count_lines("setting-unacknowledged ip=127.32.0.12"), 2u);
  ASSERT_TRUE(Close(d));
  // Waits long enough that a search triggered by the close would already be running.
  QTest::qWait(200);
  EXPECT_FALSE(window_->SearchRunning()) << "no search after a modify that was not acknowledged";
}

TEST_F(NetParamsE2E, RecordsNamingAnotherMacChangeNothingAnywhere) {
  // The device's address and values, but a MAC that no device has.
  netparams::NetParamInputs in;
  in.type_text = u"IPCamera";
  in.ip_text = u"127.32.0.10";
  in.netmask_text = u"255.0.0.0";
  in.gateway_text = u"127.0.0.1";
  in.mac_text = u"00:1A:2B:3C:5E:99";
  in.server_port_text = platform::Utf8ToUtf16(std::to_string(sim_->port_base() + 10));
  in.web_port_text = u"8080";
  in.version_text = u"V1.0.0";
  netparams::NetParamEditor editor(in, decoder_, dialogs_);
  netparams::NetParamControls edited = editor.InitialControls();
  edited.ip = {127, 32, 0, 88};
  // Three actions with a Yes and an Ok each. Every one must return -1 from the library.
  dialogs_.answers = {MessageAnswer::Yes, MessageAnswer::Ok,  MessageAnswer::Yes,
                      MessageAnswer::Ok,  MessageAnswer::Yes, MessageAnswer::Ok};
  EXPECT_EQ(editor.Modify(edited).library_result, -1);
  EXPECT_EQ(editor.RestoreDefaults(edited).library_result, -1);
  EXPECT_EQ(editor.RestoreFactory(edited).library_result, -1);
  EXPECT_EQ(LastMessage(), u"Restoring the factory settings failed.");
  // "setting-" is a prefix, so it also catches setting-unacknowledged. None of these events may
  // appear in the simulator's log.
  for (const char* event : {"set-ip", "restore-default", "restore-factory", "setting-"}) {
    EXPECT_EQ(sim_->count_lines(event), 0u) << event;
  }
  // A new search must still list all three devices at their original addresses, and none at .88.
  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("1007")), Qt::LeftButton);
  ASSERT_TRUE(WaitForSearch());
  for (const char16_t* ip : {u"127.32.0.10", u"127.32.0.11", u"127.32.0.12"}) {
    EXPECT_GE(RowOf(ip), 0) << platform::Utf16ToUtf8(ip);
  }
  EXPECT_EQ(RowOf(u"127.32.0.88"), -1);
}

}  // namespace
}  // namespace vla::test
