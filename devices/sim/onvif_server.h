// The simulator's ONVIF side: WS-Discovery (probes on loopback, and in a network namespace of its own
// the multicast group with Hello and Bye) and the device service over HTTP, with the same login,
// settings and firmware state as the device's other protocols.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vla/onvif/soap.h"
#include "vla/onvif/types.h"

namespace vla::sim {

class Simulator;
struct Device;

class OnvifServer {
 public:
  explicit OnvifServer(Simulator& sim) : sim_(sim) {}

  // A datagram on a WS-Discovery socket (dst: the address it was sent to).
  void handle_datagram(int fd, std::string_view bytes, std::uint32_t src, std::uint16_t src_port,
                       std::uint32_t dst);
  // One connection to the device service port, until it closes; local is the address it reached.
  void serve(int fd, std::uint32_t local);
  // Hello or Bye of a device on the multicast group (only in a namespace of its own). Called with
  // the simulator's device lock held.
  void announce(const Device& d, bool hello);
  // Hello when a device is back from a reboot, at that time (lock held).
  void announce_return(const Device& d);

  // What a device tells about itself in discovery (lock held).
  onvif::DiscoveredDevice describe(const Device& d) const;
  std::string service_url(const Device& d) const;

 private:
  struct Reply {
    int status = 200;
    std::string content_type = "application/soap+xml; charset=utf-8";
    std::string body;
    bool reboot_after = false;  // the device reboots once the answer is out
    bool close = false;
  };
  class Connection;
  Reply handle_soap(std::uint32_t local, std::string_view content_type, std::string_view body);
  Reply handle_operation(Device& d, const std::string& operation, const onvif::SoapMessage& message,
                         std::string_view image);
  bool login_ok(Device& d, const onvif::SoapMessage& message);
  // Empty when the image (header, family, model, size, hash) is one the device takes; else why not.
  std::string check_image(Device& d, std::string_view image);
  Reply upload(Connection& c, std::uint32_t local, const std::string& path, std::uint64_t length);

  Simulator& sim_;
};

}  // namespace vla::sim
