/*
 * Runs the ONVIF search on a thread of its own and turns what it finds into list rows. Begin
 * starts Run, which discovers devices, keeps one per answering address, reads each one's details
 * with ReadDevice on up to parallel_ threads, and stores them in found_ under mutex_. Append
 * copies found_ under the same lock, leaves out devices the existing rows already show, fills free
 * slots of the search state, and refills the directory with exactly the devices it made rows for.
 */
#include "onvif/onvif_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "devlibs/onvif_client.h"
#include "discovery/search_state.h"
#include "i18n/translation_catalogue.h"
#include "platform/text.h"
#include "vl_api.h"
#include "vla/onvif/device_service.h"
#include "vla/wire/ipv4.h"

namespace vla::onvif_app {
namespace {

int PortOf(const std::string& url) {
  // "http://host:port/..." or "http://host/..."
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return 80;
  const auto host_end = url.find_first_of("/?#", scheme + 3);
  const std::string authority =
      url.substr(scheme + 3, host_end == std::string::npos ? std::string::npos : host_end - scheme - 3);
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos) return url.starts_with("https") ? 443 : 80;
  const int port = std::atoi(authority.c_str() + colon + 1);
  return port > 0 && port <= 65535 ? port : 80;
}

// The whole field is zeroed and at most N-1 bytes are copied, so the last byte always stays a
// terminator. Example: a 20-character text in a 16-byte field keeps its first 15 characters.
template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load();
}

}  // namespace

OnvifSearch::OnvifSearch(devlibs::IOnvifClient& client, OnvifDirectory& directory)
    : client_(client), directory_(directory) {}

// Joining here keeps the search thread from outliving the client, the directory and found_.
OnvifSearch::~OnvifSearch() {
  Wait();
}

void OnvifSearch::SetCredentials(std::string user, std::string password) {
  user_ = std::move(user);
  password_ = std::move(password);
}

void OnvifSearch::SetParallel(int devices) {
  parallel_ = std::max(1, devices);
}

// Any previous run is joined first, so only one search thread ever writes found_.
void OnvifSearch::Begin(const std::atomic<bool>* stop) {
  Wait();
  {
    std::lock_guard lock(mutex_);
    found_.clear();
  }
  thread_ = std::thread([this, stop] { Run(stop); });
}

void OnvifSearch::Wait() {
  if (thread_.joinable()) thread_.join();
}

OnvifDevice OnvifSearch::ReadDevice(const onvif::DiscoveredDevice& found, const std::atomic<bool>* stop) {
  OnvifDevice d;
  d.ip = wire::format_ipv4(found.source_ip);
  d.service_url = found.ServiceUrl();
  d.service_port = PortOf(d.service_url);
  d.endpoint = found.endpoint;
  // What discovery named, until the device tells more.
  d.type_text = found.ScopeValue("hardware");
  // This naming from the discovery scopes stays if the device later refuses the login.
  if (d.type_text.empty()) d.type_text = found.ScopeValue("name");
  const onvif::Target target{d.service_url, user_, password_};
  // The first call also tests the login; on failure the device is still returned with its address,
  // so it gets a row that carries the problem.
  onvif::Result r = client_.GetDeviceInformation(target, d.info);
  if (!r.ok()) {
    d.problem = r.Text();
    return d;  // a refused login or an unreachable device: the rest would fail the same way
  }
  // The blank is added only when both parts are present. Example: "Acme" and "X1" give "Acme X1",
  // while "Acme" alone gives "Acme".
  const std::string maker_model =
      d.info.manufacturer + (d.info.manufacturer.empty() || d.info.model.empty() ? "" : " ") + d.info.model;
  if (!maker_model.empty()) d.type_text = maker_model;
  // A device that was stopped here keeps its address and discovery name, so it is still listed.
  if (Stopped(stop)) return d;
  std::vector<onvif::NetworkInterface> interfaces;
  // If no interface matches the address and none is enabled, the MAC, mask, DHCP and wireless
  // fields keep their defaults.
  if ((r = client_.GetNetworkInterfaces(target, interfaces)).ok()) {
    // The interface that holds the answering address; else the first enabled one.
    auto it =
        std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.address == d.ip; });
    if (it == interfaces.end())
      it = std::find_if(interfaces.begin(), interfaces.end(), [](const auto& i) { return i.enabled; });
    if (it != interfaces.end()) {
      d.interface_token = it->token;
      d.mac = NormalMac(it->mac);
      d.netmask = onvif::NetmaskOf(it->prefix_length);
      d.dhcp = it->dhcp;
      d.wireless = it->wireless;
    }
  } else if (d.problem.empty()) {
    d.problem = r.Text();
  }
  std::vector<std::string> gateways;
  // Failures of the gateway, DNS and protocol queries are not recorded: the fields keep their
  // defaults, and the web port stays 80.
  if (client_.GetNetworkDefaultGateway(target, gateways).ok() && !gateways.empty())
    d.gateway = gateways.front();
  onvif::DnsInformation dns;
  if (client_.GetDns(target, dns).ok()) {
    d.dns_manual = !dns.from_dhcp;
    if (!dns.servers.empty()) d.dns1 = dns.servers[0];
    if (dns.servers.size() > 1) d.dns2 = dns.servers[1];
  }
  std::vector<onvif::NetworkProtocol> protocols;
  if (client_.GetNetworkProtocols(target, protocols).ok()) {
    // The loop does not break, so the last enabled HTTP entry with ports wins.
    for (const auto& p : protocols)
      if (p.name == "HTTP" && p.enabled && !p.ports.empty()) d.web_port = p.ports.front();
  }
  return d;
}

void OnvifSearch::Run(const std::atomic<bool>* stop) {
  // Without usable settings found_ stays as Begin left it, empty.
  const auto settings = wire::parse_net_settings(std::getenv(VL_SCOPE_ENV), std::getenv(VL_PORT_BASE_ENV));
  if (!settings) return;  // the libraries refuse the same settings
  onvif::DiscoveryOptions options;
  options.destinations = onvif::DestinationsForScope(settings->scope, settings->ports.decoder_discovery);
  std::vector<onvif::DiscoveredDevice> found = client_.Discover(options, stop);
  // One device per answering address: the first endpoint there.
  std::unordered_set<std::uint32_t> sources;
  // The empty-URL test comes first and short-circuits, so an entry without a service URL never
  // claims its address. A later entry at the same address that has a URL can still be kept.
  std::erase_if(found, [&](const onvif::DiscoveredDevice& d) {
    return d.ServiceUrl().empty() || !sources.insert(d.source_ip).second;
  });

  std::vector<OnvifDevice> devices(found.size());
  std::atomic<std::size_t> next{0};
  // The shared counter hands each index out once. Once stop is set, the unread slots keep an empty
  // ip and are removed below.
  auto work = [&] {
    for (std::size_t i; (i = next++) < found.size() && !Stopped(stop);)
      devices[i] = ReadDevice(found[i], stop);
  };
  std::vector<std::thread> workers;
  // The calling thread works too, so count-1 extra threads start. Example: parallel_ 8 with 3
  // devices starts 2 threads; with none found the loop ends at once.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(parallel_), found.size());
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
  work();
  for (auto& w : workers) w.join();
  std::erase_if(devices, [](const OnvifDevice& d) { return d.ip.empty(); });
  std::lock_guard lock(mutex_);
  found_ = std::move(devices);
}

std::vector<listview::RowTexts> OnvifSearch::Append(
    discovery::SearchState& state, std::size_t first_free,
    const std::unordered_map<std::u16string, std::u16string>& listed) {
  // The directory is rebuilt from scratch, so it lists only the devices that get a row below.
  directory_.Clear();
  std::vector<OnvifDevice> devices;
  {
    std::lock_guard lock(mutex_);
    devices = found_;
  }
  std::unordered_set<std::string> macs;
  std::unordered_set<std::u16string> listed_ips;
  for (const auto& [mac, ip] : listed) {
    macs.insert(NormalMac(platform::Utf16ToUtf8(mac)));
    listed_ips.insert(ip);
  }
  // In address order among themselves, after the libraries' rows.
  std::sort(devices.begin(), devices.end(), [](const OnvifDevice& a, const OnvifDevice& b) {
    // An address that does not parse sorts as 0, ahead of every readable one.
    return wire::parse_ipv4(a.ip).value_or(0) < wire::parse_ipv4(b.ip).value_or(0);
  });
  const std::u16string wire_text = i18n::Translate(u"wire");
  const std::u16string wireless_text = i18n::Translate(u"wireless");
  std::vector<listview::RowTexts> rows;
  std::size_t index = first_free;
  for (OnvifDevice& d : devices) {
    // Rows stop at the state's capacity; the remaining devices get neither a row nor a directory
    // entry.
    if (index >= discovery::kCapacity) break;
    if (listed_ips.count(platform::Utf8ToUtf16(d.ip)) != 0) continue;  // ours wins
    // The MAC set is seeded with the listed rows' MACs, so inserting here both skips devices
    // already shown and keeps later duplicates of this search out.
    if (!d.mac.empty() && !macs.insert(d.mac).second) continue;        // ours wins, and one row per MAC
    DeviceEntry& e = state.Results()[index];
    std::memset(&e, 0, sizeof e);
    Put(e.msg.ip, d.ip);
    Put(e.msg.mac, d.mac);
    Put(e.msg.netmask, d.netmask);
    Put(e.msg.gateway, d.gateway);
    Put(e.msg.version, d.info.firmware_version);
    Put(e.msg.dns1, d.dns1);
    Put(e.msg.dns2, d.dns2);
    e.msg.dns_enable = d.dns_manual ? 1 : 0;
    e.msg.web_port = static_cast<std::uint16_t>(d.web_port);
    e.msg.data_port = static_cast<std::uint32_t>(d.service_port);
    e.dhcp_enable = d.dhcp ? 1 : 0;
    e.wireless = d.wireless ? 1 : 0;
    Put(e.dev_type, std::string("ONVIF"));
    // When the state refuses the row, index is not advanced, so the next device overwrites this
    // slot.
    if (!state.AddOnvifRow(index)) continue;
    ++index;
    const std::string port = std::to_string(d.service_port);
    rows.push_back(listview::RowTexts{
        std::u16string(),
        platform::Utf8ToUtf16(d.ip),
        std::u16string(port.begin(), port.end()),
        std::u16string(),
        platform::Utf8ToUtf16(d.type_text.empty() ? "ONVIF" : d.type_text),
        d.wireless ? wireless_text : wire_text,
        platform::Utf8ToUtf16(d.netmask),
        platform::Utf8ToUtf16(d.gateway),
        platform::Utf8ToUtf16(d.mac),
        platform::Utf8ToUtf16(d.info.firmware_version),
        std::u16string(),
    });
    // The device is moved only after its row has been built from it, which keeps the directory in
    // the same order as the rows.
    directory_.Add(std::move(d));
  }
  return rows;
}

}  // namespace vla::onvif_app
