// Connections to one device: init, login, upgrade with progress, heartbeat, logout, release.
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "decnetlib.h"
#include "vla/netio/session.h"
#include "vla/netio/upgrade.h"
#include "vla/wire/ipv4.h"
#include "vla/wire/protocol.h"

namespace {

using namespace vla;

// Written into each record's first field when its connection is made.
constexpr std::uint32_t kRecordMagic = 0x564C5349u;  // "ISLV"
constexpr std::size_t kMaxPassword = 256;

// What a handle points at. Callers read the IP text at byte 4 and nothing else.
struct ServerInfoRecord {
  std::uint32_t magic;
  char ip[16];
};
// Fixes at compile time the layout that callers of the handle rely on: the IP text starts at byte
// 4.
static_assert(offsetof(ServerInfoRecord, ip) == 4);

struct Connection {
  ServerInfoRecord record{};  // first member: the handle is its address
  std::uint32_t ip = 0;
  std::uint16_t port = 0;
  std::string user;
  std::string password;  // guarded by mutex (released connections forget it)

  std::mutex mutex;  // guards session, callback and password; never held during network waits
  std::shared_ptr<netio::Session> session;
  vl_update_status_cb callback = nullptr;
  intptr_t callback_user = 0;
  // Incremented under mutex for each heartbeat, so every heartbeat frame of a connection carries
  // its own number, starting at 1.
  std::uint32_t heartbeat_sequence = 0;

  // The password is also cleared on destruction, so a connection that is kept alive by the retired
  // list or by a running call still wipes it when its last owner lets go.
  ~Connection() { forget_password(); }
  void forget_password() {
    // Every byte is overwritten before clear(), since clear() alone leaves the old bytes in the
    // string's buffer.
    volatile char* p = password.data();
    for (std::size_t i = 0; i < password.size(); ++i) p[i] = 0;
    password.clear();
  }
  // Returns a copy of the shared pointer taken under the lock, so the caller can keep using the
  // session without holding the mutex while it waits on the network.
  std::shared_ptr<netio::Session> current_session() {
    std::lock_guard lock(mutex);
    return session;
  }
};

// Live handles. A call looks its handle up here and keeps the connection alive while it runs, so
// a heartbeat on the UI thread and the release of the same handle never touch freed memory.
// Released records stay allocated for a while (the last kRetired of them), so a stale handle that
// a caller still keeps cannot equal the handle of a newer connection.
class Registry {
 public:
  // The handle is the address of the record inside the connection, which stays distinct among live
  // connections because the map owns each one.
  VL_SERVER_HANDLE add(std::shared_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    VL_SERVER_HANDLE h = &c->record;
    map_.emplace(h, std::move(c));
    return h;
  }
  std::shared_ptr<Connection> find(VL_SERVER_HANDLE h) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second;
  }
  // The removed connection moves to the retired queue, which keeps its memory and so its handle
  // address from being reused; beyond kRetired entries the oldest one is dropped, so after 5121
  // releases the first released record may be freed.
  std::shared_ptr<Connection> remove(VL_SERVER_HANDLE h) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(h);
    if (it == map_.end()) return nullptr;
    auto c = std::move(it->second);
    map_.erase(it);
    retired_.push_back(c);
    if (retired_.size() > kRetired) retired_.pop_front();
    return c;
  }

 private:
  static constexpr std::size_t kRetired = 5120;
  std::deque<std::shared_ptr<Connection>> retired_;
  std::mutex mutex_;
  std::unordered_map<VL_SERVER_HANDLE, std::shared_ptr<Connection>> map_;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Callback and user value are copied under the lock and the callback runs outside it, so a
// callback that calls back into this library does not wait on the same non-recursive mutex.
void report(Connection& c, int percent) {
  vl_update_status_cb cb;
  intptr_t user;
  {
    std::lock_guard lock(c.mutex);
    cb = c.callback;
    user = c.callback_user;
  }
  if (cb != nullptr) cb(percent, user);
}

// strnlen reads at most max + 1 bytes, so an unterminated or over-long text is refused without
// scanning further: with max 256, a 257-character text gives len 257 and false, while an empty
// text is accepted as "".
bool bounded_text(const char* text, std::size_t max, std::string& out) {
  if (text == nullptr) return false;
  std::size_t len = ::strnlen(text, max + 1);
  if (len > max) return false;
  out.assign(text, len);
  return true;
}

}  // namespace

extern "C" VL_API VL_SERVER_HANDLE vl_net_initServerInfo(const char* ip, int port, const char* user,
                                                         const char* password) {
  auto address = netio::parse_ip_text(ip);
  // A bad IP text, a port outside 1..65535, or a null or over-long user or password returns null,
  // and nothing is registered.
  if (!address || port < 1 || port > 65535) return nullptr;
  auto c = std::make_shared<Connection>();
  if (!bounded_text(user, wire::kMaxUserName, c->user) || !bounded_text(password, kMaxPassword, c->password))
    return nullptr;
  c->ip = *address;
  c->port = static_cast<std::uint16_t>(port);
  c->record.magic = kRecordMagic;
  // The record holds the normalized text from format_ipv4, not the caller's string; a dotted quad
  // has at most 15 characters, so the copy with its terminator fits ip.
  std::string text = wire::format_ipv4(*address);
  std::memcpy(c->record.ip, text.c_str(), text.size() + 1);
  return registry().add(std::move(c));
}

extern "C" VL_API int vl_net_userLogin(VL_SERVER_HANDLE handle) {
  auto c = registry().find(handle);
  if (!c) return -1;
  // Any previous session is marked broken first, so calls that still hold it stop using it; the
  // new connection is made without holding the mutex.
  if (auto old = c->current_session()) old->mark_broken();
  std::shared_ptr<netio::Session> session =
      netio::Session::connect(c->ip, c->port, netio::Millis(wire::kConnectTimeoutMs));
  if (!session) return -1;
  std::string user, password;
  {
    std::lock_guard lock(c->mutex);
    user = c->user;
    password = c->password;
  }
  auto outcome = session->login(wire::Service::Decoder, user, password);
  // The local copy of the password is zeroed after the attempt, whether the login succeeded or
  // not.
  volatile char* p = password.data();
  for (std::size_t i = 0; i < password.size(); ++i) p[i] = 0;
  // On failure c->session keeps the previous session, already marked broken, so a following
  // upgrade reports a network error rather than a missing login.
  if (outcome.status != netio::LoginStatus::Ok) return -1;
  std::lock_guard lock(c->mutex);
  c->session = std::move(session);
  return 0;
}

extern "C" VL_API int vl_net_registerUpdateStatusCallback(VL_SERVER_HANDLE handle,
                                                          vl_update_status_cb callback, intptr_t user) {
  auto c = registry().find(handle);
  if (!c) return -1;
  std::lock_guard lock(c->mutex);
  c->callback = callback;
  c->callback_user = user;
  return 0;
}

// Returns VL_UPGRADE_FAILED for an unknown handle, an unreadable image, a missing login or a
// refusal, and VL_UPGRADE_NETWORK_ERROR for a broken session or a transfer that stopped.
extern "C" VL_API int vl_net_upgradeSystem(VL_SERVER_HANDLE handle, const char* path) {
  auto c = registry().find(handle);
  if (!c) return VL_UPGRADE_FAILED;
  netio::ImageFileError error{};
  auto image = netio::open_image(path, &error);
  if (!image) return VL_UPGRADE_FAILED;
  auto session = c->current_session();
  if (!session) return VL_UPGRADE_FAILED;  // never logged in
  if (session->broken()) return VL_UPGRADE_NETWORK_ERROR;

  auto begun = netio::begin_upgrade(*session, *image);
  if (begun.status == netio::UpgradeStatus::Refused) return VL_UPGRADE_FAILED;
  if (begun.status != netio::UpgradeStatus::Ok) return VL_UPGRADE_NETWORK_ERROR;
  // Progress starts at 0 once the device has accepted the upgrade; 100 is reported only when the
  // stream finishes with Ok.
  report(*c, 0);
  auto done = netio::stream_upgrade(
      *session, *image, [&](int percent) { report(*c, percent); }, nullptr);
  switch (done.status) {
    case netio::UpgradeStatus::Ok:
      report(*c, 100);
      return VL_UPGRADE_OK;
    case netio::UpgradeStatus::Refused:
    case netio::UpgradeStatus::Failed:
      return VL_UPGRADE_FAILED;
    // A cancellation counts as a network error, the same as a lost connection.
    case netio::UpgradeStatus::NetworkFailure:
    case netio::UpgradeStatus::Cancelled:
      break;
  }
  return VL_UPGRADE_NETWORK_ERROR;
}

extern "C" VL_API int vl_net_getHeartbeatStatus(VL_SERVER_HANDLE handle) {
  auto c = registry().find(handle);
  if (!c) return -1;
  std::shared_ptr<netio::Session> session;
  std::uint32_t sequence;
  {
    std::lock_guard lock(c->mutex);
    // The session and the sequence number are taken together under the lock; the send happens
    // outside it.
    session = c->session;
    sequence = ++c->heartbeat_sequence;
  }
  if (!session) return -1;
  // While an upgrade writes a data frame the heartbeat waits briefly; a busy connection is alive.
  bool sent = session->send_if_free(wire::encode_heartbeat(wire::FrameType::Heartbeat, sequence),
                                    netio::Millis(50), true);
  // Returns 0 when the heartbeat went out within 50 ms, and -1 when there is no session or the
  // send did not go out.
  return sent ? 0 : -1;
}

extern "C" VL_API int vl_net_userLogout(VL_SERVER_HANDLE handle) {
  auto c = registry().find(handle);
  if (!c) return -1;
  std::shared_ptr<netio::Session> session;
  {
    std::lock_guard lock(c->mutex);
    // Swapping the session out means later calls on this handle see no session; a second logout
    // returns -1.
    session.swap(c->session);
  }
  if (!session) return -1;
  // A session that is already broken is simply dropped, and the logout counts as done.
  if (session->broken()) return 0;
  // One deadline covers the Logout send and the wait for its acknowledgement; other frames that
  // arrive meanwhile are discarded, and either way the session ends up marked broken.
  const netio::Deadline deadline{netio::Millis(wire::kLogoutAckMs)};
  if (session->send(wire::encode_empty(wire::FrameType::Logout), deadline)) {
    while (auto f = session->receive(deadline)) {
      if (f->type == wire::FrameType::LogoutAck) break;
    }
  }
  session->mark_broken();
  return 0;
}

extern "C" VL_API int vl_net_deinitServerInfo(VL_SERVER_HANDLE handle) {
  // Removal comes first so that no new call can find the handle; calls already holding the
  // connection keep it alive until they finish.
  auto c = registry().remove(handle);
  if (!c) return -1;
  std::shared_ptr<netio::Session> session;
  {
    std::lock_guard lock(c->mutex);
    session.swap(c->session);
    // Clearing the callback stops progress reports from an upgrade that is still running on
    // another thread.
    c->callback = nullptr;
    c->forget_password();
  }
  if (session) session->mark_broken();
  return 0;
}
