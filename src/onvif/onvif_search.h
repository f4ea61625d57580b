// The ONVIF search beside the libraries' (when the user switched it on): WS-Discovery where the
// search scope says, then each device's details over its device service with the login of the
// window's edits, several devices at once. Its rows join after the libraries' rows; a device that a
// library row already shows (same MAC or address) is left out: ours wins.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/search_cycle.h"
#include "onvif/onvif_directory.h"

namespace vla::devlibs {
class IOnvifClient;
}

namespace vla::onvif_app {

class OnvifSearch final : public discovery::IExtraSearch {
 public:
  OnvifSearch(devlibs::IOnvifClient& client, OnvifDirectory& directory);
  ~OnvifSearch() override;
  OnvifSearch(const OnvifSearch&) = delete;
  OnvifSearch& operator=(const OnvifSearch&) = delete;

  // The login the details are read with (set before a search begins; UTF-8).
  void SetCredentials(std::string user, std::string password);
  // How many devices are asked at once (at least 1).
  void SetParallel(int devices);

  void Begin(const std::atomic<bool>* stop) override;
  void Wait() override;
  std::vector<listview::RowTexts> Append(
      discovery::SearchState& state, std::size_t first_free,
      const std::unordered_map<std::u16string, std::u16string>& listed) override;

 private:
  void Run(const std::atomic<bool>* stop);
  OnvifDevice ReadDevice(const onvif::DiscoveredDevice& found, const std::atomic<bool>* stop);

  devlibs::IOnvifClient& client_;
  OnvifDirectory& directory_;
  std::string user_, password_;
  int parallel_ = 8;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<OnvifDevice> found_;  // in the order discovery found them
};

}  // namespace vla::onvif_app
