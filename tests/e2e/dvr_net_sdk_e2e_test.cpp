// DVR_NET_SDK against the simulator: login record, background upgrade polled like the application
// does, reconnect of a broken upgrade, clean-up while upgrades run.
#include <cstring>
#include <string>
#include <thread>

#include "device_e2e.h"
#include "dvr_net_sdk.h"
#include "vla/wire/bytes.h"

namespace vla::e2e {
namespace {

class DvrNetSdk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(NET_SDK_Init(), 0);
    // Each test starts with a single connect attempt; ConnectAttemptsAreHonouredAgainstADeadPort
    // raises the count for its own logins.
    NET_SDK_SetConnectTime(1600, 1);
    // A second argument of 0 keeps broken upgrades from being restarted, which
    // ABrokenUpgradeIsANetworkFailureWithoutReconnect relies on when it counts exactly one
    // upgrade-begin.
    NET_SDK_SetReconnect(15000, 0);
  }
  // Runs after every test, including the ones that already called NET_SDK_Cleanup themselves.
  void TearDown() override { NET_SDK_Cleanup(); }
};

// Success is progress 100, Network is a progress value outside 0..100, and Failure is the state
// dropping to 0 or the poll limit running out.
enum class Ending { Success, Network, Failure };

// The recorder worker's loop: state, then progress, until an ending (bounded by `limit` polls).
Ending poll_upgrade(std::int32_t handle, std::vector<int>* seen = nullptr, int limit = 600) {
  // A state of 0 before the first progress read means the upgrade ended without ever running.
  if (NET_SDK_GetUpgradeState(handle) == 0) return Ending::Failure;
  for (int i = 0; i < limit; ++i) {
    int p = NET_SDK_GetUpgradeProgress(handle);
    if (seen != nullptr) seen->push_back(p);
    if (p == 100) return Ending::Success;
    // The unsigned cast folds negative codes into the same test as values above 100: -1 becomes
    // 4294967295, so it counts as a network ending.
    if (static_cast<unsigned>(p) > 100u) return Ending::Network;
    std::this_thread::sleep_for(50ms);
    // Progress is read before this state check, so a final 100 is returned as Success before the
    // state falls to 0; test 240 expects 0 only after the outcome has been read.
    if (NET_SDK_GetUpgradeState(handle) == 0) return Ending::Failure;
  }
  // With 600 polls of 50 ms, this is reached after roughly 30 s; the non-fatal failure also makes
  // the caller's EXPECT fail through the Failure return.
  ADD_FAILURE() << "upgrade still running";
  return Ending::Failure;
}

TEST_F(DvrNetSdk, LoginFillsTheDeviceRecordAndRefusesAWrongPassword) {
  SimulatedLan lan("nvr ip=127.40.0.1 name=\"Склад 2\" channels=16 version=R4.1 password=Rec-Secret-1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  NET_SDK_DEVICEINFO info{};
  std::int32_t id = NET_SDK_Login("127.40.0.1", lan.data_port(), "admin", "Rec-Secret-1", &info);
  ASSERT_GT(id, 0);
  EXPECT_EQ(info.kind, 0x4A4B0003u);
  EXPECT_EQ(info.channel_count, 16);
  EXPECT_EQ(wire::field_text(info.name), "Склад 2");
  EXPECT_EQ(wire::field_text(info.firmware_version), "R4.1");
  // A wrong password and an address with no device both give 0 rather than a login id.
  EXPECT_EQ(NET_SDK_Login("127.40.0.1", lan.data_port(), "admin", "wrong", &info), 0);
  EXPECT_EQ(NET_SDK_Login("127.40.0.2", lan.data_port(), "admin", "Rec-Secret-1", &info), 0);
  EXPECT_NE(NET_SDK_Logout(id), 0);
  EXPECT_TRUE(lan.wait("logout ip=127.40.0.1", 5s));
  EXPECT_EQ(NET_SDK_Logout(id), 0) << "a login ends once";
}

TEST_F(DvrNetSdk, NothingWorksBeforeInitOrAfterCleanup) {
  SimulatedLan lan("dvr ip=127.41.0.1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  // After Cleanup, Login must fail until NET_SDK_Init is called again; TearDown then cleans up a
  // second time.
  NET_SDK_Cleanup();
  NET_SDK_DEVICEINFO info{};
  EXPECT_EQ(NET_SDK_Login("127.41.0.1", lan.data_port(), "admin", "admin", &info), 0);
  ASSERT_NE(NET_SDK_Init(), 0);
  EXPECT_GT(NET_SDK_Login("127.41.0.1", lan.data_port(), "admin", "admin", &info), 0);
}

TEST_F(DvrNetSdk, UpgradeRunsInTheBackgroundToHundredAndTheDeviceReboots) {
  SimulatedLan lan("set reboot_ms=200\ndvr ip=127.42.0.1 version=R1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  // A 4 MiB image gives enough progress reports for the non_decreasing check to mean something.
  auto image = write_image(lan.dir, "rec.img", {wire::ImageFamily::Recorder, "R2", 4 * 1024 * 1024});
  NET_SDK_DEVICEINFO info{};
  std::int32_t id = NET_SDK_Login("127.42.0.1", lan.data_port(), "admin", "admin", &info);
  ASSERT_GT(id, 0);
  std::int32_t handle = NET_SDK_Upgrade(id, image.c_str());
  ASSERT_GT(handle, 0);
  std::vector<int> seen;
  EXPECT_EQ(poll_upgrade(handle, &seen), Ending::Success);
  // Progress may repeat a value, but it must never go back.
  EXPECT_TRUE(non_decreasing(seen));
  EXPECT_EQ(NET_SDK_GetUpgradeState(handle), 0) << "finished once its outcome was read";
  NET_SDK_Logout(id);
  // The simulator logs the result and the reboot only after the whole image arrives; the
  // reboot_ms=200 setting in the scenario paces the reboot line.
  EXPECT_TRUE(lan.wait("upgrade-result ip=127.42.0.1 result=0 version=R2"));
  EXPECT_TRUE(lan.wait("reboot ip=127.42.0.1"));
}

TEST_F(DvrNetSdk, RefusedUpgradesGiveNoHandle) {
  SimulatedLan lan("dvr ip=127.43.0.1 fault=refuse-upgrade\ndvr ip=127.43.0.2\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto good = write_image(lan.dir, "rec.img", {wire::ImageFamily::Recorder, "R2", 64 * 1024});
  auto camera = write_image(lan.dir, "cam.img", {wire::ImageFamily::CameraLibrary, "R2", 64 * 1024});
  NET_SDK_DEVICEINFO info{};
  std::int32_t refusing = NET_SDK_Login("127.43.0.1", lan.data_port(), "admin", "admin", &info);
  std::int32_t willing = NET_SDK_Login("127.43.0.2", lan.data_port(), "admin", "admin", &info);
  ASSERT_GT(refusing, 0);
  ASSERT_GT(willing, 0);
  EXPECT_EQ(NET_SDK_Upgrade(refusing, good.c_str()), 0);
  EXPECT_EQ(NET_SDK_Upgrade(willing, camera.c_str()), 0) << "an image of another family";
  EXPECT_EQ(NET_SDK_Upgrade(willing, lan.dir.file("absent.img").c_str()), 0);
  // Both ids are positive, so their sum plus 100 can equal neither of them.
  EXPECT_EQ(NET_SDK_Upgrade(willing + refusing + 100, good.c_str()), 0) << "unknown login";
  EXPECT_EQ(NET_SDK_GetUpgradeState(12345), 0);
  // An unknown handle reads as not running (state 0) and as progress -1.
  EXPECT_EQ(NET_SDK_GetUpgradeProgress(12345), -1);
}

TEST_F(DvrNetSdk, HashMismatchIsAFailureNotANetworkError) {
  SimulatedLan lan("dvr ip=127.44.0.1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  // The last field sets corrupt_payload, so the header hash no longer matches the bytes sent. The
  // device's refusal must show up as the state dropping to 0, not as a negative progress value.
  auto bad = write_image(lan.dir, "bad.img", {wire::ImageFamily::Recorder, "R2", 256 * 1024, 0, true});
  NET_SDK_DEVICEINFO info{};
  std::int32_t id = NET_SDK_Login("127.44.0.1", lan.data_port(), "admin", "admin", &info);
  std::int32_t handle = NET_SDK_Upgrade(id, bad.c_str());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(poll_upgrade(handle), Ending::Failure);
}

TEST_F(DvrNetSdk, ABrokenUpgradeIsANetworkFailureWithoutReconnect) {
  SimulatedLan lan("dvr ip=127.45.0.1 drop_at=30\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "rec.img", {wire::ImageFamily::Recorder, "R2", 4 * 1024 * 1024});
  NET_SDK_DEVICEINFO info{};
  std::int32_t id = NET_SDK_Login("127.45.0.1", lan.data_port(), "admin", "admin", &info);
  std::int32_t handle = NET_SDK_Upgrade(id, image.c_str());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(poll_upgrade(handle), Ending::Network);
  // Reconnect stays disabled from SetUp, so the device sees a single upgrade-begin.
  EXPECT_EQ(lan.sim->count_lines("upgrade-begin ip=127.45.0.1"), 1u);
}

TEST_F(DvrNetSdk, ReconnectsABrokenUpgradeWithinTheInterval) {
  // Set before the simulator starts, so every step of this test runs with a 1500 ms reconnect
  // interval.
  NET_SDK_SetReconnect(1500, 1);
  SimulatedLan lan("dvr ip=127.46.0.1 drop_at=30\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "rec.img", {wire::ImageFamily::Recorder, "R2", 2 * 1024 * 1024});
  NET_SDK_DEVICEINFO info{};
  std::int32_t id = NET_SDK_Login("127.46.0.1", lan.data_port(), "admin", "admin", &info);
  std::int32_t handle = NET_SDK_Upgrade(id, image.c_str());
  ASSERT_GT(handle, 0);
  // The device drops every attempt: the library starts again until the interval has passed.
  EXPECT_EQ(poll_upgrade(handle), Ending::Network);
  // Each retry opens a new upgrade-begin, so at least one restart leaves two or more of these
  // lines.
  EXPECT_GE(lan.sim->count_lines("upgrade-begin ip=127.46.0.1"), 2u);
}

TEST_F(DvrNetSdk, ConnectAttemptsAreHonouredAgainstADeadPort) {
  SimulatedLan lan("dvr ip=127.47.0.1\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  // Lowered only after SimulatedLan is ready, so the logins below are the only ones that use three
  // 200 ms attempts.
  NET_SDK_SetConnectTime(200, 3);
  NET_SDK_DEVICEINFO info{};
  EXPECT_EQ(
      NET_SDK_Login("127.47.0.1", static_cast<std::uint16_t>(lan.data_port() + 3), "admin", "admin", &info),
      0);
  // The failed attempts against the dead port leave the library able to log in on the real port.
  EXPECT_GT(NET_SDK_Login("127.47.0.1", lan.data_port(), "admin", "admin", &info), 0);
}

TEST_F(DvrNetSdk, CleanupAbandonsRunningUpgradesAndReturns) {
  SimulatedLan lan("dvr count=4 ip=127.48.0.1 slow=500000\n");
  ASSERT_TRUE(lan.ready()) << lan.sim->failure();
  auto image = write_image(lan.dir, "rec.img", {wire::ImageFamily::Recorder, "R2", 8 * 1024 * 1024});
  std::vector<std::int32_t> handles;
  for (int i = 0; i < 4; ++i) {
    NET_SDK_DEVICEINFO info{};
    std::string ip = "127.48.0." + std::to_string(1 + i);
    std::int32_t id = NET_SDK_Login(ip.c_str(), lan.data_port(), "admin", "admin", &info);
    ASSERT_GT(id, 0);
    handles.push_back(NET_SDK_Upgrade(id, image.c_str()));
    ASSERT_GT(handles.back(), 0);
    // Right after NET_SDK_Upgrade returns, the upgrade must already report as running (state 1).
    EXPECT_EQ(NET_SDK_GetUpgradeState(handles.back()), 1);
  }
  // Cleanup has to return while four large upgrades are still in flight.
  EXPECT_NE(NET_SDK_Cleanup(), 0);
  for (auto h : handles) EXPECT_EQ(NET_SDK_GetUpgradeState(h), 0);
  // None of the abandoned upgrades got far enough for the simulator to log a result.
  EXPECT_EQ(lan.sim->count_lines("upgrade-result"), 0u);
}

}  // namespace
}  // namespace vla::e2e
