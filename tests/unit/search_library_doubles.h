// Scripted doubles of the two search libraries and helpers to build their records, for the tests
// of the search cycle and of the command-line search.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devlibs/device_libraries.h"
#include "search_only_libraries.h"

namespace vla::discovery::test {

template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));  // a text of N bytes fills the field
}

inline DeviceEntry Decoder(const std::string& ip, const std::string& mac, std::uint32_t kind = VL_KIND_CAMERA,
                           const std::string& name = "") {
  DeviceEntry e{};
  e.msg.dev_class = 0x4C560100;
  e.msg.data_port = 8000;
  e.msg.web_port = 80;
  SetField(e.msg.ip, ip);
  SetField(e.msg.mac, mac);
  SetField(e.msg.netmask, "255.255.255.0");
  SetField(e.msg.gateway, "192.168.1.1");
  SetField(e.msg.version, "V2.0.1");
  SetField(e.msg.dns1, "8.8.8.8");
  SetField(e.msg.dns2, "8.8.4.4");
  SetField(e.msg.dev_name, name);
  SetField(e.dev_type, "reported");
  e.dev_kind = kind;
  return e;
}

inline KorDeviceInfo Camera(const std::string& ip, const std::string& mac) {
  KorDeviceInfo k{};
  SetField(k.ip, ip);
  SetField(k.mac, mac);
  SetField(k.netmask, "255.255.0.0");
  SetField(k.gateway, "10.0.0.1");
  SetField(k.dev_type, "AHD");
  k.data_port = 5000;
  k.web_port = 8080;
  return k;
}

class ScriptedDecoder : public vla::test::SearchOnlyDecNetLib {
 public:
  std::vector<DeviceEntry> devices;
  int result_override = 0;  // non-zero: returned instead of the count (after writing the devices)
  int calls = 0;
  std::function<void()> on_enter, on_return;  // run first and last in SearchDevice, when set
  int SearchDevice(DeviceEntry* results, int capacity) override {
    if (on_enter) on_enter();
    ++calls;
    const int n = std::min(static_cast<int>(devices.size()), capacity);
    for (int i = 0; i < n; ++i) results[i] = devices[static_cast<std::size_t>(i)];
    if (on_return) on_return();
    return result_override != 0 ? result_override : n;
  }
};

class ScriptedCamera : public vla::test::SearchOnlyKorUpSdk {
 public:
  std::vector<KorDeviceInfo> devices;
  int extra_bytes = 0;                        // added to the reported byte count
  std::vector<int> arguments;                 // bufferSize, timeoutMs, flags of the last call
  std::function<void()> on_enter, on_return;  // run first and last in SearchDevice, when set
  int SearchDevice(void* buffer, int bufferSize, int* bytesReturned, int timeoutMs, int flags) override {
    if (on_enter) on_enter();
    arguments = {bufferSize, timeoutMs, flags, *bytesReturned};
    const std::size_t fit =
        std::min(devices.size(), static_cast<std::size_t>(bufferSize) / sizeof(KorDeviceInfo));
    if (fit > 0) std::memcpy(buffer, devices.data(), fit * sizeof(KorDeviceInfo));
    *bytesReturned = static_cast<int>(fit * sizeof(KorDeviceInfo)) + extra_bytes;
    if (on_return) on_return();
    return KOR_OK;
  }
};

}  // namespace vla::discovery::test
