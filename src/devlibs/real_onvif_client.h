// IOnvifClient carried out by the ONVIF client library (devices/onvif/).
#pragma once

#include "devlibs/onvif_client.h"
#include "vla/onvif/client.h"

namespace vla::devlibs {

// Serves IOnvifClient in two ways: Discover goes to the free function onvif::Discover, and every
// other override goes to the single owned client_. The timeouts given at construction therefore
// govern every call except discovery. Each method returns the library's Result and fills the
// caller's out-parameters without touching them itself.
class RealOnvifClient final : public IOnvifClient {
 public:
  // With no argument, default-constructed Timeouts are used. client_ receives them once here, and
  // no member shown changes them afterwards.
  explicit RealOnvifClient(onvif::Timeouts timeouts = {}) : client_(timeouts) {}

  // Does not use client_. options and the stop pointer are passed to onvif::Discover exactly as
  // given.
  std::vector<onvif::DiscoveredDevice> Discover(const onvif::DiscoveryOptions& options,
                                                const std::atomic<bool>* stop) override {
    return onvif::Discover(options, stop);
  }
  onvif::Result GetDeviceInformation(const onvif::Target& t, onvif::DeviceInformation& out) override {
    return client_.GetDeviceInformation(t, out);
  }
  onvif::Result GetNetworkInterfaces(const onvif::Target& t,
                                     std::vector<onvif::NetworkInterface>& out) override {
    return client_.GetNetworkInterfaces(t, out);
  }
  onvif::Result GetDns(const onvif::Target& t, onvif::DnsInformation& out) override {
    return client_.GetDns(t, out);
  }
  onvif::Result GetNetworkDefaultGateway(const onvif::Target& t, std::vector<std::string>& out) override {
    return client_.GetNetworkDefaultGateway(t, out);
  }
  onvif::Result GetNetworkProtocols(const onvif::Target& t,
                                    std::vector<onvif::NetworkProtocol>& out) override {
    return client_.GetNetworkProtocols(t, out);
  }
  // reboot_needed is written only by client_; the wrapper neither sets nor resets it before or
  // after the call.
  onvif::Result SetNetworkInterfaces(const onvif::Target& t, const onvif::InterfaceSetting& s,
                                     bool& reboot_needed) override {
    return client_.SetNetworkInterfaces(t, s, reboot_needed);
  }
  onvif::Result SetDns(const onvif::Target& t, const onvif::DnsInformation& dns) override {
    return client_.SetDns(t, dns);
  }
  onvif::Result SetNetworkDefaultGateway(const onvif::Target& t, const std::vector<std::string>& g) override {
    return client_.SetNetworkDefaultGateway(t, g);
  }
  onvif::Result SetNetworkProtocols(const onvif::Target& t,
                                    const std::vector<onvif::NetworkProtocol>& p) override {
    return client_.SetNetworkProtocols(t, p);
  }
  onvif::Result SystemReboot(const onvif::Target& t, std::string& message) override {
    return client_.SystemReboot(t, message);
  }
  onvif::Result SetSystemFactoryDefault(const onvif::Target& t, bool hard) override {
    return client_.SetSystemFactoryDefault(t, hard);
  }
  // progress, cancel and message all go to client_ unchanged, so progress reports and cancellation
  // are handled inside the client call.
  onvif::Result UpgradeFirmware(const onvif::Target& t, const std::string& path,
                                const onvif::ProgressCallback& progress, const std::atomic<bool>* cancel,
                                std::string& message) override {
    return client_.UpgradeFirmware(t, path, progress, cancel, message);
  }

 private:
  // The one Client that every non-discovery call shares.
  onvif::Client client_;
};

}  // namespace vla::devlibs
