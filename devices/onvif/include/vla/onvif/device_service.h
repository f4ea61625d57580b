// The device service's requests and the reading of its answers (devicemgmt.wsdl). Each parser takes
// a parsed envelope; a fault or a body that is not the expected response gives a failure result.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "vla/onvif/soap.h"
#include "vla/onvif/types.h"

namespace vla::onvif {

// The device service's action URI of an operation, e.g. ".../device/wsdl/GetDNS".
std::string DeviceAction(std::string_view operation);

// Request bodies. Texts are escaped; the Set builders return "" for a value that is not an IPv4
// address or is out of range (the caller refuses it before sending).
std::string EmptyRequest(std::string_view operation);  // <tds:Operation/>
std::string SetNetworkInterfacesRequest(const InterfaceSetting& setting);
std::string SetDnsRequest(const DnsInformation& dns);
std::string SetNetworkDefaultGatewayRequest(const std::vector<std::string>& gateways);
std::string SetNetworkProtocolsRequest(const std::vector<NetworkProtocol>& protocols);
std::string SetSystemFactoryDefaultRequest(bool hard);

// The result a reply stands for: Ok when it is the response element `operation`Response of the
// device service; the fault's code, subcode and reason for a fault (NotAuthorized for the
// authentication faults); BadReply otherwise.
Result CheckReply(const SoapMessage& reply, std::string_view operation);

Result ParseSystemDateAndTime(const SoapMessage& reply, SystemClock::time_point& device_utc, bool& has_utc);
Result ParseDeviceInformation(const SoapMessage& reply, DeviceInformation& out);
Result ParseNetworkInterfaces(const SoapMessage& reply, std::vector<NetworkInterface>& out);
Result ParseDns(const SoapMessage& reply, DnsInformation& out);
Result ParseNetworkDefaultGateway(const SoapMessage& reply, std::vector<std::string>& out);
Result ParseNetworkProtocols(const SoapMessage& reply, std::vector<NetworkProtocol>& out);
Result ParseSetNetworkInterfaces(const SoapMessage& reply, bool& reboot_needed);
Result ParseMessageReply(const SoapMessage& reply, std::string_view operation, std::string& message);

struct FirmwareUploadOffer {
  std::string upload_uri;
  std::chrono::seconds upload_delay{0};
  std::chrono::seconds expected_down_time{0};
};
Result ParseStartFirmwareUpgrade(const SoapMessage& reply, FirmwareUploadOffer& out);

// Prefix length of a dotted netmask (contiguous ones only); -1 otherwise. And the reverse.
int PrefixLengthOf(std::string_view netmask);
std::string NetmaskOf(int prefix_length);

}  // namespace vla::onvif
