// The configuration window's two parameter callbacks. The configuration control calls them with
// (type, channel, buffer, size, user data), the user data being the window's session; each request
// becomes one camera network library call (or none) under the window's login id, with the timeouts,
// sizes and conditions of the two dispatch tables in parameter_callbacks.cpp.
#pragma once

#include <cstdint>
#include <mutex>

#include "devlibs/device_libraries.h"

namespace vla::config {

// What a configuration window keeps for its callbacks: the camera network library, its login id
// and the one channel the control may open. The window derives from it, so the user data handed to
// the control is the window itself.
class DeviceConfigSession {
 public:
  DeviceConfigSession(devlibs::IKorNetSdk& sdk, std::int32_t login_id) : sdk_(sdk), login_id_(login_id) {}
  virtual ~DeviceConfigSession() = default;
  DeviceConfigSession(const DeviceConfigSession&) = delete;
  DeviceConfigSession& operator=(const DeviceConfigSession&) = delete;

  std::int32_t login_id() const { return login_id_; }
  std::int32_t channel_handle() const;
  devlibs::IKorNetSdk& sdk() const { return sdk_; }

  // The get and set tables. Any thread; the channel handle is the only state they change.
  std::int32_t Get(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size);
  std::int32_t Set(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size);

  // Closes the channel the control left open, if any. The window calls it when it closes.
  void CloseChannel();
  // Ends the login (KorNetLogout) once; later calls do nothing. The window calls it when it closes.
  void Logout();

 private:
  // Opens a channel in place of the current one, which is closed first (nothing else could ever
  // reach it again). Called with channel_mutex_ held.
  bool ReopenChannel(void* param);

  devlibs::IKorNetSdk& sdk_;
  const std::int32_t login_id_;
  mutable std::mutex channel_mutex_;
  std::int32_t channel_handle_ = 0;
  bool logged_out_ = false;
};

// The callbacks in the form the control takes them; user is the DeviceConfigSession (the window).
// Get: -1 for a null user; set: 0.
std::int32_t GetParmBackCallFunc(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size,
                                 void* user);
std::int32_t SetParmBackCallFunc(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size,
                                 void* user);

// The notification callback handed to the library with type 108: it does nothing.
void EmptyNotifyCallback(std::int32_t login_id, std::int32_t event, std::intptr_t param, void* user);

}  // namespace vla::config
