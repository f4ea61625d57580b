// decNetLib's setting broadcasts against the simulator: set-IP, restore default and factory, and
// the cases in which no device acknowledges.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "decnetlib_e2e.h"
#include "device_e2e.h"
#include "vla/wire/datagram.h"

namespace vla::e2e {
namespace {

_msg_broadcast_t as_found(const DeviceEntry& e) {
  return e.msg;
}

_msg_setip_t set_ip_record(const DeviceEntry& e, const char* new_ip) {
  _msg_setip_t m{};
  std::memcpy(&m, &e.msg, 136);  // the as-found head
  m.new_dev_class = e.msg.dev_class;
  m.new_data_port = e.msg.data_port;
  wire::set_field(m.new_ip, new_ip);
  wire::set_field(m.new_netmask, "255.0.0.0");
  wire::set_field(m.new_gateway, "127.0.0.1");
  std::memcpy(m.new_version, e.msg.version, sizeof m.new_version);
  std::memcpy(m.old_dns1, e.msg.dns1, 16);
  std::memcpy(m.old_dns2, e.msg.dns2, 16);
  m.old_dns_enable = e.msg.dns_enable;
  m.old_web_port = e.msg.web_port;
  wire::set_field(m.new_dns1, "127.0.0.53");
  wire::set_field(m.new_dns2, "0.0.0.0");
  m.new_dns_enable = 1;
  m.new_web_port = 8081;
  return m;
}

TEST(DecNetLibBroadcast, SetIpIsAcknowledgedAndTheDeviceAnswersAtItsNewAddress) {
  SimulatedLan lan("set reply_delay_max=50\ndecoder ip=127.28.0.1 mac=00:11:22:33:55:01 password=admin\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto found = by_ip(search());
  ASSERT_EQ(found.count("127.28.0.1"), 1u);
  EXPECT_GE(vl_net_broadcastSetIp(set_ip_record(found["127.28.0.1"], "127.28.0.77")), 0);

  auto after = by_ip(search());
  EXPECT_EQ(after.count("127.28.0.1"), 0u);
  ASSERT_EQ(after.count("127.28.0.77"), 1u);
  EXPECT_EQ(after["127.28.0.77"].msg.web_port, 8081);
  Connection moved("127.28.0.77", static_cast<int>(after["127.28.0.77"].msg.data_port), "admin", "admin");
  EXPECT_EQ(vl_net_userLogin(moved.handle), 0) << "the device's session service moved with it";
}

// A UDP socket of its own on a loopback address (a new source port each time: a new socket, as a
// replaying host would use), sending one datagram and collecting the acknowledgements of its id.
std::vector<wire::SettingAck> send_from_new_socket(const char* from, std::uint16_t port,
                                                   const wire::Bytes& datagram, std::uint32_t id) {
  std::vector<wire::SettingAck> acks;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(*wire::parse_ipv4(from));
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(wire::kLoopbackBroadcast);
  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  const auto until = std::chrono::steady_clock::now() + 600ms;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    std::uint8_t buffer[2048];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) continue;
    auto d = wire::decode_datagram(wire::ByteView(buffer, static_cast<std::size_t>(n)));
    if (d && d->type == wire::DatagramType::SettingAck && d->id == id)
      if (auto ack = wire::decode_setting_ack(d->payload)) acks.push_back(*ack);
  }
  ::close(fd);
  return acks;
}

// A captured request sent again from a new socket (another port, another host) is the same
// request: it is acknowledged again with the first result, but the device acts on it once.
TEST(DecNetLibBroadcast, ARequestReplayedFromANewSocketIsAcknowledgedButNotActedOnTwice) {
  SimulatedLan lan("set reply_delay_max=50\ndecoder ip=127.28.1.1 mac=00:11:22:33:66:01\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto found = by_ip(search());
  ASSERT_EQ(found.count("127.28.1.1"), 1u);
  const std::uint16_t port = wire::ports_for_base(lan.sim->port_base()).decoder_discovery;
  const std::uint32_t id = 0x5EED0001u;
  const wire::Bytes restore =
      wire::encode_restore(wire::DatagramType::RestoreDefault, id, as_found(found["127.28.1.1"]));

  for (const char* from : {"127.0.0.1", "127.0.0.1", "127.44.0.9"}) {
    auto acks = send_from_new_socket(from, port, restore, id);
    ASSERT_EQ(acks.size(), 1u) << from;
    EXPECT_EQ(acks[0].result, 0);
  }
  EXPECT_TRUE(lan.wait("restore-default", 2s));
  EXPECT_EQ(lan.sim->count_lines("restore-default"), 1u);
}

// The simulator cannot listen on the data port a set-IP asks for: it refuses (bad request), and the
// device stays at its address and port, where it still answers.
TEST(DecNetLibBroadcast, SetIpToADataPortTheDeviceCannotServeIsRefusedAndTheDeviceStays) {
  SimulatedLan lan("set reply_delay_max=50\ndecoder ip=127.28.2.1 mac=00:11:22:33:77:01 password=admin\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto found = by_ip(search());
  ASSERT_EQ(found.count("127.28.2.1"), 1u);

  // Another program holds a port; the set-IP asks for it.
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
  _msg_setip_t m = set_ip_record(found["127.28.2.1"], "127.28.2.77");
  m.new_data_port = ntohs(a.sin_port);
  EXPECT_EQ(vl_net_broadcastSetIp(m), wire::setting_call_result(1));
  ::close(holder);

  auto after = by_ip(search());
  EXPECT_EQ(after.count("127.28.2.77"), 0u);
  ASSERT_EQ(after.count("127.28.2.1"), 1u);
  EXPECT_EQ(after["127.28.2.1"].msg.data_port, found["127.28.2.1"].msg.data_port);
  Connection stayed("127.28.2.1", static_cast<int>(after["127.28.2.1"].msg.data_port), "admin", "admin");
  EXPECT_EQ(vl_net_userLogin(stayed.handle), 0);
}

struct BroadcastCase {
  const char* name;
  const char* device;
  int which;  // 0 set-IP, 1 restore default, 2 restore factory
  bool wrong_mac = false;
  const char* new_ip = "127.29.0.50";
  bool expect_ack = true;
};

void PrintTo(const BroadcastCase& c, std::ostream* os) {
  *os << c.name;
}

class DecNetLibBroadcastCases : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(DecNetLibBroadcastCases, ResultSaysWhetherTheAddressedDeviceAcknowledged) {
  const auto& c = GetParam();
  SimulatedLan lan(std::string("set reply_delay_max=50\n") + c.device);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto found = search();
  ASSERT_EQ(found.size(), 1u);
  DeviceEntry e = found[0];
  if (c.wrong_mac) wire::set_field(e.msg.mac, "00:00:00:00:00:00");
  int r = c.which == 0   ? vl_net_broadcastSetIp(set_ip_record(e, c.new_ip))
          : c.which == 1 ? vl_net_broadcastDefaultSetting(as_found(e))
                         : vl_net_broadcastFactorySetting(as_found(e));
  if (c.expect_ack) {
    EXPECT_GE(r, 0);
  } else {
    EXPECT_LT(r, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecNetLibBroadcastCases,
    ::testing::Values(
        BroadcastCase{"restore_default", "decoder ip=127.29.0.1\n", 1},
        BroadcastCase{"restore_factory", "decoder ip=127.29.0.1\n", 2},
        BroadcastCase{"no_acknowledgement", "decoder ip=127.29.0.1 fault=no-ack\n", 1, false, "", false},
        BroadcastCase{"set_ip_no_acknowledgement", "decoder ip=127.29.0.1 fault=no-ack\n", 0, false,
                      "127.29.0.50", false},
        BroadcastCase{"other_mac_is_silent", "decoder ip=127.29.0.1\n", 1, true, "", false},
        BroadcastCase{"unusable_new_address_refused", "decoder ip=127.29.0.1\n", 0, false, "0.0.0.0", false},
        // Listed as 0.0.0.0, such a device can still be given an address.
        BroadcastCase{"zero_address_device", "decoder ip=127.29.0.1 fault=zero-address\n", 0, false,
                      "127.29.0.50"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vla::e2e
