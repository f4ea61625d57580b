// The main window over the real libraries, upgrading devices of the simulator on loopback: a batch
// of each family succeeds and the next search shows the images' versions; a mixed selection with
// one family's image upgrades what it fits and reports every other device; and each fault (wrong
// password, damaged image, connection dropped, stalled device, a device that reboots and never
// comes back) ends with its message and row text, no slot left busy and Search enabled again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/vlassistant_dlg.h"
#include "device_e2e.h"
#include "devlibs/real_device_libraries.h"
#include "listview/my_list_ctrl.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/parse.h"
#include "platform/program_dir.h"
#include "platform/qt/qt_profile.h"
#include "platform/qt/qt_text.h"
#include "platform/text.h"
#include "upgrade/upgrade_batch.h"

namespace vla::e2e {
namespace {

using app::CVLAssistantDlg;
using platform::qt::ToU16;

class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "window_upgrade_e2e_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

class NoBrowser final : public platform::IBrowser {
 public:
  bool Open(std::u16string_view, int) override { return true; }
};

// Answers every box with OK and keeps its text.
class RecordingDialogs final : public platform::IDialogs {
 public:
  std::vector<std::string> texts;
  platform::MessageAnswer Ask(std::u16string_view text, std::u16string_view,
                              platform::MessageStyle) override {
    texts.push_back(QString::fromStdU16String(std::u16string(text)).toStdString());
    return platform::MessageAnswer::Ok;
  }
};

bool WaitUntil(const std::function<bool()>& pred, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    QTest::qWait(10);
  }
  return true;
}

// One window over the real libraries and the simulator of the scenario.
struct UpgradeBench {
  SimulatedLan lan;
  ScopedEnv stall{"VLA_UPGRADE_STALL_MS", "1500"};
  devlibs::RealDecNetLib decoder;
  devlibs::RealKorUpSdk camera;
  devlibs::RealDvrNetSdk recorder;
  NoBrowser browser;
  RecordingDialogs dialogs;
  std::unique_ptr<platform::qt::QtProfile> profile;
  std::unique_ptr<CVLAssistantDlg> window;

  explicit UpgradeBench(const std::string& scenario) : lan(scenario) {
    if (!lan.ready()) return;
    profile = std::make_unique<platform::qt::QtProfile>(QString::fromStdString(lan.dir.file("profile.ini")));
    app::WindowServices services{decoder, camera,  recorder, nullptr,
                                 dialogs, browser, *profile, platform::ProgramDirectory()};
    window = std::make_unique<CVLAssistantDlg>(std::move(services));
    window->show();
    window->findChild<QLineEdit*>(QString::number(CVLAssistantDlg::kPasswordId))
        ->setText(QStringLiteral("admin"));
  }
  ~UpgradeBench() {
    if (window) window->close();
    window.reset();
  }

  bool Search() {
    window->OnSearch();
    return WaitUntil([&] { return !window->SearchRunning(); }, std::chrono::seconds(60));
  }
  int RowOf(const std::string& ip) const {
    const auto& list = *window->DeviceList();
    for (int r = 0; r < list.RowCount(); ++r) {
      if (list.CellText(r, 1) == platform::Utf8ToUtf16(ip)) return r;
    }
    return -1;
  }
  std::string Cell(const std::string& ip, int column) const {
    const int row = RowOf(ip);
    return row < 0 ? "(no row)" : platform::Utf16ToUtf8(window->DeviceList()->CellText(row, column));
  }
  // Upgrades the devices from file; returns when every upgrade has ended and timer 100 has given
  // Search back (its tick is driven here rather than waited for).
  bool Upgrade(const std::vector<std::string>& ips, const std::string& file) {
    dialogs.texts.clear();
    auto& list = *window->DeviceList();
    list.clearSelection();
    for (const std::string& ip : ips) {
      const int row = RowOf(ip);
      EXPECT_GE(row, 0) << ip;
      list.selectionModel()->select(list.model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The file dropped on the path edit, as a user does.
    const QWidget* path_edit =
        window->findChild<QWidget*>(QString::number(CVLAssistantDlg::kUpgradeFilePathId));
    window->OnDropFiles({platform::Utf8ToUtf16(file)}, path_edit->geometry().center());
    EXPECT_EQ(window->Upgrade().UpgradeFilePath(), platform::Utf8ToUtf16(file));
    window->Upgrade().OnUpgrade();
    const bool ended =
        WaitUntil([&] { return window->Upgrade().ActiveUpgrades() == 0; }, std::chrono::seconds(90));
    // Message 1125 was posted before its worker ended: handle what is queued.
    QCoreApplication::processEvents();
    window->OnTimer(CVLAssistantDlg::kUpgradeMonitorTimer);
    for (int slot = 0; slot < list.RowCount(); ++slot) EXPECT_FALSE(window->Upgrade().SlotBusy(slot));
    return ended;
  }
  bool SearchEnabled() const {
    return window->findChild<QWidget*>(QString::number(CVLAssistantDlg::kSearchButtonId))->isEnabled();
  }
  // The result box of each device, by IP.
  std::map<std::string, std::string> Results(const std::vector<std::string>& ips) const {
    std::map<std::string, std::string> results;
    for (const std::string& text : dialogs.texts) {
      for (const std::string& ip : ips) {
        if (text.rfind(ip, 0) == 0 && (text.size() == ip.size() || text[ip.size()] == ' ')) {
          results[ip] = text.substr(ip.size());
        }
      }
    }
    return results;
  }
};

constexpr char kOk[] = " upgrade succeeded.";
constexpr char kOkDecoder[] = "     upgrade succeeded.";  // four blanks, then the text
constexpr char kFailed[] = " upgrade failed.";
constexpr char kNetwork[] = " network error during the upgrade.";
constexpr char kLoginFailed[] = " login failed.";
constexpr char kFailedOrNetwork[] = " upgrade failed.| network error during the upgrade.";

TEST(WindowUpgradeE2E, EachFamilyUpgradesAndAMixedBatchReportsEveryDevice) {
  UpgradeBench b(
      "set reply_delay_max=50 reboot_ms=300\n"
      "decoder ip=127.30.0.1 kind=camera\n"
      "decoder ip=127.30.0.2 kind=0 name=Zeb-IPC\n"
      "recorder ip=127.30.0.3 kind=dvr\n"
      "recorder ip=127.30.0.4 kind=nvr\n"
      "camera ip=127.30.0.5\n"
      "camera ip=127.30.0.6\n");
  ASSERT_TRUE(b.lan.ready()) << b.lan.sim->failure();
  ASSERT_TRUE(WaitUntil([&] { return !b.window->SearchRunning(); }, std::chrono::seconds(60)));
  const std::vector<std::string> all{"127.30.0.1", "127.30.0.2", "127.30.0.3",
                                     "127.30.0.4", "127.30.0.5", "127.30.0.6"};
  for (const auto& ip : all) ASSERT_GE(b.RowOf(ip), 0) << ip;
  const std::string decoder_image =
      write_image(b.lan.dir, "dec.img", {wire::ImageFamily::DecoderCamera, "V7.1.0"});
  const std::string recorder_image =
      write_image(b.lan.dir, "rec.img", {wire::ImageFamily::Recorder, "V7.2.0"});
  const std::string camera_image =
      write_image(b.lan.dir, "cam.img", {wire::ImageFamily::CameraLibrary, "V7.3.0"});

  // The whole list with the decoder image: the decoder cameras take it, the others are refused.
  ASSERT_TRUE(b.Upgrade(all, decoder_image));
  EXPECT_EQ(b.Results(all), (std::map<std::string, std::string>{{"127.30.0.1", kOkDecoder},
                                                                {"127.30.0.2", kOkDecoder},
                                                                {"127.30.0.3", kFailed},
                                                                {"127.30.0.4", kFailed}}));
  EXPECT_EQ(std::count(b.dialogs.texts.begin(), b.dialogs.texts.end(),
                       "The upgrade file is not a valid firmware file for this device."),
            2);  // the two camera-library devices, refused at once
  EXPECT_EQ(b.Cell("127.30.0.1", 10), "100%......");
  EXPECT_TRUE(b.SearchEnabled());

  ASSERT_TRUE(b.Upgrade({"127.30.0.3", "127.30.0.4"}, recorder_image));
  EXPECT_EQ(b.Results(all), (std::map<std::string, std::string>{{"127.30.0.3", kOk}, {"127.30.0.4", kOk}}));
  EXPECT_EQ(b.Cell("127.30.0.3", 10), "0%");

  ASSERT_TRUE(b.Upgrade({"127.30.0.5", "127.30.0.6"}, camera_image));
  EXPECT_EQ(b.Results(all), (std::map<std::string, std::string>{{"127.30.0.5", kOk}, {"127.30.0.6", kOk}}));
  EXPECT_EQ(b.Cell("127.30.0.5", 10), "0%");
  EXPECT_TRUE(b.SearchEnabled());

  // Every device has rebooted; the next search shows the versions of the images. (Camera-library
  // devices report no version in a search; the simulator's reboot lines show theirs.)
  ASSERT_TRUE(b.lan.wait("reboot ip=127.30.0.6", std::chrono::seconds(20)));
  QTest::qWait(600);
  ASSERT_TRUE(b.Search());
  EXPECT_EQ(b.Cell("127.30.0.1", 9), "V7.1.0");
  EXPECT_EQ(b.Cell("127.30.0.2", 9), "V7.1.0");
  EXPECT_EQ(b.Cell("127.30.0.3", 9), "V7.2.0");
  EXPECT_EQ(b.Cell("127.30.0.4", 9), "V7.2.0");
  EXPECT_TRUE(b.lan.wait("reboot ip=127.30.0.5 reason=upgrade ms=300 version=V7.3.0"));
}

TEST(WindowUpgradeE2E, FaultsEndWithTheirMessageAndRowText) {
  UpgradeBench b(
      "set reply_delay_max=50 reboot_ms=300 stall_ms=20000\n"
      "decoder ip=127.31.0.1 kind=camera fault=wrong-password\n"
      "decoder ip=127.31.0.2 kind=camera drop_at=40\n"
      "decoder ip=127.31.0.3 kind=camera stall_at=50\n"
      "decoder ip=127.31.0.4 kind=camera reboot_at=50 fault=no-return\n"
      "decoder ip=127.31.0.5 kind=camera\n"
      "recorder ip=127.31.1.1 fault=wrong-password\n"
      "recorder ip=127.31.1.2 drop_at=40\n"
      "recorder ip=127.31.1.3 stall_at=50\n"
      "recorder ip=127.31.1.4 reboot_at=50 fault=no-return\n"
      "recorder ip=127.31.1.5\n"
      "camera ip=127.31.2.2 drop_at=40\n"
      "camera ip=127.31.2.3 stall_at=50\n"
      "camera ip=127.31.2.4 reboot_at=50 fault=no-return\n"
      "camera ip=127.31.2.5\n");
  ASSERT_TRUE(b.lan.ready()) << b.lan.sim->failure();
  ASSERT_TRUE(WaitUntil([&] { return !b.window->SearchRunning(); }, std::chrono::seconds(60)));
  constexpr std::size_t kSize = 2 * 1024 * 1024;

  struct Family {
    const char* name;
    wire::ImageFamily family;
    std::string net;                             // prefix of the family's addresses
    std::map<std::string, std::string> results;  // by the last address byte: the result text
    std::map<std::string, std::string> rows;     // by the last address byte: column 10 afterwards
  };
  const Family families[] = {
      {"decoder",
       wire::ImageFamily::DecoderCamera,
       "127.31.0.",
       {{"1", kLoginFailed}, {"2", kNetwork}, {"3", kNetwork}, {"4", kNetwork}, {"5", kFailed}},
       {{"1", ""}, {"2", "0%"}, {"3", "0%"}, {"4", "0%"}, {"5", "0%"}}},
      {"recorder",
       wire::ImageFamily::Recorder,
       "127.31.1.",
       // A stalled recorder: its reconnect may find the device still holding the stalled upgrade
       // (refused as busy, a failure) or not (a network failure at the end of the interval).
       {{"1", kLoginFailed}, {"2", kNetwork}, {"3", kFailedOrNetwork}, {"4", kNetwork}, {"5", kFailed}},
       {{"1", ""}, {"2", "0%"}, {"3", "0%"}, {"4", "0%"}, {"5", "0%"}}},
      {"camera",
       wire::ImageFamily::CameraLibrary,
       "127.31.2.",
       {{"2", kFailed}, {"3", kFailed}, {"4", kFailed}, {"5", kFailed}},
       {}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    // The faulty devices get a good image; the last device a damaged one (its hash does not match).
    const std::string good =
        write_image(b.lan.dir, std::string(f.name) + ".img", {f.family, "V8.0.0", kSize});
    const std::string damaged =
        write_image(b.lan.dir, std::string(f.name) + "-bad.img", {f.family, "V8.0.0", kSize, 0, true});
    std::vector<std::string> faulty, all;
    for (const auto& [last, text] : f.results) {
      all.push_back(f.net + last);
      if (last != "5") faulty.push_back(f.net + last);
    }
    ASSERT_TRUE(b.Upgrade(faulty, good));
    auto results = b.Results(all);
    ASSERT_TRUE(b.Upgrade({f.net + "5"}, damaged));
    results.merge(b.Results(all));
    ASSERT_EQ(results.size(), f.results.size());
    for (const auto& [last, text] : f.results) {
      const std::string& got = results[f.net + last];
      const std::string accepted = std::string("|") + text + "|";
      EXPECT_NE(accepted.find("|" + got + "|"), std::string::npos) << f.net + last << ": " << got;
    }
    for (const auto& [last, text] : f.rows) EXPECT_EQ(b.Cell(f.net + last, 10), text) << f.net + last;
    EXPECT_TRUE(b.SearchEnabled());
    EXPECT_FALSE(b.window->TimerRunning(CVLAssistantDlg::kUpgradeMonitorTimer));
  }
  // The device that never came back is missing from the next search.
  ASSERT_TRUE(b.Search());
  EXPECT_EQ(b.RowOf("127.31.0.4"), -1);
  EXPECT_EQ(b.RowOf("127.31.1.4"), -1);
  EXPECT_GE(b.RowOf("127.31.0.5"), 0);
}

// The user guide's picture of a batch in progress. Runs only when VLA_DOC_SCREENSHOTS names a
// folder to write it to (scripts/doc-screenshots.sh).
TEST(WindowUpgradeE2E, GuideScreenshotOfABatchInProgress) {
  const char* out_dir = std::getenv("VLA_DOC_SCREENSHOTS");
  if (out_dir == nullptr || *out_dir == '\0') GTEST_SKIP() << "VLA_DOC_SCREENSHOTS is not set";
  UpgradeBench b(
      "set reply_delay_max=50 reboot_ms=300\n"
      "decoder ip=127.32.0.11 kind=camera name=IPCamera slow=1500000 version=V2.1.0\n"
      "decoder ip=127.32.0.12 kind=camera name=IPCamera slow=2200000 version=V2.1.0\n"
      "decoder ip=127.32.0.13 kind=camera name=IPCamera slow=1200000 version=V2.1.0\n"
      "nvr ip=127.32.0.21 name=\"Entrance NVR\" version=V3.0.4\n"
      "camera ip=127.32.0.31\n");
  ASSERT_TRUE(b.lan.ready()) << b.lan.sim->failure();
  ASSERT_TRUE(WaitUntil([&] { return !b.window->SearchRunning(); }, std::chrono::seconds(60)));
  const std::string image =
      write_image(b.lan.dir, "IPC_V2.2.0.img", {wire::ImageFamily::DecoderCamera, "V2.2.0", 8 * 1024 * 1024});
  auto& list = *b.window->DeviceList();
  const QWidget* path_edit =
      b.window->findChild<QWidget*>(QString::number(CVLAssistantDlg::kUpgradeFilePathId));
  b.window->OnDropFiles({platform::Utf8ToUtf16(image)}, path_edit->geometry().center());
  list.clearSelection();
  for (const char* ip : {"127.32.0.11", "127.32.0.12", "127.32.0.13"}) {
    list.selectionModel()->select(list.model()->index(b.RowOf(ip), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  b.window->Upgrade().OnUpgrade();
  ASSERT_TRUE(WaitUntil([&] { return platform::LeadingInt(list.CellText(b.RowOf("127.32.0.13"), 10)) >= 30; },
                        std::chrono::seconds(60)));
  const QString file = QString::fromUtf8(out_dir) + QStringLiteral("/upgrade-progress.png");
  EXPECT_TRUE(b.window->grab().save(file, "PNG")) << file.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return b.window->Upgrade().ActiveUpgrades() == 0; }, std::chrono::seconds(90)));
}

}  // namespace
}  // namespace vla::e2e
