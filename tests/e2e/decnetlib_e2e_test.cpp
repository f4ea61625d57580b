// decNetLib against the simulator on loopback: search, login, upgrade, heartbeat, broadcasts.
#include "decnetlib_e2e.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "decnetlib.h"
#include "device_e2e.h"
#include "vla/wire/bytes.h"

namespace vla::e2e {
namespace {

const char* const kLab = R"(set reply_delay_max=150 reboot_ms=300
decoder ip=127.20.0.1 mac=00:11:22:33:44:01 name=IPCamera kind=camera password=Dec-Pass-1 version=V1.0 wireless=1 dhcp=1
decoder ip=127.20.0.2 mac=00:11:22:33:44:02 kind=0 name=Zeb-IPC password=Dec-Pass-2
nvr ip=127.20.0.3 mac=00:11:22:33:44:03 name="東京 NVR" password=Rec-Pass-3
camera ip=127.20.0.4 mac=00:11:22:33:44:04
)";

TEST(DecNetLibSearch, FindsEachDecoderLibraryDeviceOnceWithItsRecord) {
  SimulatedLan lan(kLab);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();

  auto found = search();
  ASSERT_EQ(found.size(), 3u)
      << "three probes, one record per device; the camera-library device stays silent";
  auto m = by_ip(found);
  ASSERT_TRUE(m.count("127.20.0.1") && m.count("127.20.0.2") && m.count("127.20.0.3"));
  const DeviceEntry& cam = m["127.20.0.1"];
  EXPECT_EQ(wire::field_text(cam.msg.mac), "00:11:22:33:44:01");
  EXPECT_EQ(wire::field_text(cam.msg.version), "V1.0");
  EXPECT_EQ(wire::field_text(cam.msg.dev_name), "IPCamera");
  EXPECT_EQ(cam.msg.data_port, lan.data_port());
  EXPECT_EQ(cam.dev_kind, 0x4A4B0001u);
  EXPECT_EQ(cam.wireless, 1);
  EXPECT_EQ(cam.dhcp_enable, 1);
  for (auto b : cam.reserved_208) EXPECT_EQ(b, 0);
  EXPECT_EQ(m["127.20.0.3"].dev_kind, 0x4A4B0003u);
  EXPECT_EQ(wire::field_text(m["127.20.0.3"].msg.dev_name), "東京 NVR");
}

struct SearchFaultCase {
  const char* name;
  const char* scenario;
  std::vector<std::string> expected_ips;  // what the search must return, in any order
};

void PrintTo(const SearchFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class DecNetLibSearchFaults : public ::testing::TestWithParam<SearchFaultCase> {};

TEST_P(DecNetLibSearchFaults, KeepsGoodRepliesAndDropsTheRest) {
  SimulatedLan lan(std::string("set reply_delay_max=100\n") + GetParam().scenario);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto found = search();
  std::vector<std::string> ips;
  for (const auto& e : found) ips.push_back(wire::field_text(e.msg.ip));
  std::sort(ips.begin(), ips.end());
  auto expected = GetParam().expected_ips;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ips, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DecNetLibSearchFaults,
    ::testing::Values(
        SearchFaultCase{"malformed_replies_dropped",
                        "decoder ip=127.21.0.1 malformed=1\ndecoder ip=127.21.0.2\n",
                        {"127.21.0.2"}},
        SearchFaultCase{
            "lost_replies", "decoder ip=127.21.0.1 loss=1\ndecoder ip=127.21.0.2\n", {"127.21.0.2"}},
        // Both answer from their own address: two records; the application merges by MAC.
        SearchFaultCase{
            "duplicate_mac",
            "decoder ip=127.21.0.1 mac=00:AA:BB:CC:DD:EE\ndecoder ip=127.21.0.2 mac=00:AA:BB:CC:DD:EE\n",
            {"127.21.0.1", "127.21.0.2"}},
        SearchFaultCase{"zero_address", "decoder ip=127.21.0.1 fault=zero-address\n", {"0.0.0.0"}},
        SearchFaultCase{"nobody", "camera ip=127.21.0.1\n", {}}),
    [](const auto& p) { return std::string(p.param.name); });

struct ScopeCase {
  const char* scope;
  std::vector<std::string> expected_ips;
};

// Each scope reaches the devices it names, and a device reached on several paths (a broadcast and
// its own address, as on a host with several network cards) is still one record.
TEST(DecNetLibSearch, GoesWhereTheScopeSaysAndMergesDevicesReachedTwice) {
  SimulatedLan lan("set reply_delay_max=50\ndecoder ip=127.61.0.1\ndecoder ip=127.61.0.2\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  const ScopeCase cases[] = {
      {"loopback", {"127.61.0.1", "127.61.0.2"}},
      {"list:127.61.0.2", {"127.61.0.2"}},
      {"list:127.255.255.255,127.61.0.1", {"127.61.0.1", "127.61.0.2"}},
  };
  for (const auto& c : cases) {
    ScopedEnv scope("VLA_SEARCH_SCOPE", c.scope);
    std::vector<std::string> ips;
    for (const auto& e : search()) ips.push_back(wire::field_text(e.msg.ip));
    std::sort(ips.begin(), ips.end());
    EXPECT_EQ(ips, c.expected_ips) << c.scope;
  }
}

TEST(DecNetLibSearch, StopsAtTheCapacityAndWritesNothingBeyond) {
  SimulatedLan lan("set reply_delay_max=50\ndecoder count=6 ip=127.22.0.1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  std::vector<DeviceEntry> buffer(3);
  std::memset(&buffer[2], 0xAB, sizeof(DeviceEntry));
  EXPECT_EQ(vl_net_searchDevice(buffer.data(), 2), 2);
  const auto* guard = reinterpret_cast<const unsigned char*>(&buffer[2]);
  for (std::size_t i = 0; i < sizeof(DeviceEntry); ++i) ASSERT_EQ(guard[i], 0xAB) << "byte " << i;
}

TEST(DecNetLibSearch, RefusesUnusableArgumentsAndSettings) {
  DeviceEntry one{};
  EXPECT_EQ(vl_net_searchDevice(nullptr, 10), -1);
  EXPECT_EQ(vl_net_searchDevice(&one, 0), -1);
  {
    ScopedEnv scope("VLA_SEARCH_SCOPE", "everywhere");
    EXPECT_EQ(vl_net_searchDevice(&one, 1), -1);
  }
  {
    ScopedEnv base("VLA_PORT_BASE", "-5");
    EXPECT_EQ(vl_net_searchDevice(&one, 1), -1);
  }
}

TEST(DecNetLibLogin, AcceptsTheRightPasswordOnlyAndNeverSendsIt) {
  SimulatedLan lan(
      "decoder ip=127.23.0.1 password=Right-Secret-77\n"
      "decoder ip=127.23.0.2 password=Other-Secret-88 fault=wrong-password\n",
      {}, /*record=*/true);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  const int port = lan.data_port();

  Connection good("127.23.0.1", port, "admin", "Right-Secret-77");
  ASSERT_NE(good.handle, nullptr);
  EXPECT_STREQ(static_cast<const char*>(good.handle) + 4, "127.23.0.1") << "callers read the IP at byte 4";
  EXPECT_EQ(vl_net_userLogin(good.handle), 0);

  Connection wrong("127.23.0.1", port, "admin", "Wrong-Secret-99");
  EXPECT_NE(vl_net_userLogin(wrong.handle), 0);
  Connection refused("127.23.0.2", port, "admin", "Other-Secret-88");
  EXPECT_NE(vl_net_userLogin(refused.handle), 0);
  Connection nobody("127.23.0.9", port, "admin", "Right-Secret-77");
  EXPECT_NE(vl_net_userLogin(nobody.handle), 0);

  ASSERT_TRUE(lan.wait("login-failed", 5s, 2));
  lan.sim->stop();
  std::string wire_bytes = lan.sim->recorded_bytes();
  ASSERT_FALSE(wire_bytes.empty());
  for (const char* secret : {"Right-Secret-77", "Wrong-Secret-99", "Other-Secret-88"})
    EXPECT_EQ(wire_bytes.find(secret), std::string::npos) << secret << " crossed the wire";
}

TEST(DecNetLibLogin, RefusesUnusableConnectionArguments) {
  EXPECT_EQ(vl_net_initServerInfo(nullptr, 80, "admin", ""), nullptr);
  EXPECT_EQ(vl_net_initServerInfo("127.0.0", 80, "admin", ""), nullptr);
  EXPECT_EQ(vl_net_initServerInfo("127.0.0.1", 0, "admin", ""), nullptr);
  EXPECT_EQ(vl_net_initServerInfo("127.0.0.1", 80, nullptr, ""), nullptr);
  int dead = 0;
  auto* fake = static_cast<VL_SERVER_HANDLE>(&dead);
  EXPECT_NE(vl_net_userLogin(fake), 0);
  EXPECT_EQ(vl_net_getHeartbeatStatus(fake), -1);
  EXPECT_EQ(vl_net_deinitServerInfo(fake), -1);
}

int record_progress(int percent, intptr_t user) {
  reinterpret_cast<ProgressLog*>(user)->add(percent);
  return 0;
}

int upgrade(const char* ip, int port, const char* password, const std::string& image, ProgressLog* log) {
  Connection c(ip, port, "admin", password);
  if (vl_net_userLogin(c.handle) != 0) return -100;
  EXPECT_EQ(vl_net_registerUpdateStatusCallback(c.handle, record_progress, reinterpret_cast<intptr_t>(log)),
            0);
  return vl_net_upgradeSystem(c.handle, image.c_str());
}

TEST(DecNetLibUpgrade, ReportsProgressToHundredAndTheDeviceComesBackWithTheNewVersion) {
  // About a quarter of a second on the wire (8 MB/s): a device reports its progress at most every
  // 20 ms, so a fast loopback transfer would leave few percentages in between.
  SimulatedLan lan("set reply_delay_max=50 reboot_ms=300\ndecoder ip=127.24.0.1 version=V1.0 slow=8000000\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "fw.img", {wire::ImageFamily::DecoderCamera, "V2.5.1", 2 * 1024 * 1024});
  ProgressLog log;
  EXPECT_EQ(upgrade("127.24.0.1", lan.data_port(), "admin", image, &log), VL_UPGRADE_OK);
  auto v = log.values();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.back(), 100);
  EXPECT_TRUE(non_decreasing(v));
  EXPECT_GT(v.size(), 3u) << "intermediate percentages are reported";
  ASSERT_TRUE(lan.wait("reboot ip=127.24.0.1"));
  EXPECT_TRUE(search_until_version("127.24.0.1", "V2.5.1"));
}

struct UpgradeFaultCase {
  const char* name;
  const char* device;  // scenario line of 127.25.0.1
  ImageSpec image;
  int expected;
  bool missing_file = false;
};

void PrintTo(const UpgradeFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class DecNetLibUpgradeFaults : public ::testing::TestWithParam<UpgradeFaultCase> {};

TEST_P(DecNetLibUpgradeFaults, EndsWithTheRightResultInBoundedTime) {
  const auto& c = GetParam();
  ScopedEnv stall("VLA_UPGRADE_STALL_MS", "800");
  SimulatedLan lan(std::string("set stall_ms=5000\n") + c.device);
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  std::string path = c.missing_file ? lan.dir.file("absent.img") : write_image(lan.dir, "fw.img", c.image);
  ProgressLog log;
  EXPECT_EQ(upgrade("127.25.0.1", lan.data_port(), "admin", path, &log), c.expected);
  auto v = log.values();
  if (c.expected == VL_UPGRADE_OK) {
    EXPECT_TRUE(!v.empty() && v.back() == 100);
  } else {
    EXPECT_TRUE(v.empty() || v.back() != 100) << "a failed upgrade never reports 100";
  }
}

const ImageSpec kDecoderImage{wire::ImageFamily::DecoderCamera, "V3.0", 4 * 1024 * 1024};

INSTANTIATE_TEST_SUITE_P(
    Faults, DecNetLibUpgradeFaults,
    ::testing::Values(UpgradeFaultCase{"refused", "decoder ip=127.25.0.1 fault=refuse-upgrade\n",
                                       kDecoderImage, VL_UPGRADE_FAILED},
                      UpgradeFaultCase{"wrong_family",
                                       "decoder ip=127.25.0.1\n",
                                       {wire::ImageFamily::Recorder, "V3.0", 64 * 1024},
                                       VL_UPGRADE_FAILED},
                      UpgradeFaultCase{"hash_mismatch",
                                       "decoder ip=127.25.0.1\n",
                                       {wire::ImageFamily::DecoderCamera, "V3.0", 64 * 1024, 0, true},
                                       VL_UPGRADE_FAILED},
                      UpgradeFaultCase{"missing_file", "decoder ip=127.25.0.1\n", kDecoderImage,
                                       VL_UPGRADE_FAILED, true},
                      UpgradeFaultCase{"dropped_at_30", "decoder ip=127.25.0.1 drop_at=30\n", kDecoderImage,
                                       VL_UPGRADE_NETWORK_ERROR},
                      UpgradeFaultCase{"stalled_at_20",
                                       "decoder ip=127.25.0.1 stall_at=20\n",
                                       {wire::ImageFamily::DecoderCamera, "V3.0", 32 * 1024 * 1024},
                                       VL_UPGRADE_NETWORK_ERROR},
                      UpgradeFaultCase{"slow_link",
                                       "decoder ip=127.25.0.1 slow=4000000\n",
                                       {wire::ImageFamily::DecoderCamera, "V3.0", 1024 * 1024},
                                       VL_UPGRADE_OK}),
    [](const auto& p) { return std::string(p.param.name); });

// The image goes from its file straight to the socket. A file cut short while it is being sent
// ends the upgrade as a failure of the file (not a network error, never a success), and the device,
// which never got the whole image, keeps the firmware it runs.
TEST(DecNetLibUpgrade, AnImageFileCutShortWhileItIsSentFails) {
  SimulatedLan lan("decoder ip=127.28.0.1 version=V1.0 slow=4000000\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  constexpr std::size_t kSize = 32 * 1024 * 1024;
  auto image = write_image(lan.dir, "fw.img", {wire::ImageFamily::DecoderCamera, "V6.0", kSize});
  ProgressLog log;
  std::atomic<int> result{-100};
  std::thread worker([&] { result = upgrade("127.28.0.1", lan.data_port(), "admin", image, &log); });
  // The slow device has taken a tenth: the sender is ahead of it by no more than what the socket
  // buffers hold, far from the half where the file now ends.
  EXPECT_TRUE(lan.wait("upgrade-progress ip=127.28.0.1 percent=10"));
  EXPECT_EQ(::truncate(image.c_str(), static_cast<off_t>(wire::kImageHeaderSize + kSize / 2)), 0);
  worker.join();
  EXPECT_EQ(result.load(), VL_UPGRADE_FAILED);
  const auto v = log.values();
  EXPECT_TRUE(v.empty() || v.back() < 100);
  EXPECT_TRUE(search_until_version("127.28.0.1", "V1.0"));
  EXPECT_EQ(lan.sim->count_lines("upgrade-result"), 0u);
}

// A device that takes its image slowly but steadily (flash that writes at 1.2 MB/s, a 256 KiB
// frame every 0.22 s) is not taken for a stalled one. Behind loopback's large socket buffers the
// kernel says "room to write" only once half of what is queued has gone, which at this pace can take
// longer than the 1.5 s stall bound; the bytes the device acknowledges meanwhile are its progress.
// (The bound leaves room for a slow, shared machine: a sanitizer build with other tests beside it.)
TEST(DecNetLibUpgrade, ASlowButSteadyDeviceIsNotTakenForAStalledOne) {
  ScopedEnv stall("VLA_UPGRADE_STALL_MS", "1500");
  SimulatedLan lan("set reboot_ms=100\ndecoder ip=127.24.0.2 slow=1200000\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "fw.img", {wire::ImageFamily::DecoderCamera, "V2.6", 8 * 1024 * 1024});
  ProgressLog log;
  EXPECT_EQ(upgrade("127.24.0.2", lan.data_port(), "admin", image, &log), VL_UPGRADE_OK);
  EXPECT_TRUE(lan.wait("upgrade-result ip=127.24.0.2 result=0")) << "the device took the whole image";
}

TEST(DecNetLibUpgrade, HeartbeatRunsBesideTheUpgradeAndNeverOutlivesTheRelease) {
  SimulatedLan lan("decoder ip=127.26.0.1 slow=3000000\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "fw.img", {wire::ImageFamily::DecoderCamera, "V4.0", 1024 * 1024});
  VL_SERVER_HANDLE h = vl_net_initServerInfo("127.26.0.1", lan.data_port(), "admin", "admin");
  ASSERT_EQ(vl_net_userLogin(h), 0);
  ProgressLog log;
  vl_net_registerUpdateStatusCallback(h, record_progress, reinterpret_cast<intptr_t>(&log));

  std::atomic<int> result{-100};
  std::atomic<bool> released{false};
  std::thread worker([&] {
    result = vl_net_upgradeSystem(h, image.c_str());
    vl_net_userLogout(h);
    vl_net_deinitServerInfo(h);
    released = true;
  });
  // The timer's heartbeat: from this thread, on the same handle, while the worker streams and
  // then releases it. A heartbeat after the release finds the handle dead instead of freed memory.
  int alive_beats = 0;
  while (!released) {
    if (vl_net_getHeartbeatStatus(h) == 0) ++alive_beats;
    std::this_thread::sleep_for(20ms);
  }
  worker.join();
  EXPECT_EQ(result.load(), VL_UPGRADE_OK);
  EXPECT_GT(alive_beats, 0);
  EXPECT_EQ(vl_net_getHeartbeatStatus(h), -1);
}

TEST(DecNetLibUpgrade, ManyDevicesUpgradeAtOnce) {
  constexpr int kDevices = 24;
  SimulatedLan lan("set reboot_ms=200\ndecoder count=24 ip=127.27.0.1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "fw.img", {wire::ImageFamily::DecoderCamera, "V5.0", 1024 * 1024});
  std::vector<std::thread> threads;
  std::vector<ProgressLog> logs(kDevices);
  std::vector<int> results(kDevices, -100);
  for (int i = 0; i < kDevices; ++i) {
    threads.emplace_back([&, i] {
      std::string ip = "127.27.0." + std::to_string(1 + i);
      results[static_cast<std::size_t>(i)] =
          upgrade(ip.c_str(), lan.data_port(), "admin", image, &logs[static_cast<std::size_t>(i)]);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kDevices; ++i) {
    EXPECT_EQ(results[static_cast<std::size_t>(i)], VL_UPGRADE_OK) << "device " << i;
    auto v = logs[static_cast<std::size_t>(i)].values();
    EXPECT_TRUE(!v.empty() && v.back() == 100) << "device " << i;
  }
  EXPECT_EQ(lan.sim->count_lines("upgrade-result"), static_cast<std::size_t>(kDevices));
}

}  // namespace
}  // namespace vla::e2e
