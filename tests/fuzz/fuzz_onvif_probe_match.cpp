// WS-Discovery datagrams as the ONVIF search receives them from strangers: ProbeMatches (for one
// search's message id), Hello and Bye, and the service address taken from what they announce, which
// must always be on the answering host.
#include <curl/curl.h>

#include "fuzz_support.h"
#include "vla/onvif/discovery.h"

using namespace vla;

namespace {

constexpr std::uint32_t kSource = 0xC0A8010Au;  // 192.168.1.10
constexpr char kMessageId[] = "urn:uuid:00000000-0000-4000-8000-000000000001";

// A service address never names another host than the one that answered.
void CheckDevice(const onvif::DiscoveredDevice& d) {
  VLA_FUZZ_REQUIRE(d.source_ip == kSource);
  const std::string url = d.ServiceUrl();
  if (url.empty()) return;
  CURLU* u = curl_url();
  char* host = nullptr;
  VLA_FUZZ_REQUIRE(curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK);
  VLA_FUZZ_REQUIRE(curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK);
  VLA_FUZZ_REQUIRE(std::string_view(host) == "192.168.1.10");
  curl_free(host);
  curl_url_cleanup(u);
  (void)d.ScopeValue("hardware");
  (void)d.ScopeValue("name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& d : onvif::ParseProbeMatches(text, kMessageId, kSource)) CheckDevice(d);
  if (auto a = onvif::ParseAnnouncement(text, kSource)) CheckDevice(a->device);
  // The simulator's side: is it a probe for this device?
  onvif::DiscoveredDevice self;
  self.endpoint = "urn:uuid:1";
  self.types = {"dn:NetworkVideoTransmitter", "tds:Device"};
  self.scopes = {"onvif://www.onvif.org/hardware/X"};
  std::string id;
  (void)onvif::ProbeMatchesDevice(text, self, id);
  return 0;
}
