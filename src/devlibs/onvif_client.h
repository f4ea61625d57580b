// The ONVIF client (devices/onvif/) as the application calls it: one method per operation, so the
// logic can be handed the real client (RealOnvifClient) or a test double. Arguments and results mean
// what devices/onvif/include/vla/onvif/client.h and discovery.h say.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "vla/onvif/discovery.h"
#include "vla/onvif/types.h"

namespace vla::devlibs {

// Each operation is a pure virtual method, so an implementation must override all thirteen of
// them.
class IOnvifClient {
 public:
  // Virtual so that deleting a client through an IOnvifClient pointer also destroys the real
  // client or the test double behind it.
  virtual ~IOnvifClient() = default;
  // Unlike the other operations, this returns the devices found rather than a Result; stop points
  // to a flag the caller owns, and because it is atomic another thread can set it while the search
  // runs.
  virtual std::vector<onvif::DiscoveredDevice> Discover(const onvif::DiscoveryOptions& options,
                                                        const std::atomic<bool>* stop) = 0;
  // Each query fills its out argument and reports success or failure through the returned Result.
  virtual onvif::Result GetDeviceInformation(const onvif::Target& target, onvif::DeviceInformation& out) = 0;
  virtual onvif::Result GetNetworkInterfaces(const onvif::Target& target,
                                             std::vector<onvif::NetworkInterface>& out) = 0;
  virtual onvif::Result GetDns(const onvif::Target& target, onvif::DnsInformation& out) = 0;
  virtual onvif::Result GetNetworkDefaultGateway(const onvif::Target& target,
                                                 std::vector<std::string>& out) = 0;
  virtual onvif::Result GetNetworkProtocols(const onvif::Target& target,
                                            std::vector<onvif::NetworkProtocol>& out) = 0;
  // reboot_needed is an out argument: the device says whether the new interface setting takes
  // effect only after a reboot.
  virtual onvif::Result SetNetworkInterfaces(const onvif::Target& target,
                                             const onvif::InterfaceSetting& setting, bool& reboot_needed) = 0;
  virtual onvif::Result SetDns(const onvif::Target& target, const onvif::DnsInformation& dns) = 0;
  virtual onvif::Result SetNetworkDefaultGateway(const onvif::Target& target,
                                                 const std::vector<std::string>& gateways) = 0;
  virtual onvif::Result SetNetworkProtocols(const onvif::Target& target,
                                            const std::vector<onvif::NetworkProtocol>& protocols) = 0;
  virtual onvif::Result SystemReboot(const onvif::Target& target, std::string& message) = 0;
  // hard selects the ONVIF hard factory default rather than the soft one.
  virtual onvif::Result SetSystemFactoryDefault(const onvif::Target& target, bool hard) = 0;
  // Progress arrives through the callback; cancel points to an atomic flag another thread may set,
  // and message is an out argument.
  virtual onvif::Result UpgradeFirmware(const onvif::Target& target, const std::string& image_path,
                                        const onvif::ProgressCallback& progress,
                                        const std::atomic<bool>* cancel, std::string& message) = 0;
};

}  // namespace vla::devlibs
