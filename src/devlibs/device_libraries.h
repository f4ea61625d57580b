// The four device libraries as the application calls them. Each interface mirrors the C operations
// of its library one to one, so the logic can be handed the real library (the real_*.cpp adapters)
// or a test double. Arguments and results mean exactly what the C headers say.
#pragma once

#include <cstdint>

#include "decnetlib.h"
#include "dvr_net_sdk.h"
#include "kornetsdk.h"
#include "korupsesdk.h"
#include "vl_records.h"

namespace vla::devlibs {

// decNetLib: search, connections, upgrade, setting broadcasts (decnetlib.h).
class IDecNetLib {
 public:
  virtual ~IDecNetLib() = default;
  virtual int SearchDevice(DeviceEntry* results, int capacity) = 0;
  virtual VL_SERVER_HANDLE InitServerInfo(const char* ip, int port, const char* user,
                                          const char* password) = 0;
  virtual int UserLogin(VL_SERVER_HANDLE handle) = 0;
  virtual int RegisterUpdateStatusCallback(VL_SERVER_HANDLE handle, vl_update_status_cb callback,
                                           intptr_t user) = 0;
  virtual int UpgradeSystem(VL_SERVER_HANDLE handle, const char* path) = 0;
  virtual int GetHeartbeatStatus(VL_SERVER_HANDLE handle) = 0;
  virtual int UserLogout(VL_SERVER_HANDLE handle) = 0;
  virtual int DeinitServerInfo(VL_SERVER_HANDLE handle) = 0;
  virtual int BroadcastDefaultSetting(const _msg_broadcast_t& msg) = 0;
  virtual int BroadcastFactorySetting(const _msg_broadcast_t& msg) = 0;
  virtual int BroadcastSetIp(const _msg_setip_t& msg) = 0;
};

// korupsesdk: camera search and upgrade (korupsesdk.h).
class IKorUpSdk {
 public:
  virtual ~IKorUpSdk() = default;
  virtual int SearchDevice(void* buffer, int bufferSize, int* bytesReturned, int timeoutMs, int flags) = 0;
  virtual int UpdateBios(const char* ip, const char* path, KorUpgradeCallback callback, void* context) = 0;
  virtual int RebootDevice(const char* ip) = 0;
  virtual int GetErrorInfo(int code, char* buffer, int bufferSize) = 0;
};

// DVR_NET_SDK: recorder login and upgrade (dvr_net_sdk.h).
class IDvrNetSdk {
 public:
  virtual ~IDvrNetSdk() = default;
  virtual int Init() = 0;
  virtual int Cleanup() = 0;
  virtual int SetConnectTime(uint32_t waitTimeMs, uint32_t tryTimes) = 0;
  virtual int SetReconnect(uint32_t intervalMs, int enable) = 0;
  virtual int32_t Login(const char* ip, uint16_t port, const char* user, const char* password,
                        NET_SDK_DEVICEINFO* info) = 0;
  virtual int32_t Upgrade(int32_t loginId, const char* path) = 0;
  virtual int GetUpgradeState(int32_t upgradeHandle) = 0;
  virtual int GetUpgradeProgress(int32_t upgradeHandle) = 0;
  virtual int Logout(int32_t loginId) = 0;
};

// kornetsdk: camera login and configuration, bound by ordinal (kornetsdk.h, kornet_binding.h).
// L is a login id, T a timeout in milliseconds, R an out count of bytes returned.
class IKorNetSdk {
 public:
  virtual ~IKorNetSdk() = default;
  virtual int32_t Login(const char* ip, uint16_t port, const char* user, const char* password,
                        KorNetDeviceInfo* info, int32_t* error) = 0;
  virtual int32_t GetConfig(int32_t L, uint32_t command, int32_t channel, void* buffer, uint32_t size,
                            uint32_t* R, uint32_t T) = 0;
  virtual int32_t SetConfig(int32_t L, uint32_t command, int32_t channel, const void* buffer, uint32_t size,
                            uint32_t T) = 0;
  virtual int32_t GetConfigEx(int32_t L, uint32_t command, int32_t channel, int32_t reserved, void* buffer,
                              uint32_t size, uint32_t* R, uint32_t T) = 0;
  virtual int32_t SetConfigEx(int32_t L, uint32_t command, int32_t channel, int32_t reserved,
                              const void* buffer, uint32_t size, uint32_t T) = 0;
  virtual int32_t QueryState(int32_t L, uint32_t stateType, void* buffer, uint32_t size, uint32_t* R,
                             uint32_t T) = 0;
  virtual int32_t GetSetting(int32_t L, void* buffer, uint32_t size, uint32_t* R, uint32_t T) = 0;
  virtual int32_t SetSetting(int32_t L, const void* buffer, uint32_t size) = 0;
  virtual int32_t GetList(int32_t L, uint32_t listType, void* buffer, uint32_t size, uint32_t* count,
                          uint32_t T) = 0;
  virtual int32_t SetList(int32_t L, uint32_t listType, const void* buffer, uint32_t size) = 0;
  virtual int32_t GetInfo(int32_t L, uint32_t infoType, void* buffer, uint32_t size, uint32_t* R,
                          uint32_t T) = 0;
  virtual int32_t GetLargeA(int32_t L, void* buffer, uint32_t T) = 0;
  virtual int32_t SetLargeA(int32_t L, int16_t index, const void* first, const void* second, uint32_t T) = 0;
  virtual int32_t GetLargeB(int32_t L, void* buffer, uint32_t T) = 0;
  virtual int32_t SetLargeB(int32_t L, int16_t index, const void* first, const void* second, uint32_t T) = 0;
  virtual int32_t Control(int32_t L, uint32_t code, void* param, uint32_t T) = 0;
  virtual int32_t GetBuffer(int32_t L, int32_t reserved, void* buffer, uint32_t size, uint32_t* R,
                            int32_t reserved2, uint32_t T) = 0;
  virtual int32_t StartNotify(int32_t L, void* param, KorNetNotifyCallback callback, void* user,
                              int32_t reserved) = 0;
  virtual int32_t StartNotifyEx(int32_t L, int32_t reserved, void* param, KorNetNotifyCallback callback,
                                void* user) = 0;
  virtual int32_t OpenChannel(int32_t L, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, void* param,
                              void* user) = 0;
  virtual void ChannelSend(int32_t channel, const void* buffer, uint32_t size) = 0;
  virtual int32_t CloseChannel(int32_t channel) = 0;
  virtual uint32_t GetLastError() = 0;
  // Beside the ordinal table: ends the login and its session with the device (KorNetLogout).
  virtual int32_t Logout(int32_t L) = 0;
};

}  // namespace vla::devlibs
