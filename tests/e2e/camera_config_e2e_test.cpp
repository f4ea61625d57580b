// The configuration blocks of camera-library devices, through kornetsdk against the simulator:
// read from the device's live state, checked and kept per device across logins, network values
// shown by the next search, users that can log in.
#include <cstring>
#include <string>
#include <vector>

#include "device_e2e.h"
#include "devlibs/real_device_libraries.h"
#include "kornet_config.h"

namespace vla::e2e {
namespace {

// Zero-fills the whole field and copies at most N - 1 characters, so the last byte stays zero and
// a longer text is cut.
template <std::size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

// Reads only as many bytes as KnCfgFieldLength reports for the field and its size N, rather than
// relying on a terminator.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, KnCfgFieldLength(field, N));
}

class CameraConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first camera has the password, two channels, a type and a web port the tests read back;
    // the second only holds an address a move must be refused. Recording keeps the traffic for the
    // final password check.
    lan = std::make_unique<SimulatedLan>(
        "set reply_delay_max=20\n"
        "camera ip=127.51.0.1 mac=02:00:00:51:00:01 password=Cam-1 channels=2 type=IPC-K2 web_port=8080\n"
        "camera ip=127.51.0.2 mac=02:00:00:51:00:02\n",
        std::vector<std::string>{}, /*record=*/true);
    ASSERT_TRUE(lan->ready()) << lan->sim->failure();
    // Every test starts with this admin login; an id below 1 means the login failed, as the
    // refused logins below are checked.
    login = LogIn("127.51.0.1", "admin", "Cam-1");
    ASSERT_GE(login, 1);
  }
  std::int32_t LogIn(const char* ip, const char* user, const char* password) {
    KorNetDeviceInfo info{};
    std::int32_t error = 0;
    return sdk.Login(ip, lan->data_port(), user, password, &info, &error);
  }
  template <typename Block>
  bool Get(std::int32_t id, std::uint32_t command, std::int32_t channel, Block& block) {
    // Succeeds only when the call returns nonzero and the size returned equals the block's, so a
    // short reply counts as a failure.
    std::uint32_t returned = 0;
    return sdk.GetConfig(id, command, channel, &block, sizeof block, &returned, 1000) != 0 &&
           returned == sizeof block;
  }
  template <typename Block>
  bool Set(std::int32_t id, std::uint32_t command, std::int32_t channel, const Block& block) {
    return sdk.SetConfig(id, command, channel, &block, sizeof block, 3000) != 0;
  }
  KnUserChange UserChange(const char* name, std::uint32_t level, const char* password) {
    // The change record carries a random salt and the Argon2id key derived from the password with
    // the client's login parameters, never the password itself; when the derivation fails, the key
    // stays as initialised.
    KnUserChange u{};
    Put(u.name, name);
    u.level = level;
    u.kdf = KNCFG_KDF_ARGON2ID;
    u.kdf_passes = wire::kLoginKdf.passes;
    u.kdf_memory_mib = wire::kLoginKdf.memory_mib;
    wire::Salt salt{};
    wire::random_bytes(salt);
    std::memcpy(u.salt, salt.data(), salt.size());
    const auto key = wire::derive_login_key(salt, wire::kLoginKdf, password);
    if (key) std::memcpy(u.key, key->data(), key->size());
    return u;
  }
  bool ChangeUser(std::int32_t op, const KnUserChange& u) {
    return sdk.SetConfigEx(login, KNCFG_CMDEX_USER_CHANGE, op, 0, &u, sizeof u, 1000) != 0;
  }
  std::vector<KnUserEntry> Users() {
    // Room for KNCFG_USERS_MAX entries, shrunk to the count the device reports; a failed call
    // gives an empty list.
    std::vector<KnUserEntry> users(KNCFG_USERS_MAX);
    std::uint32_t count = 0;
    if (sdk.GetList(login, KNCFG_LIST_USERS, users.data(), sizeof(KnUserEntry) * KNCFG_USERS_MAX, &count,
                    1000) == 0)
      return {};
    users.resize(count);
    return users;
  }
  KorDeviceInfo Find(const char* mac) {
    std::vector<KorDeviceInfo> found(16);
    int bytes = 0;
    // The byte count the search returns, divided by the record size, gives how many records came
    // back, at most 16.
    korup.SearchDevice(found.data(), static_cast<int>(found.size() * sizeof(KorDeviceInfo)), &bytes, 2000, 0);
    found.resize(static_cast<std::size_t>(bytes) / sizeof(KorDeviceInfo));
    for (const auto& k : found)
      if (Text(k.mac) == mac) return k;
    // No match gives a value-initialised record, so the caller's checks fail instead of reading
    // past the results.
    return KorDeviceInfo{};
  }

  devlibs::RealKorNetSdk sdk;
  devlibs::RealKorUpSdk korup;
  std::unique_ptr<SimulatedLan> lan;
  std::int32_t login = 0;
};

TEST_F(CameraConfig, InformationAndRuntimeComeFromTheDevice) {
  KnDeviceInformation info{};
  std::uint32_t returned = 0;
  ASSERT_NE(sdk.GetInfo(login, KNCFG_INFO_DEVICE, &info, sizeof info, &returned, 1000), 0);
  EXPECT_EQ(returned, sizeof info);
  EXPECT_EQ(Text(info.model), "IPC-K2");
  EXPECT_EQ(Text(info.mac), "02:00:00:51:00:01");
  EXPECT_EQ(Text(info.firmware_version), "V1.0.0");
  EXPECT_EQ(info.channel_count, 2u);
  KnRuntimeState state{};
  ASSERT_NE(sdk.QueryState(login, KNCFG_STATE_RUNTIME, &state, sizeof state, &returned, 1000), 0);
  // The fixture's own login is the only session.
  EXPECT_EQ(state.sessions, 1u);
  // A block asked for with another size is refused, not cut.
  std::uint8_t small[10];
  // The same error that the netmask rule check gives below.
  EXPECT_EQ(sdk.GetInfo(login, KNCFG_INFO_DEVICE, small, sizeof small, &returned, 1000), 0);
  EXPECT_EQ(sdk.GetLastError(), 0x80000001u);
}

TEST_F(CameraConfig, NetworkChangesShowInTheNextSearchAndSurviveANewLogin) {
  KnNetworkConfig net{};
  ASSERT_TRUE(Get(login, KNCFG_CMD_NETWORK, 0, net));
  EXPECT_EQ(Text(net.ip), "127.51.0.1");
  EXPECT_EQ(net.web_port, 8080);
  EXPECT_EQ(net.data_port, lan->data_port());

  // Rules broken or an address another device holds: refused, nothing changes.
  KnNetworkConfig bad = net;
  // A netmask whose set bits are not contiguous breaks the rules and is refused with the
  // rule-check error.
  Put(bad.netmask, "255.0.255.0");
  EXPECT_FALSE(Set(login, KNCFG_CMD_NETWORK, 0, bad));
  EXPECT_EQ(sdk.GetLastError(), 0x80000001u);
  bad = net;
  // The second camera's address: refused with KNCFG_ERR_REFUSED, not the rule-check error.
  Put(bad.ip, "127.51.0.2");
  EXPECT_FALSE(Set(login, KNCFG_CMD_NETWORK, 0, bad));
  EXPECT_EQ(sdk.GetLastError(), KNCFG_ERR_REFUSED);

  KnNetworkConfig moved = net;
  Put(moved.ip, "127.51.0.9");
  Put(moved.gateway, "127.51.0.254");
  moved.web_port = 8181;
  ASSERT_TRUE(Set(login, KNCFG_CMD_NETWORK, 0, moved));
  // Waits for the simulator to log the move before searching, so the search sees the new address.
  ASSERT_TRUE(lan->wait("set-network old=127.51.0.1 new=127.51.0.9"));

  const KorDeviceInfo found = Find("02:00:00:51:00:01");
  EXPECT_EQ(Text(found.ip), "127.51.0.9");
  EXPECT_EQ(found.web_port, 8181);
  EXPECT_EQ(Text(found.gateway), "127.51.0.254");

  EXPECT_EQ(sdk.Logout(login), 1);
  // A login at the new address only succeeds if the device kept the change.
  const std::int32_t again = LogIn("127.51.0.9", "admin", "Cam-1");
  ASSERT_GE(again, 1);
  KnNetworkConfig now{};
  ASSERT_TRUE(Get(again, KNCFG_CMD_NETWORK, 0, now));
  EXPECT_EQ(Text(now.ip), "127.51.0.9");
  EXPECT_EQ(now.web_port, 8181);
}

TEST_F(CameraConfig, VideoEncodingIsKeptPerChannel) {
  KnVideoEncoding first{}, second{};
  ASSERT_TRUE(Get(login, KNCFG_CMD_VIDEO, 0, first));
  ASSERT_TRUE(Get(login, KNCFG_CMD_VIDEO, 1, second));
  EXPECT_EQ(KnVideoEncodingCheck(&first), KNCFG_OK);
  // Only channel 1 is changed; channel 0 is later compared with its first reading to show the
  // channels are kept apart.
  KnVideoEncoding changed = second;
  changed.codec = KNCFG_CODEC_H265;
  changed.width = 704, changed.height = 576;
  changed.frame_rate = 12;
  changed.bit_rate_kbps = 768;
  ASSERT_TRUE(Set(login, KNCFG_CMD_VIDEO, 1, changed));

  KnVideoEncoding broken = changed;
  broken.frame_rate = 0;
  EXPECT_FALSE(Set(login, KNCFG_CMD_VIDEO, 1, broken));
  // Channels 0 and 1 exist, so index 2 is out of range.
  EXPECT_FALSE(Set(login, KNCFG_CMD_VIDEO, 2, changed)) << "the device has two channels";

  ASSERT_EQ(sdk.Logout(login), 1);
  login = LogIn("127.51.0.1", "admin", "Cam-1");
  KnVideoEncoding read0{}, read1{};
  ASSERT_TRUE(Get(login, KNCFG_CMD_VIDEO, 0, read0));
  ASSERT_TRUE(Get(login, KNCFG_CMD_VIDEO, 1, read1));
  EXPECT_EQ(std::memcmp(&read0, &first, sizeof read0), 0);
  EXPECT_EQ(std::memcmp(&read1, &changed, sizeof read1), 0);
}

TEST_F(CameraConfig, TheClockRunsFromTheTimeSetAndFollowsTheHostWithNtp) {
  KnTimeConfig t{};
  ASSERT_TRUE(Get(login, KNCFG_CMD_TIME, 0, t));
  const std::int64_t host = t.utc_seconds;
  t.utc_seconds = 1700000000;  // 2023-11-14
  t.utc_offset_minutes = 480;
  ASSERT_TRUE(Set(login, KNCFG_CMD_TIME, 0, t));
  KnTimeConfig read{};
  ASSERT_TRUE(Get(login, KNCFG_CMD_TIME, 0, read));
  // The clock runs from the time set: a read right after the set lies within 600 s of it.
  EXPECT_GE(read.utc_seconds, 1700000000);
  EXPECT_LT(read.utc_seconds, 1700000000 + 600);
  EXPECT_EQ(read.utc_offset_minutes, 480);

  t.ntp_enable = 1;
  Put(t.ntp_server, "");
  // With NTP on, an empty server is refused.
  EXPECT_FALSE(Set(login, KNCFG_CMD_TIME, 0, t)) << "NTP needs a server";
  Put(t.ntp_server, "pool.ntp.example");
  ASSERT_TRUE(Set(login, KNCFG_CMD_TIME, 0, t));
  ASSERT_TRUE(Get(login, KNCFG_CMD_TIME, 0, read));
  // With NTP on, the clock follows the host again: it reads at least the host time taken at the
  // start.
  EXPECT_GE(read.utc_seconds, host);
  EXPECT_EQ(Text(read.ntp_server), "pool.ntp.example");
}

TEST_F(CameraConfig, UsersAddedLogInAndTheLastAdministratorStays) {
  ASSERT_EQ(Users().size(), 1u);
  EXPECT_EQ(Text(Users()[0].name), "admin");

  ASSERT_TRUE(ChangeUser(KNCFG_USER_ADD, UserChange("night.shift", KNCFG_USER_OPERATOR, "Owl-42")));
  // A second user of the same name is refused with KNCFG_ERR_REFUSED; a name with a space breaks
  // the rule check instead.
  EXPECT_FALSE(ChangeUser(KNCFG_USER_ADD, UserChange("night.shift", KNCFG_USER_VIEWER, "x"))) << "exists";
  EXPECT_EQ(sdk.GetLastError(), KNCFG_ERR_REFUSED);
  EXPECT_FALSE(ChangeUser(KNCFG_USER_ADD, UserChange("bad name", KNCFG_USER_VIEWER, "x")));
  EXPECT_EQ(sdk.GetLastError(), 0x80000001u);
  KnUserChange weak = UserChange("weak", KNCFG_USER_VIEWER, "x");
  weak.kdf_passes = 1;  // cheaper than any client answers to: it could never log in
  EXPECT_FALSE(ChangeUser(KNCFG_USER_ADD, weak));
  // After the three refusals only admin and night.shift are listed, in the order they were added.
  const auto users = Users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(Text(users[1].name), "night.shift");
  EXPECT_EQ(users[1].level, KNCFG_USER_OPERATOR);

  const std::int32_t operator_login = LogIn("127.51.0.1", "night.shift", "Owl-42");
  EXPECT_GE(operator_login, 1);
  EXPECT_LT(LogIn("127.51.0.1", "nobody", "Owl-42"), 1);

  // After the password change the old password fails and the new one logs in.
  ASSERT_TRUE(ChangeUser(KNCFG_USER_SET_PASSWORD, UserChange("night.shift", 0, "Lark-7")));
  EXPECT_LT(LogIn("127.51.0.1", "night.shift", "Owl-42"), 1);
  EXPECT_GE(LogIn("127.51.0.1", "night.shift", "Lark-7"), 1);

  KnUserChange remove{};
  Put(remove.name, "admin");
  // Removing the only administrator is refused; removing the operator works and its login stops
  // working.
  EXPECT_FALSE(ChangeUser(KNCFG_USER_REMOVE, remove)) << "the only administrator";
  Put(remove.name, "night.shift");
  EXPECT_TRUE(ChangeUser(KNCFG_USER_REMOVE, remove));
  EXPECT_EQ(Users().size(), 1u);
  EXPECT_LT(LogIn("127.51.0.1", "night.shift", "Lark-7"), 1);

  // The new passwords never crossed the wire; only their salted keys did.
  lan->sim->stop();
  const std::string bytes = lan->sim->recorded_bytes();
  ASSERT_FALSE(bytes.empty());
  for (const char* secret : {"Owl-42", "Lark-7", "Cam-1"})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace vla::e2e
