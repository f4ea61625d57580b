// The device service over HTTP (libcurl): one request and its answer per call, each bounded in time,
// the login as a WS-Security UsernameToken digest made with the device's own clock.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vla/onvif/device_service.h"
#include "vla/onvif/soap.h"
#include "vla/onvif/types.h"

namespace vla::onvif {

class Client {
 public:
  explicit Client(Timeouts timeouts = {});
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const Timeouts& timeouts() const { return timeouts_; }

  // Without a login. Also learns how far the device's clock is from ours, so that the digests of
  // later calls to the same address carry the device's time.
  Result GetSystemDateAndTime(const std::string& url, SystemClock::time_point& device_utc);

  Result GetDeviceInformation(const Target& target, DeviceInformation& out);
  Result GetNetworkInterfaces(const Target& target, std::vector<NetworkInterface>& out);
  Result GetDns(const Target& target, DnsInformation& out);
  Result GetNetworkDefaultGateway(const Target& target, std::vector<std::string>& out);
  Result GetNetworkProtocols(const Target& target, std::vector<NetworkProtocol>& out);

  Result SetNetworkInterfaces(const Target& target, const InterfaceSetting& setting, bool& reboot_needed);
  Result SetDns(const Target& target, const DnsInformation& dns);
  Result SetNetworkDefaultGateway(const Target& target, const std::vector<std::string>& gateways);
  Result SetNetworkProtocols(const Target& target, const std::vector<NetworkProtocol>& protocols);

  Result SystemReboot(const Target& target, std::string& message);
  Result SetSystemFactoryDefault(const Target& target, bool hard);

  // StartFirmwareUpgrade, then an HTTP POST of the image to the address it names (which must be on
  // the device's own host); UpgradeSystemFirmware with the image attached (MTOM) when the device
  // does not offer StartFirmwareUpgrade. progress sees the bytes sent; cancel (checked while
  // waiting and sending) ends it with Cancelled. message: what the device said, if anything.
  Result UpgradeFirmware(const Target& target, const std::string& image_path,
                         const ProgressCallback& progress, const std::atomic<bool>* cancel,
                         std::string& message);

 private:
  // One authenticated call of the device service: the digest with the device's time, one retry
  // after reading the clock again when a digest made with an older reading is refused.
  Result Call(const Target& target, std::string_view operation, const std::string& body, SoapMessage& reply);
  Result PostEnvelope(const Target& target, std::string_view operation, const std::string& envelope,
                      SoapMessage& reply);
  bool KnownOffset(const std::string& url, SystemClock::duration& offset);
  Result ReadClock(const std::string& url, SystemClock::duration& offset);
  Result UploadImage(const Target& target, const std::string& upload_uri, const std::string& image_path,
                     const ProgressCallback& progress, const std::atomic<bool>* cancel);
  Result UpgradeByAttachment(const Target& target, const std::string& image_path,
                             const ProgressCallback& progress, const std::atomic<bool>* cancel,
                             std::string& message);

  Timeouts timeouts_;
  std::mutex mutex_;
  std::map<std::string, SystemClock::duration> clock_offsets_;  // by device service address
};

// True when url is http(s) and its host is the same as reference's (both parsed, not compared as
// text prefixes). Used for addresses a device names for us.
bool SameHost(const std::string& url, const std::string& reference);

}  // namespace vla::onvif
