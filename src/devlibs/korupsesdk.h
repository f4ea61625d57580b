/* korupsesdk: the camera search-and-upgrade library. */
#ifndef VLA_DEVLIBS_KORUPSESDK_H
#define VLA_DEVLIBS_KORUPSESDK_H

#include <stdint.h>

#include "vl_api.h"
#include "vl_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Upgrade status: (total, current, error, context). Progress reports have error 0 and current
 * other than -1; the final report has either error non-zero (failed) or current -1 (finished). */
typedef void(VL_CALLBACK* KorUpgradeCallback)(int total, int current, int error, void* context);

/* Error codes (KorGetErrorInfo describes each). */
#define KOR_OK 0
#define KOR_ERR_INVALID_ARGUMENT 1
#define KOR_ERR_FILE_NOT_FOUND 2
#define KOR_ERR_FILE_UNREADABLE 3
#define KOR_ERR_INVALID_FILE_TYPE 4
#define KOR_ERR_NETWORK 5
#define KOR_ERR_TIMEOUT 6
#define KOR_ERR_REFUSED 7
#define KOR_ERR_DEVICE_NOT_FOUND 8
#define KOR_ERR_BUSY 9
#define KOR_ERR_VERIFY_FAILED 10
#define KOR_ERR_INTERNAL 11

/* Searches the scope and fills buffer with whole KorDeviceInfo records (at most bufferSize bytes);
 * *bytesReturned receives the number of bytes written. timeoutMs is the search deadline; flags
 * is reserved (0). Returns KOR_OK or an error code. */
VL_API int KorSearchDevice(void* buffer, int bufferSize, int* bytesReturned, int timeoutMs, int flags);
/* Starts an upgrade in the background: KOR_OK means the callback will report; any other value is
 * a refusal (a missing, unreadable or unknown file is refused at once). */
VL_API int KorUpdateBios(const char* ip, const char* path, KorUpgradeCallback callback, void* context);
VL_API int KorRebootDevice(const char* ip);
/* Writes a NUL-terminated description of an error code into buffer; returns KOR_OK, or
 * KOR_ERR_INVALID_ARGUMENT for a null or empty buffer. */
VL_API int KorGetErrorInfo(int code, char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif

#endif /* VLA_DEVLIBS_KORUPSESDK_H */
