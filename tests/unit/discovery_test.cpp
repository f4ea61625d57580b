// Device records: the camera-result conversion byte by byte, field reading, the search state
// (device list, kind table, row counter, finding by IP), the type word and the model codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "discovery/classification.h"
#include "discovery/device_record.h"
#include "discovery/search_state.h"

namespace {

using namespace vla::discovery;

// Zeroes the whole array first, then copies at most N bytes of text. Text of N or more characters
// fills every byte and leaves no terminator. For example, a 16-character IP in a 16-byte field
// fills it completely, which the width tests below rely on.
template <std::size_t N>
void SetField(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// Starts from an all-zero DeviceEntry, so every field not set here compares as zero. Only the IP,
// the class code and the kind are filled, and class and kind default to 0.
DeviceEntry MakeEntry(const char* ip, std::uint32_t dev_class = 0, std::uint32_t kind = 0) {
  DeviceEntry e;
  std::memset(&e, 0, sizeof e);
  SetField(e.msg.ip, ip);
  e.msg.dev_class = dev_class;
  e.dev_kind = kind;
  return e;
}

// --- conversion of a camera-library result ------------------------------------------------------

TEST(ConvertCameraResult, CopiesSevenFieldsByteForByteAndZeroesTheRest) {
  // Every byte of the source is set, so anything copied from a wrong place shows up.
  KorDeviceInfo info;
  // With every source byte set to 0xAA, any destination byte copied from a wrong place, or left
  // unzeroed, shows up as 0xAA instead of its expected value.
  std::memset(&info, 0xAA, sizeof info);
  // The 16 characters fill the ip field completely, so a converter that copied only up to a
  // terminator would lose the last byte.
  std::memcpy(info.ip, "192.168.100.2551", 16);  // full width, no terminator
  // Each byte of the port differs, so a swapped or truncated copy shows up at a specific offset.
  info.data_port = 0x11223344u;
  info.web_port = 0x5566u;
  // The bytes after the NUL are non-zero, so the expected copy of this field only matches if all
  // 16 bytes are copied, not just the text up to the NUL.
  std::memcpy(info.netmask, "255.255.255.0\0\0\x7f", 16);
  std::memcpy(info.gateway, "192.168.100.1\0\0\x7e", 16);
  std::memcpy(info.mac, "00:11:22:33:44:55:66:77:", 24);
  std::memcpy(info.dev_type, "AHD-CAMERA-TYPE-24-BYTES", 24);

  const DeviceEntry entry = ConvertCameraResult(info);
  // The expected image starts all zero and only the eight spans placed below are non-zero. Every
  // other byte of the converted entry, including wireless, kind and model code, must therefore
  // come out zero.
  unsigned char expected[sizeof(DeviceEntry)] = {};
  const auto put = [&](std::size_t offset, const void* src, std::size_t n) {
    std::memcpy(expected + offset, src, n);
  };
  // This class value is the one FamilyOf maps to CameraSearch, as the next test also shows.
  const std::uint32_t camera_class = 42000;
  put(0, &camera_class, 4);
  put(4, &info.data_port, 4);
  put(36, info.mac, 24);
  put(60, info.ip, 16);
  put(76, info.netmask, 16);
  put(92, info.gateway, 16);
  // The web port takes only two bytes at offset 170, so the bytes around it must stay zero.
  put(170, &info.web_port, 2);
  put(176, info.dev_type, 24);
  const auto* actual = reinterpret_cast<const unsigned char*>(&entry);
  // ASSERT stops at the first differing byte, and the message names its offset; for example, "byte
  // 60" is the first byte of the ip field.
  for (std::size_t i = 0; i < sizeof expected; ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "byte " << i;
  }
  // These checks read through the named accessors, which ties the raw offsets above to the fields.
  EXPECT_EQ(FamilyOf(entry), DeviceFamily::CameraSearch);
  EXPECT_EQ(entry.wireless, 0);
  EXPECT_EQ(entry.dev_kind, 0u);
  EXPECT_EQ(entry.model_code, 0u);
  EXPECT_EQ(FieldText(entry.msg.dev_name), "");
  EXPECT_EQ(FieldText(entry.msg.version), "");
  EXPECT_EQ(FieldText(entry.msg.dns1), "");
  EXPECT_EQ(FieldText(entry.msg.dns2), "");
}

// The family follows dev_class alone. 42000 gives CameraSearch whatever the kind, and every other
// value, including 41999 just below it, gives DecoderSearch.
TEST(DeviceFamily, FollowsTheClassCode) {
  struct Case {
    std::uint32_t dev_class;
    std::uint32_t kind;
    DeviceFamily family;
  };
  for (const Case& c :
       {Case{42000, 0, DeviceFamily::CameraSearch}, Case{42000, VL_KIND_DVR, DeviceFamily::CameraSearch},
        Case{0, 0, DeviceFamily::DecoderSearch}, Case{41999, 0, DeviceFamily::DecoderSearch},
        Case{0x4C560400, VL_KIND_NVR, DeviceFamily::DecoderSearch}}) {
    const DeviceEntry e = MakeEntry("10.0.0.1", c.dev_class, c.kind);
    EXPECT_EQ(FamilyOf(e), c.family) << c.dev_class;
    // This checks the overload that receives only the message part of the record; it must agree
    // with the whole-record overload.
    EXPECT_EQ(FamilyOf(e.msg), c.family) << c.dev_class;
  }
}

// next lies directly after name, so a reader that ran past name's 24-byte width would pick up
// "mac-text".
TEST(FieldText, StopsAtTheNulOrTheWidth) {
  struct {
    char name[24];
    char next[8];
  } record;
  std::memcpy(record.name, "ABCDEFGHIJKLMNOPQRSTUVWX", 24);  // exactly 24 characters
  std::memcpy(record.next, "mac-text", 8);
  // With no NUL inside the 24 bytes, the result is exactly those 24 characters and nothing from
  // next.
  EXPECT_EQ(FieldText(record.name), "ABCDEFGHIJKLMNOPQRSTUVWX");
  record.name[5] = '\0';
  EXPECT_EQ(FieldText(record.name), "ABCDE");
  // The second argument narrows the width further: 3 of the 5 characters that come before the NUL.
  EXPECT_EQ(FieldText(record.name, 3), "ABC");
}

// EntryOf maps a reference to the msg member back to its enclosing DeviceEntry. The address check
// shows it returns the same object rather than a copy, so dev_kind read through it belongs to the
// record.
TEST(EntryOf, ADeviceListPointerLeadsBackToItsRecord) {
  DeviceEntry e = MakeEntry("10.1.1.1", 0, VL_KIND_NVR);
  EXPECT_EQ(&EntryOf(e.msg), &e);
  EXPECT_EQ(EntryOf(e.msg).dev_kind, VL_KIND_NVR);
}

// --- search state ---------------------------------------------------------------------------

class SearchStateTest : public ::testing::Test {
 protected:
  // Puts a record at a result index, as a library would.
  void Put(std::size_t index, const char* ip, std::uint32_t kind = 0, const char* mac = "") {
    // Writes straight into the result array without AddRow, so the record is in neither the device
    // list nor the kind table.
    DeviceEntry& e = state_.Results()[index];
    e = MakeEntry(ip, 0, kind);
    // SetField zeroes mac first, so the default empty mac stays all zero bytes.
    SetField(e.msg.mac, mac);
  }
  SearchState state_;
};

TEST_F(SearchStateTest, StartsEmptyAndZeroed) {
  EXPECT_EQ(state_.RowCounter(), 0);
  EXPECT_TRUE(state_.DeviceList().empty());
  EXPECT_EQ(state_.Results().size(), kCapacity);
  for (const DeviceEntry& e : state_.Results()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&e);
    ASSERT_TRUE(std::all_of(bytes, bytes + sizeof e, [](unsigned char b) { return b == 0; }));
  }
  for (std::size_t i = 0; i < kCapacity; ++i) {
    ASSERT_EQ(state_.KindSlotAt(i).kind, 0u);
    ASSERT_EQ(FieldText(state_.KindSlotAt(i).ip), "");
  }
  // An empty query must not match the empty IPs of the unused kind slots.
  EXPECT_FALSE(state_.FindKindByIp(std::string_view("")).has_value());
}

// AddRow takes a result index and does three things. It appends a pointer to that record's msg to
// the device list in call order (index 2, then 0 here), raises the row counter, and copies IP and
// kind into the kind slot with the same index.
TEST_F(SearchStateTest, AddRowAppendsInOrderAndWritesTheKindSlotOfItsResultIndex) {
  Put(0, "10.0.0.3", VL_KIND_DVR);
  Put(1, "10.0.0.1", VL_KIND_NVR);
  Put(2, "10.0.0.2", VL_KIND_CAMERA);
  ASSERT_TRUE(state_.AddRow(2));
  ASSERT_TRUE(state_.AddRow(0));
  ASSERT_EQ(state_.DeviceList().size(), 2u);
  EXPECT_EQ(state_.DeviceList()[0], &state_.Results()[2].msg);
  EXPECT_EQ(state_.DeviceList()[1], &state_.Results()[0].msg);
  EXPECT_EQ(state_.RowCounter(), 2);
  EXPECT_EQ(FieldText(state_.KindSlotAt(2).ip), "10.0.0.2");
  EXPECT_EQ(state_.KindSlotAt(2).kind, VL_KIND_CAMERA);
  // Slot 1 stays empty because Put alone never writes the kind table.
  EXPECT_EQ(FieldText(state_.KindSlotAt(1).ip), "");  // never became a row
  // An index equal to kCapacity is out of range, and index 2 is already a row. Both calls are
  // refused, and neither changes the counter, which stays at 2.
  EXPECT_FALSE(state_.AddRow(kCapacity));
  EXPECT_FALSE(state_.AddRow(2));  // already a row
  EXPECT_EQ(state_.RowCounter(), 2);
}

TEST_F(SearchStateTest, ANewSearchClearsResultsAndListButKeepsKindTableAndRowCounter) {
  Put(0, "10.0.0.7", VL_KIND_DVR);
  ASSERT_TRUE(state_.AddRow(0));
  state_.BeginSearch();
  EXPECT_TRUE(state_.DeviceList().empty());
  EXPECT_EQ(FieldText(state_.Results()[0].msg.ip), "");
  EXPECT_EQ(state_.RowCounter(), 1);
  EXPECT_EQ(state_.FindByIp(std::string_view("10.0.0.7")), nullptr);
  EXPECT_EQ(state_.FindKindByIp(std::string_view("10.0.0.7")), VL_KIND_DVR);
  Put(0, "10.0.0.8", VL_KIND_NVR);
  ASSERT_TRUE(state_.AddRow(0));
  EXPECT_EQ(state_.RowCounter(), 2);
}

TEST_F(SearchStateTest, FindByIpReturnsTheFirstAddedAndComparesWholeTexts) {
  Put(0, "10.0.0.1", 0, "first");
  Put(1, "10.0.0.10", 0, "ten");
  Put(2, "10.0.0.1", 0, "second");
  // The 16 characters leave no terminator in the field. Finding this record shows the comparison
  // is bounded by the field width, and the 17-character query below must still fail.
  Put(3, "1234567890123456", 0, "sixteen");  // fills the field: no terminator
  ASSERT_TRUE(state_.AddRow(2));
  ASSERT_TRUE(state_.AddRow(1));
  ASSERT_TRUE(state_.AddRow(0));
  ASSERT_TRUE(state_.AddRow(3));
  struct Case {
    std::string_view ip;
    const char* mac;  // nullptr: not found
  };
  for (const Case& c : {Case{"10.0.0.1", "second"}, Case{"10.0.0.10", "ten"}, Case{"10.0.0.100", nullptr},
                        Case{"10.0.0", nullptr}, Case{"1234567890123456", "sixteen"},
                        Case{"1234567890123456X", nullptr}, Case{"", nullptr}}) {
    const _msg_broadcast_t* found = state_.FindByIp(c.ip);
    if (c.mac == nullptr) {
      EXPECT_EQ(found, nullptr) << c.ip;
    } else {
      ASSERT_NE(found, nullptr) << c.ip;
      EXPECT_EQ(FieldText(found->mac), c.mac) << c.ip;
    }
  }
  // The UTF-16 overload finds the same record as the narrow one.
  const _msg_broadcast_t* wide = state_.FindByIp(std::u16string_view(u"10.0.0.10"));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(FieldText(wide->mac), "ten");
}

// Slots 7 and 3 hold the same IP. FindKindByIp returns the kind from slot 3 even though slot 7 was
// added first, so slots are scanned by index, not by the order rows were added. The last slot,
// kCapacity - 1, is searched as well.
TEST_F(SearchStateTest, FindKindByIpTakesTheLowestSlotWithThatIp) {
  Put(7, "10.0.0.5", VL_KIND_NVR);
  Put(3, "10.0.0.5", VL_KIND_DVR);
  Put(kCapacity - 1, "10.9.9.9", VL_KIND_CAMERA);
  ASSERT_TRUE(state_.AddRow(7));
  ASSERT_TRUE(state_.AddRow(3));
  ASSERT_TRUE(state_.AddRow(kCapacity - 1));
  EXPECT_EQ(state_.FindKindByIp(std::string_view("10.0.0.5")), VL_KIND_DVR);
  EXPECT_EQ(state_.FindKindByIp(std::u16string_view(u"10.9.9.9")), VL_KIND_CAMERA);
  EXPECT_FALSE(state_.FindKindByIp(std::string_view("10.0.0.50")).has_value());
  EXPECT_FALSE(state_.FindKindByIp(std::string_view("")).has_value());
}

// --- type word --------------------------------------------------------------------------------

TEST(TypeWordOf, KindComesBeforeClass) {
  // The word is chosen in order. Kind DVR gives "DVR" and kind NVR gives "NVR"; otherwise class
  // 42000 gives "AHD_DVR". Everything else gives "IPCamera", including kind CAMERA with class 0
  // and unknown codes.
  struct Case {
    std::uint32_t dev_class;
    std::uint32_t kind;
    std::string_view word;
  };
  for (const Case& c :
       {Case{0, VL_KIND_DVR, "DVR"}, Case{42000, VL_KIND_DVR, "DVR"}, Case{0, VL_KIND_NVR, "NVR"},
        Case{42000, VL_KIND_NVR, "NVR"}, Case{42000, 0, "AHD_DVR"}, Case{42000, VL_KIND_CAMERA, "AHD_DVR"},
        Case{42000, 0x12345678, "AHD_DVR"}, Case{0, VL_KIND_CAMERA, "IPCamera"}, Case{0, 0, "IPCamera"},
        Case{0x4C560400, 0x4A4B0004, "IPCamera"}}) {
    const TypeWord w = TypeWordOf(MakeEntry("10.0.0.1", c.dev_class, c.kind));
    EXPECT_EQ(w.narrow, c.word) << c.dev_class << "/" << c.kind;
    // The wide form must match the narrow form character for character, at the same length.
    ASSERT_EQ(w.wide.size(), w.narrow.size());
    EXPECT_TRUE(std::equal(w.narrow.begin(), w.narrow.end(), w.wide.begin()));
  }
}

// Only the first `first` entries of kCameraTypeWords are tried, each by exact, case-sensitive
// whole-text comparison. "Zeb-IPC" matches with 5 but not with 4, so it is the fifth entry. A
// `first` of 0 matches nothing.
TEST(CameraTypeWords, MatchExactlyAndOnlyAmongTheFirstN) {
  struct Case {
    std::u16string_view text;
    std::size_t first;
    bool camera;
  };
  for (const Case& c :
       {Case{u"IPCamera", 5, true}, Case{u"IPkamepa", 5, true}, Case{u"C\u00e2mera IP", 5, true},
        Case{u"IP kamera", 4, true}, Case{u"Zeb-IPC", 5, true}, Case{u"Zeb-IPC", 4, false},
        Case{u"IPCamera", 1, true}, Case{u"IPkamepa", 1, false}, Case{u"ipcamera", 5, false},
        Case{u"IPCamera ", 5, false}, Case{u"Camera IP", 5, false}, Case{u"AHD_DVR", 5, false},
        Case{u"", 5, false}, Case{u"IPCamera", 0, false}}) {
    EXPECT_EQ(IsCameraTypeWord(c.text, c.first), c.camera)
        << std::string(c.text.begin(), c.text.end()) << " first " << c.first;
  }
  // The list's first entry is kTypeIpCameraW, which is why `first` 1 still accepts "IPCamera" but
  // not "IPkamepa".
  EXPECT_EQ(kCameraTypeWords[0], kTypeIpCameraW);
}

// --- model codes --------------------------------------------------------------------------------

TEST(ModelTable, HasTheLinesAndVariantsOfTheProductData) {
  const std::map<std::uint32_t, std::vector<std::uint32_t>> variants = {
      {0x00, {0, 1, 2, 3, 4}},
      {0x01, {0, 1, 2, 3, 4, 5}},
      {0x02, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0x03, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10}},
      {0x04, {0}},
      {0x05, {0}},
      {0x06, {0, 1, 2, 3}}};
  std::vector<std::uint32_t> expected_codes;
  for (const auto& [line, list] : variants) {
    for (std::uint32_t v : list) expected_codes.push_back(0x4C560000u + line * 0x100u + v);
  }
  std::vector<std::uint32_t> codes;
  std::set<std::string_view> names;
  for (const ModelRow& row : ModelTable()) {
    codes.push_back(row.code);
    // set::insert returns false in second when the name was already present.
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate name " << row.name;
    EXPECT_FALSE(row.name.empty());
  }
  EXPECT_EQ(ModelTable().size(), 38u);
  // The comparison is between vectors rather than sets, so the table's order is checked too.
  EXPECT_EQ(codes, expected_codes);  // table order: by line, then variant
}

// Each name must give back its own code. Dropping its last character or appending one must give
// kUnknownModelCode, so the lookup matches whole texts only.
TEST(ModelCodeFromName, EveryRowNameGivesItsCode) {
  for (const ModelRow& row : ModelTable()) {
    const std::u16string wide(row.name.begin(), row.name.end());
    EXPECT_EQ(ModelCodeFromName(wide), row.code) << row.name;
    EXPECT_EQ(ModelCodeFromName(wide.substr(0, wide.size() - 1)), kUnknownModelCode) << row.name;
    EXPECT_EQ(ModelCodeFromName(wide + u"X"), kUnknownModelCode) << row.name;
  }
}

// Only the exact text "NVR" maps to a code. Changed letter case, a leading or trailing space and
// an embedded trailing NUL (length 4) all fail. Type words such as "DVR", "AHD_DVR" and "IPCamera"
// are not model names.
TEST(ModelCodeFromName, MatchesWholeTextCaseSensitively) {
  struct Case {
    std::u16string_view text;
    std::uint32_t code;
  };
  for (const Case& c :
       {Case{u"NVR", 0x4C560400u}, Case{u"nvr", kUnknownModelCode}, Case{u"Nvr", kUnknownModelCode},
        Case{u"NVR ", kUnknownModelCode}, Case{u" NVR", kUnknownModelCode}, Case{u"DVR", kUnknownModelCode},
        Case{u"AHD_DVR", kUnknownModelCode}, Case{u"IPCamera", kUnknownModelCode},
        Case{u"", kUnknownModelCode}, Case{std::u16string_view(u"NVR\0", 4), kUnknownModelCode}}) {
    EXPECT_EQ(ModelCodeFromName(c.text), c.code) << std::string(c.text.begin(), c.text.end());
  }
  // kUnknownModelCode has all 32 bits set, which reads as -1 when taken as a signed 32-bit value.
  EXPECT_EQ(static_cast<std::int32_t>(kUnknownModelCode), -1);
}

}  // namespace
