// The main window over the real device libraries, searching the simulator on loopback: the rows
// the window shows are the scenario's devices, merged, sorted by address and numbered, and a click
// on an address opens the device's own web port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/vlassistant_dlg.h"
#include "devlibs/real_device_libraries.h"
#include "listview/my_list_ctrl.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/program_dir.h"
#include "platform/qt/qt_profile.h"
#include "sim_launcher.h"

namespace {

class RecordingBrowser final : public vla::platform::IBrowser {
 public:
  std::vector<std::u16string> urls;
  bool Open(std::u16string_view url, int) override {
    urls.emplace_back(url);
    return true;
  }
};

class NoDialogs final : public vla::platform::IDialogs {
 public:
  vla::platform::MessageAnswer Ask(std::u16string_view, std::u16string_view,
                                   vla::platform::MessageStyle) override {
    return vla::platform::MessageAnswer::Ok;
  }
};

bool WaitUntil(const std::function<bool()>& pred, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

// Two decoder-library cameras sharing a MAC (one row: whichever answered first), a recorder with
// its own web port, a camera-library device, in an order the window has to sort.
constexpr char kScenario[] =
    "set reply_delay_max=50\n"
    "decoder ip=127.20.0.30 mac=00:11:22:33:44:01 name=IPkamepa kind=camera wireless=1\n"
    "decoder ip=127.20.0.31 mac=00:11:22:33:44:01 name=IPkamepa kind=camera wireless=1\n"
    "recorder ip=127.20.0.9 mac=00:11:22:33:44:02 kind=nvr web_port=8081\n"
    "camera ip=127.20.0.10 mac=00:11:22:33:44:03\n"
    "decoder ip=127.20.0.100 mac=00:11:22:33:44:04 kind=camera\n";

TEST(WindowSearchE2E, ShowsTheSimulatedDevicesSortedNumberedAndOpensTheirWebPorts) {
  int argc = 1;
  char name[] = "window_search_e2e_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  QTemporaryDir dir;
  const std::string scenario = dir.filePath(QStringLiteral("window.scn")).toStdString();
  std::ofstream(scenario) << kScenario;
  vla::test::SimLauncher sim({"--scenario", scenario});
  ASSERT_TRUE(sim.ready()) << sim.failure();
  sim.apply_environment();

  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::devlibs::RealDvrNetSdk recorder;
  RecordingBrowser browser;
  NoDialogs dialogs;
  vla::platform::qt::QtProfile profile(dir.filePath(QStringLiteral("profile.ini")));
  // The program directory of this test holds the language files the build copies beside it.
  vla::app::WindowServices services{decoder, camera,  recorder, nullptr,
                                    dialogs, browser, profile,  vla::platform::ProgramDirectory()};
  auto window = std::make_unique<vla::app::CVLAssistantDlg>(std::move(services));
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return !window->SearchRunning(); }, std::chrono::seconds(60)));

  const auto& list = *window->DeviceList();
  std::vector<std::u16string> ips, numbers;
  for (int r = 0; r < list.RowCount(); ++r) {
    numbers.push_back(list.CellText(r, 0));
    ips.push_back(list.CellText(r, 1));
  }
  ASSERT_EQ(ips.size(), 4u);
  const std::u16string shared_mac_ip = ips[2];
  EXPECT_TRUE(shared_mac_ip == u"127.20.0.30" || shared_mac_ip == u"127.20.0.31");
  EXPECT_EQ(ips,
            (std::vector<std::u16string>{u"127.20.0.9", u"127.20.0.10", shared_mac_ip, u"127.20.0.100"}));
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1", u"2", u"3", u"4"}));
  ASSERT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.CellText(1, 4), u"AHD_DVR");  // the camera-library device
  EXPECT_EQ(list.CellText(2, 5), u"wireless");
  EXPECT_EQ(list.CellText(2, 8), u"00:11:22:33:44:01");

  auto click = [&](int row) {
    const QRect cell = list.visualRect(list.model()->index(row, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
  };
  click(0);
  click(3);
  EXPECT_EQ(browser.urls,
            (std::vector<std::u16string>{u"http://127.20.0.9:8081", u"http://127.20.0.100:80"}));
  window->close();
  window.reset();
  sim.stop();
}

}  // namespace
