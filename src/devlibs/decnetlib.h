/* decNetLib: the decoder network library (search, login, upgrade, setting broadcasts). */
#ifndef VLA_DEVLIBS_DECNETLIB_H
#define VLA_DEVLIBS_DECNETLIB_H

#include <stdint.h>

#include "vl_api.h"
#include "vl_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Connection handle: points at a library-owned record whose bytes from offset 4 on hold the
 * device's IP address as NUL-terminated narrow text (readers may rely on that and nothing else). */
typedef void* VL_SERVER_HANDLE;

/* Upgrade status callback: (percent 0..100, the user value given at registration). Returns 0. */
typedef int(VL_CALLBACK* vl_update_status_cb)(int percent, intptr_t user);

/* Results of vl_net_upgradeSystem. */
#define VL_UPGRADE_FAILED (-1)
#define VL_UPGRADE_NETWORK_ERROR 6
#define VL_UPGRADE_OK 0

/* Searches the scope (see vl_api.h); writes one record per device from index 0, at most
 * capacity records; blocks until the search ends. Returns the count, negative on failure. */
VL_API int vl_net_searchDevice(DeviceEntry* results, int capacity);

/* Creates a connection record for one device; returns NULL for unusable arguments. */
VL_API VL_SERVER_HANDLE vl_net_initServerInfo(const char* ip, int port, const char* user,
                                              const char* password);
/* 0: logged in; any other value: failure. */
VL_API int vl_net_userLogin(VL_SERVER_HANDLE handle);
VL_API int vl_net_registerUpdateStatusCallback(VL_SERVER_HANDLE handle, vl_update_status_cb callback,
                                               intptr_t user);
/* Blocks until the upgrade ends: VL_UPGRADE_FAILED, VL_UPGRADE_NETWORK_ERROR or VL_UPGRADE_OK. */
VL_API int vl_net_upgradeSystem(VL_SERVER_HANDLE handle, const char* path);
VL_API int vl_net_getHeartbeatStatus(VL_SERVER_HANDLE handle);
VL_API int vl_net_userLogout(VL_SERVER_HANDLE handle);
/* Releases the record; the handle is dead afterwards. */
VL_API int vl_net_deinitServerInfo(VL_SERVER_HANDLE handle);

/* Setting broadcasts; no login. 0 or more: the device acknowledged; negative: no acknowledgement. */
VL_API int vl_net_broadcastDefaultSetting(_msg_broadcast_t msg);
VL_API int vl_net_broadcastFactorySetting(_msg_broadcast_t msg);
VL_API int vl_net_broadcastSetIp(_msg_setip_t msg);

#ifdef __cplusplus
}
#endif

#endif /* VLA_DEVLIBS_DECNETLIB_H */
