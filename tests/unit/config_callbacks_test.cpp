// The configuration window's parameter callbacks against a recording camera network library: every
// row of the get and set tables (library call, command, channel, timeout, size and the condition on
// the result), the channel handle's life, the null user data, the debug line.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/parameter_callbacks.h"
#include "recording_kornetsdk.h"

namespace vla::config {
namespace {

using test::KorNetCall;
using test::RecordingKorNetSdk;

// The session logs in under this id. Every expected call carries it, and the debug line prints it.
constexpr std::int32_t kLogin = 5;
// The value is neither 0 nor 1, so a passed-through result can be told apart from the fixed 0 and
// 1 some types return.
constexpr std::int32_t kResult = 7;  // what the library answers, unless a case says otherwise

// The buffer has KORNET_LARGE_B_SIZE bytes, so the largest block request fits. Get and Set pass
// the session as the callbacks' user data.
struct Fixture {
  RecordingKorNetSdk sdk;
  // sdk is declared first, so it is built before the session that takes it by reference; swapping
  // these members would bind the session to an unbuilt object.
  DeviceConfigSession session{sdk, kLogin};
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(KORNET_LARGE_B_SIZE);
  Fixture() { sdk.result = kResult; }
  std::int32_t Get(std::uint32_t type, std::int32_t channel, std::uint32_t size) {
    return GetParmBackCallFunc(type, channel, buffer.data(), size, &session);
  }
  std::int32_t Set(std::uint32_t type, std::int32_t channel, std::uint32_t size) {
    return SetParmBackCallFunc(type, channel, buffer.data(), size, &session);
  }
  // At points into the buffer, for calls that get only part of it, such as type 100's halves or a
  // large block's second half.
  const void* At(std::uint32_t offset) const { return buffer.data() + offset; }
};

// Every expected call uses kLogin and a null second pointer; tests needing other values use
// test::MakeCall directly.
KorNetCall Call(const char* op, std::uint32_t command, std::int32_t channel, const void* buffer,
                std::uint32_t size, std::uint32_t timeout) {
  return test::MakeCall(op, kLogin, command, channel, buffer, nullptr, size, timeout);
}

// ---- get ----

// A get whose library call is one configuration, state or info read: which call, and whether the
// result is kept when the library returns fewer bytes than asked for.
struct OneCallGet {
  std::uint32_t type;
  std::int32_t channel;
  const char* op;
  // The library command expected, which is not always the request's type; for example, type 16 on
  // channel 2 uses 190.
  std::uint32_t command;
  // The channel the library call is expected to get, taken from the request.
  std::int32_t call_channel;
  std::uint32_t timeout;
  bool needs_whole;  // result only when R = size
};

// Types 1 to 34, except 16 and 32, read with GetConfig using the type as command and the request's
// channel 3. Type 22 waits 3000 instead of 1000.
std::vector<OneCallGet> OneCallGets() {
  std::vector<OneCallGet> cases;
  for (std::uint32_t type = 1; type <= 34; ++type) {
    if (type == 16 || type == 32) continue;
    cases.push_back({type, 3, "GetConfig", type, 3, type == 22 ? 3000u : 1000u, true});
  }
  cases.push_back({210, -1, "GetConfig", 210, -1, 1000, true});
  // Type 16 depends on the channel. Channel 10 is a plain GetConfig with command 16, while channel
  // 2 uses GetConfigEx with command 190 and keeps a short reply.
  cases.push_back({16, 10, "GetConfig", 16, 10, 1000, true});
  cases.push_back({16, 2, "GetConfigEx", 190, 2, 1000, false});
  // Types 200 to 207 and 209 map to commands of their own. Type 205 is tested apart because its
  // result is fixed, and 208 makes no call.
  cases.push_back({200, 0, "QueryState", 8, 0, 1000, true});
  cases.push_back({201, 0, "QueryState", 15, 0, 1000, true});
  cases.push_back({202, 0, "QueryState", 17, 0, 1000, true});
  cases.push_back({203, 0, "QueryState", 16, 0, 1000, true});
  cases.push_back({204, 0, "QueryState", 14, 0, 1000, true});
  cases.push_back({206, 0, "QueryState", 21, 0, 1000, true});
  cases.push_back({207, 0, "GetInfo", 289, 0, 1000, true});
  cases.push_back({209, 0, "GetInfo", 26, 0, 1000, false});
  return cases;
}

// Each case runs twice: once with a whole reply, and once with the library reporting 99 of 100
// bytes. In the short run, needs_whole cases give 0 and the rest pass 7 through; for example, type
// 209 still gives 7.
TEST(GetCallback, OneLibraryCallPerTypeWithItsCommandChannelAndTimeout) {
  for (const OneCallGet& c : OneCallGets()) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " channel " + std::to_string(c.channel));
    for (bool whole : {true, false}) {
      Fixture f;
      if (!whole) f.sdk.returned = 99;
      EXPECT_EQ(f.Get(c.type, c.channel, 100), c.needs_whole && !whole ? 0 : kResult);
      auto expected = Call(c.op, c.command, c.call_channel, f.buffer.data(), 100, c.timeout);
      // Only configuration reads carry the request's channel; state and info reads are expected on
      // channel 0.
      if (std::string(c.op) != "GetConfig" && std::string(c.op) != "GetConfigEx") expected.channel = 0;
      EXPECT_EQ(f.sdk.Calls(), std::vector<KorNetCall>{expected});
    }
  }
}

TEST(GetCallback, ConditionsOnTheResult) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::uint32_t size;
    std::int32_t library_result;
    std::optional<std::uint32_t> returned;
    std::uint32_t count;
    std::int32_t expected;
  };
  // Lists check the reported count against the size. Type 102 takes 4 entries in 16 bytes but not
  // 5, so its entries are 4 bytes. Type 109 takes 2 entries in 64 bytes but not 3, so its entries
  // are 32 bytes. A count of 0x08000001 times 32 wraps in 32 bits to 32, which would fit 64, yet
  // the result is 0.
  const Case cases[] = {
      {"list 102 fits", 102, 16, kResult, {}, 4, kResult},
      {"list 102 one entry too many", 102, 16, kResult, {}, 5, 0},
      {"list 103 failed", 103, 16, 0, {}, 1, 0},
      {"list 109 fits in 32-byte entries", 109, 64, kResult, {}, 2, kResult},
      {"list 109 entries of 4 bytes do not count", 109, 64, kResult, {}, 3, 0},
      {"list 109 a count that would wrap around", 109, 64, kResult, {}, 0x08000001u, 0},
      {"setting whole", 104, 50, kResult, {}, 0, kResult},
      {"setting short", 104, 50, kResult, 49, 0, 0},
      {"setting failed", 104, 50, 0, {}, 0, 0},
      {"extended 43 within the size", 2000, 50, kResult, 20, 0, kResult},
      {"extended 43 more than the size", 2000, 50, kResult, 51, 0, 0},
      {"extended 43 failed", 2000, 50, 0, {}, 0, 0},
      {"state 18 is always 1, also on failure", 205, 50, 0, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.sdk.result = c.library_result;
    f.sdk.returned = c.returned;
    f.sdk.count = c.count;
    EXPECT_EQ(f.Get(c.type, 4, c.size), c.expected);
    // Every case makes exactly one library call, whatever its result.
    ASSERT_EQ(f.sdk.Calls().size(), 1u);
  }
}

// List, setting and state reads go out on channel 0 even though each request uses channel 9. Type
// 101 reads 16384 bytes with a timeout of 5000. Type 500 picks GetLargeA or GetLargeB by the exact
// size, and both record a size of 0.
TEST(GetCallback, ListsStateBufferAndLargeBlocksCallAsTheTableSays) {
  Fixture f;
  f.Get(102, 9, 16);
  f.Get(103, 9, 16);
  f.Get(109, 9, 64);
  f.Get(104, 9, 50);
  f.Get(205, 9, 50);
  f.Get(101, 9, 16384);
  f.Get(500, 9, KORNET_LARGE_A_SIZE);
  f.Get(500, 9, KORNET_LARGE_B_SIZE);
  f.Get(2000, 9, 50);
  const void* b = f.buffer.data();
  KorNetCall buffer_call = Call("GetBuffer", 0, 0, b, 16384, 5000);
  KorNetCall config_ex = Call("GetConfigEx", 43, 9, b, 50, 1000);
  EXPECT_EQ(f.sdk.Calls(), (std::vector<KorNetCall>{
                               Call("GetList", 2, 0, b, 16, 1000),
                               Call("GetList", 1, 0, b, 16, 1000),
                               Call("GetList", 7, 0, b, 64, 1000),
                               Call("GetSetting", 0, 0, b, 50, 1000),
                               Call("QueryState", 18, 0, b, 50, 1000),
                               buffer_call,
                               Call("GetLargeA", 0, 0, b, 0, 1000),
                               Call("GetLargeB", 0, 0, b, 0, 1000),
                               config_ex,
                           }));
}

TEST(GetCallback, TypesWithoutALibraryCall) {
  struct Case {
    std::uint32_t type;
    std::uint32_t size;
  };
  // Unknown types; large blocks of another size; a buffer the 16384-byte read would overrun.
  for (const Case& c : {Case{0, 10}, Case{32, 10}, Case{99, 10}, Case{108, 10}, Case{208, 10}, Case{211, 10},
                        Case{500, 155975}, Case{500, 165993}, Case{500, 0}, Case{101, 16383}}) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size));
    Fixture f;
    EXPECT_EQ(f.Get(c.type, 0, c.size), 0);
    EXPECT_TRUE(f.sdk.Calls().empty());
  }
}

// Type 100 splits the buffer into two halves for states 4 and 10, with a timeout of 2000. Both
// halves failing, or both short (3 bytes), give 0.
TEST(GetCallback, Type100ReadsTwoStatesIntoTheTwoHalves) {
  struct Case {
    const char* name;
    std::int32_t result;
    std::optional<std::uint32_t> returned;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"both whole", kResult, {}, 1}, Case{"both failed", 0, {}, 0},
                        Case{"short replies", kResult, 3, 0}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.sdk.result = c.result;
    f.sdk.returned = c.returned;
    // 41 / 2 = 20, so the halves start at 0 and 20 and byte 40 is not passed to either call.
    EXPECT_EQ(f.Get(100, 0, 41), c.expected);  // an odd size: halves of 20, the last byte untouched
    EXPECT_EQ(f.sdk.Calls(), (std::vector<KorNetCall>{Call("QueryState", 4, 0, f.At(0), 20, 2000),
                                                      Call("QueryState", 10, 0, f.At(20), 20, 2000)}));
  }
}

// Either half read in full is enough.
class OneHalfSdk final : public RecordingKorNetSdk {
 public:
  // The call is recorded first; then state 4 is reported as 0 bytes and the call as a success, so
  // only the second half is whole.
  int32_t QueryState(int32_t L, uint32_t stateType, void* buffer, uint32_t size, uint32_t* R,
                     uint32_t T) override {
    RecordingKorNetSdk::QueryState(L, stateType, buffer, size, R, T);
    if (stateType == 4) *R = 0;
    return 1;
  }
};

TEST(GetCallback, Type100SucceedsWhenOneStateWasReadWhole) {
  OneHalfSdk sdk;
  DeviceConfigSession session(sdk, kLogin);
  std::array<std::uint8_t, 8> buffer{};
  // With 8 bytes, each half is 4 bytes.
  EXPECT_EQ(GetParmBackCallFunc(100, 0, buffer.data(), 8, &session), 1);
}

TEST(GetCallback, NullUserDataIsMinusOneWithoutACall) {
  RecordingKorNetSdk sdk;
  std::array<std::uint8_t, 8> buffer{};
  // Without a session, get gives -1 but set gives 0.
  EXPECT_EQ(GetParmBackCallFunc(1, 0, buffer.data(), 8, nullptr), -1);
  EXPECT_EQ(SetParmBackCallFunc(1, 0, buffer.data(), 8, nullptr), 0);
  EXPECT_TRUE(sdk.Calls().empty());
}

TEST(GetCallback, WritesOneDebugLinePerCallWhenDebugOutputIsOn) {
  ::setenv("VLA_DEBUG", "1", 1);
  Fixture f;
  testing::internal::CaptureStderr();
  f.Get(22, 0, 10);
  const std::string out = testing::internal::GetCapturedStderr();
  ::unsetenv("VLA_DEBUG");
  // The login id appears in decimal and as 8-digit hex, followed by the requested type.
  EXPECT_EQ(out, "CDeviceConfig::GetParmBackCallFunc loginId(5) 0x00000005 SDKConfigType(22)\n");
}

// ---- channel ----

TEST(ChannelCallbacks, OpenSendReopenAndClose) {
  Fixture f;
  // Successive opens hand out 7, then 8, then 0, which here means no handle.
  f.sdk.channel_handles = {7, 8, 0};
  const void* b = f.buffer.data();
  KorNetCall open = Call("OpenChannel", 0, 0, b, 0, 0);
  // Every open passes the session as user data and uses the same open arguments.
  open.user = &f.session;
  open.open_args = {0, 6, 8, 1, 3};

  // Get 35 opens a channel and keeps its handle.
  EXPECT_EQ(f.Get(35, 0, 10), 1);
  EXPECT_EQ(f.session.channel_handle(), 7);
  // Send on the open channel, then a new channel in its place; the old one is closed, as no call
  // could ever reach it again.
  EXPECT_EQ(f.Set(35, 0, 10), 1);
  EXPECT_EQ(f.session.channel_handle(), 8);
  // Set 36 closes the current channel and clears the handle to 0.
  EXPECT_EQ(f.Set(36, 0, 0), 1);
  EXPECT_EQ(f.session.channel_handle(), 0);
  EXPECT_EQ(f.sdk.Calls(), (std::vector<KorNetCall>{
                               open,
                               test::MakeCall("ChannelSend", 0, 0, 7, b, nullptr, 10, 0),
                               test::MakeCall("CloseChannel", 0, 0, 7),
                               open,
                               test::MakeCall("CloseChannel", 0, 0, 8),
                           }));
  // No channel: set 36 calls nothing; set 35 sends on handle 0 all the same, then opens (and here
  // the library has no handle left to give).
  f.sdk.ClearCalls();
  // With no handle, set 36 makes no call. Set 35 still sends on 0 and then opens; the open yields
  // 0, so it returns 0.
  EXPECT_EQ(f.Set(36, 0, 0), 0);
  EXPECT_TRUE(f.sdk.Calls().empty());
  EXPECT_EQ(f.Set(35, 0, 10), 0);
  EXPECT_EQ(f.sdk.Calls(),
            (std::vector<KorNetCall>{test::MakeCall("ChannelSend", 0, 0, 0, b, nullptr, 10, 0), open}));
  EXPECT_EQ(f.session.channel_handle(), 0);
}

TEST(ChannelCallbacks, CloseChannelAndLogoutWhenTheWindowCloses) {
  Fixture f;
  f.Get(35, 0, 10);
  f.sdk.ClearCalls();
  // Each second call records nothing: the handle is 0 after the first close, and the session logs
  // out only once.
  f.session.CloseChannel();
  f.session.CloseChannel();
  f.session.Logout();
  f.session.Logout();
  EXPECT_EQ(f.sdk.Calls(), (std::vector<KorNetCall>{test::MakeCall("CloseChannel", 0, 0, 7),
                                                    test::MakeCall("Logout", kLogin)}));
}

// ---- set ----

TEST(SetCallback, ConfigurationTypesWriteWithTheirCommandChannelAndTimeout) {
  struct Case {
    std::uint32_t type;
    std::int32_t channel;
    const char* op;
    std::uint32_t command;
    std::uint32_t timeout;
  };
  std::vector<Case> cases;
  // Configuration writes use SetConfig with a timeout of 3000. Type 16 on channel 10 waits 500,
  // while on channel 2 it uses SetConfigEx 190; type 2000 uses SetConfigEx 43.
  for (std::uint32_t type = 1; type <= 34; ++type) {
    if (type != 16 && type != 32) cases.push_back({type, 2, "SetConfig", type, 3000});
  }
  cases.push_back({210, 2, "SetConfig", 210, 3000});
  cases.push_back({16, 10, "SetConfig", 16, 500});
  cases.push_back({16, 2, "SetConfigEx", 190, 1000});
  cases.push_back({2000, 2, "SetConfigEx", 43, 1000});
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " channel " + std::to_string(c.channel));
    Fixture f;
    EXPECT_EQ(f.Set(c.type, c.channel, 60), kResult);
    EXPECT_EQ(f.sdk.Calls(),
              std::vector<KorNetCall>{Call(c.op, c.command, c.channel, f.buffer.data(), 60, c.timeout)});
  }
}

TEST(SetCallback, ListsSettingControlsAndNotifications) {
  Fixture f;
  const void* b = f.buffer.data();
  // Lists and the setting are written with a timeout of 0.
  EXPECT_EQ(f.Set(102, 0, 12), kResult);
  EXPECT_EQ(f.Set(103, 0, 12), kResult);
  EXPECT_EQ(f.Set(109, 0, 64), kResult);
  EXPECT_EQ(f.Set(104, 0, 30), kResult);
  // The marker byte shows that control 112 is not sent the caller's buffer but a separate 32-bit
  // zero.
  f.buffer[0] = 0xAB;
  EXPECT_EQ(f.Set(101, 0, 30), kResult);  // a parameter of its own: a 32-bit zero
  // On channel 0, type 105 sends control 2; on channel 1 it sends control 103. Both wait 50000,
  // while type 106's control 110 waits 1000.
  EXPECT_EQ(f.Set(105, 0, 12), kResult);
  EXPECT_EQ(f.Set(105, 1, 12), kResult);
  EXPECT_EQ(f.Set(106, 0, 4), kResult);
  // Channel -1 starts StartNotifyEx and channel 0 starts StartNotify. Both get the caller's
  // buffer, the session and a non-null callback.
  EXPECT_EQ(f.Set(108, -1, 0), kResult);
  EXPECT_EQ(f.Set(108, 0, 0), kResult);

  const auto calls = f.sdk.Calls();
  ASSERT_EQ(calls.size(), 10u);
  KorNetCall list2 = test::MakeCall("SetList", kLogin, 2, 0, b, nullptr, 12, 0);
  KorNetCall list1 = test::MakeCall("SetList", kLogin, 1, 0, b, nullptr, 12, 0);
  KorNetCall list7 = test::MakeCall("SetList", kLogin, 7, 0, b, nullptr, 64, 0);
  KorNetCall setting = test::MakeCall("SetSetting", kLogin, 0, 0, b, nullptr, 30, 0);
  EXPECT_EQ(calls[0], list2);
  EXPECT_EQ(calls[1], list1);
  EXPECT_EQ(calls[2], list7);
  EXPECT_EQ(calls[3], setting);
  EXPECT_EQ(calls[4].op, "Control");
  EXPECT_EQ(calls[4].command, 112u);
  EXPECT_NE(calls[4].buffer, b);
  EXPECT_EQ(calls[4].param_value, 0u);
  EXPECT_EQ(calls[4].timeout, 1000u);
  for (std::size_t i : {5u, 6u, 7u}) {
    EXPECT_EQ(calls[i].op, "Control");
    EXPECT_EQ(calls[i].buffer, b);
  }
  EXPECT_EQ(calls[5].command, 2u);
  EXPECT_EQ(calls[5].timeout, 50000u);
  EXPECT_EQ(calls[6].command, 103u);
  EXPECT_EQ(calls[6].timeout, 50000u);
  EXPECT_EQ(calls[7].command, 110u);
  EXPECT_EQ(calls[7].timeout, 1000u);
  EXPECT_EQ(calls[8].op, "StartNotifyEx");
  EXPECT_EQ(calls[9].op, "StartNotify");
  for (std::size_t i : {8u, 9u}) {
    EXPECT_EQ(calls[i].buffer, b);
    EXPECT_EQ(calls[i].user, &f.session);
    EXPECT_EQ(calls[i].reserved, 0);
    ASSERT_NE(calls[i].callback, nullptr);
    calls[i].callback(1, 2, 3, nullptr);  // the empty callback: nothing happens
  }
}

TEST(SetCallback, Control103OnChannel1CountsANotSupportedAnswerAsDone) {
  struct Case {
    const char* name;
    std::int32_t result;
    std::uint32_t at8;
    std::uint32_t last_error;
    bool null_buffer;
    std::int32_t expected;
  };
  // A not-supported failure counts as 1 only when the buffer exists and its 32-bit value at byte 8
  // is zero. Any other error, or a nonzero value, gives 0.
  const Case cases[] = {
      {"done", kResult, 0, 0, false, kResult},
      {"not supported with a zero at byte 8", 0, 0, KORNET_ERR_NOT_SUPPORTED, false, 1},
      {"not supported, byte 8 set", 0, 1, KORNET_ERR_NOT_SUPPORTED, false, 0},
      {"another error", 0, 0, 0x80000003u, false, 0},
      {"no buffer", 0, 0, KORNET_ERR_NOT_SUPPORTED, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.sdk.result = c.result;
    f.sdk.last_error = c.last_error;
    std::memcpy(f.buffer.data() + 8, &c.at8, 4);
    void* buffer = c.null_buffer ? nullptr : f.buffer.data();
    EXPECT_EQ(SetParmBackCallFunc(105, 1, buffer, 12, &f.session), c.expected);
  }
}

TEST(SetCallback, LargeBlocksTakeIndexAndBlockFromTheChannel) {
  Fixture f;
  // The channel's low 16 bits are the index and the high bits choose block A (0) or B (1).
  // 0x0001FFFF gives block B with index -1, so the index is read as a signed 16-bit value.
  EXPECT_EQ(f.Set(500, 0x00000005, KORNET_LARGE_A_SIZE), kResult);
  EXPECT_EQ(f.Set(500, 0x0001FFFF, KORNET_LARGE_B_SIZE), kResult);
  // The second pointer is the buffer's second half.
  KorNetCall a = test::MakeCall("SetLargeA", kLogin, 0, 5, f.At(0), f.At(KORNET_LARGE_A_SIZE / 2), 0, 1000);
  KorNetCall b = test::MakeCall("SetLargeB", kLogin, 0, -1, f.At(0), f.At(KORNET_LARGE_B_SIZE / 2), 0, 1000);
  EXPECT_EQ(f.sdk.Calls(), (std::vector<KorNetCall>{a, b}));
}

TEST(SetCallback, RequestsWithoutALibraryCall) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::int32_t channel;
    std::uint32_t size;
  };
  // Controls need 12 bytes (2, 103) or 4 bytes (110) and run only on channels 0 and 1.
  // Notifications need channel 0 or -1. Large blocks need a high part of 0 or 1 and that block's
  // exact size.
  const Case cases[] = {
      {"unknown type", 0, 0, 10},
      {"type 32", 32, 0, 10},
      {"a get-only type", 200, 0, 10},
      {"control on channel 2", 105, 2, 12},
      {"control 2 on a buffer shorter than its 12 bytes", 105, 0, 11},
      {"control 103 on a buffer shorter than its 12 bytes", 105, 1, 8},
      {"control 110 on a buffer shorter than its 4 bytes", 106, 0, 3},
      {"notify on a positive channel", 108, 1, 0},
      {"large block 2", 500, 0x00020000, KORNET_LARGE_A_SIZE},
      {"large block A of another size", 500, 0, KORNET_LARGE_A_SIZE - 2},
      {"large block B of block A's size", 500, 0x00010000, KORNET_LARGE_A_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EXPECT_EQ(f.Set(c.type, c.channel, c.size), 0);
    EXPECT_TRUE(f.sdk.Calls().empty());
  }
}

}  // namespace
}  // namespace vla::config
