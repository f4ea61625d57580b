// vla-bench-upgrade: the batch upgrade against the simulator on loopback, each measurement next to
// its baseline from the same run. Prints, never asserts.
//
//   routes  64 devices of one family (one run per route: decoder, recorder, camera) take a 16 MiB
//           image through the real dispatch (UpgradeBatch) and the real libraries; the aggregate
//           throughput is printed as a ratio to a raw TCP copy of the same bytes on loopback into
//           receivers that hash them with SHA-256 (goal 0.9, floor 0.8). Beside it: the CPU of
//           this process and of the simulated devices, and when the logins and the image data ran.
//   window  the main window over the real libraries upgrading 64 decoder cameras found by its
//           search: the longest gap between the ticks of a 1 ms timer on the UI thread while the
//           rows report progress (goal under 50 ms), next to the same window idle, and what that
//           gap was made of (events handled, the thread running, the thread waiting for a core).
// The simulated devices make their accounts' keys at the first login; each device is logged in to
// once before it is timed, as a real device has its key from the day its password was set.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMetaEnum>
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
#include <sstream>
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
constexpr int kIdleBaselineMs = 3000;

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

// CPU seconds this process has used, all threads.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds another process has used (the simulator), or 0.
double ChildCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const auto close = line.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The baseline: one TCP connection per device on loopback, each carrying the image's payload read
// from the file in 256 KiB pieces into a receiver thread that hashes what it reads. MiB/s.
double RawCopy(const std::string& image, int streams, double& cpu_seconds) {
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
  const double cpu_began = ProcessCpuSeconds();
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
  cpu_seconds = ProcessCpuSeconds() - cpu_began;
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

double ThreadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Where a route's time goes: when each device's login and its upgrade ran, as seen at the library
// calls. Times in seconds from the start of the batch.
class Phases {
 public:
  void Start() { start_ = Clock::now(); }
  void LoginBegins() {
    std::lock_guard lock(mutex_);
    most_at_once_ = std::max(most_at_once_, ++at_once_);
  }
  // cpu_began: the calling thread's CPU time (ms) when the login began; the login's key derivation
  // runs on that thread.
  void LoginEnds(Clock::time_point began, double cpu_began) {
    const double cpu = ThreadCpuMs() - cpu_began;
    std::lock_guard lock(mutex_);
    --at_once_;
    login_cpu_ms_ += cpu;
    login_total_ += Seconds(Clock::now() - began);
    ++logins_;
    last_login_end_ = std::max(last_login_end_, Seconds(Clock::now() - start_));
  }
  void UpgradeBegins() {
    std::lock_guard lock(mutex_);
    const double t = Seconds(Clock::now() - start_);
    first_upgrade_ = first_upgrade_ < 0 ? t : std::min(first_upgrade_, t);
  }
  void UpgradeEnds() {
    std::lock_guard lock(mutex_);
    last_upgrade_end_ = std::max(last_upgrade_end_, Seconds(Clock::now() - start_));
  }
  std::string Describe() const {
    std::lock_guard lock(mutex_);
    if (logins_ == 0) return "no logins";
    char text[256];
    std::snprintf(text, sizeof text,
                  "logins: %d, %.0f ms each on average (%.0f ms of CPU), %d at once at most, the last ended "
                  "at %.2f s; image data from %.2f s to %.2f s",
                  logins_, 1000.0 * login_total_ / logins_, login_cpu_ms_ / logins_, most_at_once_,
                  last_login_end_, first_upgrade_, last_upgrade_end_);
    return text;
  }

 private:
  mutable std::mutex mutex_;
  Clock::time_point start_ = Clock::now();
  int at_once_ = 0, most_at_once_ = 0, logins_ = 0;
  double login_total_ = 0, login_cpu_ms_ = 0, last_login_end_ = 0, first_upgrade_ = -1, last_upgrade_end_ = 0;
};

// The real decoder library, with the times of its logins and upgrades noted.
class TimedDecNetLib final : public vla::devlibs::IDecNetLib {
 public:
  explicit TimedDecNetLib(Phases& phases) : phases_(phases) {}
  int SearchDevice(DeviceEntry* results, int capacity) override {
    return real_.SearchDevice(results, capacity);
  }
  VL_SERVER_HANDLE InitServerInfo(const char* ip, int port, const char* user, const char* password) override {
    phases_.LoginBegins();
    const auto began = Clock::now();
    const double cpu_began = ThreadCpuMs();
    VL_SERVER_HANDLE handle = real_.InitServerInfo(ip, port, user, password);
    std::lock_guard lock(mutex_);
    began_[handle] = {began, cpu_began};
    return handle;
  }
  int UserLogin(VL_SERVER_HANDLE handle) override {
    const int result = real_.UserLogin(handle);
    std::lock_guard lock(mutex_);
    phases_.LoginEnds(began_[handle].first, began_[handle].second);
    return result;
  }
  int RegisterUpdateStatusCallback(VL_SERVER_HANDLE handle, vl_update_status_cb callback,
                                   intptr_t user) override {
    return real_.RegisterUpdateStatusCallback(handle, callback, user);
  }
  int UpgradeSystem(VL_SERVER_HANDLE handle, const char* path) override {
    phases_.UpgradeBegins();
    const int result = real_.UpgradeSystem(handle, path);
    phases_.UpgradeEnds();
    return result;
  }
  int GetHeartbeatStatus(VL_SERVER_HANDLE handle) override { return real_.GetHeartbeatStatus(handle); }
  int UserLogout(VL_SERVER_HANDLE handle) override { return real_.UserLogout(handle); }
  int DeinitServerInfo(VL_SERVER_HANDLE handle) override { return real_.DeinitServerInfo(handle); }
  int BroadcastDefaultSetting(const _msg_broadcast_t& msg) override {
    return real_.BroadcastDefaultSetting(msg);
  }
  int BroadcastFactorySetting(const _msg_broadcast_t& msg) override {
    return real_.BroadcastFactorySetting(msg);
  }
  int BroadcastSetIp(const _msg_setip_t& msg) override { return real_.BroadcastSetIp(msg); }

 private:
  Phases& phases_;
  vla::devlibs::RealDecNetLib real_;
  std::mutex mutex_;
  std::map<VL_SERVER_HANDLE, std::pair<Clock::time_point, double>> began_;
};

// The real recorder library, likewise; an upgrade ends when its poll first reads 100.
class TimedDvrNetSdk final : public vla::devlibs::IDvrNetSdk {
 public:
  explicit TimedDvrNetSdk(Phases& phases) : phases_(phases) {}
  int Init() override { return real_.Init(); }
  int Cleanup() override { return real_.Cleanup(); }
  int SetConnectTime(uint32_t wait_ms, uint32_t tries) override {
    return real_.SetConnectTime(wait_ms, tries);
  }
  int SetReconnect(uint32_t interval_ms, int enable) override {
    return real_.SetReconnect(interval_ms, enable);
  }
  int32_t Login(const char* ip, uint16_t port, const char* user, const char* password,
                NET_SDK_DEVICEINFO* info) override {
    phases_.LoginBegins();
    const auto began = Clock::now();
    const double cpu_began = ThreadCpuMs();
    const int32_t login = real_.Login(ip, port, user, password, info);
    phases_.LoginEnds(began, cpu_began);
    return login;
  }
  int32_t Upgrade(int32_t login, const char* path) override {
    phases_.UpgradeBegins();
    return real_.Upgrade(login, path);
  }
  int GetUpgradeState(int32_t handle) override { return real_.GetUpgradeState(handle); }
  int GetUpgradeProgress(int32_t handle) override {
    const int progress = real_.GetUpgradeProgress(handle);
    if (progress == 100) phases_.UpgradeEnds();
    return progress;
  }
  int Logout(int32_t login) override { return real_.Logout(login); }

 private:
  Phases& phases_;
  vla::devlibs::RealDvrNetSdk real_;
};

struct RouteCase {
  const char* name;
  const char* scenario_family;
  vla::wire::ImageFamily image;
  const char16_t* type;
  std::uint32_t dev_class;
  std::uint32_t kind;
};

// A simulated device derives its account's key at the account's first login (so that thousands of
// them start at once); a real device has kept it since its password was set. Each device is logged
// in to once before the timed batch, so the batch pays for the client's side of each login only.
void PrimeDeviceKeys(const std::vector<std::string>& ips, int port, bool decoder_route) {
  vla::devlibs::RealDecNetLib decoder;
  vla::devlibs::RealDvrNetSdk recorder;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < ips.size(); i = next++) {
        if (decoder_route) {
          VL_SERVER_HANDLE handle = decoder.InitServerInfo(ips[i].c_str(), port, "admin", "admin");
          if (handle == nullptr) continue;
          if (decoder.UserLogin(handle) == 0) decoder.UserLogout(handle);
          decoder.DeinitServerInfo(handle);
        } else {
          NET_SDK_DEVICEINFO info{};
          const std::int32_t login =
              recorder.Login(ips[i].c_str(), static_cast<std::uint16_t>(port), "admin", "admin", &info);
          if (login > 0) recorder.Logout(login);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
}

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

  Phases phases;
  TimedDecNetLib decoder(phases);
  vla::devlibs::RealKorUpSdk camera;
  TimedDvrNetSdk recorder(phases);
  HeadlessHost host(ips, c.type, c.dev_class, c.kind, vla::platform::Utf8ToUtf16(image));
  host.SetPort(vla::wire::ports_for_base(sim.port_base()).default_data_port);
  const int ready = recorder.Init();
  if (c.dev_class != VL_CAMERA_SEARCH_CLASS) {
    PrimeDeviceKeys(ips, vla::wire::ports_for_base(sim.port_base()).default_data_port,
                    c.kind == VL_KIND_CAMERA);
  }
  int ok = 0;
  double elapsed = 0;
  double cpu_began = 0, cpu = 0, sim_cpu_began = 0, sim_cpu = 0;
  double walk = 0;  // the dispatch walk: routing and starting the workers on the UI thread
  {
    vla::upgrade::UpgradeBatch batch({decoder, camera, recorder, host, host, host, host, host, host});
    batch.SetRecorderReady(ready);
    batch.SetUpgradeFilePath(vla::platform::Utf8ToUtf16(image));
    batch.SetResultObserver([&ok](const std::u16string&, std::u16string_view key) {
      if (key == u"UpgradeOK") ++ok;
    });
    const auto start = Clock::now();
    cpu_began = ProcessCpuSeconds();
    sim_cpu_began = ChildCpuSeconds(sim.pid());
    phases.Start();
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
    cpu = ProcessCpuSeconds() - cpu_began;
    sim_cpu = ChildCpuSeconds(sim.pid()) - sim_cpu_began;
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
  std::printf("          CPU: %.2f s in this process, %.2f s in the simulated devices\n", cpu, sim_cpu);
  if (c.dev_class != VL_CAMERA_SEARCH_CLASS) std::printf("          %s\n", phases.Describe().c_str());
}

// Where a UI stall goes: every event the UI thread handles is timed (outermost deliveries only), so
// the longest gap between the ticks can be split into event handling and time the thread did not
// run at all (waiting for a core, or blocked).
class TimingApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool measuring = false;
  double longest_event_ms = 0;
  std::string longest_event;
  double event_ms_since_tick = 0;  // handling time since the last tick

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0 || !measuring) {
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    const int type = event->type();
    const char* receiver_class = receiver->metaObject()->className();
    QElapsedTimer timer;
    timer.start();
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    event_ms_since_tick += ms;
    const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    const std::string what =
        std::string(name != nullptr ? name : std::to_string(type).c_str()) + " to " + receiver_class;
    Total& total = totals_[what];
    ++total.count;
    total.ms += ms;
    if (ms > longest_event_ms) {
      longest_event_ms = ms;
      longest_event = what;
    }
    return handled;
  }
  // The kinds of event that took the UI thread longest in all, with their counts.
  std::string Busiest(std::size_t how_many) const {
    std::vector<std::pair<double, std::string>> by_time;
    for (const auto& [what, total] : totals_) {
      char line[160];
      std::snprintf(line, sizeof line, "%s: %d in %.0f ms", what.c_str(), total.count, total.ms);
      by_time.emplace_back(total.ms, line);
    }
    std::sort(by_time.rbegin(), by_time.rend());
    std::string text;
    for (std::size_t i = 0; i < by_time.size() && i < how_many; ++i)
      text += (i ? "; " : "") + by_time[i].second;
    return text;
  }

 private:
  struct Total {
    int count = 0;
    double ms = 0;
  };
  int depth_ = 0;
  std::map<std::string, Total> totals_;
};

// Time this thread has spent runnable but waiting for a core (the kernel's schedstat), or -1.
double ThreadRunQueueMs() {
  std::ifstream in("/proc/thread-self/schedstat");
  unsigned long long on_cpu = 0, waiting = 0;
  if (!(in >> on_cpu >> waiting)) return -1;
  return static_cast<double>(waiting) / 1e6;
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
  {
    std::vector<std::string> ips;
    for (int i = 0; i < kDevices; ++i) ips.push_back("127.72.0." + std::to_string(1 + i));
    PrimeDeviceKeys(ips, vla::wire::ports_for_base(sim.port_base()).default_data_port, true);
  }
  TimingApplication app(argc, argv);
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
  double idle_max_gap_ms = 0;
  double gap_events_ms = 0;  // of the longest gap: handling events, and running at all
  double gap_cpu_ms = 0;
  double gap_queue_ms = 0;
  double walk_ms = 0;
  double walk_cpu_ms = 0;
  int rows = 0;
  {
    vla::app::CVLAssistantDlg window(services);
    window.show();
    window.findChild<QLineEdit*>(QString::number(vla::app::CVLAssistantDlg::kPasswordId))
        ->setText(QStringLiteral("admin"));
    QElapsedTimer since_tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    bool& measuring = app.measuring;
    // The baseline first: the same window with its rows, nothing upgrading, for a few seconds (what
    // the machine's other load costs the UI thread by itself).
    bool idle_baseline = false;
    double cpu_at_tick = ThreadCpuMs();
    double queue_at_tick = ThreadRunQueueMs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const double gap = static_cast<double>(since_tick.nsecsElapsed()) / 1e6;
      const double cpu = ThreadCpuMs();
      const double queue = ThreadRunQueueMs();
      if (idle_baseline && gap > idle_max_gap_ms) idle_max_gap_ms = gap;
      if (measuring && gap > max_gap_ms) {
        max_gap_ms = gap;
        gap_events_ms = app.event_ms_since_tick;
        gap_cpu_ms = cpu - cpu_at_tick;
        gap_queue_ms = queue - queue_at_tick;
      }
      app.event_ms_since_tick = 0;
      cpu_at_tick = cpu;
      queue_at_tick = queue;
      since_tick.restart();
    });
    const auto start_batch = [&] {
      idle_baseline = false;
      // The walk itself (routing, starting the workers) is timed on its own, and
      // the stall is measured from its end, while the rows report progress.
      QElapsedTimer walk;
      const double walk_cpu_began = ThreadCpuMs();
      walk.start();
      window.Upgrade().OnUpgrade();
      walk_ms = static_cast<double>(walk.nsecsElapsed()) / 1e6;
      walk_cpu_ms = ThreadCpuMs() - walk_cpu_began;
      since_tick.restart();
      cpu_at_tick = ThreadCpuMs();
      queue_at_tick = ThreadRunQueueMs();
      app.event_ms_since_tick = 0;
      measuring = true;
      auto* poll = new QTimer(&window);
      QObject::connect(poll, &QTimer::timeout, [&window, &measuring] {
        if (window.Upgrade().ActiveUpgrades() != 0) return;
        measuring = false;  // the batch is over; closing the window is not part of it
        window.close();
      });
      poll->start(50);
    };
    window.SetSearchFinishedObserver([&] {
      window.SetSearchFinishedObserver(nullptr);
      rows = window.DeviceList()->RowCount();
      window.DeviceList()->selectAll();
      window.Upgrade().SetUpgradeFilePath(vla::platform::Utf8ToUtf16(image));
      since_tick.restart();
      idle_baseline = true;
      QTimer::singleShot(kIdleBaselineMs, &window, start_batch);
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
      "the dispatch walk before it held the UI thread %.0f ms (%.0f ms of CPU)\n",
      rows, max_gap_ms, kStallGoalMs, max_gap_ms < kStallGoalMs ? "met" : "NOT met", dialogs.boxes, walk_ms,
      walk_cpu_ms);
  std::printf("          baseline: the same window idle for %d s, longest stall %.1f ms\n",
              kIdleBaselineMs / 1000, idle_max_gap_ms);
  std::printf(
      "          in that stall the UI thread handled events for %.1f ms, ran for %.1f ms and waited for a "
      "core "
      "%.1f ms; the longest single event: %.1f ms (%s)\n",
      gap_events_ms, gap_cpu_ms, gap_queue_ms, app.longest_event_ms, app.longest_event.c_str());
  std::printf("          the UI thread's events in all: %s\n", app.Busiest(4).c_str());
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
    double raw_cpu = 0;
    const double raw = RawCopy(raw_image, kDevices, raw_cpu);
    std::printf(
        "vla-bench-upgrade: %d devices x 16 MiB per route; raw TCP copy into SHA-256 receivers: %.0f MiB/s "
        "(%.2f s of CPU); %u cores\n",
        kDevices, raw, raw_cpu, std::thread::hardware_concurrency());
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
