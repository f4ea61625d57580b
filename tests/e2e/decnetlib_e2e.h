// Helpers of the decNetLib end-to-end tests: a search into a vector, results by address, and a
// logged-in connection released at the end of a test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "decnetlib.h"
#include "vla/wire/bytes.h"

namespace vla::e2e {

inline std::vector<DeviceEntry> search(int capacity = 5120) {
  std::vector<DeviceEntry> results(static_cast<std::size_t>(capacity));
  int n = vl_net_searchDevice(results.data(), capacity);
  EXPECT_GE(n, 0);
  results.resize(static_cast<std::size_t>(std::max(n, 0)));
  return results;
}

inline std::map<std::string, DeviceEntry> by_ip(const std::vector<DeviceEntry>& found) {
  std::map<std::string, DeviceEntry> m;
  for (const auto& e : found) m.emplace(wire::field_text(e.msg.ip), e);
  return m;
}

// Searches until a device at `ip` reports `version` (it may still be rebooting), bounded.
inline bool search_until_version(const std::string& ip, const std::string& version) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto found = by_ip(search());
    auto it = found.find(ip);
    if (it != found.end() && wire::field_text(it->second.msg.version) == version) return true;
  }
  return false;
}

// One logged-in connection, released at the end of the test.
struct Connection {
  VL_SERVER_HANDLE handle = nullptr;
  Connection(const char* ip, int port, const char* user, const char* password)
      : handle(vl_net_initServerInfo(ip, port, user, password)) {}
  ~Connection() {
    if (handle != nullptr) {
      vl_net_userLogout(handle);
      vl_net_deinitServerInfo(handle);
    }
  }
};

}  // namespace vla::e2e
