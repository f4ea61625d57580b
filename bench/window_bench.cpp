// How the main window copes with a full search: 5120 devices arrive in the window while a 1 ms
// timer on the UI thread records the longest gap between its ticks (a stall the user would feel),
// and how long the window needs from the libraries' answer to the full, sorted, numbered list.
// Prints its measurements; asserts nothing. Runs on the offscreen platform, no network.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/vlassistant_dlg.h"
#include "devlibs/device_libraries.h"
#include "listview/my_list_ctrl.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/qt/qt_profile.h"
#include "search_only_libraries.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDevices = 5120;
constexpr int kRuns = 3;
constexpr double kStallGoalMs = 50.0;

class ManyDevicesDecoder final : public vla::test::SearchOnlyDecNetLib {
 public:
  std::atomic<Clock::rep> answered_at{0};

  int SearchDevice(DeviceEntry* results, int capacity) override {
    const int n = std::min(capacity, kDevices);
    for (int i = 0; i < n; ++i) {
      DeviceEntry& e = results[i];
      std::memset(&e, 0, sizeof e);
      // Addresses in scrambled order, so the final sort has work to do.
      const int k = (i * 7919) % kDevices;
      std::snprintf(e.msg.ip, sizeof e.msg.ip, "127.%d.%d.%d", 1 + k / 65536, (k / 256) % 256, k % 256 + 0);
      std::snprintf(e.msg.mac, sizeof e.msg.mac, "02:00:00:%02x:%02x:%02x", k / 65536, (k / 256) % 256,
                    k % 256);
      std::snprintf(e.msg.netmask, sizeof e.msg.netmask, "255.0.0.0");
      std::snprintf(e.msg.gateway, sizeof e.msg.gateway, "127.0.0.1");
      std::snprintf(e.msg.version, sizeof e.msg.version, "3.1.%d", k % 50);
      e.msg.data_port = 9000;
      e.msg.web_port = 80;
      e.msg.dev_class = 0x4C560400u;
      e.dev_kind = VL_KIND_NVR;
    }
    answered_at = Clock::now().time_since_epoch().count();
    return n;
  }
};

class NoCameras final : public vla::test::SearchOnlyKorUpSdk {
 public:
  int SearchDevice(void*, int, int* bytesReturned, int, int) override {
    *bytesReturned = 0;
    return 0;
  }
};

using IdleRecorder = vla::test::IdleDvrNetSdk;

class NoBrowser final : public vla::platform::IBrowser {
 public:
  bool Open(std::u16string_view, int) override { return false; }
};

class NoDialogs final : public vla::platform::IDialogs {
 public:
  vla::platform::MessageAnswer Ask(std::u16string_view, std::u16string_view,
                                   vla::platform::MessageStyle) override {
    return vla::platform::MessageAnswer::Ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);
  QApplication app(argc, argv);

  QTemporaryDir program_dir;
  QTemporaryDir settings_dir;
  {
    // A language file with the real column layout, so the view lays out eleven columns.
    QFile po(program_dir.filePath(QStringLiteral("en.po")));
    if (po.open(QIODevice::WriteOnly)) {
      po.write(
          "msgid \"SearchListHeader\"\nmsgstr \"No.,40;IP Address,110;Port,50;,0;Type,110;"
          "Link,60;Subnet Mask,100;Gateway,100;MAC Address,130;Version,120;Progress,90\"\n");
    }
  }
  ManyDevicesDecoder decoder;
  NoCameras camera;
  IdleRecorder recorder;
  NoBrowser browser;
  NoDialogs dialogs;
  vla::platform::qt::QtProfile profile(settings_dir.filePath(QStringLiteral("profile.ini")));

  std::printf("vla-bench-window: %d devices arriving in the main window (offscreen)\n", kDevices);
  std::printf("%-6s %14s %22s %10s\n", "run", "max stall ms", "answer->sorted list ms", "rows");
  double worst_stall = 0;
  {
    vla::app::WindowServices services{decoder, camera,  recorder, nullptr,
                                      dialogs, browser, profile,  program_dir.path().toStdString() + "/"};
    // The window's first search starts at construction; measure it and two more.
    double max_gap_ms = 0;
    QElapsedTimer since_tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      max_gap_ms = std::max(max_gap_ms, static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
      since_tick.restart();
    });
    vla::app::CVLAssistantDlg window(services);
    window.show();
    int run = 0;
    auto report = [&] {
      const double fill_ms =
          std::chrono::duration<double, std::milli>(
              Clock::now() - Clock::time_point(Clock::duration(decoder.answered_at.load())))
              .count();
      ++run;
      std::printf("%-6d %14.1f %22.1f %10d\n", run, max_gap_ms, fill_ms, window.DeviceList()->RowCount());
      worst_stall = std::max(worst_stall, max_gap_ms);
      if (run >= kRuns) {
        window.close();
        return;
      }
      QTimer::singleShot(50, &window, [&] {
        max_gap_ms = 0;
        since_tick.restart();
        window.OnSearch();
      });
    };
    window.SetSearchFinishedObserver(report);
    since_tick.start();
    ticker.start(1);
    QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
    QTimer::singleShot(120000, &app, &QApplication::quit);  // never hang
    QApplication::exec();
  }
  std::printf("worst UI stall %.1f ms (goal: under %.0f ms) -> %s\n", worst_stall, kStallGoalMs,
              worst_stall < kStallGoalMs ? "met" : "NOT met");
  return 0;
}
