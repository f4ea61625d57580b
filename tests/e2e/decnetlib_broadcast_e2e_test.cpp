// decNetLib's setting broadcasts against the simulator: set-IP, restore default and factory, and
// the cases in which no device acknowledges.
#include <cstring>
#include <string>

#include "decnetlib_e2e.h"
#include "device_e2e.h"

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
