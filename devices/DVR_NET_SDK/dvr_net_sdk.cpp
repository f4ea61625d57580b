// DVR_NET_SDK: recorder logins and background upgrades whose state and progress the caller polls.
#include "dvr_net_sdk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vla/netio/session.h"
#include "vla/netio/upgrade.h"
#include "vla/wire/protocol.h"

namespace {

using namespace vla;
using netio::Clock;
using netio::Millis;

// Holds one login's address, credentials and current session. The credentials are kept so a broken
// session can be replaced by a fresh login, both in NET_SDK_Upgrade and during a reconnect.
struct Login {
  std::uint32_t ip = 0;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::mutex mutex;  // guards session
  std::shared_ptr<netio::Session> session;

  // Hands back a shared copy taken under the lock, so the caller keeps the session alive even if
  // another thread replaces it right after.
  std::shared_ptr<netio::Session> current() {
    std::lock_guard lock(mutex);
    return session;
  }
  // The outgoing session is marked broken before it is dropped, so any thread still holding a copy
  // (an upgrade stream, a logout) sees it as broken. Passing nullptr just ends the login's
  // session.
  void replace(std::shared_ptr<netio::Session> s) {
    std::lock_guard lock(mutex);
    if (session) session->mark_broken();
    session = std::move(s);
  }
};

enum class Phase { Running, Succeeded, Failed, NetworkFailure };

// Shared between the upgrade thread, which writes percent and phase, and the polling calls, which
// read them and set outcome_read; hence the atomics.
struct Upgrade {
  std::int32_t login_id = 0;
  std::atomic<int> percent{0};
  std::atomic<Phase> phase{Phase::Running};
  // Success and network failure stay "in progress" until the caller has read the final progress
  // (100 or -1) once, so a caller that asks for the state first never mistakes them for a plain
  // failure.
  std::atomic<bool> outcome_read{false};
  // Set by Library::stop. It is handed to stream_upgrade and also checked by the reconnect loop
  // and by pause.
  std::atomic<bool> cancel{false};
  std::mutex wait_mutex;
  std::condition_variable wake;  // cut short the pause between reconnect attempts
  std::thread thread;
};

// Copied out under the library mutex each time it is used, so a later NET_SDK_SetConnectTime or
// NET_SDK_SetReconnect affects the next connect or the next reconnect round.
struct Settings {
  Millis connect_timeout{wire::kConnectTimeoutMs};
  int attempts = 1;
  Millis reconnect_interval{0};
  bool reconnect = false;
};

// Process-wide registry of logins and upgrades, keyed by positive ids. mutex_ guards both maps,
// started_ and settings_; threads are joined and sessions ended only outside the lock.
class Library {
 public:
  ~Library() { cleanup(); }

  int init() {
    std::lock_guard lock(mutex_);
    started_ = true;
    return 1;
  }

  // The maps are emptied under the lock, but threads are joined after it is released. run_upgrade
  // calls library().settings(), which takes mutex_, so joining while holding it could deadlock.
  // Always returns 1, even when not started.
  int cleanup() {
    std::vector<std::shared_ptr<Upgrade>> upgrades;
    std::vector<std::shared_ptr<Login>> logins;
    {
      std::lock_guard lock(mutex_);
      started_ = false;
      for (auto& [id, u] : upgrades_) upgrades.push_back(u);
      for (auto& [id, l] : logins_) logins.push_back(l);
      upgrades_.clear();
      logins_.clear();
    }
    for (auto& u : upgrades) stop(*u);
    for (auto& l : logins) l->replace(nullptr);
    return 1;
  }

  bool started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  Settings settings() {
    std::lock_guard lock(mutex_);
    return settings_;
  }

  // The timeout is clamped by clamp_timeout to between 100 and 60000 ms. Tries are clamped to
  // 1..10, so 0 becomes 1 and 25 becomes 10.
  void set_connect(std::uint32_t wait_ms, std::uint32_t tries) {
    std::lock_guard lock(mutex_);
    settings_.connect_timeout =
        netio::clamp_timeout(wait_ms, Millis(wire::kConnectTimeoutMs), Millis(100), Millis(60000));
    settings_.attempts = static_cast<int>(std::clamp<std::uint32_t>(tries, 1, 10));
  }

  void set_reconnect(std::uint32_t interval_ms, bool enable) {
    std::lock_guard lock(mutex_);
    // Capped at one hour. An interval of 0 makes a broken upgrade give up at the first check,
    // because the elapsed time is always >= 0.
    settings_.reconnect_interval = Millis(std::min<std::uint32_t>(interval_ms, 3600000));
    settings_.reconnect = enable;
  }

  std::int32_t add_login(std::shared_ptr<Login> l) {
    std::lock_guard lock(mutex_);
    // 0 means refused. next_id never hands out 0, so callers can treat 0 as failure.
    if (!started_) return 0;
    std::int32_t id = next_id();
    logins_.emplace(id, std::move(l));
    return id;
  }

  std::shared_ptr<Login> login(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = logins_.find(id);
    return it == logins_.end() ? nullptr : it->second;
  }

  // Under the same lock, this login's upgrades are also detached into its_upgrades, so their
  // handles stop answering at once. The caller stops them after the lock is released.
  std::shared_ptr<Login> remove_login(std::int32_t id, std::vector<std::shared_ptr<Upgrade>>& its_upgrades) {
    std::lock_guard lock(mutex_);
    auto it = logins_.find(id);
    if (it == logins_.end()) return nullptr;
    auto l = std::move(it->second);
    logins_.erase(it);
    for (auto u = upgrades_.begin(); u != upgrades_.end();) {
      if (u->second->login_id == id) {
        its_upgrades.push_back(u->second);
        u = upgrades_.erase(u);
      } else {
        ++u;
      }
    }
    return l;
  }

  std::int32_t add_upgrade(std::shared_ptr<Upgrade> u) {
    std::lock_guard lock(mutex_);
    if (!started_) return 0;
    std::int32_t id = next_id();
    upgrades_.emplace(id, std::move(u));
    return id;
  }

  std::shared_ptr<Upgrade> upgrade(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = upgrades_.find(id);
    return it == upgrades_.end() ? nullptr : it->second;
  }

  // A thread cannot join itself, so the join is skipped when stop runs on the upgrade's own
  // thread.
  static void stop(Upgrade& u) {
    u.cancel = true;
    u.wake.notify_all();
    if (u.thread.joinable() && u.thread.get_id() != std::this_thread::get_id()) u.thread.join();
  }

 private:
  std::int32_t next_id() {
    // Wraps back to 1 before reaching the int32 maximum, keeping ids positive and non-zero.
    if (next_id_ >= 0x7FFFFFF0) next_id_ = 1;
    return next_id_++;
  }

  std::mutex mutex_;
  bool started_ = false;
  Settings settings_;
  std::int32_t next_id_ = 1;
  std::map<std::int32_t, std::shared_ptr<Login>> logins_;
  std::map<std::int32_t, std::shared_ptr<Upgrade>> upgrades_;
};

Library& library() {
  // Built on first use; its destructor runs cleanup at program exit.
  static Library lib;
  return lib;
}

// Connects and logs in with the login's credentials; the service info goes to info when given.
std::shared_ptr<netio::Session> open_session(const Login& l, const Settings& s, NET_SDK_DEVICEINFO* info) {
  std::shared_ptr<netio::Session> session =
      netio::Session::connect(l.ip, l.port, s.connect_timeout, s.attempts);
  // Returns null both on a failed connect and on any login status other than Ok.
  if (!session) return nullptr;
  auto outcome = session->login(wire::Service::Recorder, l.user, l.password);
  if (outcome.status != netio::LoginStatus::Ok) return nullptr;
  if (info != nullptr) {
    // Zeroed first, so a short or empty reply leaves the rest of info zero. The copy is truncated
    // to the struct's size.
    std::memset(info, 0, sizeof *info);
    // A device may send no service info at all (then there is nothing to copy, not even from null).
    if (!outcome.info.empty())
      std::memcpy(info, outcome.info.data(), std::min(outcome.info.size(), sizeof *info));
  }
  return session;
}

bool pause(Upgrade& u, Millis how_long) {
  std::unique_lock lock(u.wait_mutex);
  // wait_for with a predicate returns the predicate's value. So this is true when the full wait
  // passed without cancel, and false when cancel cut it short.
  return !u.wake.wait_for(lock, how_long, [&] { return u.cancel.load(); });
}

// Streams the image; after a broken connection it logs in again and starts over while the
// reconnect interval since the break has not passed.
void run_upgrade(std::shared_ptr<Upgrade> u, std::shared_ptr<Login> l,
                 std::shared_ptr<netio::ImageFile> image, std::shared_ptr<netio::Session> session) {
  // Set at the first break and never reset. The reconnect window therefore counts from the first
  // break across all restarts of the stream.
  std::optional<Clock::time_point> broke_at;
  while (true) {
    auto done = netio::stream_upgrade(
        *session, *image, [&](int p) { u->percent = p; }, &u->cancel);
    switch (done.status) {
      case netio::UpgradeStatus::Ok:
        u->percent = 100;
        u->phase = Phase::Succeeded;
        return;
      case netio::UpgradeStatus::Refused:
      case netio::UpgradeStatus::Failed:
        u->phase = Phase::Failed;
        return;
      // A cancel is reported as NetworkFailure, so the poller sees progress -1 just as for a lost
      // connection.
      case netio::UpgradeStatus::Cancelled:
        u->phase = Phase::NetworkFailure;
        return;
      case netio::UpgradeStatus::NetworkFailure:
        break;
    }
    // The connection broke: try again within the reconnect interval.
    if (!broke_at) broke_at = Clock::now();
    std::shared_ptr<netio::Session> again;
    // Each round rereads the settings and gives up when reconnect is off, the interval has run
    // out, or cancel is set. Otherwise it waits 200 ms, logs in and begins the upgrade again. With
    // a 1000 ms interval that allows about five rounds, less connect time.
    while (!again) {
      Settings s = library().settings();
      if (!s.reconnect || Clock::now() - *broke_at >= s.reconnect_interval || u->cancel) {
        u->percent = -1;
        u->phase = Phase::NetworkFailure;
        return;
      }
      // A cancelled pause loops back to the check, which then ends the upgrade with
      // NetworkFailure.
      if (!pause(*u, Millis(200))) continue;
      auto candidate = open_session(*l, s, nullptr);
      if (!candidate) continue;
      auto begun = netio::begin_upgrade(*candidate, *image);
      // A refusal is final. Any other non-Ok begin is retried in the next round.
      if (begun.status == netio::UpgradeStatus::Refused) {
        u->phase = Phase::Failed;
        return;
      }
      if (begun.status == netio::UpgradeStatus::Ok) again = candidate;
    }
    // The new session becomes the login's, which marks the old one broken. Percent restarts at 0
    // because the image is streamed again from the start.
    l->replace(again);
    session = std::move(again);
    u->percent = 0;
  }
}

}  // namespace

// Always returns 1. Until it runs, add_login and add_upgrade refuse with 0.
extern "C" VL_API int NET_SDK_Init(void) {
  return library().init();
}

extern "C" VL_API int NET_SDK_Cleanup(void) {
  return library().cleanup();
}

// Always returns 1: out-of-range values are clamped, not rejected.
extern "C" VL_API int NET_SDK_SetConnectTime(uint32_t waitTimeMs, uint32_t tryTimes) {
  library().set_connect(waitTimeMs, tryTimes);
  return 1;
}

extern "C" VL_API int NET_SDK_SetReconnect(uint32_t intervalMs, int enable) {
  library().set_reconnect(intervalMs, enable != 0);
  return 1;
}

extern "C" VL_API int32_t NET_SDK_Login(const char* ip, uint16_t port, const char* user, const char* password,
                                        NET_SDK_DEVICEINFO* info) {
  // Returns 0 when not started, for a null user or password, port 0, an unparsable address, or a
  // failed connect or login. Otherwise it returns a positive id.
  if (!library().started() || user == nullptr || password == nullptr || port == 0) return 0;
  auto address = netio::parse_ip_text(ip);
  if (!address) return 0;
  auto l = std::make_shared<Login>();
  l->ip = *address;
  l->port = port;
  // strnlen stops at the cap even without a terminator: kMaxUserName + 1 bytes for the user, 256
  // for the password.
  l->user.assign(user, ::strnlen(user, wire::kMaxUserName + 1));
  l->password.assign(password, ::strnlen(password, 256));
  auto session = open_session(*l, library().settings(), info);
  if (!session) return 0;
  l->session = std::move(session);
  return library().add_login(std::move(l));
}

extern "C" VL_API int32_t NET_SDK_Upgrade(int32_t loginId, const char* path) {
  auto l = library().login(loginId);
  if (!l) return 0;
  netio::ImageFileError error{};
  auto image = netio::open_image(path, &error);
  // Only an image whose header names the Recorder family is accepted.
  if (!image || image->header.family != wire::ImageFamily::Recorder) return 0;
  auto session = l->current();
  if (!session || session->broken()) {  // dropped since the login (idle, reboot): log in again
    session = open_session(*l, library().settings(), nullptr);
    if (!session) return 0;
    l->replace(session);
  }
  auto shared_image = std::make_shared<netio::ImageFile>(std::move(*image));
  // The upgrade is begun synchronously, so a refusal returns 0 here and no thread is created. Only
  // the streaming runs in the background.
  auto begun = netio::begin_upgrade(*session, *shared_image);
  if (begun.status != netio::UpgradeStatus::Ok) return 0;

  auto u = std::make_shared<Upgrade>();
  u->login_id = loginId;
  std::int32_t handle = library().add_upgrade(u);
  // A 0 handle means cleanup ran in between. The session on which the upgrade was begun is marked
  // broken, since nothing will stream on it.
  if (handle == 0) {
    session->mark_broken();
    return 0;
  }
  // If the thread cannot be created, the handle is still returned with phase Failed, so polling
  // reports state 0.
  try {
    u->thread = std::thread(run_upgrade, u, l, shared_image, session);
  } catch (...) {
    u->phase = Phase::Failed;
  }
  return handle;
}

// Returns 1 while running. After Succeeded or NetworkFailure it keeps returning 1 until progress
// has been read once. Example on success: state 1, progress 100, then state 0. Failed and unknown
// handles return 0.
extern "C" VL_API int NET_SDK_GetUpgradeState(int32_t upgradeHandle) {
  auto u = library().upgrade(upgradeHandle);
  if (!u) return 0;
  switch (u->phase.load()) {
    case Phase::Running:
      return 1;
    case Phase::Failed:
      return 0;
    case Phase::Succeeded:
    case Phase::NetworkFailure:
      return u->outcome_read ? 0 : 1;
  }
  return 0;
}

// Final outcomes return 100 or -1 and mark the outcome as read. Running or Failed clamp percent to
// 0..99, so 100 appears only after a real success. An unknown handle returns -1.
extern "C" VL_API int NET_SDK_GetUpgradeProgress(int32_t upgradeHandle) {
  auto u = library().upgrade(upgradeHandle);
  if (!u) return -1;
  switch (u->phase.load()) {
    case Phase::Succeeded:
      u->outcome_read = true;
      return 100;
    case Phase::NetworkFailure:
      u->outcome_read = true;
      return -1;
    case Phase::Running:
    case Phase::Failed:
      break;
  }
  return std::clamp(u->percent.load(), 0, 99);
}

// The login and its upgrades are unregistered first, so no poll finds them, and the upgrade
// threads are joined. Then a Logout frame is sent and other frames are skipped until LogoutAck
// arrives or kLogoutAckMs passes. Returns 0 for an unknown id.
extern "C" VL_API int NET_SDK_Logout(int32_t loginId) {
  std::vector<std::shared_ptr<Upgrade>> upgrades;
  auto l = library().remove_login(loginId, upgrades);
  if (!l) return 0;
  for (auto& u : upgrades) Library::stop(*u);
  auto session = l->current();
  if (session && !session->broken()) {
    const netio::Deadline deadline{Millis(wire::kLogoutAckMs)};
    if (session->send(wire::encode_empty(wire::FrameType::Logout), deadline)) {
      while (auto f = session->receive(deadline))
        if (f->type == wire::FrameType::LogoutAck) break;
    }
  }
  // Ends the session whether or not the ack arrived.
  l->replace(nullptr);
  return 1;
}
