/*
 * Carries out IDecNetLib by forwarding every method to the vl_net_ function of the same operation,
 * with its arguments unchanged and its return value passed back as is. The VL_SERVER_HANDLE that
 * InitServerInfo returns is the one the login, callback, upgrade, heartbeat, logout and deinit
 * calls take.
 */
#include "devlibs/real_device_libraries.h"

namespace vla::devlibs {

int RealDecNetLib::SearchDevice(DeviceEntry* results, int capacity) {
  return vl_net_searchDevice(results, capacity);
}

VL_SERVER_HANDLE RealDecNetLib::InitServerInfo(const char* ip, int port, const char* user,
                                               const char* password) {
  return vl_net_initServerInfo(ip, port, user, password);
}

int RealDecNetLib::UserLogin(VL_SERVER_HANDLE handle) {
  return vl_net_userLogin(handle);
}

// user is handed to the library together with callback, unconverted.
int RealDecNetLib::RegisterUpdateStatusCallback(VL_SERVER_HANDLE handle, vl_update_status_cb callback,
                                                intptr_t user) {
  return vl_net_registerUpdateStatusCallback(handle, callback, user);
}

int RealDecNetLib::UpgradeSystem(VL_SERVER_HANDLE handle, const char* path) {
  return vl_net_upgradeSystem(handle, path);
}

int RealDecNetLib::GetHeartbeatStatus(VL_SERVER_HANDLE handle) {
  return vl_net_getHeartbeatStatus(handle);
}

int RealDecNetLib::UserLogout(VL_SERVER_HANDLE handle) {
  return vl_net_userLogout(handle);
}

int RealDecNetLib::DeinitServerInfo(VL_SERVER_HANDLE handle) {
  return vl_net_deinitServerInfo(handle);
}

// The library takes the records by value, as the broadcast datagram's payload.
int RealDecNetLib::BroadcastDefaultSetting(const _msg_broadcast_t& msg) {
  return vl_net_broadcastDefaultSetting(msg);
}

int RealDecNetLib::BroadcastFactorySetting(const _msg_broadcast_t& msg) {
  return vl_net_broadcastFactorySetting(msg);
}

// Like the two broadcasts above, the record arrives here by const reference and goes into the
// library by value.
int RealDecNetLib::BroadcastSetIp(const _msg_setip_t& msg) {
  return vl_net_broadcastSetIp(msg);
}

}  // namespace vla::devlibs
