/* kornetsdk: the camera network library (login, configuration, states, channels).
 *
 * The library exports its operations by ordinal only: one exported table, indexed by ordinal,
 * holds the entry points. Callers bind the names below to their ordinals (kornet_binding.h). */
#ifndef VLA_DEVLIBS_KORNETSDK_H
#define VLA_DEVLIBS_KORNETSDK_H

#include <stdint.h>

#include "vl_api.h"
#include "vl_records.h" /* VL_STATIC_ASSERT */

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by a login. */
typedef struct KorNetDeviceInfo {
  char serial_number[48];
  char model[32];
  char firmware_version[32];
  uint32_t channel_count;
  uint32_t alarm_in_count;
  uint32_t alarm_out_count;
  uint8_t reserved[52];
} KorNetDeviceInfo;

VL_STATIC_ASSERT(sizeof(KorNetDeviceInfo) == 176, "KorNetDeviceInfo is 176 bytes");

/* Notification callback: four values, the last one the caller's user data. */
typedef void(VL_CALLBACK* KorNetNotifyCallback)(int32_t loginId, int32_t event, intptr_t param, void* user);

/* Sizes of the two large configuration blocks. */
#define KORNET_LARGE_A_SIZE 155976u
#define KORNET_LARGE_B_SIZE 165992u
/* Last-error value the configuration window recognises after a failed control. */
#define KORNET_ERR_NOT_SUPPORTED 0x80000002u

/* Ordinals. */
#define KORNET_ORD_LOGIN 5
#define KORNET_ORD_OPEN_CHANNEL 44
#define KORNET_ORD_CHANNEL_SEND 45
#define KORNET_ORD_CLOSE_CHANNEL 46
#define KORNET_ORD_GET_SETTING 51
#define KORNET_ORD_SET_SETTING 52
#define KORNET_ORD_GET_INFO 56
#define KORNET_ORD_GET_LARGE_A 57
#define KORNET_ORD_SET_LARGE_A 58
#define KORNET_ORD_GET_CONFIG 72
#define KORNET_ORD_SET_CONFIG 73
#define KORNET_ORD_SET_LIST 77
#define KORNET_ORD_GET_LIST 78
#define KORNET_ORD_QUERY_STATE 83
#define KORNET_ORD_GET_LAST_ERROR 90
#define KORNET_ORD_CONTROL 102
#define KORNET_ORD_GET_BUFFER 112
#define KORNET_ORD_GET_CONFIG_EX 122
#define KORNET_ORD_SET_CONFIG_EX 123
#define KORNET_ORD_GET_LARGE_B 124
#define KORNET_ORD_SET_LARGE_B 125
#define KORNET_ORD_START_NOTIFY 128
#define KORNET_ORD_START_NOTIFY_EX 130
#define KORNET_ORDINAL_COUNT 131

/* Signatures of the entry points, by name. L is a login id, T a timeout in milliseconds,
 * R an out count of bytes returned. A result is non-zero for success unless stated. */
typedef int32_t (*PFN_KorNetLogin)(const char* ip, uint16_t port, const char* user, const char* password,
                                   KorNetDeviceInfo* info, int32_t* error);
typedef int32_t (*PFN_KorNetGetConfig)(int32_t L, uint32_t command, int32_t channel, void* buffer,
                                       uint32_t size, uint32_t* R, uint32_t T);
typedef int32_t (*PFN_KorNetSetConfig)(int32_t L, uint32_t command, int32_t channel, const void* buffer,
                                       uint32_t size, uint32_t T);
typedef int32_t (*PFN_KorNetGetConfigEx)(int32_t L, uint32_t command, int32_t channel, int32_t reserved,
                                         void* buffer, uint32_t size, uint32_t* R, uint32_t T);
typedef int32_t (*PFN_KorNetSetConfigEx)(int32_t L, uint32_t command, int32_t channel, int32_t reserved,
                                         const void* buffer, uint32_t size, uint32_t T);
typedef int32_t (*PFN_KorNetQueryState)(int32_t L, uint32_t stateType, void* buffer, uint32_t size,
                                        uint32_t* R, uint32_t T);
typedef int32_t (*PFN_KorNetGetSetting)(int32_t L, void* buffer, uint32_t size, uint32_t* R, uint32_t T);
typedef int32_t (*PFN_KorNetSetSetting)(int32_t L, const void* buffer, uint32_t size);
typedef int32_t (*PFN_KorNetGetList)(int32_t L, uint32_t listType, void* buffer, uint32_t size,
                                     uint32_t* count, uint32_t T);
typedef int32_t (*PFN_KorNetSetList)(int32_t L, uint32_t listType, const void* buffer, uint32_t size);
typedef int32_t (*PFN_KorNetGetInfo)(int32_t L, uint32_t infoType, void* buffer, uint32_t size, uint32_t* R,
                                     uint32_t T);
/* buffer holds KORNET_LARGE_A_SIZE (resp. _B_SIZE) bytes. */
typedef int32_t (*PFN_KorNetGetLarge)(int32_t L, void* buffer, uint32_t T);
/* first and second are the two halves of one large block, each KORNET_LARGE_x_SIZE / 2 bytes. */
typedef int32_t (*PFN_KorNetSetLarge)(int32_t L, int16_t index, const void* first, const void* second,
                                      uint32_t T);
typedef int32_t (*PFN_KorNetControl)(int32_t L, uint32_t code, void* param, uint32_t T);
typedef int32_t (*PFN_KorNetGetBuffer)(int32_t L, int32_t reserved, void* buffer, uint32_t size, uint32_t* R,
                                       int32_t reserved2, uint32_t T);
typedef int32_t (*PFN_KorNetStartNotify)(int32_t L, void* param, KorNetNotifyCallback callback, void* user,
                                         int32_t reserved);
typedef int32_t (*PFN_KorNetStartNotifyEx)(int32_t L, int32_t reserved, void* param,
                                           KorNetNotifyCallback callback, void* user);
/* A channel handle, 0 on failure. */
typedef int32_t (*PFN_KorNetOpenChannel)(int32_t L, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                         void* param, void* user);
typedef void (*PFN_KorNetChannelSend)(int32_t channel, const void* buffer, uint32_t size);
typedef int32_t (*PFN_KorNetCloseChannel)(int32_t channel);
typedef uint32_t (*PFN_KorNetGetLastError)(void);

/* Ends a login: the device's session is closed at once (Logout, LogoutAck), and the library
 * forgets the login's credentials and closes its channels. The login id is dead afterwards. 1 when
 * the login existed, else 0. Not part of the ordinal table: exported by name beside it. */
typedef int32_t (*PFN_KorNetLogout)(int32_t L);

/* The export table: procs[ordinal] is the entry point of that ordinal, NULL where none exists. */
typedef void (*KorNetProc)(void);
typedef struct KorNetOrdinalTable {
  uint32_t count; /* entries in procs */
  const KorNetProc* procs;
} KorNetOrdinalTable;

/* The library's exports: the ordinal table, and beside it the logout. */
VL_API const KorNetOrdinalTable* KorNetSdkOrdinalTable(void);
VL_API int32_t KorNetLogout(int32_t L);

#ifdef __cplusplus
}
#endif

#endif /* VLA_DEVLIBS_KORNETSDK_H */
