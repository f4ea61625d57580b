// The device-library interfaces carried out by the real shared libraries (libdecNetLib.so,
// libkorupsesdk.so, libDVR_NET_SDK.so, libkornetsdk.so). Each call goes straight to the C entry
// point; kornetsdk is reached through its ordinal table, bound once at construction.
#pragma once

#include <string>

#include "devlibs/device_libraries.h"
#include "devlibs/kornet_binding.h"

namespace vla::devlibs {

// Holds no state: each override forwards to the vl_net_ function of the same operation
// (real_decnetlib.cpp).
class RealDecNetLib final : public IDecNetLib {
 public:
  int SearchDevice(DeviceEntry* results, int capacity) override;
  VL_SERVER_HANDLE InitServerInfo(const char* ip, int port, const char* user, const char* password) override;
  int UserLogin(VL_SERVER_HANDLE handle) override;
  int RegisterUpdateStatusCallback(VL_SERVER_HANDLE handle, vl_update_status_cb callback,
                                   intptr_t user) override;
  int UpgradeSystem(VL_SERVER_HANDLE handle, const char* path) override;
  int GetHeartbeatStatus(VL_SERVER_HANDLE handle) override;
  int UserLogout(VL_SERVER_HANDLE handle) override;
  int DeinitServerInfo(VL_SERVER_HANDLE handle) override;
  int BroadcastDefaultSetting(const _msg_broadcast_t& msg) override;
  int BroadcastFactorySetting(const _msg_broadcast_t& msg) override;
  int BroadcastSetIp(const _msg_setip_t& msg) override;
};

// Keeps no state; results are korupsesdk's KOR_* codes, which GetErrorInfo turns into text.
class RealKorUpSdk final : public IKorUpSdk {
 public:
  // buffer receives only whole KorDeviceInfo records, at most bufferSize bytes; *bytesReturned
  // divided by the record size gives the number found.
  int SearchDevice(void* buffer, int bufferSize, int* bytesReturned, int timeoutMs, int flags) override;
  // KOR_OK means the callback will report, its final report having either a non-zero error or
  // current -1; any other value is a refusal.
  int UpdateBios(const char* ip, const char* path, KorUpgradeCallback callback, void* context) override;
  int RebootDevice(const char* ip) override;
  // Writes a NUL-terminated description; a null or empty buffer gives KOR_ERR_INVALID_ARGUMENT.
  int GetErrorInfo(int code, char* buffer, int bufferSize) override;
};

class RealDvrNetSdk final : public IDvrNetSdk {
 public:
  int Init() override;
  int Cleanup() override;
  int SetConnectTime(uint32_t waitTimeMs, uint32_t tryTimes) override;
  int SetReconnect(uint32_t intervalMs, int enable) override;
  int32_t Login(const char* ip, uint16_t port, const char* user, const char* password,
                NET_SDK_DEVICEINFO* info) override;
  int32_t Upgrade(int32_t loginId, const char* path) override;
  int GetUpgradeState(int32_t upgradeHandle) override;
  int GetUpgradeProgress(int32_t upgradeHandle) override;
  int Logout(int32_t loginId) override;
};

// When the table lacks an ordinal, binding() says which, and every call fails (0, nothing done).
class RealKorNetSdk final : public IKorNetSdk {
 public:
  // Binds the whole ordinal table here, once; the outcome stays in binding_ and f_ for the
  // object's life.
  RealKorNetSdk();
  // The returned reference lives as long as this object; check ok() before relying on any call
  // below.
  const KorNetBindResult& binding() const { return binding_; }
  // The file name of the loaded kornetsdk, as the library itself was loaded from (its folder holds
  // the configuration control's language files); "" when the loader cannot say.
  static std::string LibraryFileName();

  int32_t Login(const char* ip, uint16_t port, const char* user, const char* password, KorNetDeviceInfo* info,
                int32_t* error) override;
  int32_t GetConfig(int32_t L, uint32_t command, int32_t channel, void* buffer, uint32_t size, uint32_t* R,
                    uint32_t T) override;
  int32_t SetConfig(int32_t L, uint32_t command, int32_t channel, const void* buffer, uint32_t size,
                    uint32_t T) override;
  int32_t GetConfigEx(int32_t L, uint32_t command, int32_t channel, int32_t reserved, void* buffer,
                      uint32_t size, uint32_t* R, uint32_t T) override;
  int32_t SetConfigEx(int32_t L, uint32_t command, int32_t channel, int32_t reserved, const void* buffer,
                      uint32_t size, uint32_t T) override;
  int32_t QueryState(int32_t L, uint32_t stateType, void* buffer, uint32_t size, uint32_t* R,
                     uint32_t T) override;
  int32_t GetSetting(int32_t L, void* buffer, uint32_t size, uint32_t* R, uint32_t T) override;
  int32_t SetSetting(int32_t L, const void* buffer, uint32_t size) override;
  int32_t GetList(int32_t L, uint32_t listType, void* buffer, uint32_t size, uint32_t* count,
                  uint32_t T) override;
  int32_t SetList(int32_t L, uint32_t listType, const void* buffer, uint32_t size) override;
  int32_t GetInfo(int32_t L, uint32_t infoType, void* buffer, uint32_t size, uint32_t* R,
                  uint32_t T) override;
  // buffer must hold KORNET_LARGE_A_SIZE bytes, 155976; GetLargeB needs KORNET_LARGE_B_SIZE,
  // 165992.
  int32_t GetLargeA(int32_t L, void* buffer, uint32_t T) override;
  // first and second are the two halves of one block, each KORNET_LARGE_A_SIZE / 2 = 77988 bytes;
  // for SetLargeB each half is 165992 / 2 = 82996 bytes.
  int32_t SetLargeA(int32_t L, int16_t index, const void* first, const void* second, uint32_t T) override;
  int32_t GetLargeB(int32_t L, void* buffer, uint32_t T) override;
  int32_t SetLargeB(int32_t L, int16_t index, const void* first, const void* second, uint32_t T) override;
  int32_t Control(int32_t L, uint32_t code, void* param, uint32_t T) override;
  int32_t GetBuffer(int32_t L, int32_t reserved, void* buffer, uint32_t size, uint32_t* R, int32_t reserved2,
                    uint32_t T) override;
  int32_t StartNotify(int32_t L, void* param, KorNetNotifyCallback callback, void* user,
                      int32_t reserved) override;
  int32_t StartNotifyEx(int32_t L, int32_t reserved, void* param, KorNetNotifyCallback callback,
                        void* user) override;
  int32_t OpenChannel(int32_t L, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, void* param,
                      void* user) override;
  // Returns nothing, so the caller cannot see a failed send, nor one made while binding failed.
  void ChannelSend(int32_t channel, const void* buffer, uint32_t size) override;
  int32_t CloseChannel(int32_t channel) override;
  // After a failed Control, KORNET_ERR_NOT_SUPPORTED is the value the configuration window
  // recognises.
  uint32_t GetLastError() override;
  // KorNetFunctions has no Logout: KorNetLogout is exported by name beside the table. It returns 1
  // when the login existed, else 0, and the id is dead afterwards.
  int32_t Logout(int32_t L) override;

 private:
  // Entry points taken from the table; all null when binding fails, as BindKorNet leaves them.
  KorNetFunctions f_;
  // kOk, or the first missing ordinal and its name; binding() exposes it.
  KorNetBindResult binding_;
};

}  // namespace vla::devlibs
