// kornetsdk: camera login and configuration over one request/reply session per login. The entry
// points are reachable only through the ordinal table.
#include "kornetsdk.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kornet_reply.h"
#include "vla/netio/session.h"
#include "vla/wire/protocol.h"

namespace {

using namespace vla;
using netio::Millis;

// Last error when no reply came (timeout, connection lost) or the library refused the arguments.
constexpr std::uint32_t kErrNoAnswer = 0x80000003u;

// thread_local: each thread reads back the error of its own last call, which calls made on other
// threads do not change.
thread_local std::uint32_t t_last_error = 0;

struct Login {
  std::uint32_t ip = 0;
  std::uint16_t port = 0;
  std::string user;
  // Kept so that call() can log in again after the device closed the connection; Logout cleanses
  // it.
  std::string password;
  std::mutex mutex;  // one request at a time per login; guards session and next_request
  std::unique_ptr<netio::Session> session;
  // Increases by one for each request under mutex, so each reply can be matched to the request
  // that asked for it.
  std::uint32_t next_request = 1;
  bool ended = false;  // logged out: a request that was already waiting for the mutex fails
};

// Maps a library channel id to its login and to the handle that the device returned for the
// channel.
struct Channel {
  std::int32_t login = 0;
  std::int32_t device_handle = 0;
};

// Ids start at 1 and count up, so a valid login or channel id differs from the 0 that the entry
// points return on failure.
class Registry {
 public:
  std::int32_t add_login(std::shared_ptr<Login> l) {
    std::lock_guard lock(mutex_);
    std::int32_t id = next_login_++;
    logins_.emplace(id, std::move(l));
    return id;
  }
  // Takes the login out of the registry with every channel opened on it.
  std::shared_ptr<Login> remove_login(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = logins_.find(id);
    if (it == logins_.end()) return nullptr;
    auto l = std::move(it->second);
    logins_.erase(it);
    // Channels of the removed login are dropped along with it, so their ids cannot reach a login
    // that no longer exists.
    std::erase_if(channels_, [id](const auto& entry) { return entry.second.login == id; });
    return l;
  }
  // Returns a shared pointer, so a request that is running keeps its login alive after
  // remove_login.
  std::shared_ptr<Login> login(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = logins_.find(id);
    return it == logins_.end() ? nullptr : it->second;
  }
  std::int32_t add_channel(Channel c) {
    std::lock_guard lock(mutex_);
    std::int32_t id = next_channel_++;
    channels_.emplace(id, c);
    return id;
  }
  std::optional<Channel> channel(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(id);
    if (it == channels_.end()) return std::nullopt;
    return it->second;
  }
  void remove_channel(std::int32_t id) {
    std::lock_guard lock(mutex_);
    channels_.erase(id);
  }

 private:
  std::mutex mutex_;
  std::int32_t next_login_ = 1;
  std::int32_t next_channel_ = 1;
  std::map<std::int32_t, std::shared_ptr<Login>> logins_;
  std::map<std::int32_t, Channel> channels_;
};

Registry& registry() {
  static Registry r;
  return r;
}

// *error becomes -1 when no connection was made or the login failed on the network, and otherwise
// the login's result code; info is zeroed, then filled with as many service-info bytes as fit.
std::unique_ptr<netio::Session> open_session(const Login& l, KorNetDeviceInfo* info, std::int32_t* error) {
  auto session = netio::Session::connect(l.ip, l.port, Millis(wire::kConnectTimeoutMs));
  if (!session) {
    if (error != nullptr) *error = -1;
    return nullptr;
  }
  auto outcome = session->login(wire::Service::CameraNet, l.user, l.password);
  if (error != nullptr) *error = outcome.status == netio::LoginStatus::NetworkFailure ? -1 : outcome.result;
  if (outcome.status != netio::LoginStatus::Ok) return nullptr;
  if (info != nullptr) {
    std::memset(info, 0, sizeof *info);
    // A device may send no service info at all (then there is nothing to copy, not even from null).
    if (!outcome.info.empty())
      std::memcpy(info, outcome.info.data(), std::min(outcome.info.size(), sizeof *info));
  }
  return session;
}

// The caller's timeout is clamped through clamp_timeout with the default, the minimum and an upper
// bound of 120000 ms.
Millis request_timeout(std::uint32_t t) {
  return netio::clamp_timeout(t, Millis(wire::kKornetDefaultTimeoutMs), Millis(wire::kKornetMinTimeoutMs),
                              Millis(120000));
}

struct Request {
  wire::KnOp op;
  std::uint32_t command = 0;
  std::int32_t channel = 0;
  // Each request carries either a size to read (gets) or data to write (sets), and each is checked
  // against kMaxChunk in call().
  std::uint32_t size = 0;  // gets: bytes wanted
  wire::ByteView data{};   // sets
  std::uint32_t timeout = 0;
};

// Sends one request and waits for its reply. A connection that the device closed while idle is
// opened again (with the login's credentials) before the request goes out; a request already
// sent is never repeated.
std::optional<wire::KnReply> call(std::int32_t login_id, const Request& r, bool wants_reply = true) {
  auto l = registry().login(login_id);
  // An unknown login sets kErrNoAnswer; a known login with an oversized size or payload sets
  // kKnErrBadRequest, and nothing is sent in either case.
  if (!l || r.size > wire::kMaxChunk || r.data.size() > wire::kMaxChunk) {
    t_last_error = l ? wire::kKnErrBadRequest : kErrNoAnswer;
    return std::nullopt;
  }
  // The mutex is held from send to reply, so the requests of one login run one after another and
  // cannot take each other's replies.
  std::lock_guard lock(l->mutex);
  if (l->ended) {
    t_last_error = kErrNoAnswer;
    return std::nullopt;
  }
  if (l->session) {
    // Leftover frames are discarded before sending; reading them also shows whether the device
    // closed the connection.
    while (auto stray = l->session->poll_frame()) {
    }  // late replies of timed-out requests; also notices a closed connection
  }
  if (!l->session || l->session->broken()) l->session = open_session(*l, nullptr, nullptr);
  if (!l->session) {
    t_last_error = kErrNoAnswer;
    return std::nullopt;
  }
  wire::KnRequest request;
  request.request_id = l->next_request++;
  request.op = r.op;
  request.command = r.command;
  request.channel = r.channel;
  request.size = r.size;
  request.data.assign(r.data.begin(), r.data.end());
  // One deadline covers both the send and the wait for the reply.
  const netio::Deadline deadline(request_timeout(r.timeout));
  if (!l->session->send(wire::encode_kn_request(request), deadline)) {
    t_last_error = kErrNoAnswer;
    return std::nullopt;
  }
  // Without a reply wanted, an empty reply is returned once the send succeeds; KorNetChannelSend
  // uses this.
  if (!wants_reply) return wire::KnReply{};
  while (auto f = l->session->receive(deadline)) {
    if (f->type == wire::FrameType::HeartbeatAck) continue;
    // A frame of any other type, or one that fails to decode, ends the wait; a reply with another
    // request id is skipped.
    if (f->type != wire::FrameType::KnReply) break;
    auto reply = wire::decode_kn_reply(f->payload);
    if (!reply) break;
    if (reply->request_id != request.request_id) continue;  // a late reply to an earlier request
    // The device's last error is stored even when its result reports a failure.
    t_last_error = reply->last_error;
    return reply;
  }
  // Leaving the loop before the deadline means a bad frame or a closed connection, so the session
  // is marked broken and the next call reconnects; after a timeout the session is kept, and a late
  // reply is drained on the next call.
  if (!deadline.passed()) l->session->mark_broken();  // malformed or closed
  t_last_error = kErrNoAnswer;
  return std::nullopt;
}

wire::ByteView view(const void* p, std::uint32_t size) {
  // A null pointer gives an empty view whatever size says.
  return p == nullptr ? wire::ByteView{} : wire::ByteView(static_cast<const std::uint8_t*>(p), size);
}

// A get: copies at most `size` reply bytes into buffer and reports how many. A list (entry_size
// given) fails when its entries do not fit the buffer (a bad request) or when the reply claims more
// entries than it carries (no usable answer).
std::int32_t get_into(std::int32_t L, const Request& r, void* buffer, std::uint32_t* returned,
                      std::uint32_t* count = nullptr,
                      std::optional<std::uint32_t> entry_size = std::nullopt) {
  // Outputs are zeroed first, so each failure path reports 0 bytes and 0 entries.
  if (returned != nullptr) *returned = 0;
  if (count != nullptr) *count = 0;
  // A null buffer is accepted only with size 0.
  if (buffer == nullptr && r.size > 0) {
    t_last_error = wire::kKnErrBadRequest;
    return 0;
  }
  auto reply = call(L, r);
  if (!reply) return 0;
  switch (kornet::copy_get_reply(*reply, buffer, r.size, returned, count, entry_size)) {
    case kornet::ReplyCopy::Copied:
      return reply->result;
    case kornet::ReplyCopy::BufferTooSmall:
      t_last_error = wire::kKnErrBadRequest;
      return 0;
    case kornet::ReplyCopy::Inconsistent:
      break;
  }
  t_last_error = kErrNoAnswer;
  return 0;
}

std::int32_t set_from(std::int32_t L, Request r, const void* buffer, std::uint32_t size) {
  // A null buffer is accepted only with size 0, which sends an empty payload.
  if (buffer == nullptr && size > 0) {
    t_last_error = wire::kKnErrBadRequest;
    return 0;
  }
  r.data = view(buffer, size);
  auto reply = call(L, r);
  return reply ? reply->result : 0;
}

// The interface of KorNetControl carries no size: the parameter block of each code is fixed.
std::uint32_t control_param_size(std::uint32_t code) {
  // Any code other than 2 and 103, including unknown ones, gets a 4-byte block both for sending
  // and for the reply.
  switch (code) {
    case 2:
    case 103:
      return 12;
    default:
      return 4;
  }
}

// ---- the entry points ----

std::int32_t KorNetLogin(const char* ip, std::uint16_t port, const char* user, const char* password,
                         KorNetDeviceInfo* info, std::int32_t* error) {
  if (error != nullptr) *error = 0;
  auto address = netio::parse_ip_text(ip);
  // Bad arguments set *error to BadRequest and return 0 without opening a connection.
  if (!address || port == 0 || user == nullptr || password == nullptr) {
    if (error != nullptr) *error = static_cast<std::int32_t>(wire::Result::BadRequest);
    return 0;
  }
  auto l = std::make_shared<Login>();
  l->ip = *address;
  l->port = port;
  // Both texts are read only up to a bound, so an unterminated text is not scanned past it; longer
  // texts are cut short, not refused.
  l->user.assign(user, ::strnlen(user, wire::kMaxUserName + 1));
  l->password.assign(password, ::strnlen(password, 256));
  // The session is opened before registering, so a failed login gets no id.
  l->session = open_session(*l, info, error);
  if (!l->session) return 0;
  return registry().add_login(std::move(l));
}

std::int32_t KorNetGetConfig(std::int32_t L, std::uint32_t command, std::int32_t channel, void* buffer,
                             std::uint32_t size, std::uint32_t* R, std::uint32_t T) {
  return get_into(L, {wire::KnOp::GetConfig, command, channel, size, {}, T}, buffer, R);
}

std::int32_t KorNetSetConfig(std::int32_t L, std::uint32_t command, std::int32_t channel, const void* buffer,
                             std::uint32_t size, std::uint32_t T) {
  return set_from(L, {wire::KnOp::SetConfig, command, channel, 0, {}, T}, buffer, size);
}

// The unnamed int32 argument is not used; the request is the same as in KorNetGetConfig apart from
// its operation.
std::int32_t KorNetGetConfigEx(std::int32_t L, std::uint32_t command, std::int32_t channel, std::int32_t,
                               void* buffer, std::uint32_t size, std::uint32_t* R, std::uint32_t T) {
  return get_into(L, {wire::KnOp::GetConfigEx, command, channel, size, {}, T}, buffer, R);
}

std::int32_t KorNetSetConfigEx(std::int32_t L, std::uint32_t command, std::int32_t channel, std::int32_t,
                               const void* buffer, std::uint32_t size, std::uint32_t T) {
  return set_from(L, {wire::KnOp::SetConfigEx, command, channel, 0, {}, T}, buffer, size);
}

std::int32_t KorNetQueryState(std::int32_t L, std::uint32_t stateType, void* buffer, std::uint32_t size,
                              std::uint32_t* R, std::uint32_t T) {
  return get_into(L, {wire::KnOp::QueryState, stateType, 0, size, {}, T}, buffer, R);
}

std::int32_t KorNetGetSetting(std::int32_t L, void* buffer, std::uint32_t size, std::uint32_t* R,
                              std::uint32_t T) {
  return get_into(L, {wire::KnOp::GetSetting, 0, 0, size, {}, T}, buffer, R);
}

std::int32_t KorNetSetSetting(std::int32_t L, const void* buffer, std::uint32_t size) {
  return set_from(L, {wire::KnOp::SetSetting, 0, 0, 0, {}, 0}, buffer, size);
}

std::int32_t KorNetGetList(std::int32_t L, std::uint32_t listType, void* buffer, std::uint32_t size,
                           std::uint32_t* count, std::uint32_t T) {
  // No byte count goes back to the caller, only the entry count; the list check uses the entry
  // size of listType.
  return get_into(L, {wire::KnOp::GetList, listType, 0, size, {}, T}, buffer, nullptr, count,
                  kornet::list_entry_size(listType));
}

std::int32_t KorNetSetList(std::int32_t L, std::uint32_t listType, const void* buffer, std::uint32_t size) {
  return set_from(L, {wire::KnOp::SetList, listType, 0, 0, {}, 0}, buffer, size);
}

std::int32_t KorNetGetInfo(std::int32_t L, std::uint32_t infoType, void* buffer, std::uint32_t size,
                           std::uint32_t* R, std::uint32_t T) {
  return get_into(L, {wire::KnOp::GetInfo, infoType, 0, size, {}, T}, buffer, R);
}

// Succeeds only when the reply fills exactly size bytes; a shorter reply still copies its bytes
// but returns 0.
std::int32_t get_large(std::int32_t L, wire::KnOp op, std::uint32_t size, void* buffer, std::uint32_t T) {
  std::uint32_t got = 0;
  std::int32_t result = get_into(L, {op, 0, 0, size, {}, T}, buffer, &got);
  return got == size ? result : 0;
}

std::int32_t set_large(std::int32_t L, wire::KnOp op, std::uint32_t size, std::int16_t index,
                       const void* first, const void* second, std::uint32_t T) {
  if (first == nullptr || second == nullptr) {
    t_last_error = wire::kKnErrBadRequest;
    return 0;
  }
  // The first pointer supplies size / 2 bytes and the second the rest: for a size of 9, 4 come
  // from first and 5 from second; index travels in the channel field.
  const std::uint32_t half = size / 2;
  wire::Bytes whole(size);
  std::memcpy(whole.data(), first, half);
  std::memcpy(whole.data() + half, second, size - half);
  Request r{op, 0, index, 0, wire::ByteView(whole), T};
  auto reply = call(L, r);
  return reply ? reply->result : 0;
}

std::int32_t KorNetGetLargeA(std::int32_t L, void* buffer, std::uint32_t T) {
  return get_large(L, wire::KnOp::GetLargeA, KORNET_LARGE_A_SIZE, buffer, T);
}

std::int32_t KorNetSetLargeA(std::int32_t L, std::int16_t index, const void* first, const void* second,
                             std::uint32_t T) {
  return set_large(L, wire::KnOp::SetLargeA, KORNET_LARGE_A_SIZE, index, first, second, T);
}

std::int32_t KorNetGetLargeB(std::int32_t L, void* buffer, std::uint32_t T) {
  return get_large(L, wire::KnOp::GetLargeB, KORNET_LARGE_B_SIZE, buffer, T);
}

std::int32_t KorNetSetLargeB(std::int32_t L, std::int16_t index, const void* first, const void* second,
                             std::uint32_t T) {
  return set_large(L, wire::KnOp::SetLargeB, KORNET_LARGE_B_SIZE, index, first, second, T);
}

std::int32_t KorNetControl(std::int32_t L, std::uint32_t code, void* param, std::uint32_t T) {
  // param is both input and output: a null param sends nothing and receives nothing, and otherwise
  // the reply overwrites at most the block size.
  const std::uint32_t size = param == nullptr ? 0 : control_param_size(code);
  Request r{wire::KnOp::Control, code, 0, 0, view(param, size), T};
  auto reply = call(L, r);
  if (!reply) return 0;
  kornet::copy_control_reply(*reply, param, size);
  return reply->result;
}

// Both unnamed int32 arguments are ignored.
std::int32_t KorNetGetBuffer(std::int32_t L, std::int32_t, void* buffer, std::uint32_t size, std::uint32_t* R,
                             std::int32_t, std::uint32_t T) {
  return get_into(L, {wire::KnOp::GetBuffer, 0, 0, size, {}, T}, buffer, R);
}

// Callback and context arguments are not used; only the device's result comes back.
std::int32_t KorNetStartNotify(std::int32_t L, void*, KorNetNotifyCallback, void*, std::int32_t) {
  auto reply = call(L, {wire::KnOp::StartNotify, 0, 0, 0, {}, 0});
  return reply ? reply->result : 0;
}

std::int32_t KorNetStartNotifyEx(std::int32_t L, std::int32_t, void*, KorNetNotifyCallback, void*) {
  auto reply = call(L, {wire::KnOp::StartNotifyEx, 0, 0, 0, {}, 0});
  return reply ? reply->result : 0;
}

std::int32_t KorNetOpenChannel(std::int32_t L, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, void*, void*) {
  auto reply = call(L, {wire::KnOp::OpenChannel, 0, 0, 0, {}, 0});
  // A device result of 0 counts as failure; otherwise the result is the device's channel handle,
  // stored under a new library channel id.
  if (!reply || reply->result == 0) return 0;
  return registry().add_channel({L, reply->result});
}

void KorNetChannelSend(std::int32_t channel, const void* buffer, std::uint32_t size) {
  auto c = registry().channel(channel);
  if (!c || (buffer == nullptr && size > 0)) {
    t_last_error = wire::kKnErrBadRequest;
    return;
  }
  // Waits for no reply, so a failure shows only through KorNetGetLastError.
  call(c->login, {wire::KnOp::ChannelSend, 0, c->device_handle, 0, view(buffer, size), 0}, false);
}

std::int32_t KorNetCloseChannel(std::int32_t channel) {
  auto c = registry().channel(channel);
  if (!c) {
    t_last_error = wire::kKnErrBadRequest;
    return 0;
  }
  // The id is removed before the request goes out, so the channel is gone even when the close
  // fails.
  registry().remove_channel(channel);
  auto reply = call(c->login, {wire::KnOp::CloseChannel, 0, c->device_handle, 0, {}, 0});
  return reply ? reply->result : 0;
}

std::uint32_t KorNetGetLastError() {
  return t_last_error;
}

// Outside the ordinal table (exported by name): ends the login's session with the device now,
// rather than leaving it to the device's idle close, and forgets the credentials.
std::int32_t Logout(std::int32_t L) {
  // Removal comes first so that no new call finds the login; a call already holding it waits at
  // the mutex and then sees ended.
  auto l = registry().remove_login(L);
  if (!l) {
    t_last_error = wire::kKnErrBadRequest;
    return 0;
  }
  std::lock_guard lock(l->mutex);  // waits for a request of another thread to end
  l->ended = true;
  // Logout is sent only on a live session, waiting up to kLogoutAckMs for its acknowledgement, and
  // other frames are dropped.
  if (l->session && !l->session->broken()) {
    const netio::Deadline deadline{Millis(wire::kLogoutAckMs)};
    if (l->session->send(wire::encode_empty(wire::FrameType::Logout), deadline)) {
      while (auto f = l->session->receive(deadline)) {
        if (f->type == wire::FrameType::LogoutAck) break;
      }
    }
  }
  l->session.reset();
  // OPENSSL_cleanse zeroes the password bytes before clear() releases them.
  OPENSSL_cleanse(l->password.data(), l->password.size());
  l->password.clear();
  // Success resets the thread's last error and returns 1, unlike the other entry points, which
  // pass on the device's result.
  t_last_error = 0;
  return 1;
}

// ---- the table ----

template <typename Fn>
KorNetProc proc(Fn* fn) {
  // Each entry is stored as the common KorNetProc type; a caller must cast it back to its own PFN
  // type before calling it.
  return reinterpret_cast<KorNetProc>(fn);
}

struct Table {
  // An ordinal that the constructor does not set stays null.
  KorNetProc procs[KORNET_ORDINAL_COUNT] = {};
  // table.procs points into this same object; the one Table lives in a function-local static, so
  // that pointer stays valid for the life of the process.
  KorNetOrdinalTable table{KORNET_ORDINAL_COUNT, procs};

  Table() {
    procs[KORNET_ORD_LOGIN] = proc(&KorNetLogin);
    procs[KORNET_ORD_OPEN_CHANNEL] = proc(&KorNetOpenChannel);
    procs[KORNET_ORD_CHANNEL_SEND] = proc(&KorNetChannelSend);
    procs[KORNET_ORD_CLOSE_CHANNEL] = proc(&KorNetCloseChannel);
    procs[KORNET_ORD_GET_SETTING] = proc(&KorNetGetSetting);
    procs[KORNET_ORD_SET_SETTING] = proc(&KorNetSetSetting);
    procs[KORNET_ORD_GET_INFO] = proc(&KorNetGetInfo);
    procs[KORNET_ORD_GET_LARGE_A] = proc(&KorNetGetLargeA);
    procs[KORNET_ORD_SET_LARGE_A] = proc(&KorNetSetLargeA);
    procs[KORNET_ORD_GET_CONFIG] = proc(&KorNetGetConfig);
    procs[KORNET_ORD_SET_CONFIG] = proc(&KorNetSetConfig);
    procs[KORNET_ORD_SET_LIST] = proc(&KorNetSetList);
    procs[KORNET_ORD_GET_LIST] = proc(&KorNetGetList);
    procs[KORNET_ORD_QUERY_STATE] = proc(&KorNetQueryState);
    procs[KORNET_ORD_GET_LAST_ERROR] = proc(&KorNetGetLastError);
    procs[KORNET_ORD_CONTROL] = proc(&KorNetControl);
    procs[KORNET_ORD_GET_BUFFER] = proc(&KorNetGetBuffer);
    procs[KORNET_ORD_GET_CONFIG_EX] = proc(&KorNetGetConfigEx);
    procs[KORNET_ORD_SET_CONFIG_EX] = proc(&KorNetSetConfigEx);
    procs[KORNET_ORD_GET_LARGE_B] = proc(&KorNetGetLargeB);
    procs[KORNET_ORD_SET_LARGE_B] = proc(&KorNetSetLargeB);
    procs[KORNET_ORD_START_NOTIFY] = proc(&KorNetStartNotify);
    procs[KORNET_ORD_START_NOTIFY_EX] = proc(&KorNetStartNotifyEx);
  }
};

// The signatures in the table are those of kornetsdk.h; a mismatch fails to compile here.
static_assert(std::is_same_v<decltype(&KorNetLogin), PFN_KorNetLogin>);
static_assert(std::is_same_v<decltype(&KorNetGetConfig), PFN_KorNetGetConfig>);
static_assert(std::is_same_v<decltype(&KorNetSetConfig), PFN_KorNetSetConfig>);
static_assert(std::is_same_v<decltype(&KorNetGetConfigEx), PFN_KorNetGetConfigEx>);
static_assert(std::is_same_v<decltype(&KorNetSetConfigEx), PFN_KorNetSetConfigEx>);
static_assert(std::is_same_v<decltype(&KorNetQueryState), PFN_KorNetQueryState>);
static_assert(std::is_same_v<decltype(&KorNetGetSetting), PFN_KorNetGetSetting>);
static_assert(std::is_same_v<decltype(&KorNetSetSetting), PFN_KorNetSetSetting>);
static_assert(std::is_same_v<decltype(&KorNetGetList), PFN_KorNetGetList>);
static_assert(std::is_same_v<decltype(&KorNetSetList), PFN_KorNetSetList>);
static_assert(std::is_same_v<decltype(&KorNetGetInfo), PFN_KorNetGetInfo>);
// Both large-block gets share one pointer type, as do both large-block sets.
static_assert(std::is_same_v<decltype(&KorNetGetLargeA), PFN_KorNetGetLarge>);
static_assert(std::is_same_v<decltype(&KorNetSetLargeA), PFN_KorNetSetLarge>);
static_assert(std::is_same_v<decltype(&KorNetGetLargeB), PFN_KorNetGetLarge>);
static_assert(std::is_same_v<decltype(&KorNetSetLargeB), PFN_KorNetSetLarge>);
static_assert(std::is_same_v<decltype(&KorNetControl), PFN_KorNetControl>);
static_assert(std::is_same_v<decltype(&KorNetGetBuffer), PFN_KorNetGetBuffer>);
static_assert(std::is_same_v<decltype(&KorNetStartNotify), PFN_KorNetStartNotify>);
static_assert(std::is_same_v<decltype(&KorNetStartNotifyEx), PFN_KorNetStartNotifyEx>);
static_assert(std::is_same_v<decltype(&KorNetOpenChannel), PFN_KorNetOpenChannel>);
static_assert(std::is_same_v<decltype(&KorNetChannelSend), PFN_KorNetChannelSend>);
static_assert(std::is_same_v<decltype(&KorNetCloseChannel), PFN_KorNetCloseChannel>);
static_assert(std::is_same_v<decltype(&KorNetGetLastError), PFN_KorNetGetLastError>);
// Logout has no ordinal entry, but its signature is still checked against the type exported by
// name below.
static_assert(std::is_same_v<decltype(&Logout), PFN_KorNetLogout>);

}  // namespace

extern "C" VL_API const KorNetOrdinalTable* KorNetSdkOrdinalTable(void) {
  // Built on the first call; initializing a function-local static is thread-safe.
  static const Table table;
  return &table.table;
}

extern "C" VL_API std::int32_t KorNetLogout(std::int32_t L) {
  return Logout(L);
}
