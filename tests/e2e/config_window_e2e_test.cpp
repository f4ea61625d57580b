// Device configuration from the main window, over the real libraries and the real configuration
// control, against the simulator on loopback: a double-click logs in to a camera-library device and
// opens its configuration window; a setting changed in the control is kept by the device across a
// new login, and a network value shows in the next search; a wrong password gives one "LoginFailed"
// and no window; closing a window ends its login; the texts in English and in Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/vlassistant_dlg.h"
#include "config/device_config.h"
#include "devlibs/real_device_libraries.h"
#include "listview/my_list_ctrl.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/program_dir.h"
#include "platform/qt/qt_profile.h"
#include "platform/text.h"
#include "sim_launcher.h"

namespace {

using namespace std::chrono_literals;

class QtApp final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "config_window_e2e_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

class RecordingBrowser final : public vla::platform::IBrowser {
 public:
  std::vector<std::u16string> urls;
  bool Open(std::u16string_view url, int) override {
    urls.emplace_back(url);
    return true;
  }
};

class RecordingDialogs final : public vla::platform::IDialogs {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> shown;  // text, caption
  vla::platform::MessageAnswer Ask(std::u16string_view text, std::u16string_view caption,
                                   vla::platform::MessageStyle) override {
    shown.emplace_back(text, caption);
    return vla::platform::MessageAnswer::Ok;
  }
};

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    QTest::qWait(10);
  }
  return true;
}

constexpr char kScenario[] =
    "set reply_delay_max=30\n"
    "camera ip=127.52.0.1 mac=02:00:00:52:00:01 password=Cam-9 channels=2 type=IPC-K2\n"
    "decoder ip=127.52.0.2 mac=02:00:00:52:00:02\n";

// The program with its window over the real libraries, in a program directory of its own (lang.ini
// of the given language, the language files and the configuration control beside it).
struct Program {
  QTemporaryDir dir;
  vla::test::SimLauncher sim;
  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::devlibs::RealDvrNetSdk recorder;
  vla::devlibs::RealKorNetSdk camera_net;
  RecordingBrowser browser;
  RecordingDialogs dialogs;
  std::unique_ptr<vla::platform::qt::QtProfile> profile;
  std::unique_ptr<vla::app::CVLAssistantDlg> window;

  explicit Program(const char* language)
      : sim({"--scenario", WriteScenario(dir)}),
        profile(std::make_unique<vla::platform::qt::QtProfile>(dir.filePath(QStringLiteral("profile.ini")))) {
    const QString bin = QString::fromStdString(vla::platform::ProgramDirectory());
    for (const QString& file :
         QDir(bin).entryList({QStringLiteral("*.po"), QStringLiteral("libvlactl-*.so")}))
      QFile::link(bin + file, dir.filePath(file));
    std::ofstream(dir.filePath(QStringLiteral("lang.ini")).toStdString()) << language << "\n";
  }
  static std::string WriteScenario(const QTemporaryDir& d) {
    const std::string path = d.filePath(QStringLiteral("config.scn")).toStdString();
    std::ofstream(path) << kScenario;
    return path;
  }

  bool Open() {
    if (!sim.ready()) return false;
    sim.apply_environment();
    vla::app::WindowServices services{decoder, camera,  recorder, &camera_net,
                                      dialogs, browser, *profile, dir.path().toStdString() + "/"};
    services.camera_net_library_file =
        vla::platform::Utf8ToUtf16(vla::devlibs::RealKorNetSdk::LibraryFileName());
    window = std::make_unique<vla::app::CVLAssistantDlg>(std::move(services));
    window->show();
    return SearchEnded();
  }
  bool SearchEnded() {
    return WaitFor([&] { return !window->SearchRunning(); }, 60s);
  }
  int RowOf(const char16_t* ip) const {
    const auto& list = *window->DeviceList();
    for (int r = 0; r < list.RowCount(); ++r)
      if (list.CellText(r, 1) == ip) return r;
    return -1;
  }
  void SetPassword(const char* password) {
    window->findChild<QLineEdit*>(QStringLiteral("1024"))->setText(QString::fromUtf8(password));
  }
  void DoubleClick(int row) {
    auto* list = window->DeviceList();
    // On the type column: the address column is a link, whose click opens the web page. A real
    // double-click: a click, then the press that the platform reports as the double-click.
    const QRect cell = list->visualRect(list->model()->index(row, 4));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void Click(int row) {
    auto* list = window->DeviceList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 1)).center());
  }
};

// The control's widgets inside a configuration window, found by their names.
struct ControlView {
  QWidget* window;
  template <typename T>
  T* Page(int page, const char* name) const {
    auto* pages = window->findChild<QListWidget*>(QStringLiteral("pageList"));
    pages->setCurrentRow(page);
    for (T* w : window->findChildren<T*>(QString::fromLatin1(name)))
      if (w->isVisible()) return w;
    return nullptr;
  }
  QString Status() const { return window->findChild<QLabel*>(QStringLiteral("status"))->text(); }
  // Every page read once: the control reads them in page order, the users last.
  bool Loaded() const {
    auto* model = window->findChild<QLabel*>(QStringLiteral("model"));
    auto* web = window->findChild<QLineEdit*>(QStringLiteral("webPort"));
    auto* users = window->findChild<QTableWidget*>(QStringLiteral("users"));
    return model != nullptr && !model->text().isEmpty() && web != nullptr && !web->text().isEmpty() &&
           users != nullptr && users->rowCount() > 0;
  }
};

constexpr int kVideoPage = 2;
constexpr int kNetworkPage = 1;

TEST(ConfigWindowE2E, SettingsChangedInTheWindowAreKeptByTheDevice) {
  Program p("en");
  ASSERT_TRUE(p.sim.ready()) << p.sim.failure();
  ASSERT_TRUE(p.Open());
  const int row = p.RowOf(u"127.52.0.1");
  ASSERT_GE(row, 0);

  // A wrong password: one "LoginFailed", no window.
  p.SetPassword("not-it");
  p.DoubleClick(row);
  ASSERT_EQ(p.dialogs.shown.size(), 1u);
  EXPECT_EQ(p.dialogs.shown[0].first, u" login failed.");  // the language file's text, as it stands
  EXPECT_EQ(p.dialogs.shown[0].second, u"Error");
  EXPECT_EQ(p.window->ConfigWindow(), nullptr);
  EXPECT_LT(p.window->ConfigLoginId(), 1);

  p.SetPassword("Cam-9");
  p.DoubleClick(row);
  ASSERT_EQ(p.dialogs.shown.size(), 1u);
  QPointer<vla::config::CDeviceConfig> first = p.window->ConfigWindow();
  ASSERT_FALSE(first.isNull());
  EXPECT_GE(p.window->ConfigLoginId(), 1);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), p.window.get());
  ControlView view{first};
  ASSERT_TRUE(WaitFor([&] { return view.Loaded(); })) << view.Status().toStdString();
  EXPECT_EQ(view.window->findChild<QLabel*>(QStringLiteral("model"))->text(), "IPC-K2");

  // Change the first channel's bit rate and the web port.
  auto* bit_rate = view.Page<QSpinBox>(kVideoPage, "bitRate");
  ASSERT_NE(bit_rate, nullptr);
  ASSERT_TRUE(WaitFor([&] { return bit_rate->value() == 4096; })) << "the device's value, once read";
  bit_rate->setValue(2048);
  view.Page<QPushButton>(kVideoPage, "save")->click();
  ASSERT_TRUE(WaitFor([&] { return view.Status() == "Saved."; })) << view.Status().toStdString();
  view.Page<QLineEdit>(kNetworkPage, "webPort")->setText("8123");
  view.Page<QPushButton>(kNetworkPage, "save")->click();
  ASSERT_TRUE(WaitFor([&] { return view.Status() == "Saved."; })) << view.Status().toStdString();

  // A second double-click: a second login and window, the newest remembered; the first stays.
  p.DoubleClick(row);
  QPointer<vla::config::CDeviceConfig> second = p.window->ConfigWindow();
  ASSERT_FALSE(second.isNull());
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->isVisible());

  first->close();
  second->close();
  ASSERT_TRUE(WaitFor([&] { return first.isNull() && second.isNull(); }));
  ASSERT_TRUE(p.sim.wait_for_line("logout ip=127.52.0.1", 10s, 2)) << "each window ends its login";
  EXPECT_EQ(p.window->ConfigWindow(), nullptr);

  // Logged in again: the device kept the values.
  p.DoubleClick(row);
  QPointer<vla::config::CDeviceConfig> third = p.window->ConfigWindow();
  ASSERT_FALSE(third.isNull());
  ControlView again{third};
  ASSERT_TRUE(WaitFor([&] { return again.Loaded(); }));
  EXPECT_EQ(again.Page<QLineEdit>(kNetworkPage, "webPort")->text(), "8123");
  auto* kept = again.Page<QSpinBox>(kVideoPage, "bitRate");
  EXPECT_TRUE(WaitFor([&] { return kept->value() == 2048; })) << kept->value();
  third->close();

  // The next search shows the new web port: a click on the address opens it.
  p.window->OnSearch();
  ASSERT_TRUE(p.SearchEnded());
  p.Click(p.RowOf(u"127.52.0.1"));
  ASSERT_FALSE(p.browser.urls.empty());
  EXPECT_EQ(p.browser.urls.back(), u"http://127.52.0.1:8123");
}

TEST(ConfigWindowE2E, RepeatedOpenAndCloseLeavesNoSessionBehind) {
  Program p("en");
  ASSERT_TRUE(p.sim.ready()) << p.sim.failure();
  ASSERT_TRUE(p.Open());
  const int row = p.RowOf(u"127.52.0.1");
  ASSERT_GE(row, 0);
  p.SetPassword("Cam-9");
  constexpr int kRounds = 6;
  for (int i = 0; i < kRounds; ++i) {
    p.DoubleClick(row);
    QPointer<vla::config::CDeviceConfig> w = p.window->ConfigWindow();
    ASSERT_FALSE(w.isNull()) << i;
    ControlView view{w};
    if (i % 2 == 0) {  // every other window closes while its first calls still run
      ASSERT_TRUE(WaitFor([&] { return view.Loaded(); }));
    }
    QTest::keyClick(w.data(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return w.isNull(); })) << i;
  }
  EXPECT_TRUE(p.sim.wait_for_line("logout ip=127.52.0.1", 10s, kRounds));
  EXPECT_EQ(p.sim.count_lines("login-ok ip=127.52.0.1 service=camera-net"),
            static_cast<std::size_t>(kRounds));
  EXPECT_TRUE(p.dialogs.shown.empty());
}

TEST(ConfigWindowE2E, TheWindowAndTheControlSpeakChinese) {
  Program p("zh-cn");
  ASSERT_TRUE(p.sim.ready()) << p.sim.failure();
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(p.window->ConfigLanguageFile(), u"101.lang");
  const int row = p.RowOf(u"127.52.0.1");
  ASSERT_GE(row, 0);
  p.SetPassword("wrong");
  p.DoubleClick(row);
  ASSERT_EQ(p.dialogs.shown.size(), 1u);
  EXPECT_EQ(p.dialogs.shown[0].second, u"错误");

  p.SetPassword("Cam-9");
  p.DoubleClick(row);
  QPointer<vla::config::CDeviceConfig> w = p.window->ConfigWindow();
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->LanguageFilePath().ends_with(u"/101.lang"));
  ControlView view{w};
  ASSERT_TRUE(WaitFor([&] { return view.Loaded(); }));
  auto* pages = w->findChild<QListWidget*>(QStringLiteral("pageList"));
  EXPECT_EQ(pages->item(0)->text(), QStringLiteral("设备信息"));
  EXPECT_EQ(pages->item(4)->text(), QStringLiteral("用户"));
  view.Page<QLineEdit>(kNetworkPage, "ipAddress")->setText("127.52.0.300");
  view.Page<QPushButton>(kNetworkPage, "save")->click();
  EXPECT_EQ(view.Status(), QStringLiteral("IP 地址无效。"));
  w->close();
  ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
}

}  // namespace
