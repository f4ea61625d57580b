// The ONVIF client library against the simulator's ONVIF devices on loopback: discovery, every
// operation, settings that stay, firmware by both routes, and the failures a real site has (wrong
// password, a device's wrong clock, SOAP faults, a slow device, broken XML, nobody listening).
#include <gtest/gtest.h>

#include <atomic>

#include "device_e2e.h"
#include "vla/onvif/client.h"
#include "vla/onvif/discovery.h"

namespace vla::e2e {
namespace {

using onvif::Client;
using onvif::Status;
using onvif::Target;

// Eight devices on 127.40.0.x. Six are onvif lines, .3 is a decoder with onvif=1 and a shifted
// clock, and .4 is a decoder with no ONVIF at all. Each fault sits on its own address, so a test
// case picks its failure by picking an address. reboot_ms=300 bounds how long a rebooted device
// stays away.
constexpr char kScenario[] = R"(set reply_delay_max=50 reboot_ms=300
onvif ip=127.40.0.1 mac=00:0F:7C:00:00:01 maker="Axiom Vision" hardware="AV-2040 Dome" version=5.4.0 password=pw1
onvif ip=127.40.0.2 mac=00:0F:7C:00:00:02 maker=Northwind hardware=NW-500 onvif=legacy password=pw2
decoder ip=127.40.0.3 mac=00:0F:7C:00:00:03 onvif=1 password=pw3 clock_offset=-40000000
decoder ip=127.40.0.4 mac=00:0F:7C:00:00:04
onvif ip=127.40.0.5 mac=00:0F:7C:00:00:05 fault=onvif-fault password=pw5
onvif ip=127.40.0.6 mac=00:0F:7C:00:00:06 fault=onvif-malformed password=pw6
onvif ip=127.40.0.7 mac=00:0F:7C:00:00:07 onvif_delay=3000 password=pw7
onvif ip=127.40.0.8 mac=00:0F:7C:00:00:08 fault=wrong-password password=pw8
)";

// Every test in the suite shares one simulator. A test that changes a device must put it back, as
// the settings test does with its factory reset, or the tests after it see the change.
class OnvifClientE2e : public ::testing::Test {
 protected:
  // Created once per suite with new so it outlives each test. TearDownTestSuite deletes it and
  // clears the pointer.
  static void SetUpTestSuite() { lan_ = new SimulatedLan(kScenario); }
  static void TearDownTestSuite() {
    delete lan_;
    lan_ = nullptr;
  }
  // If the simulator never came up, every test stops here and prints the simulator's own failure
  // text.
  void SetUp() override { ASSERT_TRUE(lan_->ready()) << lan_->sim->failure(); }

  // Every device serves ONVIF on the same port, derived from the simulator's port base. Devices
  // differ only by their loopback address.
  static std::uint16_t service_port() { return wire::ports_for_base(lan_->sim->port_base()).onvif_service; }
  static Target At(const std::string& ip, const std::string& password, const std::string& user = "admin") {
    return Target{"http://" + ip + ":" + std::to_string(service_port()) + "/onvif/device_service", user,
                  password};
  }

  static SimulatedLan* lan_;
};
SimulatedLan* OnvifClientE2e::lan_ = nullptr;

TEST_F(OnvifClientE2e, DiscoveryOnLoopbackFindsEveryOnvifDeviceOnceAtItsOwnAddress) {
  onvif::DiscoveryOptions options;
  // The "loopback" scope becomes probe destinations on the simulator's port base, so discovery
  // reaches the simulator's devices and nothing else.
  options.destinations =
      onvif::DestinationsForScope(*wire::parse_search_scope("loopback"), lan_->sim->port_base());
  onvif::DiscoveryStats stats;
  const auto found = onvif::Discover(options, nullptr, &stats);
  EXPECT_TRUE(stats.sent);
  // Keyed by source address so single devices can be looked up. The size check runs on found
  // itself, so a device answering twice would push it from 7 to 8.
  std::map<std::string, onvif::DiscoveredDevice> by_ip;
  for (const auto& d : found) by_ip[wire::format_ipv4(d.source_ip)] = d;
  // Seven is the eight scenario lines minus the plain decoder at .4.
  EXPECT_EQ(found.size(), 7u) << "every ONVIF device once (the plain decoder does not speak ONVIF)";
  EXPECT_EQ(by_ip.count("127.40.0.4"), 0u);
  ASSERT_EQ(by_ip.count("127.40.0.1"), 1u);
  const auto& first = by_ip["127.40.0.1"];
  // The advertised service URL must equal the one At builds: the device's own address, the
  // simulator's service port and the device_service path.
  EXPECT_EQ(first.ServiceUrl(), At("127.40.0.1", "").url);
  EXPECT_EQ(first.ScopeValue("hardware"), "AV-2040 Dome");
  EXPECT_EQ(first.endpoint, "urn:uuid:5f5a0000-0000-4000-8000-000f7c000001");

  // A list scope probes each named address only.
  options.destinations =
      onvif::DestinationsForScope(*wire::parse_search_scope("list:127.40.0.2"), lan_->sim->port_base());
  // Default arguments: no callback and no stats.
  const auto one = onvif::Discover(options);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(wire::format_ipv4(one[0].source_ip), "127.40.0.2");
}

TEST_F(OnvifClientE2e, EveryReadWorksEvenWithTheDevicesClockYearsOff) {
  Client client;
  // 127.40.0.3 runs more than a year behind: a digest made with our own clock would be refused.
  for (const auto& [ip, password, maker] :
       {std::tuple{"127.40.0.1", "pw1", "Axiom Vision"}, std::tuple{"127.40.0.3", "pw3", "VLA Sim"}}) {
    const Target t = At(ip, password);
    onvif::DeviceInformation info;
    // The streamed message calls GetDeviceInformation a second time, only to get the error text
    // when the first call failed.
    ASSERT_TRUE(client.GetDeviceInformation(t, info).ok())
        << ip << ": " << client.GetDeviceInformation(t, info).Text();
    EXPECT_EQ(info.manufacturer, maker);
    std::vector<onvif::NetworkInterface> interfaces;
    ASSERT_TRUE(client.GetNetworkInterfaces(t, interfaces).ok());
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].address, ip);
    EXPECT_EQ(interfaces[0].prefix_length, 8);
    EXPECT_FALSE(interfaces[0].mac.empty());
    onvif::DnsInformation dns;
    ASSERT_TRUE(client.GetDns(t, dns).ok());
    // The DNS server and default gateway are simulator defaults, the same for both devices. The
    // settings test changes these for .1 and restores them.
    EXPECT_EQ(dns.servers, std::vector<std::string>{"127.0.0.53"});
    std::vector<std::string> gateways;
    ASSERT_TRUE(client.GetNetworkDefaultGateway(t, gateways).ok());
    EXPECT_EQ(gateways, std::vector<std::string>{"127.0.0.1"});
    std::vector<onvif::NetworkProtocol> protocols;
    ASSERT_TRUE(client.GetNetworkProtocols(t, protocols).ok());
    ASSERT_FALSE(protocols.empty());
    EXPECT_EQ(protocols[0].name, "HTTP");
    EXPECT_EQ(protocols[0].ports, std::vector<int>{80});
  }
  onvif::SystemClock::time_point device_time;
  // This call takes only the URL and no credentials, so the clock can be read without a login.
  // That is the one read the login check at the end of the failures test allows.
  ASSERT_TRUE(client.GetSystemDateAndTime(At("127.40.0.3", "").url, device_time).ok());
  // Confirms .3's clock is over a year behind our own. This is why the logins in the loop above
  // prove the client does not build its digest from local time.
  EXPECT_LT(device_time, onvif::SystemClock::now() - std::chrono::hours(24 * 365));
}

TEST_F(OnvifClientE2e, FailuresAreReportedAsWhatTheyAre) {
  onvif::Timeouts quick;
  // The slow device has onvif_delay=3000 in the scenario, more than this 1000 ms exchange limit,
  // so it must time out rather than answer late.
  quick.exchange = std::chrono::milliseconds(1000);
  Client client(quick);
  struct Case {
    const char* name;
    Target target;
    Status status;
  };
  // Each case isolates one failure. "nobody listening" uses port base + 9 on .1, where no service
  // is expected. The gopher URL is rejected as an argument before any connection is made.
  const Case cases[] = {
      {"wrong password", At("127.40.0.1", "not-pw1"), Status::NotAuthorized},
      {"unknown user", At("127.40.0.1", "pw1", "nobody"), Status::NotAuthorized},
      {"a device that refuses every password", At("127.40.0.8", "pw8"), Status::NotAuthorized},
      {"SOAP fault", At("127.40.0.5", "pw5"), Status::SoapFault},
      {"malformed XML", At("127.40.0.6", "pw6"), Status::BadReply},
      {"slow device", At("127.40.0.7", "pw7"), Status::Timeout},
      {"nobody listening",
       Target{"http://127.40.0.1:" + std::to_string(lan_->sim->port_base() + 9) + "/onvif/device_service",
              "admin", "pw1"},
       Status::ConnectFailed},
      {"not a device address", Target{"gopher://127.40.0.1/", "admin", "pw1"}, Status::InvalidArgument},
  };
  for (const auto& c : cases) {
    onvif::DeviceInformation info;
    const onvif::Result r = client.GetDeviceInformation(c.target, info);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.Text();
    // Every failing status must also carry a non-empty explanation.
    EXPECT_FALSE(r.Text().empty());
  }
  // Without a login, only the clock may be read.
  onvif::DeviceInformation info;
  // An empty user and password are refused even for the plain device-information read.
  EXPECT_EQ(client.GetDeviceInformation(At("127.40.0.1", "", ""), info).status, Status::NotAuthorized);
}

TEST_F(OnvifClientE2e, SettingsChangedOverOnvifStayAndTheDeviceMoves) {
  Client client;
  Target t = At("127.40.0.1", "pw1");
  ASSERT_TRUE(client.SetDns(t, {false, {"127.0.0.9", "127.0.0.10"}, {}}).ok());
  ASSERT_TRUE(client.SetNetworkDefaultGateway(t, {"127.0.0.254"}).ok());
  // The calls after this still reach the service port that At builds, and they succeed. The HTTP
  // port of 8081 only changes what GetNetworkProtocols reports.
  ASSERT_TRUE(client.SetNetworkProtocols(t, {{"HTTP", true, {8081}}}).ok());
  onvif::DnsInformation dns;
  ASSERT_TRUE(client.GetDns(t, dns).ok());
  EXPECT_EQ(dns.servers, (std::vector<std::string>{"127.0.0.9", "127.0.0.10"}));
  std::vector<onvif::NetworkProtocol> protocols;
  ASSERT_TRUE(client.GetNetworkProtocols(t, protocols).ok());
  EXPECT_EQ(protocols[0].ports, std::vector<int>{8081});
  // A refused value is a fault, and nothing changes.
  bool reboot = true;
  // eth9 is not an interface of this device, so the set is refused as a SOAP fault. The next line
  // sends the same values with eth0 and succeeds, so only the token caused the refusal.
  EXPECT_EQ(client.SetNetworkInterfaces(t, {"eth9", false, "127.40.1.1", 16}, reboot).status,
            Status::SoapFault);

  // reboot starts true. The call clears it, which shows the device applied the change without
  // asking for a reboot.
  ASSERT_TRUE(client.SetNetworkInterfaces(t, {"eth0", false, "127.40.1.1", 16}, reboot).ok());
  EXPECT_FALSE(reboot);
  // Waits for the simulator's log of the move before the new address is used.
  EXPECT_TRUE(lan_->wait("onvif-set-network old=127.40.0.1 new=127.40.1.1"));
  const Target moved = At("127.40.1.1", "pw1");
  std::vector<onvif::NetworkInterface> interfaces;
  ASSERT_TRUE(client.GetNetworkInterfaces(moved, interfaces).ok());
  EXPECT_EQ(interfaces[0].prefix_length, 16);

  // Back to the scenario's settings: the device returns to its own address.
  ASSERT_TRUE(client.SetSystemFactoryDefault(moved, true).ok());
  EXPECT_TRUE(lan_->wait("restore-factory old=127.40.1.1 ip=127.40.0.1"));
  ASSERT_TRUE(client.GetDns(t, dns).ok());
  EXPECT_EQ(dns.servers, std::vector<std::string>{"127.0.0.53"});
}

TEST_F(OnvifClientE2e, FirmwareByUploadAndByAttachmentThenTheNewVersionAfterTheReboot) {
  Client client;
  struct Case {
    const char* ip;
    const char* password;
    const char* version;
  };
  // .2 is the legacy ONVIF device. The two devices fail a bad image with different statuses below
  // (HttpError against SoapFault), which shows they take different upgrade routes.
  for (const Case& c : {Case{"127.40.0.1", "pw1", "5.5.0"}, Case{"127.40.0.2", "pw2", "5.6.0"}}) {
    const Target t = At(c.ip, c.password);
    const std::string image = write_image(lan_->dir, std::string("fw-") + c.version,
                                          {wire::ImageFamily::Onvif, c.version, 300 * 1024, 0, false});
    // The progress callback keeps only the latest sent and total byte counts. The checks read the
    // final values.
    std::atomic<std::uint64_t> sent{0}, total{0};
    std::string message;
    const onvif::Result r = client.UpgradeFirmware(
        t, image, [&](std::uint64_t s, std::uint64_t n) { sent = s, total = n; }, nullptr, message);
    ASSERT_TRUE(r.ok()) << c.ip << ": " << r.Text();
    // total must exceed the 307200 payload bytes handed to write_image, so the transfer counts
    // more than the bare payload.
    EXPECT_GT(total.load(), 300u * 1024) << c.ip;
    EXPECT_EQ(sent.load(), total.load()) << c.ip;
    // The simulator's log must show result 0 with the new version, followed by a reboot with
    // reason onvif.
    EXPECT_TRUE(lan_->wait(std::string("upgrade-result ip=") + c.ip + " result=0 version=" + c.version));
    EXPECT_TRUE(lan_->wait(std::string("reboot ip=") + c.ip + " reason=onvif"));
    onvif::DeviceInformation info;
    onvif::Result read;
    // Polls up to 100 times at 100 ms (about 10 s) while the device reboots, keeping the last
    // result for the failure message.
    for (int i = 0; i < 100 && !(read = client.GetDeviceInformation(t, info)).ok(); ++i)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(read.ok()) << read.Text();
    EXPECT_EQ(info.firmware_version, c.version);
  }
  // An image the device refuses (another family) is a failure on both routes.
  const std::string wrong =
      write_image(lan_->dir, "fw-wrong", {wire::ImageFamily::Recorder, "9.9", 1024, 0, false});
  std::string message;
  // The same refused image fails on both routes, each with its own status: an HTTP error on .1 and
  // a SOAP fault on .2.
  EXPECT_EQ(client.UpgradeFirmware(At("127.40.0.1", "pw1"), wrong, {}, nullptr, message).status,
            Status::HttpError);
  EXPECT_EQ(client.UpgradeFirmware(At("127.40.0.2", "pw2"), wrong, {}, nullptr, message).status,
            Status::SoapFault);
  // A path with no file behind it is an argument error.
  EXPECT_EQ(
      client.UpgradeFirmware(At("127.40.0.2", "pw2"), lan_->dir.file("missing"), {}, nullptr, message).status,
      Status::InvalidArgument);
}

TEST_F(OnvifClientE2e, RebootTakesTheDeviceAwayForItsRebootTime) {
  Client client;
  std::string message;
  // Only the reply message and the simulator's reboot log are checked. The device is not read
  // afterwards, because it is away for reboot_ms.
  ASSERT_TRUE(client.SystemReboot(At("127.40.0.3", "pw3"), message).ok());
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(lan_->wait("reboot ip=127.40.0.3 reason=onvif"));
}

}  // namespace
}  // namespace vla::e2e
