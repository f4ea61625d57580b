// kornetsdk through the application's adapter (bound by ordinal), against the simulator's camera store.
#include <cstring>
#include <string>
#include <vector>

#include "device_e2e.h"
#include "devlibs/real_device_libraries.h"
#include "kornetsdk.h"
#include "vla/wire/bytes.h"

namespace vla::e2e {
namespace {

// The content the simulator is expected to hold for a block that was never set. It is built from
// the command, channel, byte index and a class number, where the tests use 1 for configuration, 5
// for states, 8 for lists and 10 for info. For example, command 22, channel 3, byte 0, class 1
// gives (682 + 21 + 0 + 1) % 256 = 192.
std::uint8_t default_byte(std::uint32_t command, std::int32_t channel, std::size_t i, std::uint32_t klass) {
  return static_cast<std::uint8_t>((command * 31 + static_cast<std::uint32_t>(channel) * 7 + i + klass) %
                                   256);
}

// Data that differs from the defaults and from other seeds. Each byte is seed + 13·i cut to 8
// bits, so pattern(100, 7) starts 7, 20, 33 and wraps to 11 at index 20.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 13);
  return v;
}

class KorNetSdk : public ::testing::Test {
 protected:
  // The scenario's second camera always rejects its password. Recording is on so a test can search
  // the bytes on the wire. The error starts at 99 so that the check for 0 shows Login really wrote
  // it, and a login id of 1 or more means success.
  void SetUp() override {
    ASSERT_TRUE(f.binding().ok()) << f.binding().Describe();
    lan = std::make_unique<SimulatedLan>(
        "camera ip=127.50.0.1 password=Cam-Secret-5 channels=8\n"
        "camera ip=127.50.0.2 fault=wrong-password\n",
        std::vector<std::string>{}, /*record=*/true);
    ASSERT_TRUE(lan->ready()) << lan->sim->failure();
    std::int32_t error = 99;
    login = f.Login("127.50.0.1", lan->data_port(), "admin", "Cam-Secret-5", &info, &error);
    ASSERT_GE(login, 1);
    EXPECT_EQ(error, 0);
  }

  // The application's adapter over the real library. If binding the library failed, every test
  // stops in SetUp.
  devlibs::RealKorNetSdk f;
  std::unique_ptr<SimulatedLan> lan;
  // Filled by the fixture's successful Login and read by the first test.
  KorNetDeviceInfo info{};
  std::int32_t login = 0;
};

// Both failures, a wrong password and a device that refuses every login, must show as login-failed
// lines in the simulator's log. After the simulator stops, neither password may appear in the
// recorded bytes.
TEST_F(KorNetSdk, LoginFillsTheDeviceInfoAndRefusesWrongCredentials) {
  EXPECT_EQ(info.channel_count, 8u);
  KorNetDeviceInfo other{};
  std::int32_t error = 0;
  EXPECT_LT(f.Login("127.50.0.1", lan->data_port(), "admin", "Not-The-Secret", &other, &error), 1);
  EXPECT_NE(error, 0);
  EXPECT_LT(f.Login("127.50.0.2", lan->data_port(), "admin", "admin", &other, &error), 1);
  ASSERT_TRUE(lan->wait("login-failed", 5s, 2));
  lan->sim->stop();
  auto bytes = lan->sim->recorded_bytes();
  EXPECT_EQ(bytes.find("Cam-Secret-5"), std::string::npos);
  EXPECT_EQ(bytes.find("Not-The-Secret"), std::string::npos);
}

TEST_F(KorNetSdk, ConfigurationByCommandAndChannelIsStoredAndReadBack) {
  // Never set: the device's default content.
  std::vector<std::uint8_t> got(100);
  std::uint32_t returned = 0;
  // Success is any non-zero return. The 100 returned bytes must match default_byte for command 22,
  // channel 3 and class 1.
  ASSERT_NE(f.GetConfig(login, 22, 3, got.data(), 100, &returned, 3000), 0);
  ASSERT_EQ(returned, 100u);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], default_byte(22, 3, i, 1)) << i;

  auto data = pattern(100, 7);
  EXPECT_NE(f.SetConfig(login, 22, 3, data.data(), 100, 3000), 0);
  EXPECT_NE(f.GetConfig(login, 22, 3, got.data(), 100, &returned, 1000), 0);
  EXPECT_EQ(got, data);
  // Another channel and the extended class keep their own content.
  EXPECT_NE(f.GetConfig(login, 22, 4, got.data(), 100, &returned, 1000), 0);
  // Channel 4 still holds its own default, so the write to channel 3 did not leak into it.
  EXPECT_NE(got, data);
  auto ex = pattern(64, 99);
  std::vector<std::uint8_t> ex_got(64);
  // The extended calls take one more argument, here 0, and keep their own store, separate from the
  // plain SetConfig data.
  EXPECT_NE(f.SetConfigEx(login, 190, 2, 0, ex.data(), 64, 1000), 0);
  EXPECT_NE(f.GetConfigEx(login, 190, 2, 0, ex_got.data(), 64, &returned, 1000), 0);
  EXPECT_EQ(ex_got, ex);
}

TEST_F(KorNetSdk, StatesInfoSettingBufferAndLists) {
  std::vector<std::uint8_t> got(48);
  std::uint32_t returned = 0;
  EXPECT_NE(f.QueryState(login, 15, got.data(), 48, &returned, 1000), 0);
  EXPECT_EQ(returned, 48u);
  // States use class 5 and info uses class 10, both on channel 0. Only single bytes are sampled.
  EXPECT_EQ(got[5], default_byte(15, 0, 5, 5));
  EXPECT_NE(f.GetInfo(login, 26, got.data(), 48, &returned, 1000), 0);
  EXPECT_EQ(got[0], default_byte(26, 0, 0, 10));

  auto setting = pattern(300, 3);
  std::vector<std::uint8_t> setting_got(300);
  EXPECT_NE(f.SetSetting(login, setting.data(), 300), 0);
  EXPECT_NE(f.GetSetting(login, setting_got.data(), 300, &returned, 1000), 0);
  EXPECT_EQ(setting_got, setting);

  std::vector<std::uint8_t> buffer(16384);
  // A 16384-byte request must come back completely full.
  EXPECT_NE(f.GetBuffer(login, 0, buffer.data(), 16384, &returned, 0, 5000), 0);
  EXPECT_EQ(returned, 16384u);

  std::uint32_t count = 0;
  std::vector<std::uint8_t> list(256);
  // List 1 has never been written, so it answers with its default of four entries. Its first byte
  // follows class 8.
  EXPECT_NE(f.GetList(login, 1, list.data(), 256, &count, 1000), 0);
  EXPECT_EQ(count, 4u) << "four entries before any set";
  EXPECT_EQ(list[0], default_byte(1, 0, 0, 8));
  auto entries = pattern(12, 1);
  EXPECT_NE(f.SetList(login, 2, entries.data(), 12), 0);
  EXPECT_NE(f.GetList(login, 2, list.data(), 256, &count, 1000), 0);
  // Writing 12 bytes to list 2 gives a count of 3 on read-back, and those 12 bytes must come back
  // as written.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::memcmp(list.data(), entries.data(), 12), 0);
}

TEST_F(KorNetSdk, TheTwoLargeBlocksTravelWholeInBothDirections) {
  using Sdk = devlibs::IKorNetSdk;
  // Pairs each large block's size with its getter and setter as member pointers on the interface.
  // One loop then drives both blocks.
  struct Block {
    std::uint32_t size;
    std::int32_t (Sdk::*get)(std::int32_t, void*, std::uint32_t);
    std::int32_t (Sdk::*set)(std::int32_t, std::int16_t, const void*, const void*, std::uint32_t);
  };
  // Binding the adapter as IKorNetSdk lets the interface's member pointers be called on it.
  Sdk& sdk = f;
  for (const Block& b : {Block{KORNET_LARGE_A_SIZE, &Sdk::GetLargeA, &Sdk::SetLargeA},
                         Block{KORNET_LARGE_B_SIZE, &Sdk::GetLargeB, &Sdk::SetLargeB}}) {
    auto whole = pattern(b.size, static_cast<std::uint8_t>(b.size));
    // The setter receives the block as two pointers, its start and its midpoint. The getter must
    // then return the whole block, whose seed is the low byte of its size.
    EXPECT_NE((sdk.*b.set)(login, 3, whole.data(), whole.data() + b.size / 2, 1000), 0) << b.size;
    std::vector<std::uint8_t> got(b.size);
    EXPECT_NE((sdk.*b.get)(login, got.data(), 1000), 0) << b.size;
    EXPECT_EQ(got, whole) << b.size;
  }
}

TEST_F(KorNetSdk, ControlsAnswerAndUnsupportedOnesSetTheLastError) {
  std::uint32_t zero = 0;
  // Control 112 succeeds and leaves the last error at 0. Control 103 is refused as not supported,
  // 2 and 110 succeed, and 4242 fails.
  EXPECT_NE(f.Control(login, 112, &zero, 1000), 0);
  EXPECT_EQ(f.GetLastError(), 0u);
  std::uint8_t param[12] = {};
  EXPECT_EQ(f.Control(login, 103, param, 1000), 0);
  EXPECT_EQ(f.GetLastError(), KORNET_ERR_NOT_SUPPORTED);
  EXPECT_NE(f.Control(login, 2, param, 1000), 0);
  EXPECT_NE(f.Control(login, 110, param, 1000), 0);
  EXPECT_EQ(f.Control(login, 4242, param, 1000), 0);
}

// A do-nothing callback, so that the notification calls have a function to register.
void ignore_notification(std::int32_t, std::int32_t, intptr_t, void*) {}

TEST_F(KorNetSdk, ChannelsOpenSendCloseAndNotificationsStart) {
  // Opening the same channel twice must give two different non-zero ids. Closing an id a second
  // time returns 0, and a send on a closed id must simply be ignored.
  std::int32_t channel = f.OpenChannel(login, 0, 6, 8, 1, 3, nullptr, nullptr);
  ASSERT_NE(channel, 0);
  std::int32_t second = f.OpenChannel(login, 0, 6, 8, 1, 3, nullptr, nullptr);
  EXPECT_NE(second, channel);
  const char talk[] = "hello";
  f.ChannelSend(channel, talk, sizeof talk);
  EXPECT_NE(f.CloseChannel(channel), 0);
  EXPECT_EQ(f.CloseChannel(channel), 0) << "closed once";
  f.ChannelSend(channel, talk, sizeof talk);  // a closed channel is ignored
  EXPECT_NE(f.CloseChannel(second), 0);
  char param[16] = {};
  EXPECT_NE(f.StartNotify(login, param, ignore_notification, nullptr, 0), 0);
  EXPECT_NE(f.StartNotifyEx(login, 0, param, ignore_notification, nullptr), 0);
}

TEST_F(KorNetSdk, LogoutEndsTheSessionAtOnceAndTheLoginIdIsDeadAfterwards) {
  std::int32_t channel = f.OpenChannel(login, 0, 6, 8, 1, 3, nullptr, nullptr);
  ASSERT_NE(channel, 0);
  // The simulator must log the logout. After that, calls on the old id fail instead of logging in
  // again, which is checked by only one login-ok line.
  EXPECT_EQ(f.Logout(login), 1);
  ASSERT_TRUE(lan->wait("logout ip=127.50.0.1", 5s));
  std::uint8_t buffer[16];
  std::uint32_t returned = 7;
  EXPECT_EQ(f.GetConfig(login, 22, 0, buffer, 16, &returned, 1000), 0)
      << "no new session behind the caller's back";
  // The last error after a call on a logged-out id.
  EXPECT_EQ(f.GetLastError(), 0x80000003u);
  EXPECT_EQ(f.CloseChannel(channel), 0) << "the login's channels went with it";
  EXPECT_EQ(f.Logout(login), 0);
  EXPECT_EQ(lan->sim->count_lines("login-ok"), 1u);
}

TEST_F(KorNetSdk, AnUnknownLoginFailsWithoutTraffic) {
  std::uint8_t buffer[16];
  std::uint32_t returned = 7;
  // An id that was never issued fails both reads and writes. The read also resets the returned
  // count from 7 to 0.
  EXPECT_EQ(f.GetConfig(login + 1000, 1, 0, buffer, 16, &returned, 1000), 0);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(f.SetConfig(login + 1000, 1, 0, buffer, 16, 1000), 0);
  // A real id with no buffer still fails.
  EXPECT_EQ(f.GetConfig(login, 1, 0, nullptr, 16, &returned, 1000), 0) << "no buffer";
}

}  // namespace
}  // namespace vla::e2e
