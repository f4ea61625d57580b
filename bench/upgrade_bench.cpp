// vla-bench-upgrade: the batch upgrade against the simulator on loopback, each measurement next to
// its baseline from the same run. Prints, never asserts.
//
//   routes  64 devices of one family (one run per route: decoder, recorder, camera) take a 16 MiB
//           image through the real dispatch (UpgradeBatch) and the real libraries; the aggregate
//           throughput is printed as a ratio to a raw TCP copy of the same bytes on loopback into
//           receivers that hash them with SHA-256 (goal 0.9, floor 0.8).
//   window  the main window over the real libraries upgrading 64 decoder cameras found by its
//           search: the longest gap between the ticks of a 1 ms timer on the UI thread while the
//           rows report progress (goal under 50 ms).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/vlassistant_dlg.h"
#include "devlibs/real_device_libraries.h"
#include "listview/my_list_ctrl.h"
#include "platform/browser.h"
#include "platform/dialogs.h"
#include "platform/program_dir.h"
#include "platform/qt/qt_profile.h"
#include "platform/text.h"
#include "sim_launcher.h"
#include "upgrade/upgrade_batch.h"
#include "vla/wire/crypto.h"
#include "vla/wire/image.h"
#include "vla/wire/scope.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDevices = 64;
constexpr std::size_t kImage = 16u * 1024 * 1024;
constexpr double kRatioGoal = 0.9;
constexpr double kRatioFloor = 0.8;
constexpr double kStallGoalMs = 50.0;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string WriteImage(const std::string& path, vla::wire::ImageFamily family) {
  std::vector<std::uint8_t> payload(kImage);
  std::mt19937_64 gen(7);
  for (std::size_t i = 0; i + 8 <= kImage; i += 8) {
    const std::uint64_t v = gen();
    std::memcpy(&payload[i], &v, 8);
  }
  vla::wire::ImageHeader h;
  h.family = family;
  h.version = "B3.0";
  h.payload_length = kImage;
  h.sha256 = vla::wire::sha256(payload);
  const auto header = vla::wire::encode_image_header(h);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header->data()), static_cast<std::streamsize>(header->size()));
  out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  return path;
}

// The baseline: one TCP connection per device on loopback, each carrying the image's payload read
// from the file in 256 KiB pieces into a receiver thread that hashes what it reads. MiB/s.
double RawCopy(const std::string& image, int streams) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  ::listen(listener, streams);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < streams; ++i) {
    threads.emplace_back([&] {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
      std::ifstream in(image, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(vla::wire::kImageHeaderSize));
      std::vector<char> chunk(256 * 1024);
      while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        for (std::size_t off = 0; off < n;) {
          const ssize_t w = ::send(fd, chunk.data() + off, n - off, MSG_NOSIGNAL);
          if (w <= 0) break;
          off += static_cast<std::size_t>(w);
        }
      }
      ::close(fd);
    });
    threads.emplace_back([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      vla::wire::Sha256 hash;
      std::vector<std::uint8_t> buffer(256 * 1024);
      while (true) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        hash.update(buffer.data(), static_cast<std::size_t>(n));
      }
      (void)hash.finish();
      ::close(fd);
    });
  }
  for (auto& t : threads) t.join();
  const double elapsed = Seconds(Clock::now() - start);
  ::close(listener);
  return static_cast<double>(kImage) * streams / (1024.0 * 1024.0) / elapsed;
}

// The window's side of the batch without a window: one lock plays the UI thread; the rows are the
// 64 devices; the directory routes them as a search would have.
class HeadlessHost final : public vla::platform::IUiBridge,
                           public vla::platform::ITimers,
                           public vla::platform::IDialogs,
                           public vla::upgrade::IUpgradeList,
                           public vla::upgrade::IUpgradeControls,
                           public vla::upgrade::IDeviceDirectory {
 public:
  HeadlessHost(const std::vector<std::string>& ips, const char16_t* type, std::uint32_t dev_class,
               std::uint32_t kind, std::u16string file)
      : dev_class_(dev_class), kind_(kind), file_(std::move(file)) {
    for (std::size_t i = 0; i < ips.size(); ++i) {
      vla::listview::RowTexts row;
      row[0] = vla::platform::Utf8ToUtf16(std::to_string(i + 1));
      row[1] = vla::platform::Utf8ToUtf16(ips[i]);
      row[2] = vla::platform::Utf8ToUtf16(std::to_string(port_));
      row[4] = type;
      rows_.push_back(row);
    }
  }
  void SetPort(int port) {
    port_ = port;
    for (auto& row : rows_) row[2] = vla::platform::Utf8ToUtf16(std::to_string(port));
  }
  template <typename Fn>
  void OnUi(Fn&& fn) {
    std::lock_guard lock(ui_);
    fn();
  }
  void DrainPosts() {
    std::deque<std::function<void()>> posts;
    {
      std::lock_guard lock(posts_mutex_);
      posts.swap(posts_);
    }
    std::lock_guard lock(ui_);
    for (auto& fn : posts) fn();
  }
  int successes = 0;  // UI side
  int boxes = 0;

  bool Send(std::function<void()> fn) override {
    std::lock_guard lock(ui_);
    fn();
    return true;
  }
  bool Post(std::function<void()> fn) override {
    std::lock_guard lock(posts_mutex_);
    posts_.push_back(std::move(fn));
    return true;
  }
  void StartTimer(int id, int) override { timers_.insert(id); }
  void KillTimer(int id) override { timers_.erase(id); }
  bool IsRunning(int id) const override { return timers_.count(id) != 0; }
  vla::platform::MessageAnswer Ask(std::u16string_view, std::u16string_view,
                                   vla::platform::MessageStyle) override {
    ++boxes;
    return vla::platform::MessageAnswer::Ok;
  }
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  std::u16string CellText(int row, int column) const override {
    if (row < 0 || row >= RowCount() || column < 0 || column >= vla::listview::kFixedColumns) return {};
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  void SetCellText(int row, int column, std::u16string_view text) override {
    if (row < 0 || row >= RowCount() || column < 0 || column >= vla::listview::kFixedColumns) return;
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
  }
  int NextSelectedRow(int after) const override { return after + 1 < RowCount() ? after + 1 : -1; }
  void SetSearchEnabled(bool) override {}
  std::u16string UserName() const override { return u"admin"; }
  std::u16string Password() const override { return u"admin"; }
  std::u16string UpgradeFileText() const override { return file_; }
  void SetUpgradeFileText(std::u16string_view) override {}
  std::optional<std::uint32_t> ClassOf(std::u16string_view) const override { return dev_class_; }
  std::optional<std::uint32_t> KindOf(std::u16string_view) const override { return kind_; }

 private:
  std::uint32_t dev_class_, kind_;
  std::u16string file_;
  int port_ = 0;
  std::vector<vla::listview::RowTexts> rows_;
  std::set<int> timers_;
  std::recursive_mutex ui_;
  std::mutex posts_mutex_;
  std::deque<std::function<void()>> posts_;
};

struct RouteCase {
  const char* name;
  const char* scenario_family;
  vla::wire::ImageFamily image;
  const char16_t* type;
  std::uint32_t dev_class;
  std::uint32_t kind;
};

void RouteBench(const std::string& dir, const RouteCase& c, double raw_mib_s) {
  const std::string image = WriteImage(dir + "/" + c.name + ".img", c.image);
  const std::string scenario = dir + "/" + c.name + ".scn";
  std::ofstream(scenario) << "set reboot_ms=100 quiet_search=1\n"
                          << c.scenario_family << " count=" << kDevices << " ip=127.71.0.1\n";
  vla::test::SimLauncher sim({"--scenario", scenario});
  if (!sim.ready()) {
    std::printf("%-9s simulator did not start: %s\n", c.name, sim.failure().c_str());
    return;
  }
  sim.apply_environment();
  std::vector<std::string> ips;
  for (int i = 0; i < kDevices; ++i) ips.push_back("127.71.0." + std::to_string(1 + i));

  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::devlibs::RealDvrNetSdk recorder;
  HeadlessHost host(ips, c.type, c.dev_class, c.kind, vla::platform::Utf8ToUtf16(image));
  host.SetPort(vla::wire::ports_for_base(sim.port_base()).default_data_port);
  const int ready = recorder.Init();
  int ok = 0;
  double elapsed = 0;
  double walk = 0;  // the dispatch walk: one login after another on the UI thread
  {
    vla::upgrade::UpgradeBatch batch({decoder, camera, recorder, host, host, host, host, host, host});
    batch.SetRecorderReady(ready);
    batch.SetUpgradeFilePath(vla::platform::Utf8ToUtf16(image));
    batch.SetResultObserver([&ok](const std::u16string&, std::u16string_view key) {
      if (key == u"UpgradeOK") ++ok;
    });
    const auto start = Clock::now();
    auto last_tick = start;
    host.OnUi([&] { batch.OnUpgrade(); });
    walk = Seconds(Clock::now() - start);
    while (batch.ActiveUpgrades() > 0) {
      host.DrainPosts();
      if (Clock::now() - last_tick >= std::chrono::milliseconds(vla::upgrade::kUpgradeMonitorPeriodMs)) {
        last_tick = Clock::now();
        host.OnUi([&] { batch.OnUpgradeMonitorTimer(); });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    elapsed = Seconds(Clock::now() - start);
    host.DrainPosts();
    batch.Shutdown();
  }
  recorder.Cleanup();
  sim.stop();
  const double mib_s = static_cast<double>(kImage) * kDevices / (1024.0 * 1024.0) / elapsed;
  const double ratio = mib_s / raw_mib_s;
  std::printf(
      "%-9s %2d of %d upgraded in %6.2f s (dispatch walk %.2f s): %5.0f MiB/s, ratio %.2f (goal %.1f, floor "
      "%.1f) -> %s\n",
      c.name, ok, kDevices, elapsed, walk, mib_s, ratio, kRatioGoal, kRatioFloor,
      ratio >= kRatioGoal ? "goal met" : (ratio >= kRatioFloor ? "above the floor" : "BELOW the floor"));
}

class NoBrowser final : public vla::platform::IBrowser {
 public:
  bool Open(std::u16string_view, int) override { return false; }
};

class CountingDialogs final : public vla::platform::IDialogs {
 public:
  int boxes = 0;
  vla::platform::MessageAnswer Ask(std::u16string_view, std::u16string_view,
                                   vla::platform::MessageStyle) override {
    ++boxes;
    return vla::platform::MessageAnswer::Ok;
  }
};

void WindowBench(const std::string& dir, int argc, char** argv) {
  const std::string image = WriteImage(dir + "/window.img", vla::wire::ImageFamily::DecoderCamera);
  const std::string scenario = dir + "/window.scn";
  std::ofstream(scenario) << "set reboot_ms=100 reply_delay_max=50 quiet_search=1\n"
                          << "decoder count=" << kDevices << " ip=127.72.0.1 kind=camera\n";
  vla::test::SimLauncher sim({"--scenario", scenario});
  if (!sim.ready()) {
    std::printf("window    simulator did not start: %s\n", sim.failure().c_str());
    return;
  }
  sim.apply_environment();
  QApplication app(argc, argv);
  QTemporaryDir settings_dir;
  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealKorUpSdk camera;
  vla::devlibs::RealDvrNetSdk recorder;
  NoBrowser browser;
  CountingDialogs dialogs;
  vla::platform::qt::QtProfile profile(settings_dir.filePath(QStringLiteral("profile.ini")));
  vla::app::WindowServices services{decoder, camera,  recorder, nullptr,
                                    dialogs, browser, profile,  vla::platform::ProgramDirectory()};
  double max_gap_ms = 0;
  double walk_ms = 0;
  int rows = 0;
  {
    vla::app::CVLAssistantDlg window(services);
    window.show();
    window.findChild<QLineEdit*>(QString::number(vla::app::CVLAssistantDlg::kPasswordId))
        ->setText(QStringLiteral("admin"));
    QElapsedTimer since_tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    bool measuring = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const double gap = static_cast<double>(since_tick.nsecsElapsed()) / 1e6;
      if (measuring && gap > max_gap_ms) {
        max_gap_ms = gap;
      }
      since_tick.restart();
    });
    window.SetSearchFinishedObserver([&] {
      window.SetSearchFinishedObserver(nullptr);
      rows = window.DeviceList()->RowCount();
      window.DeviceList()->selectAll();
      window.Upgrade().SetUpgradeFilePath(vla::platform::Utf8ToUtf16(image));
      // The walk itself (one login after another) holds the UI thread; it is timed on its own, and
      // the stall is measured from its end, while the rows report progress.
      QElapsedTimer walk;
      walk.start();
      window.Upgrade().OnUpgrade();
      walk_ms = static_cast<double>(walk.nsecsElapsed()) / 1e6;
      since_tick.restart();
      measuring = true;
      auto* poll = new QTimer(&window);
      QObject::connect(poll, &QTimer::timeout, [&window, &measuring] {
        if (window.Upgrade().ActiveUpgrades() != 0) return;
        measuring = false;  // the batch is over; closing the window is not part of it
        window.close();
      });
      poll->start(50);
    });
    since_tick.start();
    ticker.start(1);
    QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
    QTimer::singleShot(300000, &app, &QApplication::quit);  // never hang
    QApplication::exec();
  }
  sim.stop();
  std::printf(
      "window    %d rows reporting progress: longest UI stall %.1f ms (goal under %.0f ms) -> %s; %d boxes; "
      "the dispatch walk before it held the UI thread %.0f ms\n",
      rows, max_gap_ms, kStallGoalMs, max_gap_ms < kStallGoalMs ? "met" : "NOT met", dialogs.boxes, walk_ms);
}

}  // namespace

int main(int argc, char** argv) {
  // Loopback only, whatever the caller's environment says.
  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string which = argc > 1 ? argv[1] : "all";
  const auto dir =
      std::filesystem::temp_directory_path() / ("vla-bench-upgrade-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  if (which == "all" || which == "routes") {
    const std::string raw_image =
        WriteImage((dir / "raw.img").string(), vla::wire::ImageFamily::DecoderCamera);
    const double raw = RawCopy(raw_image, kDevices);
    std::printf(
        "vla-bench-upgrade: %d devices x 16 MiB per route; raw TCP copy into SHA-256 receivers: %.0f MiB/s\n",
        kDevices, raw);
    const RouteCase routes[] = {
        {"decoder", "decoder", vla::wire::ImageFamily::DecoderCamera, u"IPCamera", 0x4C560100u,
         VL_KIND_CAMERA},
        {"recorder", "nvr", vla::wire::ImageFamily::Recorder, u"NVR", 0x4C560400u, VL_KIND_NVR},
        {"camera", "camera", vla::wire::ImageFamily::CameraLibrary, u"AHD_DVR", VL_CAMERA_SEARCH_CLASS, 0u},
    };
    for (const RouteCase& c : routes) RouteBench(dir.string(), c, raw);
  }
  if (which == "all" || which == "window") WindowBench(dir.string(), argc, argv);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
