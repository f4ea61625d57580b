// Device-library doubles that only search (or, for the recorder library, only start and stop).
// Every other operation refuses, as a library with no device behind it would; tests and
// benchmarks derive from these and script what they need.
#pragma once

#include "devlibs/device_libraries.h"

namespace vla::test {

class SearchOnlyDecNetLib : public devlibs::IDecNetLib {
 public:
  VL_SERVER_HANDLE InitServerInfo(const char*, int, const char*, const char*) override { return nullptr; }
  int UserLogin(VL_SERVER_HANDLE) override { return -1; }
  int RegisterUpdateStatusCallback(VL_SERVER_HANDLE, vl_update_status_cb, intptr_t) override { return -1; }
  int UpgradeSystem(VL_SERVER_HANDLE, const char*) override { return VL_UPGRADE_FAILED; }
  int GetHeartbeatStatus(VL_SERVER_HANDLE) override { return -1; }
  int UserLogout(VL_SERVER_HANDLE) override { return -1; }
  int DeinitServerInfo(VL_SERVER_HANDLE) override { return -1; }
  int BroadcastDefaultSetting(const _msg_broadcast_t&) override { return -1; }
  int BroadcastFactorySetting(const _msg_broadcast_t&) override { return -1; }
  int BroadcastSetIp(const _msg_setip_t&) override { return -1; }
};

class SearchOnlyKorUpSdk : public devlibs::IKorUpSdk {
 public:
  int UpdateBios(const char*, const char*, KorUpgradeCallback, void*) override {
    return KOR_ERR_DEVICE_NOT_FOUND;
  }
  int RebootDevice(const char*) override { return KOR_ERR_DEVICE_NOT_FOUND; }
  int GetErrorInfo(int, char*, int) override { return KOR_ERR_INTERNAL; }
};

// A recorder library that starts and stops but has no recorder to log in to.
class IdleDvrNetSdk : public devlibs::IDvrNetSdk {
 public:
  int Init() override { return 1; }
  int Cleanup() override { return 1; }
  int SetConnectTime(uint32_t, uint32_t) override { return 1; }
  int SetReconnect(uint32_t, int) override { return 1; }
  int32_t Login(const char*, uint16_t, const char*, const char*, NET_SDK_DEVICEINFO*) override { return -1; }
  int32_t Upgrade(int32_t, const char*) override { return -1; }
  int GetUpgradeState(int32_t) override { return 0; }
  int GetUpgradeProgress(int32_t) override { return 0; }
  int Logout(int32_t) override { return 1; }
};

}  // namespace vla::test
