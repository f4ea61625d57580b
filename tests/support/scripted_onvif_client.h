// A scripted ONVIF client: devices by service address, each with what it answers, and every call
// recorded. For the tests of the ONVIF search, the network parameter commands and the upgrade route.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devlibs/onvif_client.h"

namespace vla::test {

// One scripted device. Calls reach it when discovered.ServiceUrl() equals the target's url.
struct ScriptedOnvifDevice {
  onvif::DiscoveredDevice discovered;  // source_ip and xaddrs name the device
  std::string password = "admin";      // the login it takes (user "admin")
  onvif::DeviceInformation info;
  std::vector<onvif::NetworkInterface> interfaces;
  std::vector<std::string> gateways;
  onvif::DnsInformation dns;
  std::vector<onvif::NetworkProtocol> protocols;
  // Write returns this unchanged once the device and login match. Read signals success with a
  // default Result, so leaving this at its default makes the Set calls succeed.
  onvif::Result fail_set;  // what every Set operation answers (Ok: it takes them)
};

class ScriptedOnvifClient final : public devlibs::IOnvifClient {
 public:
  std::vector<ScriptedOnvifDevice> devices;
  std::vector<std::string> calls;  // "Operation url"

  // Records only how many destinations were asked for, ignores the rest of the options and the
  // cancel flag, and returns every scripted device in list order whatever its password.
  std::vector<onvif::DiscoveredDevice> Discover(const onvif::DiscoveryOptions& options,
                                                const std::atomic<bool>*) override {
    Record("Discover", std::to_string(options.destinations.size()));
    std::vector<onvif::DiscoveredDevice> out;
    for (const auto& d : devices) out.push_back(d.discovered);
    return out;
  }
  onvif::Result GetDeviceInformation(const onvif::Target& t, onvif::DeviceInformation& out) override {
    return Read("GetDeviceInformation", t, [&](ScriptedOnvifDevice& d) { out = d.info; });
  }
  onvif::Result GetNetworkInterfaces(const onvif::Target& t,
                                     std::vector<onvif::NetworkInterface>& out) override {
    return Read("GetNetworkInterfaces", t, [&](ScriptedOnvifDevice& d) { out = d.interfaces; });
  }
  onvif::Result GetDns(const onvif::Target& t, onvif::DnsInformation& out) override {
    return Read("GetDNS", t, [&](ScriptedOnvifDevice& d) { out = d.dns; });
  }
  onvif::Result GetNetworkDefaultGateway(const onvif::Target& t, std::vector<std::string>& out) override {
    return Read("GetNetworkDefaultGateway", t, [&](ScriptedOnvifDevice& d) { out = d.gateways; });
  }
  onvif::Result GetNetworkProtocols(const onvif::Target& t,
                                    std::vector<onvif::NetworkProtocol>& out) override {
    return Read("GetNetworkProtocols", t, [&](ScriptedOnvifDevice& d) { out = d.protocols; });
  }
  onvif::Result SetNetworkInterfaces(const onvif::Target& t, const onvif::InterfaceSetting& s,
                                     bool&) override {
    return Write("SetNetworkInterfaces " + s.token + " " + s.address + "/" + std::to_string(s.prefix_length) +
                     (s.dhcp ? " dhcp" : ""),
                 t);
  }
  onvif::Result SetDns(const onvif::Target& t, const onvif::DnsInformation& dns) override {
    std::string servers;
    for (const auto& s : dns.servers) servers += " " + s;
    return Write(std::string("SetDNS") + (dns.from_dhcp ? " dhcp" : " manual") + servers, t);
  }
  // Only the first gateway appears in the record; an empty list records the bare operation name.
  onvif::Result SetNetworkDefaultGateway(const onvif::Target& t, const std::vector<std::string>& g) override {
    return Write("SetNetworkDefaultGateway" + (g.empty() ? std::string() : " " + g.front()), t);
  }
  // Only the first protocol's name and its first port are recorded.
  onvif::Result SetNetworkProtocols(const onvif::Target& t,
                                    const std::vector<onvif::NetworkProtocol>& p) override {
    return Write("SetNetworkProtocols " + p.front().name + " " + std::to_string(p.front().ports.front()), t);
  }
  onvif::Result SystemReboot(const onvif::Target& t, std::string&) override {
    return Write("SystemReboot", t);
  }
  onvif::Result SetSystemFactoryDefault(const onvif::Target& t, bool hard) override {
    return Write(hard ? "SetSystemFactoryDefault Hard" : "SetSystemFactoryDefault Soft", t);
  }
  // Progress is reported only when the write succeeds: 50 of 100, then 100 of 100, both before
  // returning. The cancel flag and the error text are not touched.
  onvif::Result UpgradeFirmware(const onvif::Target& t, const std::string& path,
                                const onvif::ProgressCallback& progress, const std::atomic<bool>*,
                                std::string&) override {
    onvif::Result r = Write("UpgradeFirmware " + path, t);
    if (r.ok() && progress) {
      progress(50, 100);
      progress(100, 100);
    }
    return r;
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls;
  }

 private:
  void Record(const std::string& what, const std::string& where) {
    std::lock_guard lock(mutex_);
    calls.push_back(what + " " + where);
  }
  // Linear search; the first device whose service url matches wins, so a later entry with the same
  // address is never reached.
  ScriptedOnvifDevice* Find(const onvif::Target& t) {
    for (auto& d : devices)
      if (d.discovered.ServiceUrl() == t.url) return &d;
    return nullptr;
  }
  // Every call is recorded first, even those that fail. A missing device gives ConnectFailed
  // before credentials are checked. The user must be exactly "admin" and the password must match.
  // Only then does fill run, so out is left untouched on any failure.
  template <typename Fill>
  onvif::Result Read(const std::string& what, const onvif::Target& t, Fill fill) {
    Record(what, t.url);
    ScriptedOnvifDevice* d = Find(t);
    if (d == nullptr) return onvif::Result::Failure(onvif::Status::ConnectFailed, "no device there");
    if (t.user != "admin" || t.password != d->password)
      return onvif::Result::Failure(onvif::Status::NotAuthorized, "Sender not Authorized");
    fill(*d);
    return {};
  }
  // Applies the same checks as Read but returns fail_set. Set calls never change the scripted
  // state, so later reads still return the original values.
  onvif::Result Write(const std::string& what, const onvif::Target& t) {
    Record(what, t.url);
    ScriptedOnvifDevice* d = Find(t);
    if (d == nullptr) return onvif::Result::Failure(onvif::Status::ConnectFailed, "no device there");
    if (t.user != "admin" || t.password != d->password)
      return onvif::Result::Failure(onvif::Status::NotAuthorized, "Sender not Authorized");
    return d->fail_set;
  }

  std::mutex mutex_;
};

// A device at ip with a service address there, a MAC and a maker and model.
inline ScriptedOnvifDevice OnvifDeviceAt(const std::string& ip, std::uint32_t ip_value,
                                         const std::string& mac, const std::string& maker,
                                         const std::string& model) {
  // The ip text and ip_value are not checked against each other. The text goes into xaddrs and the
  // interface address, and the number only into source_ip.
  ScriptedOnvifDevice d;
  // The endpoint carries the MAC, so devices built with distinct MACs get distinct endpoints.
  d.discovered.endpoint = "urn:uuid:" + mac;
  d.discovered.source_ip = ip_value;
  d.discovered.xaddrs = {"http://" + ip + ":8899/onvif/device_service"};
  d.discovered.scopes = {"onvif://www.onvif.org/hardware/" + model};
  d.info = {maker, model, "3.1.4", "SN1", "HW"};
  onvif::NetworkInterface i;
  i.token = "if0";
  i.mac = mac;
  i.address = ip;
  i.prefix_length = 24;
  i.ipv4_enabled = true;
  d.interfaces = {i};
  // Gateway, DNS server and protocol are the same for every device made here, whatever ip is; a
  // test needing other values overwrites them.
  d.gateways = {"192.168.1.1"};
  d.dns.servers = {"192.168.1.2"};
  d.protocols = {{"HTTP", true, {8080}}};
  return d;
}

}  // namespace vla::test
