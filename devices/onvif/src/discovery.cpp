/*
 * Implements WS-Discovery for ONVIF in both directions: it builds and parses Probe, ProbeMatches,
 * Hello and Bye envelopes, decides whether an incoming Probe selects a local device, and runs a
 * client search over UDP. Discover sends two probes per round, one per device type, to each
 * destination. It polls the probe socket and, when any destination is the multicast group, a
 * second socket bound to the discovery port that hears announcements. Replies are tied to the
 * probes through RelatesTo and deduplicated by endpoint, and a Bye removes a device again. The
 * search ends at the deadline, on stop, or once all rounds are sent and both the reply window and
 * the quiet period have passed.
 */
#include "vla/onvif/discovery.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "vla/onvif/soap.h"
#include "vla/onvif/xml.h"
#include "vla/wire/ipv4.h"

namespace vla::onvif {
namespace {

using Clock = std::chrono::steady_clock;

// The anonymous role: a Probe names it as ReplyTo, and ProbeMatches are addressed to it.
constexpr std::string_view kAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
// The To value of every multicast Probe, Hello and Bye built here.
constexpr std::string_view kDiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";

// Splits a whitespace-separated list, as Types, Scopes and XAddrs carry, keeping at most 64 items.
// For example, " a  b\n" gives {"a", "b"}.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size() && out.size() < 64) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// Joins with single spaces and escapes each item.
std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ' ';
    out += xml::Escape(item);
  }
  return out;
}

// The value of one hex digit, or -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes and copies a % without two hex digits after it literally. For example,
// "a%2Fb" gives "a/b", while "50%" stays "50%".
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      // Steps over the two hex digits; the loop's ++i then moves past the group.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The fields a ProbeMatch, Hello or Bye share.
DiscoveredDevice ReadDevice(const pugi::xml_node& node, std::uint32_t source_ip) {
  DiscoveredDevice d;
  d.source_ip = source_ip;
  // The endpoint address is the device's identity: callers drop entries where it is empty, and
  // Discover deduplicates on it.
  d.endpoint = xml::ChildText(xml::Child(node, kAddressingNs, "EndpointReference"), kAddressingNs, "Address");
  d.types = SplitList(xml::ChildText(node, kDiscoveryNs, "Types"));
  d.scopes = SplitList(xml::ChildText(node, kDiscoveryNs, "Scopes"));
  d.xaddrs = SplitList(xml::ChildText(node, kDiscoveryNs, "XAddrs"));
  long long version = 0;
  // MetadataVersion is kept only when it fits in 32 bits; otherwise the default stays.
  if (xml::ParseInt(xml::ChildText(node, kDiscoveryNs, "MetadataVersion"), 0, 0xFFFFFFFFll, version))
    d.metadata_version = static_cast<std::uint32_t>(version);
  return d;
}

// A Bye carries only the endpoint reference, so with_addresses false stops there. Hello and
// ProbeMatch also get Types, Scopes, XAddrs and MetadataVersion.
std::string DeviceFields(const DiscoveredDevice& device, bool with_addresses) {
  std::string out = "<a:EndpointReference><a:Address>" + xml::Escape(device.endpoint) +
                    "</a:Address></a:EndpointReference>";
  if (!with_addresses) return out;
  out += "<d:Types>" + JoinList(device.types) + "</d:Types>";
  out += "<d:Scopes>" + JoinList(device.scopes) + "</d:Scopes>";
  out += "<d:XAddrs>" + JoinList(device.xaddrs) + "</d:XAddrs>";
  out += "<d:MetadataVersion>" + std::to_string(device.metadata_version) + "</d:MetadataVersion>";
  return out;
}

// The XML declaration, the envelope with the namespaces discovery messages use, and the header's
// opening tag.
std::string DiscoveryEnvelopeStart() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"";
  out += kSoapEnvelopeNs;
  out += "\" xmlns:a=\"";
  out += kAddressingNs;
  out += "\" xmlns:d=\"";
  out += kDiscoveryNs;
  out += "\" xmlns:dn=\"";
  out += kNetworkWsdlNs;
  out += "\" xmlns:tds=\"";
  out += kDeviceNs;
  out += "\"><s:Header>";
  return out;
}

// Wraps body in a complete discovery envelope with a fresh MessageID. to and extra_header go in
// unescaped, and their callers pass only fixed text and AppSequence output.
std::string DiscoveryEnvelope(std::string_view action, std::string_view to, std::string_view relates_to,
                              std::string_view extra_header, std::string_view body) {
  std::string out = DiscoveryEnvelopeStart();
  out += "<a:MessageID>" + NewMessageId() + "</a:MessageID>";
  // RelatesTo appears only in replies, where it names the Probe's MessageID.
  if (!relates_to.empty()) out += "<a:RelatesTo>" + xml::Escape(relates_to) + "</a:RelatesTo>";
  out += "<a:To s:mustUnderstand=\"1\">" + std::string(to) + "</a:To>";
  out += "<a:Action s:mustUnderstand=\"1\">" + std::string(kDiscoveryNs) + "/" + std::string(action) +
         "</a:Action>";
  out += extra_header;
  out += "</s:Header><s:Body>";
  out += body;
  out += "</s:Body></s:Envelope>\n";
  return out;
}

// The sequence header that outgoing ProbeMatches, Hello and Bye carry, with both numbers in
// decimal.
std::string AppSequence(std::uint32_t instance_id, std::uint32_t message_number) {
  return "<d:AppSequence s:mustUnderstand=\"1\" InstanceId=\"" + std::to_string(instance_id) +
         "\" MessageNumber=\"" + std::to_string(message_number) + "\"/>";
}

// The envelope's body payload and header when text is a SOAP message; else false.
bool ReadEnvelope(std::string_view text, SoapMessage& message) {
  // Fault replies and envelopes without a body payload also count as unreadable.
  return ParseSoapMessage(text, message, nullptr, kMaxDiscoveryDatagram) && !message.fault && message.payload;
}

// A QName of a Types list as (namespace, local name), resolved at node.
std::pair<std::string, std::string> ResolveQName(const pugi::xml_node& node, std::string_view qname) {
  // For example, "dn:NetworkVideoTransmitter" splits into prefix dn, resolved against the
  // namespace declarations in scope at node, and local name NetworkVideoTransmitter. A name
  // without a colon passes an empty prefix.
  const auto colon = qname.find(':');
  const std::string_view prefix =
      colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
  return {std::string(xml::ResolvePrefix(node, prefix)), std::string(xml::LocalName(qname))};
}

// The namespace of the prefixes the devices' own type lists use.
std::string KnownTypeNamespace(std::string_view qname) {
  // The device's own type list is plain strings with no XML context, so only these two fixed
  // prefixes map to namespaces, and any other prefix gives an empty one.
  if (qname.starts_with("dn:")) return std::string(kNetworkWsdlNs);
  if (qname.starts_with("tds:")) return std::string(kDeviceNs);
  return {};
}

// Matches on whole path segments: wanted "s/a" matches "s/a" and "s/a/b" but not "s/ab", and a
// wanted value ending in "/" matches anything that starts with it.
bool ScopeMatches(std::string_view wanted, std::string_view have) {
  if (!have.starts_with(wanted)) return false;
  return have.size() == wanted.size() || wanted.ends_with("/") || have[wanted.size()] == '/';
}

// Owns one descriptor and closes it on destruction or reset. Copying is deleted, so two objects
// never close the same descriptor.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }
  // Closes any held descriptor first, so reset(-1) just closes and empties the Socket.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Opens a non-blocking IPv4 UDP socket bound to bind_port on all interfaces, or returns -1. Port 0
// lets the system pick one, as the probe socket does.
int OpenUdp(std::uint16_t bind_port, bool reuse) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  // SO_REUSEADDR lets the listen socket bind the shared discovery port even when another socket on
  // the host already uses it.
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Asks for a 4 MiB receive buffer so a burst of replies between polls is not lost, though the
  // kernel may cap the size.
  int buffer = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // Probes stay on the link, as WS-Discovery asks.
  unsigned char ttl = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(bind_port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // No Socket owns the descriptor yet, so it is closed here on bind failure.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A non-zero interface_address picks the outgoing multicast interface, while 0 leaves the choice
// to the system. Success means the whole datagram was accepted by sendto.
bool SendTo(int fd, const ProbeDestination& to, std::string_view bytes) {
  if (to.interface_address != 0) {
    in_addr ifa{};
    ifa.s_addr = htonl(to.interface_address);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof ifa);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(to.port);
  a.sin_addr.s_addr = htonl(to.address);
  return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace

// Picks a plain http XAddr, strips any credentials and rewrites its host to the datagram's source
// address. An XAddr whose host already equals the source returns at once; otherwise the first
// usable XAddr is the fallback. An empty string means none qualified.
std::string DiscoveredDevice::ServiceUrl() const {
  const std::string source = wire::format_ipv4(source_ip);
  std::string fallback;
  for (const auto& x : xaddrs) {
    CURLU* u = curl_url();
    // An allocation failure ends the search with an empty string, even when a fallback was already
    // built.
    if (u == nullptr) return {};
    char* scheme = nullptr;
    char* host = nullptr;
    char* rebuilt = nullptr;
    std::string found;
    // Credentials in an announced address are dropped: they are not ours to send anywhere.
    if (curl_url_set(u, CURLUPART_URL, x.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string_view(scheme) == "http" &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_OPTIONS, nullptr, 0) == CURLUE_OK) {
      // This is a text comparison with the dotted-quad source, so only a host written as that same
      // dotted quad matches, never a host name.
      const bool same = source == host;
      // Only the first qualifying XAddr that does not match is rebuilt as the fallback; later ones
      // are not rebuilt at all.
      if ((same || fallback.empty()) && curl_url_set(u, CURLUPART_HOST, source.c_str(), 0) == CURLUE_OK &&
          curl_url_get(u, CURLUPART_URL, &rebuilt, 0) == CURLUE_OK) {
        (same ? found : fallback) = rebuilt;
      }
    }
    // curl_free ignores null, so each part is released whichever step failed.
    curl_free(scheme);
    curl_free(host);
    curl_free(rebuilt);
    curl_url_cleanup(u);
    if (!found.empty()) return found;
  }
  return fallback;
}

// Returns the percent-decoded value of the first scope under the ONVIF prefix for kind. For
// example, kind "name" with the scope ending "/name/My%20Cam" gives "My Cam". A scope equal to the
// bare prefix is skipped.
std::string DiscoveredDevice::ScopeValue(std::string_view kind) const {
  const std::string prefix = "onvif://www.onvif.org/" + std::string(kind) + "/";
  for (const auto& s : scopes)
    if (s.size() > prefix.size() && s.starts_with(prefix))
      return PercentDecode(std::string_view(s).substr(prefix.size()));
  return {};
}

// A Probe that asks for replies to the sender through the anonymous ReplyTo. An empty types string
// omits Types, which ProbeMatchesDevice treats as no type constraint.
std::string BuildProbe(std::string_view message_id, std::string_view types) {
  std::string out = DiscoveryEnvelopeStart();
  out += "<a:MessageID>" + xml::Escape(message_id) + "</a:MessageID>";
  out += "<a:ReplyTo><a:Address>" + std::string(kAnonymous) + "</a:Address></a:ReplyTo>";
  out += "<a:To s:mustUnderstand=\"1\">" + std::string(kDiscoveryTo) + "</a:To>";
  out += "<a:Action s:mustUnderstand=\"1\">" + std::string(kDiscoveryNs) + "/Probe</a:Action>";
  out += "</s:Header><s:Body><d:Probe>";
  if (!types.empty()) out += "<d:Types>" + xml::Escape(types) + "</d:Types>";
  out += "</d:Probe></s:Body></s:Envelope>\n";
  return out;
}

// Yields devices only from a ProbeMatches whose RelatesTo equals message_id, so replies to other
// probes give an empty list. At most 64 matches are read per datagram.
std::vector<DiscoveredDevice> ParseProbeMatches(std::string_view text, std::string_view message_id,
                                                std::uint32_t source_ip) {
  std::vector<DiscoveredDevice> out;
  SoapMessage message;
  if (!ReadEnvelope(text, message)) return out;
  if (xml::ChildText(message.header, kAddressingNs, "RelatesTo") != message_id) return out;
  if (xml::LocalName(message.payload) != "ProbeMatches" || xml::NamespaceOf(message.payload) != kDiscoveryNs)
    return out;
  for (pugi::xml_node m = message.payload.first_child(); m && out.size() < 64; m = m.next_sibling()) {
    if (m.type() != pugi::node_element || xml::LocalName(m) != "ProbeMatch") continue;
    DiscoveredDevice d = ReadDevice(m, source_ip);
    // Matches without an endpoint address are dropped.
    if (!d.endpoint.empty()) out.push_back(std::move(d));
  }
  return out;
}

// Accepts only a Hello or Bye in the discovery namespace with a non-empty endpoint. Unlike
// ParseProbeMatches, no RelatesTo is checked.
std::optional<Announcement> ParseAnnouncement(std::string_view text, std::uint32_t source_ip) {
  SoapMessage message;
  if (!ReadEnvelope(text, message) || xml::NamespaceOf(message.payload) != kDiscoveryNs) return std::nullopt;
  const std::string_view name = xml::LocalName(message.payload);
  if (name != "Hello" && name != "Bye") return std::nullopt;
  Announcement a;
  a.kind = name == "Hello" ? AnnouncementKind::Hello : AnnouncementKind::Bye;
  a.device = ReadDevice(message.payload, source_ip);
  if (a.device.endpoint.empty()) return std::nullopt;
  return a;
}

// The reply a device sends to a Probe: it relates to the Probe's MessageID and carries the full
// device fields.
std::string BuildProbeMatches(std::string_view relates_to, const DiscoveredDevice& device,
                              std::uint32_t instance_id, std::uint32_t message_number) {
  return DiscoveryEnvelope(
      "ProbeMatches", kAnonymous, relates_to, AppSequence(instance_id, message_number),
      "<d:ProbeMatches><d:ProbeMatch>" + DeviceFields(device, true) + "</d:ProbeMatch></d:ProbeMatches>");
}

std::string BuildHello(const DiscoveredDevice& device, std::uint32_t instance_id,
                       std::uint32_t message_number) {
  return DiscoveryEnvelope("Hello", kDiscoveryTo, {}, AppSequence(instance_id, message_number),
                           "<d:Hello>" + DeviceFields(device, true) + "</d:Hello>");
}

std::string BuildBye(const DiscoveredDevice& device, std::uint32_t instance_id,
                     std::uint32_t message_number) {
  return DiscoveryEnvelope("Bye", kDiscoveryTo, {}, AppSequence(instance_id, message_number),
                           "<d:Bye>" + DeviceFields(device, false) + "</d:Bye>");
}

// Gives nullopt when probe is not a Probe or has no MessageID; otherwise true only if every wanted
// type and every wanted scope is found. message_id is written before matching, so it is set for
// both true and false.
std::optional<bool> ProbeMatchesDevice(std::string_view probe, const DiscoveredDevice& device,
                                       std::string& message_id) {
  SoapMessage message;
  if (!ReadEnvelope(probe, message) || xml::LocalName(message.payload) != "Probe" ||
      xml::NamespaceOf(message.payload) != kDiscoveryNs)
    return std::nullopt;
  message_id = xml::ChildText(message.header, kAddressingNs, "MessageID");
  if (message_id.empty()) return std::nullopt;
  const pugi::xml_node types = xml::Child(message.payload, kDiscoveryNs, "Types");
  for (const std::string& wanted : SplitList(xml::Text(types))) {
    // Wanted types resolve through the Probe's own namespace declarations, while device types use
    // fixed prefixes. For example, a wanted x:Device with x bound to kDeviceNs matches a device
    // type tds:Device.
    const std::pair<std::string, std::string> qname = ResolveQName(types, wanted);
    const bool found = std::any_of(device.types.begin(), device.types.end(), [&](const std::string& have) {
      return xml::LocalName(have) == qname.second && KnownTypeNamespace(have) == qname.first;
    });
    if (!found) return false;
  }
  const pugi::xml_node scopes = xml::Child(message.payload, kDiscoveryNs, "Scopes");
  // Scopes need no namespace resolution, and each wanted scope must segment-match some device
  // scope.
  for (const std::string& wanted : SplitList(xml::Text(scopes))) {
    const bool found = std::any_of(device.scopes.begin(), device.scopes.end(),
                                   [&](const std::string& have) { return ScopeMatches(wanted, have); });
    if (!found) return false;
  }
  return true;
}

// Turns a search scope into probe targets. Loopback goes to the loopback broadcast on port_base
// plus kLoopbackDiscoveryOffset, listed addresses go unicast, and a LAN search gives one multicast
// destination per usable interface address.
std::vector<ProbeDestination> DestinationsForScope(const wire::SearchScope& scope, std::uint16_t port_base) {
  std::vector<ProbeDestination> out;
  const auto loopback_port = static_cast<std::uint16_t>(port_base + kLoopbackDiscoveryOffset);
  switch (scope.kind) {
    case wire::SearchScope::Kind::Loopback:
      out.push_back({wire::kLoopbackBroadcast, loopback_port, 0});
      break;
    case wire::SearchScope::Kind::List:
      for (std::uint32_t a : scope.addresses)
        out.push_back({a, (a >> 24) == 127 ? loopback_port : kDiscoveryPort, 0});
      break;
    case wire::SearchScope::Kind::Lan: {
      ifaddrs* list = nullptr;
      // If getifaddrs fails the LAN search has no destinations, and Discover then returns at once.
      if (::getifaddrs(&list) != 0) break;
      for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        // Only IPv4 interfaces that are up, not loopback and multicast-capable qualify.
        if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if ((it->ifa_flags & IFF_MULTICAST) == 0) continue;
        sockaddr_in a{};
        // ifa_addr is a generic sockaddr pointer already checked to be AF_INET, so it is copied
        // into a sockaddr_in.
        std::memcpy(&a, it->ifa_addr, sizeof a);
        const std::uint32_t address = ntohl(a.sin_addr.s_addr);
        // An address listed on several entries yields only one destination.
        const bool known = std::any_of(out.begin(), out.end(), [&](const ProbeDestination& d) {
          return d.interface_address == address;
        });
        if (address != 0 && !known) out.push_back({kDiscoveryMulticast, kDiscoveryPort, address});
      }
      ::freeifaddrs(list);
      break;
    }
  }
  return out;
}

// stop is checked once per loop pass, which the 100 ms wake cap keeps frequent. stats, when given,
// is written on every return path.
std::vector<DiscoveredDevice> Discover(const DiscoveryOptions& options, const std::atomic<bool>* stop,
                                       DiscoveryStats* stats) {
  DiscoveryStats local;
  std::vector<DiscoveredDevice> found;
  // Port 0 gives this search its own port, so probe replies arrive there.
  Socket probe_socket(OpenUdp(0, false));
  if (probe_socket.get() < 0 || options.destinations.empty()) {
    if (stats) *stats = local;
    return found;
  }
  // Announcements go to the multicast group's port; hear them there while a LAN search runs.
  Socket listen_socket;
  // The listen socket is opened only when some destination is the multicast group, and it joins
  // the group once per such interface. Failed joins are ignored.
  const bool multicast =
      std::any_of(options.destinations.begin(), options.destinations.end(),
                  [](const ProbeDestination& d) { return d.address == kDiscoveryMulticast; });
  if (multicast) {
    listen_socket.reset(OpenUdp(kDiscoveryPort, true));
    for (const auto& d : options.destinations) {
      // If the listen socket could not be opened, the search still runs on the probe socket alone.
      if (listen_socket.get() < 0 || d.address != kDiscoveryMulticast) continue;
      ip_mreq m{};
      m.imr_multiaddr.s_addr = htonl(kDiscoveryMulticast);
      m.imr_interface.s_addr = htonl(d.interface_address);
      ::setsockopt(listen_socket.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
  }

  // Two probes per round, one per device type, each with its own MessageID, so replies to either
  // are accepted.
  const std::string ids[2] = {NewMessageId(), NewMessageId()};
  const std::string probes[2] = {BuildProbe(ids[0], "dn:NetworkVideoTransmitter"),
                                 BuildProbe(ids[1], "tds:Device")};
  const auto start = Clock::now();
  const auto deadline = start + options.deadline;
  // At least one round is sent even when options.probes is zero or negative.
  const int rounds = std::max(1, options.probes);
  int sent_rounds = 0;
  auto next_probe = start, last_probe = start, last_new = start;
  // One byte beyond the limit, so an oversized datagram shows up as n greater than
  // kMaxDiscoveryDatagram instead of being cut to fit.
  std::vector<char> buffer(kMaxDiscoveryDatagram + 1);

  // The first sighting of an endpoint wins, and nothing is added once max_devices is reached. Only
  // a real addition moves last_new, which extends the quiet period.
  auto add = [&](DiscoveredDevice d) {
    auto same = std::find_if(found.begin(), found.end(),
                             [&](const DiscoveredDevice& f) { return f.endpoint == d.endpoint; });
    if (same != found.end()) return;
    if (found.size() >= options.max_devices) return;
    found.push_back(std::move(d));
    last_new = Clock::now();
  };

  while (Clock::now() < deadline) {
    if (stop != nullptr && stop->load()) break;
    auto now = Clock::now();
    if (sent_rounds < rounds && now >= next_probe) {
      for (const auto& to : options.destinations)
        for (const auto& p : probes) local.sent = SendTo(probe_socket.get(), to, p) || local.sent;
      last_probe = Clock::now();
      next_probe = last_probe + options.probe_spacing;
      ++sent_rounds;
      // If all rounds are out and not one datagram left, there is nothing to wait for.
      if (sent_rounds == rounds && !local.sent) break;
    }
    // After the last round, the search ends once both the reply window after the last probe and
    // the quiet period after the last new device have passed. For example, with reply_window 2 s,
    // quiet 1 s and a new device 1.5 s after the last probe, it ends at 2.5 s.
    const auto end = std::max(last_probe + options.reply_window, last_new + options.quiet);
    if (sent_rounds == rounds && now >= end) break;
    auto wake = std::min(sent_rounds < rounds ? next_probe : end, deadline);
    // Waking at least every 100 ms keeps the stop flag responsive.
    wake = std::min(wake, Clock::now() + std::chrono::milliseconds(100));
    pollfd fds[2] = {{probe_socket.get(), POLLIN, 0}, {listen_socket.get(), POLLIN, 0}};
    // The wait is rounded up so poll does not return a millisecond early and make the loop spin.
    const int wait_ms = static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
    // Without a listen socket only the first entry is polled. Timeouts and errors loop back to the
    // deadline checks.
    if (::poll(fds, listen_socket.get() >= 0 ? 2 : 1, wait_ms) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      // Without a listen socket, fds[1] holds -1 and is skipped.
      if (fds[k].fd < 0 || !(fds[k].revents & POLLIN)) continue;
      // Drains the non-blocking socket until recvfrom fails, as it does once no datagram is
      // waiting.
      while (true) {
        sockaddr_in src{};
        socklen_t len = sizeof src;
        const ssize_t n =
            ::recvfrom(fds[k].fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&src), &len);
        if (n < 0) break;
        ++local.datagrams;
        if (static_cast<std::size_t>(n) > kMaxDiscoveryDatagram) {
          ++local.dropped;
          continue;
        }
        const std::string_view text(buffer.data(), static_cast<std::size_t>(n));
        const std::uint32_t source = ntohl(src.sin_addr.s_addr);
        bool used = false;
        // Each datagram is tried against both MessageIDs, and only a ProbeMatches relating to one
        // of them adds devices.
        for (const auto& id : ids) {
          auto matches = ParseProbeMatches(text, id, source);
          for (auto& m : matches) add(std::move(m));
          used = used || !matches.empty();
        }
        // A datagram that is not a match to these probes may be a Hello or Bye, heard on either
        // socket.
        if (!used) {
          if (auto a = ParseAnnouncement(text, source)) {
            used = true;
            if (a->kind == AnnouncementKind::Hello) {
              add(std::move(a->device));
            } else {
              ++local.byes;
              // A Bye removes a device only when both the endpoint and the source address agree,
              // so a Bye from another host for the same endpoint leaves it in place.
              std::erase_if(found, [&](const DiscoveredDevice& f) {
                return f.endpoint == a->device.endpoint && f.source_ip == source;
              });
            }
          }
        }
        // Anything that is neither a match nor an announcement counts as dropped, such as a Probe
        // from another searcher.
        if (!used) ++local.dropped;
      }
    }
  }
  if (stats) *stats = local;
  return found;
}

}  // namespace vla::onvif
