// Device-library doubles that only search. Every other operation refuses, as a library with no
// device behind it would; tests and benchmarks derive from these and script the search alone.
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

}  // namespace vla::test
