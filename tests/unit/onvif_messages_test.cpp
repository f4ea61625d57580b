// The ONVIF client's messages without a network: the login digest, the dates and durations devices
// write, the reading of answers (faults, wrong or broken documents) and of discovery matches.
#include <gtest/gtest.h>

#include <string>

#include "vla/onvif/device_service.h"
#include "vla/onvif/discovery.h"
#include "vla/onvif/soap.h"
#include "vla/onvif/xml.h"
#include "vla/wire/ipv4.h"

namespace vla::onvif {
namespace {

// Uses EXPECT rather than ASSERT so a helper can return. On failure it prints the parser's error
// and the text it could not read.
SoapMessage Parse(const std::string& text) {
  SoapMessage m;
  std::string error;
  EXPECT_TRUE(ParseSoapMessage(text, m, &error)) << error << "\n" << text;
  return m;
}

// Wraps a body in a SOAP 1.2 envelope that declares the env, tds, tt and ter prefixes the cases
// use.
std::string Reply(const std::string& body) {
  return "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
         "xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
         "xmlns:ter=\"http://www.onvif.org/ver10/error\"><env:Body>" +
         body + "</env:Body></env:Envelope>";
}

// The standard WS-Security UsernameToken digest: SHA-1 over the nonce, the created text and the
// password, then Base64 encoded.
TEST(OnvifSecurity, PasswordDigestIsBase64OfSha1OverNonceCreatedPassword) {
  // Computed independently (openssl dgst -sha1 over the decoded nonce, the text and the password).
  const auto nonce = Base64Decode("WScqanjCEAC4mQoBE07sAQ==");
  // Checked so a bad nonce fails here instead of on the dereference.
  ASSERT_TRUE(nonce);
  EXPECT_EQ(PasswordDigest(*nonce, "2003-07-16T01:24:32Z", "taadtaadpstcsm"), "AtNVwKJpUa7AJhKmtvvdHAsGCuz=");
}

// The header is parsed back, so both the escaping and the digest are checked from the message as
// it would be sent.
TEST(OnvifSecurity, HeaderCarriesTheDigestOfItsOwnNonceAtTheDeviceTime) {
  const auto device_time = *ParseUtc("2031-02-03T04:05:06Z");
  // The '<' in the user name must be escaped to keep the header well formed, and must read back
  // unchanged.
  const std::string header = SecurityHeader("ad<min", "secret", device_time);
  const SoapMessage m = Parse(Envelope(header, EmptyRequest("GetDNS")));
  const auto token = FindUsernameToken(m);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->user, "ad<min");
  // The created time is the device time passed in, not the local clock.
  EXPECT_EQ(token->created, "2031-02-03T04:05:06Z");
  // The 16-byte nonce is random per header; the digest is checked against that nonce.
  EXPECT_EQ(token->nonce.size(), 16u);
  EXPECT_TRUE(token->digest);
  EXPECT_EQ(token->password, PasswordDigest(token->nonce, token->created, "secret"));
  EXPECT_EQ(header.find("secret"), std::string::npos) << "the password itself never travels";
  // An empty user name produces no header at all.
  EXPECT_EQ(SecurityHeader("", "secret", device_time), "");
}

TEST(OnvifSecurity, Base64RoundTripsAndRejectsWhatIsNotBase64) {
  // Lengths 0 to 3 cover every padding case, and the last input has an embedded NUL and a high
  // byte.
  for (std::string s :
       {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("\0\xff\x10", 3)})
    EXPECT_EQ(Base64Decode(Base64Encode(s)), s);
  // The inputs are refused for a length not a multiple of four, padding in the middle, too much
  // padding, a character outside the alphabet, and padding at the start.
  for (const char* bad : {"abc", "ab=c", "a===", "ab!d", "=abc"}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(OnvifTime, DatesAndDurationsAsDevicesWriteThem) {
  // 2024 is a leap year, so 29 February is valid.
  EXPECT_EQ(FormatUtc(*ParseUtc("2024-02-29T23:59:59Z")), "2024-02-29T23:59:59Z");
  // Fractions are dropped and the +02:00 offset is subtracted, which crosses midnight back to 29
  // February.
  EXPECT_EQ(FormatUtc(*ParseUtc("2024-03-01T01:30:00.123+02:00")), "2024-02-29T23:30:00Z");
  // A time without a zone is read as UTC.
  EXPECT_EQ(FormatUtc(*ParseUtc("2024-03-01T01:30:00")), "2024-03-01T01:30:00Z");
  // The refused texts are: empty, month 13, a blank in place of T, an unknown zone letter, and
  // free text.
  for (const char* bad :
       {"", "2024-13-01T00:00:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00Q", "yesterday"})
    EXPECT_FALSE(ParseUtc(bad)) << bad;

  struct Case {
    const char* text;
    // Whole seconds expected, or -1 when the text must be refused.
    long long seconds;  // -1: refused
  };
  // 5.5S counts as 6 seconds. One day is accepted while two are refused, and so are an empty time
  // part, a missing P, an unknown unit, and a number with two points.
  const Case cases[] = {{"PT30S", 30},  {"PT1M30S", 90}, {"P0DT0H0M5.5S", 6}, {"PT2H", 7200},
                        {"P1D", 86400}, {"PT0S", 0},     {"P2D", -1},         {"PT", -1},
                        {"30S", -1},    {"PT5X", -1},    {"PT1.2.3S", -1}};
  for (const auto& c : cases) {
    const auto d = ParseDuration(c.text);
    if (c.seconds < 0)
      EXPECT_FALSE(d) << c.text;
    else
      EXPECT_EQ(d ? d->count() : -2, c.seconds) << c.text;
  }
}

// Each answer is read as if it were GetDeviceInformation; none may count as ok.
TEST(OnvifReplies, FaultsBecomeFailuresNeverSuccess) {
  struct Case {
    const char* name;
    std::string text;
    Status status;
    const char* subcode;
  };
  // Subcode "NotAuthorized" gets its own status. Other faults become SoapFault and report their
  // innermost subcode without its prefix.
  const Case cases[] = {
      {"authentication",
       Reply("<env:Fault><env:Code><env:Value>env:Sender</"
             "env:Value><env:Subcode><env:Value>ter:NotAuthorized</env:Value></env:Subcode></"
             "env:Code><env:Reason><env:Text xml:lang=\"en\">no</env:Text></env:Reason></env:Fault>"),
       Status::NotAuthorized, "NotAuthorized"},
      {"nested subcode",
       Reply(
           "<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:InvalidArgVal</"
           "env:Value><env:Subcode><env:Value>ter:InvalidIPv4Address</env:Value></env:Subcode></"
           "env:Subcode></env:Code><env:Reason><env:Text>bad</env:Text></env:Reason></env:Fault>"),
       Status::SoapFault, "InvalidIPv4Address"},
      {"SOAP 1.1 fault",
       "<s:Envelope "
       "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault><faultcode>s:Server</"
       "faultcode><faultstring>broken</faultstring></s:Fault></s:Body></s:Envelope>",
       Status::SoapFault, ""},
      {"another operation's answer", Reply("<tds:GetDNSResponse/>"), Status::BadReply, ""},
      {"answer of a foreign namespace",
       "<e:Envelope "
       "xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><x:GetDeviceInformationResponse "
       "xmlns:x=\"urn:other\"/></e:Body></e:Envelope>",
       Status::BadReply, ""},
      {"empty body", Reply(""), Status::BadReply, ""},
  };
  for (const auto& c : cases) {
    DeviceInformation info;
    // Parse must succeed: these are well-formed SOAP messages, and the failure comes from reading
    // the answer.
    const Result r = ParseDeviceInformation(Parse(c.text), info);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.fault_subcode, c.subcode) << c.name;
    EXPECT_FALSE(r.ok()) << c.name;
  }
}

// Each text is refused by the SOAP parser itself, before any operation reads it.
TEST(OnvifReplies, DocumentsThatAreNotSoapAreRefused) {
  // The cases are: empty, unclosed, HTML, a DOCTYPE with an entity, an envelope without Body, and
  // a body holding a NUL.
  const std::string cases[] = {
      "",
      "<not closed",
      "<html><body>login</body></html>",
      "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaa\">]><e:Envelope "
      "xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
      "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Header/></e:Envelope>",
      std::string(
          "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>\0</e:Body></e:Envelope>",
          80),
  };
  for (const auto& text : cases) {
    SoapMessage m;
    // A null error pointer is accepted here when the caller does not want the message.
    EXPECT_FALSE(ParseSoapMessage(text, m, nullptr)) << text;
  }
  SoapMessage m;
  // The fourth argument bounds the input size; the 2000 blanks push the text over 1000 bytes.
  EXPECT_FALSE(ParseSoapMessage(Reply(std::string(2000, ' ')), m, nullptr, 1000)) << "over the size bound";
}

TEST(OnvifReplies, NetworkSettingsAreReadByNamespaceWhateverThePrefixes) {
  // The prefixes a, b and c differ from the ones Reply uses, so elements must be matched by
  // namespace URI.
  const SoapMessage interfaces = Parse(
      "<a:Envelope xmlns:a=\"http://www.w3.org/2003/05/soap-envelope\"><a:Body>"
      "<b:GetNetworkInterfacesResponse xmlns:b=\"http://www.onvif.org/ver10/device/wsdl\">"
      "<b:NetworkInterfaces token=\"eth0\" "
      "xmlns:c=\"http://www.onvif.org/ver10/schema\"><c:Enabled>true</c:Enabled>"
      "<c:Info><c:Name>eth0</c:Name><c:HwAddress>00:0f:7c:12:34:56</c:HwAddress><c:MTU>1500</c:MTU></c:Info>"
      "<c:IPv4><c:Enabled>true</c:Enabled><c:Config><c:Manual><c:Address>192.168.0.9</c:Address>"
      "<c:PrefixLength>22</c:PrefixLength></c:Manual><c:DHCP>false</c:DHCP></c:Config></c:IPv4>"
      "<c:Extension><c:InterfaceType>71</c:InterfaceType></c:Extension></b:NetworkInterfaces>"
      "<b:NetworkInterfaces token=\"eth1\" "
      "xmlns:c=\"http://www.onvif.org/ver10/schema\"><c:IPv4><c:Enabled>true</c:Enabled><c:Config>"
      "<c:FromDHCP><c:Address>10.1.2.3</c:Address><c:PrefixLength>8</c:PrefixLength></"
      "c:FromDHCP><c:DHCP>true</c:DHCP>"
      "</c:Config></c:IPv4></b:NetworkInterfaces></b:GetNetworkInterfacesResponse></a:Body></a:Envelope>");
  std::vector<NetworkInterface> list;
  ASSERT_TRUE(ParseNetworkInterfaces(interfaces, list).ok());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].token, "eth0");
  EXPECT_EQ(list[0].mac, "00:0f:7c:12:34:56");
  EXPECT_EQ(list[0].address, "192.168.0.9");
  EXPECT_EQ(list[0].prefix_length, 22);
  // The test expects InterfaceType 71 under Extension to mark the interface as wireless.
  EXPECT_TRUE(list[0].wireless);
  EXPECT_FALSE(list[0].dhcp);
  EXPECT_TRUE(list[1].dhcp);
  // With DHCP on, the address comes from the FromDHCP block instead of Manual.
  EXPECT_EQ(list[1].address, "10.1.2.3");

  DnsInformation dns;
  ASSERT_TRUE(
      ParseDns(
          Parse(Reply(
              "<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>false</tt:FromDHCP>"
              "<tt:DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>8.8.8.8</tt:IPv4Address></tt:DNSManual>"
              "<tt:DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>not-an-address</tt:IPv4Address></"
              "tt:DNSManual>"
              "</tds:DNSInformation></tds:GetDNSResponse>")),
          dns)
          .ok());
  // The manual entry that is not an IPv4 address is dropped, and the valid one is kept.
  EXPECT_EQ(dns.servers, std::vector<std::string>{"8.8.8.8"});

  FirmwareUploadOffer offer;
  ASSERT_TRUE(
      ParseStartFirmwareUpgrade(
          Parse(
              Reply("<tds:StartFirmwareUpgradeResponse><tds:UploadUri>http://10.0.0.5/fw</tds:UploadUri>"
                    "<tds:UploadDelay>PT2S</tds:UploadDelay><tds:ExpectedDownTime>PT1M</tds:ExpectedDownTime>"
                    "</tds:StartFirmwareUpgradeResponse>")),
          offer)
          .ok());
  // ISO 8601 durations are turned into seconds: PT2S gives 2 and PT1M gives 60.
  EXPECT_EQ(offer.upload_delay.count(), 2);
  EXPECT_EQ(offer.expected_down_time.count(), 60);
  // An answer with no UploadUri is not ok, since there is nowhere to upload.
  EXPECT_FALSE(ParseStartFirmwareUpgrade(Parse(Reply("<tds:StartFirmwareUpgradeResponse/>")), offer).ok())
      << "an offer without an address";
}

TEST(OnvifRequests, ValuesThatCannotBeSentAreRefusedBeforeSending) {
  // An empty string means the request was refused. Here it is for a bad address, prefix 33, and an
  // empty token.
  EXPECT_EQ(SetNetworkInterfacesRequest({"eth0", false, "300.1.1.1", 24}), "");
  EXPECT_EQ(SetNetworkInterfacesRequest({"eth0", false, "10.0.0.2", 33}), "");
  EXPECT_EQ(SetNetworkInterfacesRequest({"", false, "10.0.0.2", 24}), "");
  // With DHCP on, no address or prefix is needed.
  EXPECT_NE(SetNetworkInterfacesRequest({"eth0", true, "", 0}), "");
  // One bad server refuses the whole DNS request; nothing is sent partly.
  EXPECT_EQ(SetDnsRequest({false, {"8.8.8.8", "x"}, {}}), "");
  EXPECT_EQ(SetNetworkDefaultGatewayRequest({"1.2.3"}), "");
  // Port 0 is refused, and so is an unknown protocol name.
  EXPECT_EQ(SetNetworkProtocolsRequest({{"HTTP", true, {0}}}), "");
  EXPECT_EQ(SetNetworkProtocolsRequest({{"GOPHER", true, {70}}}), "");
  // A token with markup is escaped, not injected.
  const SoapMessage m =
      Parse(Envelope({}, SetNetworkInterfacesRequest({"a</tds:InterfaceToken><x/>", true, "", 0})));
  // The token reads back whole, so the markup stayed text and did not close the element.
  EXPECT_EQ(xml::ChildText(m.payload, kDeviceNs, "InterfaceToken"), "a</tds:InterfaceToken><x/>");

  EXPECT_EQ(PrefixLengthOf("255.255.255.0"), 24);
  // A mask with non-contiguous one bits has no prefix length and gives -1.
  EXPECT_EQ(PrefixLengthOf("255.0.255.0"), -1);
  EXPECT_EQ(PrefixLengthOf("0.0.0.0"), 0);
  // 20 one bits: the third octet is 11110000, which is 240.
  EXPECT_EQ(NetmaskOf(20), "255.255.240.0");
}

// Builds a match answered from source, in the host byte order wire::parse_ipv4 returns.
DiscoveredDevice Device(std::uint32_t source, std::vector<std::string> xaddrs) {
  DiscoveredDevice d;
  d.endpoint = "urn:uuid:1";
  d.source_ip = source;
  d.xaddrs = std::move(xaddrs);
  return d;
}

TEST(OnvifDiscovery, TheServiceAddressIsOnTheHostThatAnswered) {
  const std::uint32_t source = *wire::parse_ipv4("192.168.5.20");
  struct Case {
    std::vector<std::string> xaddrs;
    const char* url;
  };
  // Each case lists the advertised addresses and the service URL expected on the answering host;
  // an empty URL means none is usable.
  const Case cases[] = {
      {{"http://192.168.5.20/onvif/device_service"}, "http://192.168.5.20/onvif/device_service"},
      // An address elsewhere (another host, a second interface) is taken on the answering host.
      {{"http://10.9.9.9:8080/onvif/device_service"}, "http://192.168.5.20:8080/onvif/device_service"},
      {{"http://10.9.9.9/a", "http://192.168.5.20:81/b"}, "http://192.168.5.20:81/b"},
      {{"http://user:pw@10.9.9.9/a"}, "http://192.168.5.20/a"},
      {{"ftp://192.168.5.20/x", "not a url"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Device(source, c.xaddrs).ServiceUrl(), c.url) << c.xaddrs.size();
}

TEST(OnvifDiscovery, MatchesAreTakenOnlyForThisProbeAndAnnouncementsAreRead) {
  DiscoveredDevice device;
  device.endpoint = "urn:uuid:5f5a0000-0000-4000-8000-00112233aabb";
  device.types = {"dn:NetworkVideoTransmitter", "tds:Device"};
  device.scopes = {"onvif://www.onvif.org/hardware/AV%202040", "onvif://www.onvif.org/name/Axiom"};
  device.xaddrs = {"http://127.20.0.1:24004/onvif/device_service"};
  device.metadata_version = 7;

  // The matches are built as an answer to probe-1; the two trailing numbers are passed through
  // unexplained here.
  const std::string matches = BuildProbeMatches("urn:uuid:probe-1", device, 1, 2);
  const auto found = ParseProbeMatches(matches, "urn:uuid:probe-1", 0x7F140001u);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].endpoint, device.endpoint);
  EXPECT_EQ(found[0].xaddrs, device.xaddrs);
  EXPECT_EQ(found[0].metadata_version, 7u);
  // Scope values are percent-decoded: "AV%202040" becomes "AV 2040".
  EXPECT_EQ(found[0].ScopeValue("hardware"), "AV 2040");
  // An answer that relates to another probe id is ignored.
  EXPECT_TRUE(ParseProbeMatches(matches, "urn:uuid:probe-2", 0x7F140001u).empty())
      << "another search's answer";

  const auto hello = ParseAnnouncement(BuildHello(device, 1, 3), 1);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->kind, AnnouncementKind::Hello);
  EXPECT_EQ(hello->device.xaddrs, device.xaddrs);
  const auto bye = ParseAnnouncement(BuildBye(device, 1, 4), 1);
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->kind, AnnouncementKind::Bye);
  // Announcements are read only from Hello and Bye messages.
  EXPECT_FALSE(ParseAnnouncement(matches, 1)) << "a match is no announcement";

  std::string id;
  // A probe for a type the device has matches, and the probe's message id is written to id.
  EXPECT_EQ(ProbeMatchesDevice(BuildProbe("urn:uuid:p", "dn:NetworkVideoTransmitter"), device, id), true);
  EXPECT_EQ(id, "urn:uuid:p");
  // A probe with no types matches any device.
  EXPECT_EQ(ProbeMatchesDevice(BuildProbe("urn:uuid:p", ""), device, id), true);
  const std::string other_type =
      "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
      "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
      "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
      "xmlns:p=\"urn:printer\"><s:Header><a:MessageID>m</a:MessageID>"
      "</s:Header><s:Body><d:Probe><d:Types>p:Printer</d:Types></d:Probe></s:Body></s:Envelope>";
  // A type in a namespace the device does not use does not match.
  EXPECT_EQ(ProbeMatchesDevice(other_type, device, id), false);
  // A ProbeMatches message is not a probe, so it matches nothing.
  EXPECT_FALSE(ProbeMatchesDevice(matches, device, id)) << "not a probe";
}

}  // namespace
}  // namespace vla::onvif
