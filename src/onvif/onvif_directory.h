// The devices the last ONVIF search listed, by the address their row shows: where each one's device
// service is and what it told about itself. Written by the search thread while a search runs (in
// OnvifSearch::Append), read on the UI thread once the search has finished.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vla/onvif/types.h"

namespace vla::onvif_app {

struct OnvifDevice {
  std::string ip;  // the address that answered, as column 1 shows it
  std::string service_url;
  std::string endpoint;
  std::string interface_token;  // the network interface that holds ip ("" when unknown)
  onvif::DeviceInformation info;
  std::string type_text;  // maker and model (or what discovery named), column 4
  std::string mac;        // "AA:BB:CC:DD:EE:FF" when the device told it, else ""
  std::string netmask, gateway, dns1, dns2;
  bool dns_manual = false;
  bool dhcp = false;
  bool wireless = false;
  int web_port = 80;
  int service_port = 80;
  std::string problem;  // why not everything could be read (a refused login, a fault), else ""
};

class OnvifDirectory {
 public:
  void Clear() { devices_.clear(); }
  void Add(OnvifDevice device) { devices_.push_back(std::move(device)); }
  // The device listed at ip; nullptr when the last search listed none there.
  const OnvifDevice* Find(std::string_view ip) const;
  const std::vector<OnvifDevice>& Devices() const { return devices_; }

 private:
  std::vector<OnvifDevice> devices_;
};

// Hex digits of a MAC text in upper case, "AA:BB:CC:DD:EE:FF" for twelve of them; the trimmed text
// itself otherwise. Used to tell that two searches found the same device.
std::string NormalMac(std::string_view mac);

}  // namespace vla::onvif_app
