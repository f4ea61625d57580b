/* DVR_NET_SDK: the recorder network library. */
#ifndef VLA_DEVLIBS_DVR_NET_SDK_H
#define VLA_DEVLIBS_DVR_NET_SDK_H

#include <stdint.h>

#include "vl_api.h"
#include "vl_records.h" /* VL_STATIC_ASSERT */

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by a login; 296 bytes. */
typedef struct _net_sdk_deviceinfo {
  uint32_t device_id;
  uint32_t kind; /* VL_KIND_DVR or VL_KIND_NVR */
  uint32_t model_code;
  uint16_t channel_count;
  uint16_t data_port;
  char name[64]; /* UTF-8 */
  char mac[24];
  char firmware_version[32];
  char hardware_version[32];
  char serial_number[48];
  uint8_t reserved[80];
} NET_SDK_DEVICEINFO;

VL_STATIC_ASSERT(sizeof(NET_SDK_DEVICEINFO) == 296, "NET_SDK_DEVICEINFO is 296 bytes");

/* Non-zero when the library started. */
VL_API int NET_SDK_Init(void);
/* Ends every background activity of the library (upgrades are abandoned, connections closed). */
VL_API int NET_SDK_Cleanup(void);
/* Connect timeout in milliseconds and connection attempts per login. */
VL_API int NET_SDK_SetConnectTime(uint32_t waitTimeMs, uint32_t tryTimes);
/* Reconnect interval in milliseconds for an upgrade whose connection broke, and whether to. */
VL_API int NET_SDK_SetReconnect(uint32_t intervalMs, int enable);
/* Login id above 0, or 0 / negative on failure. */
VL_API int32_t NET_SDK_Login(const char* ip, uint16_t port, const char* user, const char* password,
                             NET_SDK_DEVICEINFO* info);
/* Starts a background upgrade: an upgrade handle, or 0 / -1 when refused. */
VL_API int32_t NET_SDK_Upgrade(int32_t loginId, const char* path);
/* Non-zero while the upgrade is in progress. */
VL_API int NET_SDK_GetUpgradeState(int32_t upgradeHandle);
/* 0..100; 100 is a finished, successful upgrade; anything else is a network failure. */
VL_API int NET_SDK_GetUpgradeProgress(int32_t upgradeHandle);
VL_API int NET_SDK_Logout(int32_t loginId);

#ifdef __cplusplus
}
#endif

#endif /* VLA_DEVLIBS_DVR_NET_SDK_H */
