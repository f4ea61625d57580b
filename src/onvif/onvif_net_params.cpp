/*
 * Turns the dialog's fixed-width command records into calls on the ONVIF client for one target.
 * SetIp makes up to four Set calls in order and stops at the first that fails. Report is the
 * single place that stores or clears the failure text and maps a result to 0 or -1, so
 * FailureDetail always describes the last command.
 */
#include "onvif/onvif_net_params.h"

#include "discovery/device_record.h"
#include "platform/text.h"
#include "vla/onvif/device_service.h"
#include "vla/wire/ipv4.h"

namespace vla::onvif_app {
namespace {

std::string Field(const char* field, std::size_t width) {
  return std::string(discovery::FieldText(field, width));
}

// A server address the dialog means: a dotted address other than 0.0.0.0 and 255.255.255.255 (what
// an empty or unreadable address control holds).
bool UsableServer(const std::string& text) {
  const auto a = wire::parse_ipv4(text);
  return a && *a != 0 && *a != 0xFFFFFFFFu;
}

}  // namespace

int OnvifNetParamSender::Report(const onvif::Result& r) {
  failure_ = r.ok() ? std::u16string() : platform::Utf8ToUtf16(r.Text());
  return r.ok() ? 0 : -1;
}

int OnvifNetParamSender::SetIp(const _msg_setip_t& msg) {
  const std::string ip = Field(msg.new_ip, sizeof msg.new_ip);
  const int prefix = onvif::PrefixLengthOf(Field(msg.new_netmask, sizeof msg.new_netmask));
  // The address and mask are only checked when DHCP is off; with DHCP on they are sent as they
  // are. A prefix below 1 (a mask that gives no usable prefix length) is refused before anything
  // reaches the device.
  if (!msg.dhcp_enable && (!wire::parse_ipv4(ip) || prefix < 1)) {
    failure_ = u"ONVIF: the address or the subnet mask cannot be set (" + platform::Utf8ToUtf16(ip) + u")";
    return -1;
  }
  onvif::DnsInformation dns;
  // Only the value 1 asks for manual DNS; 0 or any other value leaves DNS to DHCP.
  dns.from_dhcp = msg.new_dns_enable != 1;
  for (const std::string& server :
       {Field(msg.new_dns1, sizeof msg.new_dns1), Field(msg.new_dns2, sizeof msg.new_dns2)})
    if (UsableServer(server)) dns.servers.push_back(server);
  onvif::Result r = client_.SetDns(target_, dns);
  // Each step returns at its first failure, so the calls made before it have already changed the
  // device.
  if (!r.ok()) return Report(r);
  const std::string gateway = Field(msg.new_gateway, sizeof msg.new_gateway);
  r = client_.SetNetworkDefaultGateway(
      target_, UsableServer(gateway) ? std::vector<std::string>{gateway} : std::vector<std::string>{});
  if (!r.ok()) return Report(r);
  if (msg.new_web_port != 0) {
    r = client_.SetNetworkProtocols(target_, {{"HTTP", true, {static_cast<int>(msg.new_web_port)}}});
    if (!r.ok()) return Report(r);
  }
  // The address last: the device answers at its new address from then on.
  bool reboot_needed = false;
  // An interface token that was not learned during the search falls back to "eth0". The reboot
  // flag the client reports is not passed on.
  return Report(client_.SetNetworkInterfaces(
      target_,
      {interface_token_.empty() ? std::string("eth0") : interface_token_, msg.dhcp_enable != 0, ip, prefix},
      reboot_needed));
}

int OnvifNetParamSender::RestoreDefault(const _msg_broadcast_t&) {
  // false asks for the soft reset, which keeps the device's network settings; RestoreFactory
  // passes true for the hard one.
  return Report(client_.SetSystemFactoryDefault(target_, false));
}

int OnvifNetParamSender::RestoreFactory(const _msg_broadcast_t&) {
  return Report(client_.SetSystemFactoryDefault(target_, true));
}

}  // namespace vla::onvif_app
