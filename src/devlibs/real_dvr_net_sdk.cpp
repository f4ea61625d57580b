/*
 * Passes each RealDvrNetSdk call straight to the NET_SDK_ function of the same name, with the same
 * arguments, and returns that function's result unchanged. It keeps no state and adds no checks of
 * its own.
 */
#include "devlibs/real_device_libraries.h"

namespace vla::devlibs {

int RealDvrNetSdk::Init() {
  return NET_SDK_Init();
}

int RealDvrNetSdk::Cleanup() {
  return NET_SDK_Cleanup();
}

int RealDvrNetSdk::SetConnectTime(uint32_t waitTimeMs, uint32_t tryTimes) {
  return NET_SDK_SetConnectTime(waitTimeMs, tryTimes);
}

int RealDvrNetSdk::SetReconnect(uint32_t intervalMs, int enable) {
  return NET_SDK_SetReconnect(intervalMs, enable);
}

// The info record belongs to the caller and is filled by the library call; this wrapper only hands
// the pointer on.
int32_t RealDvrNetSdk::Login(const char* ip, uint16_t port, const char* user, const char* password,
                             NET_SDK_DEVICEINFO* info) {
  return NET_SDK_Login(ip, port, user, password, info);
}

int32_t RealDvrNetSdk::Upgrade(int32_t loginId, const char* path) {
  return NET_SDK_Upgrade(loginId, path);
}

int RealDvrNetSdk::GetUpgradeState(int32_t upgradeHandle) {
  return NET_SDK_GetUpgradeState(upgradeHandle);
}

int RealDvrNetSdk::GetUpgradeProgress(int32_t upgradeHandle) {
  return NET_SDK_GetUpgradeProgress(upgradeHandle);
}

int RealDvrNetSdk::Logout(int32_t loginId) {
  return NET_SDK_Logout(loginId);
}

}  // namespace vla::devlibs
