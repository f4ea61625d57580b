// Scripted doubles of the three upgrade routes' libraries, shared by the upgrade unit tests and the
// window tests. Each device is scripted by its IP; every call lands in one event log (shared with
// the test's message boxes), so a test can check the order of library calls and messages.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devlibs/device_libraries.h"
#include "search_only_libraries.h"

namespace vla::test {

class EventLog {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Position of the first event equal to `event`, or -1.
  int IndexOf(const std::string& event) const {
    std::lock_guard lock(mutex_);
    const auto it = std::find(events_.begin(), events_.end(), event);
    return it == events_.end() ? -1 : static_cast<int>(it - events_.begin());
  }
  int Count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// A gate a library call waits at until the test opens it.
class Gate;
// Counts the logins that are running at once and the most there ever were.
class LoginCounter {
 public:
  void Enter() {
    std::lock_guard lock(mutex_);
    most_ = std::max(most_, ++running_);
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    --running_;
  }
  int Running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int Most() const {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  mutable std::mutex mutex_;
  int running_ = 0;
  int most_ = 0;
};
// Opens the gate when the test's scope ends, so a failed check never leaves a worker waiting.
struct OpenAtExit {
  std::shared_ptr<Gate> gate;
  ~OpenAtExit();
};
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  bool IsWaiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // Blocks the caller: not for a UI thread that the waiting call needs (use IsWaiting there).
  bool WaitUntilWaiting(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return waiting_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  bool waiting_ = false;
};

inline OpenAtExit::~OpenAtExit() {
  if (gate) gate->Open();
}

// decNetLib: logins, the blocking upgrade with its progress callback, heartbeats and releases.
class ScriptedUpgradeDecNetLib : public SearchOnlyDecNetLib {
 public:
  struct Script {
    int login_result = 0;
    std::vector<int> percents;  // reported through the callback, in order
    int result = VL_UPGRADE_OK;
    std::shared_ptr<Gate> gate;  // when set, the upgrade waits here after `percents_before_gate`
    std::size_t percents_before_gate = 0;
    std::shared_ptr<Gate> login_gate{};  // when set, the login waits here
  };

  explicit ScriptedUpgradeDecNetLib(EventLog& log) : log_(log) {}
  // Logins of both doubles may share one counter.
  void CountLoginsIn(LoginCounter* counter) { login_counter_ = counter; }

  void SetScript(const std::string& ip, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[ip] = std::move(script);
  }
  int HeartbeatsOnReleased() const { return heartbeats_on_released_; }
  std::size_t LiveRecords() const {
    std::lock_guard lock(mutex_);
    return live_.size();
  }

  int SearchDevice(DeviceEntry*, int) override { return 0; }

  VL_SERVER_HANDLE InitServerInfo(const char* ip, int port, const char* user, const char* password) override {
    auto record = std::make_unique<Record>();
    std::strncpy(record->ip, ip, sizeof record->ip - 1);
    log_.Add("init " + std::string(ip) + " " + std::to_string(port) + " " + user + " " + password);
    std::lock_guard lock(mutex_);
    VL_SERVER_HANDLE handle = record.get();
    live_.insert(handle);
    records_.push_back(std::move(record));
    return handle;
  }
  int UserLogin(VL_SERVER_HANDLE handle) override {
    log_.Add("login " + IpOf(handle));
    const Script script = ScriptOf(handle);
    if (login_counter_ != nullptr) login_counter_->Enter();
    if (script.login_gate) script.login_gate->Wait();
    if (login_counter_ != nullptr) login_counter_->Leave();
    return script.login_result;
  }
  int RegisterUpdateStatusCallback(VL_SERVER_HANDLE handle, vl_update_status_cb callback,
                                   intptr_t user) override {
    std::lock_guard lock(mutex_);
    callbacks_[handle] = {callback, user};
    return 0;
  }
  int UpgradeSystem(VL_SERVER_HANDLE handle, const char* path) override {
    log_.Add("upgrade " + IpOf(handle) + " " + path);
    const Script script = ScriptOf(handle);
    std::pair<vl_update_status_cb, intptr_t> callback;
    {
      std::lock_guard lock(mutex_);
      callback = callbacks_[handle];
    }
    for (std::size_t i = 0; i < script.percents.size(); ++i) {
      if (script.gate && i == script.percents_before_gate) script.gate->Wait();
      callback.first(script.percents[i], callback.second);
    }
    if (script.gate && script.percents_before_gate >= script.percents.size()) script.gate->Wait();
    return script.result;
  }
  int GetHeartbeatStatus(VL_SERVER_HANDLE handle) override {
    std::lock_guard lock(mutex_);
    if (live_.count(handle) == 0) {
      ++heartbeats_on_released_;
      return -1;
    }
    log_.Add("heartbeat " + std::string(static_cast<Record*>(handle)->ip));
    return 0;
  }
  int UserLogout(VL_SERVER_HANDLE handle) override {
    log_.Add("logout " + IpOf(handle));
    return 0;
  }
  int DeinitServerInfo(VL_SERVER_HANDLE handle) override {
    log_.Add("deinit " + IpOf(handle));
    std::lock_guard lock(mutex_);
    live_.erase(handle);  // the record stays allocated, so a late read is seen here, not a crash
    return 0;
  }

 private:
  struct Record {
    std::uint32_t tag = 0x5245434F;
    char ip[16] = {};
    std::uint8_t rest[64] = {};
  };
  std::string IpOf(VL_SERVER_HANDLE handle) const {
    return handle == nullptr ? std::string("(null)") : std::string(static_cast<const Record*>(handle)->ip);
  }
  Script ScriptOf(VL_SERVER_HANDLE handle) const {
    std::lock_guard lock(mutex_);
    const auto it = scripts_.find(IpOf(handle));
    return it == scripts_.end() ? Script{} : it->second;
  }

  EventLog& log_;
  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<std::unique_ptr<Record>> records_;
  std::set<VL_SERVER_HANDLE> live_;
  std::map<VL_SERVER_HANDLE, std::pair<vl_update_status_cb, intptr_t>> callbacks_;
  int heartbeats_on_released_ = 0;
  LoginCounter* login_counter_ = nullptr;
};

// DVR_NET_SDK: logins, background upgrades read by state and progress.
class ScriptedUpgradeDvrNetSdk : public IdleDvrNetSdk {
 public:
  struct Script {
    std::int32_t login = 0;              // 0: the next free id
    std::int32_t upgrade_handle = 0;     // 0: the next free handle; use -1 or a refusal via refuse
    bool refuse_upgrade = false;         // Upgrade returns 0
    std::vector<int> states{1};          // GetUpgradeState, in order; the last one repeats
    std::vector<int> progress{100};      // GetUpgradeProgress, in order; the last one repeats
    std::shared_ptr<Gate> login_gate{};  // when set, the login waits here
  };

  explicit ScriptedUpgradeDvrNetSdk(EventLog& log) : log_(log) {}
  void CountLoginsIn(LoginCounter* counter) { login_counter_ = counter; }

  void SetScript(const std::string& ip, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[ip] = std::move(script);
  }
  int StateCalls(const std::string& ip) const {
    std::lock_guard lock(mutex_);
    const auto it = state_calls_.find(ip);
    return it == state_calls_.end() ? 0 : it->second;
  }

  int Init() override { return 1; }
  int SetConnectTime(uint32_t wait_ms, uint32_t tries) override {
    log_.Add("rec-connect-time " + std::to_string(wait_ms) + " " + std::to_string(tries));
    return 1;
  }
  int SetReconnect(uint32_t interval_ms, int enable) override {
    log_.Add("rec-reconnect " + std::to_string(interval_ms) + " " + std::to_string(enable));
    return 1;
  }
  int32_t Login(const char* ip, uint16_t port, const char* user, const char* password,
                NET_SDK_DEVICEINFO*) override {
    log_.Add("rec-login " + std::string(ip) + " " + std::to_string(port) + " " + user + " " + password);
    std::shared_ptr<Gate> gate;
    {
      std::lock_guard lock(mutex_);
      gate = scripts_[ip].login_gate;
    }
    if (login_counter_ != nullptr) login_counter_->Enter();
    if (gate) gate->Wait();
    if (login_counter_ != nullptr) login_counter_->Leave();
    std::lock_guard lock(mutex_);
    Script& script = scripts_[ip];
    if (script.login < 0) return script.login;
    const std::int32_t id = script.login != 0 ? script.login : next_id_++;
    login_ip_[id] = ip;
    return id;
  }
  int32_t Upgrade(int32_t login, const char* path) override {
    std::lock_guard lock(mutex_);
    const std::string ip = login_ip_[login];
    log_.Add("rec-upgrade " + ip + " " + path);
    Script& script = scripts_[ip];
    if (script.refuse_upgrade) return 0;
    const std::int32_t handle = script.upgrade_handle != 0 ? script.upgrade_handle : next_id_++;
    handle_ip_[handle] = ip;
    return handle;
  }
  int GetUpgradeState(int32_t handle) override {
    std::lock_guard lock(mutex_);
    const std::string ip = handle_ip_[handle];
    const int call = state_calls_[ip]++;
    const std::vector<int>& states = scripts_[ip].states;
    return states[std::min<std::size_t>(static_cast<std::size_t>(call), states.size() - 1)];
  }
  int GetUpgradeProgress(int32_t handle) override {
    std::lock_guard lock(mutex_);
    const std::string ip = handle_ip_[handle];
    const int call = progress_calls_[ip]++;
    const std::vector<int>& progress = scripts_[ip].progress;
    return progress[std::min<std::size_t>(static_cast<std::size_t>(call), progress.size() - 1)];
  }
  int Logout(int32_t login) override {
    std::lock_guard lock(mutex_);
    log_.Add("rec-logout " + login_ip_[login]);
    return 1;
  }

 private:
  EventLog& log_;
  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::map<std::int32_t, std::string> login_ip_;
  std::map<std::int32_t, std::string> handle_ip_;
  std::map<std::string, int> state_calls_;
  std::map<std::string, int> progress_calls_;
  std::int32_t next_id_ = 1;
  LoginCounter* login_counter_ = nullptr;
};

// korupsesdk: UpdateBios keeps the callback; the test reports through it from a thread of its own.
class ScriptedUpgradeKorUpSdk : public SearchOnlyKorUpSdk {
 public:
  struct Started {
    std::string ip, path;
    KorUpgradeCallback callback;
    void* context;
  };
  explicit ScriptedUpgradeKorUpSdk(EventLog& log) : log_(log) {}

  int refusal = KOR_OK;  // returned by UpdateBios; KOR_OK starts the upgrade

  int SearchDevice(void*, int, int* bytesReturned, int, int) override {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    return KOR_OK;
  }
  int UpdateBios(const char* ip, const char* path, KorUpgradeCallback callback, void* context) override {
    log_.Add("bios " + std::string(ip) + " " + path);
    if (refusal != KOR_OK) return refusal;
    std::lock_guard lock(mutex_);
    started_.push_back({ip, path, callback, context});
    return KOR_OK;
  }
  int RebootDevice(const char* ip) override {
    log_.Add("reboot " + std::string(ip));
    return KOR_OK;
  }
  std::vector<Started> StartedUpgrades() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  EventLog& log_;
  mutable std::mutex mutex_;
  std::vector<Started> started_;
};

}  // namespace vla::test
