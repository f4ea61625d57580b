/*
 * Forwards each RealKorUpSdk call to the Kor function of the same name with unchanged arguments
 * and returns its int result; it keeps no state.
 */
#include "devlibs/real_device_libraries.h"

namespace vla::devlibs {

int RealKorUpSdk::SearchDevice(void* buffer, int bufferSize, int* bytesReturned, int timeoutMs, int flags) {
  return KorSearchDevice(buffer, bufferSize, bytesReturned, timeoutMs, flags);
}

// callback and context go to KorUpdateBios as given; when the callback runs is up to the library.
int RealKorUpSdk::UpdateBios(const char* ip, const char* path, KorUpgradeCallback callback, void* context) {
  return KorUpdateBios(ip, path, callback, context);
}

int RealKorUpSdk::RebootDevice(const char* ip) {
  return KorRebootDevice(ip);
}

int RealKorUpSdk::GetErrorInfo(int code, char* buffer, int bufferSize) {
  return KorGetErrorInfo(code, buffer, bufferSize);
}

}  // namespace vla::devlibs
