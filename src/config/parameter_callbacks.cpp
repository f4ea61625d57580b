/*
 * Turns the configuration control's (type, channel, buffer, size) requests into kornetsdk calls
 * under one login. GetParmBackCallFunc and SetParmBackCallFunc recover the DeviceConfigSession
 * from the user pointer and pass the request to Get or Set. These pick the library call by type,
 * trying the plain-config, list and state lookups first and then a switch, and each call has its
 * own timeout. Many reads count as successful only when the library reports returning exactly the
 * requested size. The one changing state is the channel handle, which is guarded by
 * channel_mutex_; Logout takes the same mutex.
 */
#include "config/parameter_callbacks.h"

#include <cstdio>
#include <cstring>

#include "platform/debug_output.h"

namespace vla::config {
namespace {

// Timeouts are in milliseconds, and kDefaultTimeoutMs covers every call that has no timeout of its
// own.
constexpr std::uint32_t kDefaultTimeoutMs = 1000;
constexpr std::uint32_t kType22TimeoutMs = 3000;
constexpr std::uint32_t kStateTimeoutMs = 2000;
constexpr std::uint32_t kBufferTimeoutMs = 5000;
constexpr std::uint32_t kSetConfigTimeoutMs = 3000;
constexpr std::uint32_t kSetConfigChannel10TimeoutMs = 500;
constexpr std::uint32_t kLongControlTimeoutMs = 50000;
// The fixed size GetBuffer is asked to fill for get type 101.
constexpr std::uint32_t kGetBufferSize = 16384;
// KorNetControl carries no size: codes 2 and 103 read and write a 12-byte block, the others 4.
constexpr std::uint32_t kLongControlParamSize = 12;
// This is the parameter size for Control code 110, which is used by set type 106.
constexpr std::uint32_t kControlParamSize = 4;

// Types 1-15, 17-31, 33, 34 and 210: configuration by command and channel.
bool IsPlainConfigType(std::uint32_t type) {
  // Type 16 is left out because it is routed by channel. For example, 22 gives true (Get then uses
  // the longer timeout), 16 gives false, and 32 gives false.
  return (type >= 1 && type <= 31 && type != 16) || type == 33 || type == 34 || type == 210;
}

// The list type and entry size of the list types 102, 103 and 109.
bool ListOf(std::uint32_t type, std::uint32_t& list_type, std::uint32_t& entry_size) {
  // Shared by Get and Set, but only Get uses the entry size, to bound count times entry size by
  // the buffer size.
  switch (type) {
    case 102:
      list_type = 2, entry_size = 4;
      return true;
    case 103:
      list_type = 1, entry_size = 4;
      return true;
    case 109:
      list_type = 7, entry_size = 32;
      return true;
    default:
      return false;
  }
}

// The state type of the plain state types 200-204 and 206.
bool PlainStateOf(std::uint32_t type, std::uint32_t& state) {
  switch (type) {
    case 200:
      state = 8;
      return true;
    case 201:
      state = 15;
      return true;
    case 202:
      state = 17;
      return true;
    case 203:
      state = 16;
      return true;
    case 204:
      state = 14;
      return true;
    case 206:
      state = 21;
      return true;
    default:
      return false;
  }
}

// A null buffer stays null rather than being offset, so the library receives null as given.
std::uint8_t* At(void* buffer, std::uint32_t offset) {
  return buffer == nullptr ? nullptr : static_cast<std::uint8_t*>(buffer) + offset;
}

// Logs each get request when debug output is on, with the login id printed both in signed decimal
// and in hex; snprintf truncates the line at 1024 bytes.
void WriteGetDebugLine(std::int32_t login_id, std::uint32_t type) {
  if (!platform::DebugOutputEnabled()) return;
  char line[1024] = {};
  std::snprintf(line, sizeof line, "CDeviceConfig::GetParmBackCallFunc loginId(%d) 0x%08x SDKConfigType(%d)",
                login_id, static_cast<unsigned>(login_id), static_cast<int>(type));
  platform::DebugOutput(line);
}

}  // namespace

void EmptyNotifyCallback(std::int32_t, std::int32_t, std::intptr_t, void*) {}

std::int32_t DeviceConfigSession::channel_handle() const {
  // The lock is needed because Set's types 35 and 36 replace the handle from whatever thread the
  // control calls on.
  std::lock_guard lock(channel_mutex_);
  return channel_handle_;
}

bool DeviceConfigSession::ReopenChannel(void* param) {
  if (channel_handle_ != 0) sdk_.CloseChannel(channel_handle_);
  // The handle is stored even when it is 0, so a failed open leaves no channel recorded and
  // CloseChannel then does nothing.
  channel_handle_ = sdk_.OpenChannel(login_id_, 0, 6, 8, 1, 3, param, this);
  return channel_handle_ != 0;
}

void DeviceConfigSession::CloseChannel() {
  std::lock_guard lock(channel_mutex_);
  if (channel_handle_ == 0) return;
  sdk_.CloseChannel(channel_handle_);
  channel_handle_ = 0;
}

void DeviceConfigSession::Logout() {
  std::lock_guard lock(channel_mutex_);
  // An id below 1 never logged in; the flag makes a second call, such as one on window close after
  // an earlier Logout, do nothing.
  if (logged_out_ || login_id_ < 1) return;
  logged_out_ = true;
  sdk_.Logout(login_id_);
}

std::int32_t DeviceConfigSession::Get(std::uint32_t type, std::int32_t channel, void* buffer,
                                      std::uint32_t size) {
  const std::int32_t L = login_id_;
  std::uint32_t returned = 0;
  // The result when the library returned exactly `size` bytes, else 0.
  const auto if_whole = [&](std::int32_t result) { return returned == size ? result : 0; };

  if (IsPlainConfigType(type)) {
    const std::uint32_t timeout = type == 22 ? kType22TimeoutMs : kDefaultTimeoutMs;
    return if_whole(sdk_.GetConfig(L, type, channel, buffer, size, &returned, timeout));
  }
  if (type == 16) {
    // Channel 10 follows the whole-buffer rule; for other channels the Ex result with command 190
    // is returned as it is.
    if (channel == 10) return if_whole(sdk_.GetConfig(L, 16, 10, buffer, size, &returned, kDefaultTimeoutMs));
    return sdk_.GetConfigEx(L, 190, channel, 0, buffer, size, &returned, kDefaultTimeoutMs);
  }
  std::uint32_t list_type = 0, entry_size = 0, state = 0;
  if (ListOf(type, list_type, entry_size)) {
    std::uint32_t count = 0;
    const std::int32_t result = sdk_.GetList(L, list_type, buffer, size, &count, kDefaultTimeoutMs);
    // The entries must fit the buffer (counted wide: a huge count must not wrap around).
    const bool fit = std::uint64_t{count} * entry_size <= size;
    // For example, type 109 with a count of 3 needs a size of at least 96. A count of 134217728
    // gives 4294967296, which is 0 in 32 bits but here exceeds any size.
    return result != 0 && fit ? result : 0;
  }
  if (PlainStateOf(type, state)) {
    return if_whole(sdk_.QueryState(L, state, buffer, size, &returned, kDefaultTimeoutMs));
  }
  switch (type) {
    case 35: {
      std::lock_guard lock(channel_mutex_);
      // A get of type 35 opens a fresh channel with the buffer as its parameter and reports 1 for
      // a non-zero handle.
      return ReopenChannel(buffer) ? 1 : 0;
    }
    case 100: {
      // The buffer is split in two, with state 4 read into the first half and state 10 into the
      // second; success means either half came back whole. For example, size 10 gives halves of 5
      // at offsets 0 and 5, while size 11 leaves the last byte untouched.
      const std::uint32_t half = size / 2;
      std::uint32_t first = 0, second = 0;
      const std::int32_t r1 = sdk_.QueryState(L, 4, buffer, half, &first, kStateTimeoutMs);
      const std::int32_t r2 = sdk_.QueryState(L, 10, At(buffer, half), half, &second, kStateTimeoutMs);
      return (r1 != 0 && first == half) || (r2 != 0 && second == half) ? 1 : 0;
    }
    case 101:
      // The library always fills 16384 bytes: a smaller buffer is refused, never overrun.
      if (size < kGetBufferSize) return 0;
      return sdk_.GetBuffer(L, 0, buffer, kGetBufferSize, &returned, 0, kBufferTimeoutMs);
    case 104: {
      const std::int32_t result = sdk_.GetSetting(L, buffer, size, &returned, kDefaultTimeoutMs);
      return result != 0 && returned == size ? result : 0;
    }
    case 205:
      sdk_.QueryState(L, 18, buffer, size, &returned, kDefaultTimeoutMs);
      return 1;
    case 207:
      return if_whole(sdk_.GetInfo(L, 289, buffer, size, &returned, kDefaultTimeoutMs));
    case 209:
      return sdk_.GetInfo(L, 26, buffer, size, &returned, kDefaultTimeoutMs);
    case 500:
      // The buffer size alone selects which large block is read, and any other size reads nothing.
      if (size == KORNET_LARGE_A_SIZE) return sdk_.GetLargeA(L, buffer, kDefaultTimeoutMs);
      if (size == KORNET_LARGE_B_SIZE) return sdk_.GetLargeB(L, buffer, kDefaultTimeoutMs);
      return 0;
    case 2000: {
      const std::int32_t result =
          sdk_.GetConfigEx(L, 43, channel, 0, buffer, size, &returned, kDefaultTimeoutMs);
      // A short read is accepted here, and only a count beyond the buffer fails.
      return result != 0 && returned <= size ? result : 0;
    }
    default:
      return 0;
  }
}

std::int32_t DeviceConfigSession::Set(std::uint32_t type, std::int32_t channel, void* buffer,
                                      std::uint32_t size) {
  const std::int32_t L = login_id_;
  // Writes report no byte count, so the library's result is returned directly.
  if (IsPlainConfigType(type)) return sdk_.SetConfig(L, type, channel, buffer, size, kSetConfigTimeoutMs);
  if (type == 16) {
    if (channel == 10) return sdk_.SetConfig(L, 16, 10, buffer, size, kSetConfigChannel10TimeoutMs);
    return sdk_.SetConfigEx(L, 190, channel, 0, buffer, size, kDefaultTimeoutMs);
  }
  std::uint32_t list_type = 0, entry_size = 0;
  if (ListOf(type, list_type, entry_size)) return sdk_.SetList(L, list_type, buffer, size);
  switch (type) {
    case 35: {
      std::lock_guard lock(channel_mutex_);
      // The payload goes out on the current channel, and then that channel is replaced by a new
      // one opened with the same buffer.
      sdk_.ChannelSend(channel_handle_, buffer, size);
      return ReopenChannel(buffer) ? 1 : 0;
    }
    case 36: {
      std::lock_guard lock(channel_mutex_);
      if (channel_handle_ == 0) return 0;
      const std::int32_t result = sdk_.CloseChannel(channel_handle_);
      // The handle is cleared whatever the close returned, so a later CloseChannel will not close
      // it again.
      channel_handle_ = 0;
      return result;
    }
    case 101: {
      std::uint32_t zero = 0;
      // Control code 112 is sent with a zero parameter, and the caller's buffer is not used.
      return sdk_.Control(L, 112, &zero, kDefaultTimeoutMs);
    }
    case 104:
      return sdk_.SetSetting(L, buffer, size);
    case 105: {
      // The library reads and writes back 12 bytes for these codes: a smaller buffer is refused.
      if (buffer != nullptr && size < kLongControlParamSize) return 0;
      // Channel 0 sends code 2, channel 1 sends code 103, and any other channel returns 0; a null
      // buffer skips the size check and is passed on.
      if (channel == 0) return sdk_.Control(L, 2, buffer, kLongControlTimeoutMs);
      if (channel != 1) return 0;
      const std::int32_t result = sdk_.Control(L, 103, buffer, kLongControlTimeoutMs);
      // A failed code 103 still counts as 1 when the word at byte offset 8 is zero and the last
      // error is not-supported.
      if (result == 0 && buffer != nullptr) {
        std::uint32_t at8 = 0;
        std::memcpy(&at8, At(buffer, 8), sizeof at8);
        if (at8 == 0 && sdk_.GetLastError() == KORNET_ERR_NOT_SUPPORTED) return 1;
      }
      return result;
    }
    case 106:
      if (buffer != nullptr && size < kControlParamSize) return 0;
      return sdk_.Control(L, 110, buffer, kDefaultTimeoutMs);
    case 108:
      // A negative channel starts the Ex notification and channel 0 the plain one; both register
      // EmptyNotifyCallback with this session as user.
      if (channel < 0) return sdk_.StartNotifyEx(L, 0, buffer, &EmptyNotifyCallback, this);
      if (channel == 0) return sdk_.StartNotify(L, buffer, &EmptyNotifyCallback, this, 0);
      return 0;
    case 500: {
      // The channel packs the index in its low 16 bits and the block in its high 16. For example,
      // 0x00010003 gives block 1 (large B) with index 3, and 0x00000002 gives block 0 (large A)
      // with index 2.
      const auto index = static_cast<std::int16_t>(static_cast<std::uint32_t>(channel) & 0xFFFFu);
      const std::uint32_t block = static_cast<std::uint32_t>(channel) >> 16;
      // The library reads half of its block's size from each half: only a whole block is sent.
      if (block == 0) {
        if (size != KORNET_LARGE_A_SIZE) return 0;
        // The two halves go as separate pointers, the second starting at size / 2.
        return sdk_.SetLargeA(L, index, buffer, At(buffer, size / 2), kDefaultTimeoutMs);
      }
      if (block == 1) {
        if (size != KORNET_LARGE_B_SIZE) return 0;
        return sdk_.SetLargeB(L, index, buffer, At(buffer, size / 2), kDefaultTimeoutMs);
      }
      return 0;
    }
    case 2000:
      return sdk_.SetConfigEx(L, 43, channel, 0, buffer, size, kDefaultTimeoutMs);
    default:
      return 0;
  }
}

std::int32_t GetParmBackCallFunc(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size,
                                 void* user) {
  if (user == nullptr) return -1;
  auto* session = static_cast<DeviceConfigSession*>(user);
  // The request is logged before dispatch, so it is traced even when it fails.
  WriteGetDebugLine(session->login_id(), type);
  return session->Get(type, channel, buffer, size);
}

std::int32_t SetParmBackCallFunc(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size,
                                 void* user) {
  if (user == nullptr) return 0;
  return static_cast<DeviceConfigSession*>(user)->Set(type, channel, buffer, size);
}

}  // namespace vla::config
