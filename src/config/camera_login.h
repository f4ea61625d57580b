// The camera branch of a double-click on the device list: the login to a device found by the camera
// search library, through the camera network library (bound by ordinal).
#pragma once

#include <cstdint>
#include <string_view>

#include "devlibs/device_libraries.h"
#include "platform/dialogs.h"
#include "vl_records.h"

namespace vla::config {

// Logs in to the record's device: its address, the low 16 bits of its data port, and the user name
// and password in the ANSI code page. A result below 1 shows one "LoginFailed" box (caption "Error",
// error icon). Returns the library's result, which the caller keeps as config_login_id.
//
// A user name or password that the ANSI code page cannot hold is not sent mangled or empty: the
// login fails as a refused one would (result 0, the same box) without a library call.
std::int32_t LogInToCameraDevice(devlibs::IKorNetSdk& sdk, platform::IDialogs& dialogs,
                                 const _msg_broadcast_t& record, std::u16string_view user,
                                 std::u16string_view password);

}  // namespace vla::config
