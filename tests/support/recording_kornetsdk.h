// A camera network library double that records every call with its arguments and answers as
// scripted: one result for every call, the byte count it reports (the size asked for unless told
// otherwise), a list count, a last error, the next channel handle.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devlibs/device_libraries.h"

namespace vla::test {

// One recorded library call. Fields the call has no argument for keep their defaults, so the
// defaulted operator== matches two records only when every field agrees. Pointers are compared by
// address, not by what they point to.
struct KorNetCall {
  std::string op;  // the library name without "KorNet": "GetConfig", "OpenChannel", ...
  std::int32_t login = 0;
  std::uint32_t command = 0;  // command, state/list/info type or control code
  std::int32_t channel = 0;   // channel, index or channel handle
  const void* buffer = nullptr;
  const void* second = nullptr;  // the second half of a large set
  std::uint32_t size = 0;
  std::uint32_t timeout = 0;
  std::int32_t reserved = 0;
  std::int32_t reserved2 = 0;
  // Control copies this with memcpy, so a test can check the value after the caller's storage is
  // gone. It stays 0 when the pointer is null.
  std::uint32_t param_value = 0;  // the first 32 bits behind a control's parameter pointer
  void* user = nullptr;
  KorNetNotifyCallback callback = nullptr;
  std::vector<std::int32_t> open_args;  // the five constants of OpenChannel

  bool operator==(const KorNetCall&) const = default;
};

// Builds a record in the shape tests compare against. Reserved, user, callback, open_args and
// param_value have no parameter here and must be set on the returned record afterwards.
inline KorNetCall MakeCall(std::string op, std::int32_t login = 0, std::uint32_t command = 0,
                           std::int32_t channel = 0, const void* buffer = nullptr,
                           const void* second = nullptr, std::uint32_t size = 0, std::uint32_t timeout = 0) {
  KorNetCall c;
  c.op = std::move(op);
  c.login = login;
  c.command = command;
  c.channel = channel;
  c.buffer = buffer;
  c.second = second;
  c.size = size;
  c.timeout = timeout;
  return c;
}

class RecordingKorNetSdk : public devlibs::IKorNetSdk {
 public:
  // Every method that goes through Record returns this, so one failure value makes all of them
  // fail at once. Login, OpenChannel, CloseChannel, Logout and GetLastError answer from their own
  // fields, and ChannelSend returns nothing.
  std::int32_t result = 1;                          // returned by every call except the channel calls
  // For example, a GetConfig asking for 64 bytes reports 64 through R unless this holds another
  // value, such as 10.
  std::optional<std::uint32_t> returned;            // R as reported; the size asked for when not set
  std::uint32_t count = 0;                          // list entries reported
  std::uint32_t last_error = 0;                     // KorNetGetLastError
  // OpenChannel takes these from the front, one per call. Once the list is empty, every further
  // open returns 0.
  std::vector<std::int32_t> channel_handles = {7};  // OpenChannel results in order (then 0)
  std::int32_t close_result = 1;
  std::int32_t login_result = 5;
  std::int32_t logout_result = 1;

  // Logins are kept here rather than in calls_, so Calls() never shows a login.
  struct LoginCall {
    std::string ip, user, password;
    std::uint16_t port = 0;
  };
  std::vector<LoginCall> logins;

  // Returns a copy taken under the lock, so a test can inspect it while other threads keep
  // calling.
  std::vector<KorNetCall> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  // The error output becomes 1 when login_result is below 1 and 0 otherwise. For example,
  // login_result 0 gives *error 1 and a returned 0.
  std::int32_t Login(const char* ip, uint16_t port, const char* user, const char* password, KorNetDeviceInfo*,
                     int32_t* error) override {
    std::lock_guard lock(mutex_);
    logins.push_back({ip, user, password, port});
    if (error != nullptr) *error = login_result < 1 ? 1 : 0;
    return login_result;
  }
  int32_t GetConfig(int32_t L, uint32_t command, int32_t channel, void* buffer, uint32_t size, uint32_t* R,
                    uint32_t T) override {
    return Get(MakeCall("GetConfig", L, command, channel, buffer, nullptr, size, T), R);
  }
  int32_t SetConfig(int32_t L, uint32_t command, int32_t channel, const void* buffer, uint32_t size,
                    uint32_t T) override {
    return Record(MakeCall("SetConfig", L, command, channel, buffer, nullptr, size, T));
  }
  int32_t GetConfigEx(int32_t L, uint32_t command, int32_t channel, int32_t reserved, void* buffer,
                      uint32_t size, uint32_t* R, uint32_t T) override {
    KorNetCall c = MakeCall("GetConfigEx", L, command, channel, buffer, nullptr, size, T);
    c.reserved = reserved;
    return Get(c, R);
  }
  int32_t SetConfigEx(int32_t L, uint32_t command, int32_t channel, int32_t reserved, const void* buffer,
                      uint32_t size, uint32_t T) override {
    KorNetCall c = MakeCall("SetConfigEx", L, command, channel, buffer, nullptr, size, T);
    c.reserved = reserved;
    return Record(c);
  }
  int32_t QueryState(int32_t L, uint32_t stateType, void* buffer, uint32_t size, uint32_t* R,
                     uint32_t T) override {
    return Get(MakeCall("QueryState", L, stateType, 0, buffer, nullptr, size, T), R);
  }
  int32_t GetSetting(int32_t L, void* buffer, uint32_t size, uint32_t* R, uint32_t T) override {
    return Get(MakeCall("GetSetting", L, 0, 0, buffer, nullptr, size, T), R);
  }
  int32_t SetSetting(int32_t L, const void* buffer, uint32_t size) override {
    return Record(MakeCall("SetSetting", L, 0, 0, buffer, nullptr, size, 0));
  }
  // The list count goes out through n before the call is recorded. Unlike the other getters, no
  // byte count is reported, and size is only stored.
  int32_t GetList(int32_t L, uint32_t listType, void* buffer, uint32_t size, uint32_t* n,
                  uint32_t T) override {
    if (n != nullptr) *n = count;
    return Record(MakeCall("GetList", L, listType, 0, buffer, nullptr, size, T));
  }
  int32_t SetList(int32_t L, uint32_t listType, const void* buffer, uint32_t size) override {
    return Record(MakeCall("SetList", L, listType, 0, buffer, nullptr, size, 0));
  }
  int32_t GetInfo(int32_t L, uint32_t infoType, void* buffer, uint32_t size, uint32_t* R,
                  uint32_t T) override {
    return Get(MakeCall("GetInfo", L, infoType, 0, buffer, nullptr, size, T), R);
  }
  int32_t GetLargeA(int32_t L, void* buffer, uint32_t T) override {
    return Record(MakeCall("GetLargeA", L, 0, 0, buffer, nullptr, 0, T));
  }
  int32_t SetLargeA(int32_t L, int16_t index, const void* first, const void* second, uint32_t T) override {
    return Record(MakeCall("SetLargeA", L, 0, index, first, second, 0, T));
  }
  int32_t GetLargeB(int32_t L, void* buffer, uint32_t T) override {
    return Record(MakeCall("GetLargeB", L, 0, 0, buffer, nullptr, 0, T));
  }
  int32_t SetLargeB(int32_t L, int16_t index, const void* first, const void* second, uint32_t T) override {
    return Record(MakeCall("SetLargeB", L, 0, index, first, second, 0, T));
  }
  int32_t Control(int32_t L, uint32_t code, void* param, uint32_t T) override {
    KorNetCall c = MakeCall("Control", L, code, 0, param, nullptr, 0, T);
    if (param != nullptr) std::memcpy(&c.param_value, param, sizeof c.param_value);
    return Record(c);
  }
  // Both reserved values are kept in the record beside the buffer and size.
  int32_t GetBuffer(int32_t L, int32_t reserved, void* buffer, uint32_t size, uint32_t* R, int32_t reserved2,
                    uint32_t T) override {
    KorNetCall c = MakeCall("GetBuffer", L, 0, 0, buffer, nullptr, size, T);
    c.reserved = reserved, c.reserved2 = reserved2;
    return Get(c, R);
  }
  int32_t StartNotify(int32_t L, void* param, KorNetNotifyCallback callback, void* user,
                      int32_t reserved) override {
    KorNetCall c = MakeCall("StartNotify", L, 0, 0, param, nullptr, 0, 0);
    c.user = user, c.callback = callback, c.reserved = reserved;
    return Record(c);
  }
  int32_t StartNotifyEx(int32_t L, int32_t reserved, void* param, KorNetNotifyCallback callback,
                        void* user) override {
    KorNetCall c = MakeCall("StartNotifyEx", L, 0, 0, param, nullptr, 0, 0);
    c.user = user, c.callback = callback, c.reserved = reserved;
    return Record(c);
  }
  // Records under its own lock instead of through Record, because it returns the next handle
  // rather than result. Recording and popping the handle under one lock gives concurrent opens
  // distinct handles in list order.
  int32_t OpenChannel(int32_t L, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, void* param,
                      void* user) override {
    KorNetCall call = MakeCall("OpenChannel", L, 0, 0, param, nullptr, 0, 0);
    call.user = user;
    call.open_args = {a, b, c, d, e};
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    if (channel_handles.empty()) return 0;
    const std::int32_t handle = channel_handles.front();
    channel_handles.erase(channel_handles.begin());
    return handle;
  }
  void ChannelSend(int32_t channel, const void* buffer, uint32_t size) override {
    Record(MakeCall("ChannelSend", 0, 0, channel, buffer, nullptr, size, 0));
  }
  int32_t CloseChannel(int32_t channel) override {
    Record(MakeCall("CloseChannel", 0, 0, channel, nullptr, nullptr, 0, 0));
    return close_result;
  }
  // The error query is recorded too, so tests that count or compare calls see it.
  uint32_t GetLastError() override {
    Record(MakeCall("GetLastError"));
    return last_error;
  }
  int32_t Logout(int32_t L) override {
    Record(MakeCall("Logout", L));
    return logout_result;
  }

 private:
  // Every call except Login and OpenChannel is appended here under mutex_, in the order the calls
  // arrive.
  std::int32_t Record(const KorNetCall& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    return result;
  }
  // Writes the reported size before recording. A null R is skipped, and the call still returns
  // result.
  std::int32_t Get(const KorNetCall& call, uint32_t* R) {
    if (R != nullptr) *R = returned.value_or(call.size);
    return Record(call);
  }

  // Mutable so the const Calls() can lock it.
  mutable std::mutex mutex_;
  std::vector<KorNetCall> calls_;
};

}  // namespace vla::test
