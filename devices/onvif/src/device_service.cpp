/*
 * Builds the SOAP body fragments for ONVIF device-management set requests and reads the matching
 * get and set replies into plain structs. Each request builder checks its input first and returns
 * an empty string on any bad field, so an empty result means nothing should be sent. Each reply
 * parser first calls CheckReply through Response. CheckReply turns a SOAP fault into a Result and
 * requires the payload to be the operation's Response element in the device namespace before any
 * field is read. Two helpers convert between IPv4 netmasks and prefix lengths.
 */
#include "vla/onvif/device_service.h"

#include <arpa/inet.h>

#include "vla/onvif/xml.h"

namespace vla::onvif {
namespace {

bool IsIpv4(std::string_view text) {
  in_addr a{};
  // inet_pton needs a NUL-terminated string, which a string_view does not promise, hence the copy.
  const std::string copy(text);
  return !copy.empty() && copy.size() <= 15 && ::inet_pton(AF_INET, copy.c_str(), &a) == 1;
}

// The text is escaped but the name goes in as is, so callers pass only fixed tag names.
std::string Element(std::string_view name, std::string_view text) {
  std::string out = "<";
  out += name;
  out += ">";
  out += xml::Escape(text);
  out += "</";
  out += name;
  out += ">";
  return out;
}

std::string Bool(bool value) {
  return value ? "true" : "false";
}

// These subcodes mean the credentials were rejected, so CheckReply reports them as NotAuthorized
// rather than SoapFault, letting a caller tell a login problem from other faults.
bool IsAuthenticationFault(const SoapMessage& reply) {
  return reply.fault_subcode == "NotAuthorized" || reply.fault_subcode == "FailedAuthentication" ||
         reply.fault_subcode == "InvalidSecurityToken" || reply.fault_subcode == "InvalidSecurity";
}

// The response element, or a failure result.
Result Response(const SoapMessage& reply, std::string_view operation, pugi::xml_node& response) {
  // response is left untouched on failure, so callers must check the returned Result before using
  // it.
  Result r = CheckReply(reply, operation);
  if (r.ok()) response = reply.payload;
  return r;
}

}  // namespace

// Yields the device namespace, a slash and the operation; for example, "GetDNS" gives kDeviceNs
// followed by "/GetDNS".
std::string DeviceAction(std::string_view operation) {
  return std::string(kDeviceNs) + "/" + std::string(operation);
}

// Body for operations without arguments; for example, "GetDNS" gives <tds:GetDNS/>. The operation
// name goes in unescaped, so it must be a plain tag name.
std::string EmptyRequest(std::string_view operation) {
  return "<tds:" + std::string(operation) + "/>";
}

std::string SetNetworkInterfacesRequest(const InterfaceSetting& s) {
  // An empty token, or one that xml::IsXmlText rejects, yields an empty string, meaning the
  // request must not be sent.
  if (s.token.empty() || !xml::IsXmlText(s.token)) return {};
  // A static setting needs a dotted-quad address and a prefix in 0..32. With dhcp set, the address
  // and prefix are neither checked nor written.
  if (!s.dhcp && (!IsIpv4(s.address) || s.prefix_length < 0 || s.prefix_length > 32)) return {};
  std::string out = "<tds:SetNetworkInterfaces>";
  out += Element("tds:InterfaceToken", s.token);
  // The interface and its IPv4 stack are always sent enabled, so this builder cannot disable
  // either.
  out += "<tds:NetworkInterface><tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled>";
  if (!s.dhcp) {
    out += "<tt:Manual>";
    out += Element("tt:Address", s.address);
    out += Element("tt:PrefixLength", std::to_string(s.prefix_length));
    out += "</tt:Manual>";
  }
  out +=
      "<tt:DHCP>" + Bool(s.dhcp) + "</tt:DHCP></tt:IPv4></tds:NetworkInterface></tds:SetNetworkInterfaces>";
  return out;
}

std::string SetDnsRequest(const DnsInformation& dns) {
  // FromDHCP is written first, then all search domains, then all servers, whatever order the
  // caller filled the struct in.
  std::string out = "<tds:SetDNS><tds:FromDHCP>" + Bool(dns.from_dhcp) + "</tds:FromDHCP>";
  for (const auto& domain : dns.search_domains) {
    // One bad domain discards the whole request, not just that entry.
    if (!xml::IsXmlText(domain)) return {};
    out += Element("tds:SearchDomain", domain);
  }
  for (const auto& server : dns.servers) {
    // Each server must be a dotted quad and becomes its own DNSManual entry of type IPv4.
    if (!IsIpv4(server)) return {};
    out += "<tds:DNSManual><tt:Type>IPv4</tt:Type>" + Element("tt:IPv4Address", server) + "</tds:DNSManual>";
  }
  out += "</tds:SetDNS>";
  return out;
}

// An empty list yields an empty SetNetworkDefaultGateway element, not an empty string.
std::string SetNetworkDefaultGatewayRequest(const std::vector<std::string>& gateways) {
  std::string out = "<tds:SetNetworkDefaultGateway>";
  for (const auto& g : gateways) {
    if (!IsIpv4(g)) return {};
    out += Element("tds:IPv4Address", g);
  }
  out += "</tds:SetNetworkDefaultGateway>";
  return out;
}

std::string SetNetworkProtocolsRequest(const std::vector<NetworkProtocol>& protocols) {
  std::string out = "<tds:SetNetworkProtocols>";
  for (const auto& p : protocols) {
    // Only HTTP, HTTPS and RTSP are allowed, and any other name aborts the whole request with an
    // empty string.
    if (p.name != "HTTP" && p.name != "HTTPS" && p.name != "RTSP") return {};
    out += "<tds:NetworkProtocols>" + Element("tt:Name", p.name) + "<tt:Enabled>" + Bool(p.enabled) +
           "</tt:Enabled>";
    for (int port : p.ports) {
      // A port outside 1..65535 aborts the request. A protocol with no ports still gets an element
      // with only Name and Enabled.
      if (port < 1 || port > 65535) return {};
      out += Element("tt:Port", std::to_string(port));
    }
    out += "</tds:NetworkProtocols>";
  }
  out += "</tds:SetNetworkProtocols>";
  return out;
}

std::string SetSystemFactoryDefaultRequest(bool hard) {
  return std::string("<tds:SetSystemFactoryDefault><tds:FactoryDefault>") + (hard ? "Hard" : "Soft") +
         "</tds:FactoryDefault></tds:SetSystemFactoryDefault>";
}

// Faults are checked first, so a fault reply never reaches the payload test, and the Result
// carries its code, subcode and reason.
Result CheckReply(const SoapMessage& reply, std::string_view operation) {
  if (reply.fault) {
    Result r;
    r.status = IsAuthenticationFault(reply) ? Status::NotAuthorized : Status::SoapFault;
    r.fault_code = reply.fault_code;
    r.fault_subcode = reply.fault_subcode;
    r.detail = reply.fault_reason;
    return r;
  }
  // For example, operation GetDNS expects a payload whose local name is GetDNSResponse in
  // kDeviceNs. A missing payload, another name or another namespace gives BadReply.
  const std::string expected = std::string(operation) + "Response";
  if (!reply.payload || xml::LocalName(reply.payload) != expected ||
      xml::NamespaceOf(reply.payload) != kDeviceNs)
    return Result::Failure(Status::BadReply, "the answer is not " + expected);
  // A default Result is success, which is what the ok() checks in the parsers test for.
  return {};
}

Result ParseSystemDateAndTime(const SoapMessage& reply, SystemClock::time_point& device_utc, bool& has_utc) {
  pugi::xml_node response;
  Result r = Response(reply, "GetSystemDateAndTime", response);
  if (!r.ok()) return r;
  // has_utc is cleared only once the reply checks out, so on a failed Result both outputs keep
  // their previous values.
  has_utc = false;
  const pugi::xml_node info = xml::Child(response, kDeviceNs, "SystemDateAndTime");
  if (!info) return Result::Failure(Status::BadReply, "no SystemDateAndTime in the answer");
  const pugi::xml_node utc = xml::Child(info, kSchemaNs, "UTCDateTime");
  if (!utc) return r;  // a device that keeps no UTC time: no offset can be known
  const pugi::xml_node date = xml::Child(utc, kSchemaNs, "Date");
  const pugi::xml_node time = xml::Child(utc, kSchemaNs, "Time");
  // All six fields must parse within their ranges. Day allows 31 in every month and Second allows
  // 60, so these checks alone do not prove a valid date.
  long long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!xml::ParseInt(xml::ChildText(date, kSchemaNs, "Year"), 1970, 9999, y) ||
      !xml::ParseInt(xml::ChildText(date, kSchemaNs, "Month"), 1, 12, mo) ||
      !xml::ParseInt(xml::ChildText(date, kSchemaNs, "Day"), 1, 31, d) ||
      !xml::ParseInt(xml::ChildText(time, kSchemaNs, "Hour"), 0, 23, h) ||
      !xml::ParseInt(xml::ChildText(time, kSchemaNs, "Minute"), 0, 59, mi) ||
      !xml::ParseInt(xml::ChildText(time, kSchemaNs, "Second"), 0, 60, s))
    return Result::Failure(Status::BadReply, "the device's UTC time cannot be read");
  // Rebuilds the text as YYYY-MM-DDThh:mm:ssZ for ParseUtc. The ranges above keep it at 20
  // characters, well within 40 bytes.
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", y, mo, d, h, mi, s);
  auto t = ParseUtc(text);
  if (!t) return Result::Failure(Status::BadReply, "the device's UTC time cannot be read");
  device_utc = *t;
  has_utc = true;
  return r;
}

Result ParseDeviceInformation(const SoapMessage& reply, DeviceInformation& out) {
  pugi::xml_node response;
  Result r = Response(reply, "GetDeviceInformation", response);
  if (!r.ok()) return r;
  // None of these fields is required, and their absence does not fail the Result.
  out.manufacturer = xml::ChildText(response, kDeviceNs, "Manufacturer");
  out.model = xml::ChildText(response, kDeviceNs, "Model");
  out.firmware_version = xml::ChildText(response, kDeviceNs, "FirmwareVersion");
  out.serial_number = xml::ChildText(response, kDeviceNs, "SerialNumber");
  out.hardware_id = xml::ChildText(response, kDeviceNs, "HardwareId");
  return r;
}

Result ParseNetworkInterfaces(const SoapMessage& reply, std::vector<NetworkInterface>& out) {
  pugi::xml_node response;
  Result r = Response(reply, "GetNetworkInterfaces", response);
  if (!r.ok()) return r;
  // out is cleared only after the reply checks, so a failed call leaves the caller's list as it
  // was.
  out.clear();
  for (pugi::xml_node n = response.first_child(); n; n = n.next_sibling()) {
    // Children are matched by local name only, so NetworkInterfaces elements count under any
    // prefix.
    if (n.type() != pugi::node_element || xml::LocalName(n) != "NetworkInterfaces") continue;
    // At most 64 interfaces are kept, and the rest are ignored without error.
    if (out.size() >= 64) break;
    NetworkInterface i;
    // The token is an attribute, not a child element, and a missing attribute gives an empty
    // string.
    i.token = n.attribute("token").value();
    i.enabled = xml::ParseBool(xml::ChildText(n, kSchemaNs, "Enabled"), true);
    const pugi::xml_node info = xml::Child(n, kSchemaNs, "Info");
    i.name = xml::ChildText(info, kSchemaNs, "Name");
    i.mac = xml::ChildText(info, kSchemaNs, "HwAddress");
    long long mtu = 0;
    // mtu is set only when the text parses within 0..65535; otherwise the default stays.
    if (xml::ParseInt(xml::ChildText(info, kSchemaNs, "MTU"), 0, 65535, mtu)) i.mtu = static_cast<int>(mtu);
    long long type = 0;
    const pugi::xml_node extension = xml::Child(n, kSchemaNs, "Extension");
    // wireless is touched only when InterfaceType parses, and 1 << 20 merely bounds the value
    // read.
    if (xml::ParseInt(xml::ChildText(extension, kSchemaNs, "InterfaceType"), 0, 1 << 20, type))
      i.wireless = type == 71;  // IANA ifType ieee80211
    const pugi::xml_node ipv4 = xml::Child(n, kSchemaNs, "IPv4");
    i.ipv4_enabled = xml::ParseBool(xml::ChildText(ipv4, kSchemaNs, "Enabled"), false);
    const pugi::xml_node config = xml::Child(ipv4, kSchemaNs, "Config");
    i.dhcp = xml::ParseBool(xml::ChildText(config, kSchemaNs, "DHCP"), false);
    // Reads the address block that matches the DHCP flag and falls back to the other one. For
    // example, a DHCP interface that reports only Manual still yields an address.
    pugi::xml_node address = xml::Child(config, kSchemaNs, i.dhcp ? "FromDHCP" : "Manual");
    if (!address) address = xml::Child(config, kSchemaNs, i.dhcp ? "Manual" : "FromDHCP");
    const std::string text = xml::ChildText(address, kSchemaNs, "Address");
    long long prefix = 0;
    // The address and prefix are stored together or not at all, so a valid address with an
    // unreadable prefix leaves both unset.
    if (IsIpv4(text) && xml::ParseInt(xml::ChildText(address, kSchemaNs, "PrefixLength"), 0, 32, prefix)) {
      i.address = text;
      i.prefix_length = static_cast<int>(prefix);
    }
    out.push_back(std::move(i));
  }
  return r;
}

Result ParseDns(const SoapMessage& reply, DnsInformation& out) {
  pugi::xml_node response;
  Result r = Response(reply, "GetDNS", response);
  if (!r.ok()) return r;
  // out is reset before the DNSInformation check, so a reply that lacks it leaves out empty rather
  // than stale.
  out = DnsInformation{};
  const pugi::xml_node info = xml::Child(response, kDeviceNs, "DNSInformation");
  if (!info) return Result::Failure(Status::BadReply, "no DNSInformation in the answer");
  out.from_dhcp = xml::ParseBool(xml::ChildText(info, kSchemaNs, "FromDHCP"), false);
  for (pugi::xml_node c = info.first_child(); c; c = c.next_sibling()) {
    // The 64-entry cap counts servers and domains together, and once it is reached the remaining
    // children are skipped.
    if (c.type() != pugi::node_element || out.servers.size() + out.search_domains.size() >= 64) continue;
    const std::string_view name = xml::LocalName(c);
    if (name == "SearchDomain") {
      out.search_domains.push_back(xml::Text(c));
    } else if (name == (out.from_dhcp ? "DNSFromDHCP" : "DNSManual")) {
      const std::string address = xml::ChildText(c, kSchemaNs, "IPv4Address");
      // Entries without a valid IPv4Address are dropped silently.
      if (IsIpv4(address)) out.servers.push_back(address);
    }
  }
  return r;
}

Result ParseNetworkDefaultGateway(const SoapMessage& reply, std::vector<std::string>& out) {
  pugi::xml_node response;
  Result r = Response(reply, "GetNetworkDefaultGateway", response);
  if (!r.ok()) return r;
  out.clear();
  // A missing NetworkGateway gives a null node whose first_child is null. The loop then runs zero
  // times, and the result is an empty list with success.
  const pugi::xml_node gateway = xml::Child(response, kDeviceNs, "NetworkGateway");
  // At most 16 gateways are kept, and non-IPv4 entries are skipped without counting.
  for (pugi::xml_node c = gateway.first_child(); c && out.size() < 16; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && xml::LocalName(c) == "IPv4Address" && IsIpv4(xml::Text(c)))
      out.push_back(xml::Text(c));
  }
  return r;
}

Result ParseNetworkProtocols(const SoapMessage& reply, std::vector<NetworkProtocol>& out) {
  pugi::xml_node response;
  Result r = Response(reply, "GetNetworkProtocols", response);
  if (!r.ok()) return r;
  out.clear();
  // Up to 16 protocols are kept, each with up to 16 ports. Unlike SetNetworkProtocolsRequest, the
  // name is not restricted, so any reported protocol is kept.
  for (pugi::xml_node n = response.first_child(); n && out.size() < 16; n = n.next_sibling()) {
    if (n.type() != pugi::node_element || xml::LocalName(n) != "NetworkProtocols") continue;
    NetworkProtocol p;
    p.name = xml::ChildText(n, kSchemaNs, "Name");
    p.enabled = xml::ParseBool(xml::ChildText(n, kSchemaNs, "Enabled"), false);
    for (pugi::xml_node c = n.first_child(); c && p.ports.size() < 16; c = c.next_sibling()) {
      long long port = 0;
      // Ports that do not parse within 1..65535 are skipped.
      if (c.type() == pugi::node_element && xml::LocalName(c) == "Port" &&
          xml::ParseInt(xml::Text(c), 1, 65535, port))
        p.ports.push_back(static_cast<int>(port));
    }
    out.push_back(std::move(p));
  }
  return r;
}

Result ParseSetNetworkInterfaces(const SoapMessage& reply, bool& reboot_needed) {
  pugi::xml_node response;
  Result r = Response(reply, "SetNetworkInterfaces", response);
  // reboot_needed is written only on success.
  if (r.ok()) reboot_needed = xml::ParseBool(xml::ChildText(response, kDeviceNs, "RebootNeeded"), false);
  return r;
}

// Shared parser for replies whose one field is Message; operation selects which Response element
// is expected.
Result ParseMessageReply(const SoapMessage& reply, std::string_view operation, std::string& message) {
  pugi::xml_node response;
  Result r = Response(reply, operation, response);
  if (r.ok()) message = xml::ChildText(response, kDeviceNs, "Message");
  return r;
}

Result ParseStartFirmwareUpgrade(const SoapMessage& reply, FirmwareUploadOffer& out) {
  pugi::xml_node response;
  Result r = Response(reply, "StartFirmwareUpgrade", response);
  if (!r.ok()) return r;
  out = FirmwareUploadOffer{};
  out.upload_uri = xml::ChildText(response, kDeviceNs, "UploadUri");
  // out was already reset, so an empty UploadUri fails the call and leaves a default offer.
  if (out.upload_uri.empty()) return Result::Failure(Status::BadReply, "the device named no upload address");
  // Both durations are optional, and an absent or unparseable one keeps the default from the
  // reset.
  if (auto d = ParseDuration(xml::ChildText(response, kDeviceNs, "UploadDelay"))) out.upload_delay = *d;
  if (auto d = ParseDuration(xml::ChildText(response, kDeviceNs, "ExpectedDownTime")))
    out.expected_down_time = *d;
  return r;
}

int PrefixLengthOf(std::string_view netmask) {
  in_addr a{};
  const std::string copy(netmask);
  if (copy.empty() || copy.size() > 15 || ::inet_pton(AF_INET, copy.c_str(), &a) != 1) return -1;
  // ntohl puts the first octet in the high bits, so the scan runs from the left of the dotted
  // quad.
  const std::uint32_t m = ntohl(a.s_addr);
  int n = 0;
  while (n < 32 && (m & (0x80000000u >> n)) != 0) ++n;
  // n == 0 is handled apart because shifting a 32-bit value by 32 is undefined in C++.
  const std::uint32_t expected = n == 0 ? 0 : ~0u << (32 - n);
  return m == expected ? n : -1;
}

// The inverse of PrefixLengthOf, giving an empty string for a prefix outside 0..32.
std::string NetmaskOf(int prefix_length) {
  if (prefix_length < 0 || prefix_length > 32) return {};
  const std::uint32_t m = prefix_length == 0 ? 0 : ~0u << (32 - prefix_length);
  in_addr a{};
  a.s_addr = htonl(m);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace vla::onvif
