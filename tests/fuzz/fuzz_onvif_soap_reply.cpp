// SOAP answers of an ONVIF device service as the client reads them: the envelope (or fault) and each
// operation's response reader, the login token a request carries (the simulator's side), and the
// dates and durations in them. A reader either fails or gives values it checked.
#include "fuzz_support.h"
#include "vla/onvif/device_service.h"
#include "vla/onvif/soap.h"
#include "vla/wire/ipv4.h"

using namespace vla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  onvif::SoapMessage m;
  if (!onvif::ParseSoapMessage(text, m, nullptr)) return 0;
  VLA_FUZZ_REQUIRE(m.body);

  onvif::SystemClock::time_point t;
  bool has_utc = false;
  (void)onvif::ParseSystemDateAndTime(m, t, has_utc);
  onvif::DeviceInformation info;
  const onvif::Result r = onvif::ParseDeviceInformation(m, info);
  VLA_FUZZ_REQUIRE(!(m.fault && r.ok()));  // a fault is never a success
  std::vector<onvif::NetworkInterface> interfaces;
  if (onvif::ParseNetworkInterfaces(m, interfaces).ok()) {
    for (const auto& i : interfaces) {
      VLA_FUZZ_REQUIRE(i.address.empty() || wire::is_dotted_ipv4(i.address));
      VLA_FUZZ_REQUIRE(i.prefix_length >= 0 && i.prefix_length <= 32);
    }
  }
  onvif::DnsInformation dns;
  if (onvif::ParseDns(m, dns).ok())
    for (const auto& s : dns.servers) VLA_FUZZ_REQUIRE(wire::is_dotted_ipv4(s));
  std::vector<std::string> gateways;
  if (onvif::ParseNetworkDefaultGateway(m, gateways).ok())
    for (const auto& g : gateways) VLA_FUZZ_REQUIRE(wire::is_dotted_ipv4(g));
  std::vector<onvif::NetworkProtocol> protocols;
  if (onvif::ParseNetworkProtocols(m, protocols).ok())
    for (const auto& p : protocols)
      for (int port : p.ports) VLA_FUZZ_REQUIRE(port >= 1 && port <= 65535);
  bool reboot = false;
  (void)onvif::ParseSetNetworkInterfaces(m, reboot);
  std::string message;
  (void)onvif::ParseMessageReply(m, "SystemReboot", message);
  onvif::FirmwareUploadOffer offer;
  if (onvif::ParseStartFirmwareUpgrade(m, offer).ok()) {
    VLA_FUZZ_REQUIRE(!offer.upload_uri.empty());
    VLA_FUZZ_REQUIRE(offer.upload_delay.count() >= 0 && offer.upload_delay.count() <= 86400);
  }
  (void)onvif::FindUsernameToken(m);
  (void)onvif::ParseUtc(text.substr(0, 64));
  (void)onvif::ParseDuration(text.substr(0, 64));
  return 0;
}
