// Binding kornetsdk's names to ordinals: every name reaches the entry point of its own ordinal, and
// a short table or a null entry is reported by the first missing ordinal.
#include "devlibs/kornet_binding.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace {

using vla::devlibs::BindKorNet;
using vla::devlibs::KorNetBindResult;
using vla::devlibs::KorNetFunctions;
using vla::devlibs::KorNetOrdinals;

// Fakes with the real signatures; each answers with its own ordinal.
int32_t Login(const char*, uint16_t, const char*, const char*, KorNetDeviceInfo*, int32_t*) {
  return 5;
}
int32_t GetConfig(int32_t, uint32_t, int32_t, void*, uint32_t, uint32_t*, uint32_t) {
  return 72;
}
int32_t SetConfig(int32_t, uint32_t, int32_t, const void*, uint32_t, uint32_t) {
  return 73;
}
int32_t GetConfigEx(int32_t, uint32_t, int32_t, int32_t, void*, uint32_t, uint32_t*, uint32_t) {
  return 122;
}
int32_t SetConfigEx(int32_t, uint32_t, int32_t, int32_t, const void*, uint32_t, uint32_t) {
  return 123;
}
int32_t QueryState(int32_t, uint32_t, void*, uint32_t, uint32_t*, uint32_t) {
  return 83;
}
int32_t GetSetting(int32_t, void*, uint32_t, uint32_t*, uint32_t) {
  return 51;
}
int32_t SetSetting(int32_t, const void*, uint32_t) {
  return 52;
}
int32_t GetList(int32_t, uint32_t, void*, uint32_t, uint32_t*, uint32_t) {
  return 78;
}
int32_t SetList(int32_t, uint32_t, const void*, uint32_t) {
  return 77;
}
int32_t GetInfo(int32_t, uint32_t, void*, uint32_t, uint32_t*, uint32_t) {
  return 56;
}
int32_t GetLargeA(int32_t, void*, uint32_t) {
  return 57;
}
int32_t SetLargeA(int32_t, int16_t, const void*, const void*, uint32_t) {
  return 58;
}
int32_t GetLargeB(int32_t, void*, uint32_t) {
  return 124;
}
int32_t SetLargeB(int32_t, int16_t, const void*, const void*, uint32_t) {
  return 125;
}
int32_t Control(int32_t, uint32_t, void*, uint32_t) {
  return 102;
}
int32_t GetBuffer(int32_t, int32_t, void*, uint32_t, uint32_t*, int32_t, uint32_t) {
  return 112;
}
int32_t StartNotify(int32_t, void*, KorNetNotifyCallback, void*, int32_t) {
  return 128;
}
int32_t StartNotifyEx(int32_t, int32_t, void*, KorNetNotifyCallback, void*) {
  return 130;
}
int32_t OpenChannel(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void*, void*) {
  return 44;
}
// ChannelSend returns nothing, so it leaves its ordinal in g_sent for the test to read after the
// call.
uint32_t g_sent = 0;
void ChannelSend(int32_t, const void*, uint32_t) {
  g_sent = 45;
}
int32_t CloseChannel(int32_t) {
  return 46;
}
uint32_t GetLastError() {
  return 90;
}

// Casts any fake to the table's generic entry type. A call is only valid after casting back to the
// fake's own signature, which binding into KorNetFunctions provides.
template <typename Fn>
KorNetProc Proc(Fn fn) {
  return reinterpret_cast<KorNetProc>(fn);
}

// Holds KORNET_ORDINAL_COUNT entries, all null except the ordinals the binder needs. table points
// into procs, so Refresh must run again whenever procs is resized.
struct FakeLibrary {
  std::vector<KorNetProc> procs = std::vector<KorNetProc>(KORNET_ORDINAL_COUNT, nullptr);
  KorNetOrdinalTable table{};
  FakeLibrary() {
    procs[5] = Proc(Login);
    procs[72] = Proc(GetConfig);
    procs[73] = Proc(SetConfig);
    procs[122] = Proc(GetConfigEx);
    procs[123] = Proc(SetConfigEx);
    procs[83] = Proc(QueryState);
    procs[51] = Proc(GetSetting);
    procs[52] = Proc(SetSetting);
    procs[78] = Proc(GetList);
    procs[77] = Proc(SetList);
    procs[56] = Proc(GetInfo);
    procs[57] = Proc(GetLargeA);
    procs[58] = Proc(SetLargeA);
    procs[124] = Proc(GetLargeB);
    procs[125] = Proc(SetLargeB);
    procs[102] = Proc(Control);
    procs[112] = Proc(GetBuffer);
    procs[128] = Proc(StartNotify);
    procs[130] = Proc(StartNotifyEx);
    procs[44] = Proc(OpenChannel);
    procs[45] = Proc(ChannelSend);
    procs[46] = Proc(CloseChannel);
    procs[90] = Proc(GetLastError);
    // The tests later change table.count alone to imitate a short table while leaving the entries
    // in place.
    Refresh();
  }
  void Refresh() {
    table.count = static_cast<uint32_t>(procs.size());
    table.procs = procs.data();
  }
};

TEST(KorNetBinding, EveryNameReachesItsOwnOrdinal) {
  FakeLibrary lib;
  KorNetFunctions f;
  // A successful bind fills every member of f. Each call below shows the pointer came from the
  // right slot; for example, GetConfigEx must return 122, not GetConfig's 72.
  const KorNetBindResult r = BindKorNet(&lib.table, f);
  ASSERT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(f.Login(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 5);
  EXPECT_EQ(f.GetConfig(0, 0, 0, nullptr, 0, nullptr, 0), 72);
  EXPECT_EQ(f.SetConfig(0, 0, 0, nullptr, 0, 0), 73);
  EXPECT_EQ(f.GetConfigEx(0, 0, 0, 0, nullptr, 0, nullptr, 0), 122);
  EXPECT_EQ(f.SetConfigEx(0, 0, 0, 0, nullptr, 0, 0), 123);
  EXPECT_EQ(f.QueryState(0, 0, nullptr, 0, nullptr, 0), 83);
  EXPECT_EQ(f.GetSetting(0, nullptr, 0, nullptr, 0), 51);
  EXPECT_EQ(f.SetSetting(0, nullptr, 0), 52);
  EXPECT_EQ(f.GetList(0, 0, nullptr, 0, nullptr, 0), 78);
  EXPECT_EQ(f.SetList(0, 0, nullptr, 0), 77);
  EXPECT_EQ(f.GetInfo(0, 0, nullptr, 0, nullptr, 0), 56);
  EXPECT_EQ(f.GetLargeA(0, nullptr, 0), 57);
  EXPECT_EQ(f.SetLargeA(0, 0, nullptr, nullptr, 0), 58);
  EXPECT_EQ(f.GetLargeB(0, nullptr, 0), 124);
  EXPECT_EQ(f.SetLargeB(0, 0, nullptr, nullptr, 0), 125);
  EXPECT_EQ(f.Control(0, 0, nullptr, 0), 102);
  EXPECT_EQ(f.GetBuffer(0, 0, nullptr, 0, nullptr, 0, 0), 112);
  EXPECT_EQ(f.StartNotify(0, nullptr, nullptr, nullptr, 0), 128);
  EXPECT_EQ(f.StartNotifyEx(0, 0, nullptr, nullptr, nullptr), 130);
  EXPECT_EQ(f.OpenChannel(0, 0, 6, 8, 1, 3, nullptr, nullptr), 44);
  f.ChannelSend(0, nullptr, 0);
  EXPECT_EQ(g_sent, 45u);
  EXPECT_EQ(f.CloseChannel(0), 46);
  EXPECT_EQ(f.GetLastError(), 90u);
}

// Every ordinal in the binder's list must be below KORNET_ORDINAL_COUNT and appear once, and
// together they must be exactly the 23 slots FakeLibrary fills.
TEST(KorNetBinding, OrdinalListMatchesTheLibraryHeader) {
  std::set<uint32_t> ordinals;
  for (const auto& o : KorNetOrdinals()) {
    EXPECT_LT(o.ordinal, static_cast<uint32_t>(KORNET_ORDINAL_COUNT)) << o.name;
    EXPECT_TRUE(ordinals.insert(o.ordinal).second) << o.name;
  }
  EXPECT_EQ(ordinals, (std::set<uint32_t>{5,  44, 45, 46,  51,  52,  56,  57,  58,  72,  73, 77,
                                          78, 83, 90, 102, 112, 122, 123, 124, 125, 128, 130}));
}

// Each case breaks the table one way: a null entry at 72 or 90, or a count that puts ordinals past
// the end. With count 122, ordinals 122 and above are out of range and 122 is the one reported.
// With count 0, every ordinal is missing and Login's 5 is reported.
TEST(KorNetBinding, ReportsTheFirstMissingOrdinalAndBindsNothing) {
  struct Case {
    const char* what;
    uint32_t null_ordinal;  // 0: none
    uint32_t count;         // entries the table claims
    uint32_t missing;
    const char* name;
  };
  for (const Case& c :
       {Case{"null entry", 72, KORNET_ORDINAL_COUNT, 72, "KorNetGetConfig"},
        Case{"null last entry", 90, KORNET_ORDINAL_COUNT, 90, "KorNetGetLastError"},
        Case{"short table", 0, 122, 122, "KorNetGetConfigEx"},
        Case{"one short", 0, 130, 130, "KorNetStartNotifyEx"}, Case{"empty table", 0, 0, 5, "KorNetLogin"}}) {
    FakeLibrary lib;
    // A null_ordinal of 0 leaves every entry in place, since ordinal 0 is not among those filled.
    if (c.null_ordinal) lib.procs[c.null_ordinal] = nullptr;
    // Only count changes, so entries beyond it still exist in procs but must be treated as absent.
    lib.table.count = c.count;
    KorNetFunctions f;
    // Setting Login beforehand lets the check below show that a failed bind clears f rather than
    // leaving earlier values behind.
    f.Login = Login;  // must be cleared by a failed bind
    const KorNetBindResult r = BindKorNet(&lib.table, f);
    EXPECT_EQ(r.status, KorNetBindResult::Status::kMissingOrdinal) << c.what;
    EXPECT_EQ(r.ordinal, c.missing) << c.what;
    EXPECT_STREQ(r.name, c.name) << c.what;
    // Describe must include both the number of the missing ordinal and its function name.
    EXPECT_NE(r.Describe().find(std::to_string(c.missing)), std::string::npos) << r.Describe();
    EXPECT_NE(r.Describe().find(c.name), std::string::npos) << r.Describe();
    EXPECT_EQ(f.Login, nullptr) << c.what;
  }
}

// A null table pointer and a table with a count but no entry array both give kNoTable, which is
// separate from kMissingOrdinal.
TEST(KorNetBinding, NoTableIsReported) {
  KorNetFunctions f;
  EXPECT_EQ(BindKorNet(nullptr, f).status, KorNetBindResult::Status::kNoTable);
  KorNetOrdinalTable empty{KORNET_ORDINAL_COUNT, nullptr};
  EXPECT_EQ(BindKorNet(&empty, f).status, KorNetBindResult::Status::kNoTable);
}

}  // namespace
