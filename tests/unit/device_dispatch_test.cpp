// The double-click on a device row: which rows it acts on, how it finds the device's record, which
// branch a device takes, and the network parameter dialog's inputs taken from the row and record.
#include "config/device_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "discovery/search_state.h"
#include "platform/dialogs.h"
#include "platform/text.h"
#include "recording_kornetsdk.h"

namespace {

using vla::config::DeviceDispatch;
using vla::config::DoubleClickResult;
using vla::listview::RowTexts;
using vla::netparams::NetParamInputs;
using vla::platform::U16;

// Copies `text` into a fixed char field, zero-filling first. A text of N or more characters fills
// the whole field and leaves no zero after it. That is the shape the `dns1_filling_its_field` case
// builds by hand.
template <std::size_t N>
void SetField(char (&field)[N], const char* text) {
  // Clearing the whole field first means a second call on the same field leaves none of the old,
  // longer text behind its new one.
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(std::strlen(text), N));
}

// Builds a record the tests expect to open the network parameter dialog. `dhcp_enable` and
// `wireless` stay zero from `e{}`, so `dhcp_on` and `mac_locked` come out 0. `dns_enable` = 1
// gives `dns_on` 1, and ports 8000/8080 become the server and web port texts that
// `TheDialogGetsTheRowsTextsAndTheRecordsValues` expects.
DeviceEntry DecoderRecord(const char* ip) {
  DeviceEntry e{};
  e.msg.dev_class = 0x4C560400u;
  e.msg.data_port = 8000;
  e.msg.web_port = 8080;
  SetField(e.msg.ip, ip);
  SetField(e.msg.mac, "00:11:22:33:44:55");
  SetField(e.msg.dns1, "10.0.0.53");
  SetField(e.msg.dns2, "10.0.0.54");
  e.msg.dns_enable = 1;
  return e;
}

// Eleven cell texts in column order. The dialog takes the type from column 4, the netmask, gateway
// and MAC from 6 to 8, and the version from 9. The tests look up the record by column 1, the
// address.
RowTexts RowFor(const char* ip) {
  return {u"1",
          U16(ip),
          u"8000",
          u"",
          u"NVR",
          u"wire",
          u"255.255.255.0",
          u"10.0.0.1",
          u"00:11:22:33:44:55",
          u"V3.2.1 build 7",
          u""};
}

// Checks that every box the dispatch shows is an error box captioned "Error", answers Ok, and
// keeps each text so tests can count and compare them.
class RecordingBoxes final : public vla::platform::IDialogs {
 public:
  std::vector<std::u16string> texts;
  vla::platform::MessageAnswer Ask(std::u16string_view text, std::u16string_view caption,
                                   vla::platform::MessageStyle style) override {
    EXPECT_EQ(caption, u"Error");
    EXPECT_EQ(style.icon, vla::platform::MessageIcon::Error);
    texts.emplace_back(text);
    return vla::platform::MessageAnswer::Ok;
  }
};

// The window as the double-click sees it: rows, the found records, the dialogs it was asked to open.
class FakeWindow final : public vla::config::IDispatchWindow {
 public:
  std::vector<RowTexts> rows;
  // Holds the records keyed by the order `AddDevice` was called. It is independent of where their
  // rows stand in `rows`.
  vla::discovery::SearchState state;
  // Set false to stand for a search writing the records: `FoundDevices` then returns null.
  bool records_readable = true;
  // Every set of inputs the dispatch handed to the dialog, in call order.
  std::vector<NetParamInputs> opened;

  // Adds a record to the search result and, when `row` is given, a row showing it.
  void AddDevice(const DeviceEntry& record, std::optional<RowTexts> row) {
    // Record keys run 0, 1, 2… by call. A row inserted elsewhere in `rows` later does not share
    // its record's key.
    state.Results()[next_] = record;
    state.AddRow(next_++);
    if (row) rows.push_back(*row);
  }

  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::u16string CellText(int row, int column) const override {
    // A row outside the list reads as empty. The column is not checked and must lie within the
    // eleven texts.
    if (row < 0 || row >= RowCount()) return {};
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  const vla::discovery::SearchState* FoundDevices() const override {
    return records_readable ? &state : nullptr;
  }
  void OpenNetParamDialog(NetParamInputs inputs) override { opened.push_back(std::move(inputs)); }

  // The camera branch: the edits' texts, a recording camera network library, the boxes shown and
  // the configuration windows opened (by login id).
  std::u16string user_name = u"admin";
  std::u16string password;
  vla::test::RecordingKorNetSdk kornet;
  // When false, `CameraNetLibrary` returns null, for a program without the camera network library.
  bool has_kornet = true;
  RecordingBoxes boxes;
  std::vector<std::int32_t> config_windows;
  std::u16string UserNameText() const override { return user_name; }
  std::u16string PasswordText() const override { return password; }
  vla::devlibs::IKorNetSdk* CameraNetLibrary() override { return has_kornet ? &kornet : nullptr; }
  vla::platform::IDialogs& Dialogs() override { return boxes; }
  void OpenConfigWindow(std::int32_t login_id) override { config_windows.push_back(login_id); }

 private:
  std::size_t next_ = 0;
};

TEST(DeviceDispatch, ClicksOutsideTheRowsOrBeforeTheRecordsAreSettledDoNothing) {
  FakeWindow window;
  window.AddDevice(DecoderRecord("10.0.0.7"), RowFor("10.0.0.7"));
  DeviceDispatch dispatch(window);
  // Only row 0 exists, so -1, 1 and every larger index fall outside the rows and must be ignored.
  for (const int item : {-1, 1, 5120, 5121, 0x7fffffff}) {
    EXPECT_EQ(dispatch.OnDoubleClick(item), DoubleClickResult::Ignored) << item;
  }
  // With the records unreadable even a valid row is Ignored, not NoRecord.
  window.records_readable = false;  // a search is writing them
  EXPECT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::Ignored);
  EXPECT_TRUE(window.opened.empty());
}

TEST(DeviceDispatch, ARowWhoseAddressHasNoRecordOpensNothing) {
  FakeWindow window;
  // The row shows .8 while the only record is .7. The lookup goes by the row's address text, so it
  // finds nothing.
  window.AddDevice(DecoderRecord("10.0.0.7"), RowFor("10.0.0.8"));
  DeviceDispatch dispatch(window);
  EXPECT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::NoRecord);
  EXPECT_TRUE(window.opened.empty());
}

TEST(DeviceDispatch, TheRecordIsFoundByTheRowsAddressWhereverTheRowStands) {
  FakeWindow window;
  window.AddDevice(DecoderRecord("10.0.0.7"), RowFor("10.0.0.7"));
  DeviceEntry second = DecoderRecord("10.0.0.9");
  // A distinct web port tells the two records apart in the dialog's inputs.
  second.msg.web_port = 81;
  window.AddDevice(second, std::nullopt);
  // Row 0 now shows the record keyed 1. Getting "81" proves the lookup is by address, not by row
  // position.
  window.rows.insert(window.rows.begin(), RowFor("10.0.0.9"));  // sorted above the first
  DeviceDispatch dispatch(window);
  ASSERT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::NetworkParameters);
  ASSERT_EQ(window.opened.size(), 1u);
  EXPECT_EQ(window.opened[0].ip_text, u"10.0.0.9");
  EXPECT_EQ(window.opened[0].web_port_text, u"81");
}

// Keeps the decoder's fields but sets the camera search class and the given data port.
DeviceEntry CameraRecord(const char* ip, std::uint32_t data_port) {
  DeviceEntry camera = DecoderRecord(ip);
  camera.msg.dev_class = VL_CAMERA_SEARCH_CLASS;
  camera.msg.data_port = data_port;
  return camera;
}

TEST(DeviceDispatch, ACameraLibraryDeviceTakesTheConfigurationBranchNotTheDialog) {
  FakeWindow window;
  // 0x00012382 keeps only its low 16 bits as the login port: 0x2382, that is 9090. The 0x0001
  // above them is dropped.
  window.AddDevice(CameraRecord("10.0.0.7", 0x00012382u), RowFor("10.0.0.7"));
  window.password = u"Cam-1";
  // The library's login result becomes the login id passed to `OpenConfigWindow` and kept by
  // `config_login_id`.
  window.kornet.login_result = 9;
  DeviceDispatch dispatch(window);
  EXPECT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::CameraConfiguration);
  EXPECT_TRUE(window.opened.empty());
  ASSERT_EQ(window.kornet.logins.size(), 1u);
  EXPECT_EQ(window.kornet.logins[0].ip, "10.0.0.7");
  EXPECT_EQ(window.kornet.logins[0].port, 0x2382) << "the low 16 bits of the data port";
  EXPECT_EQ(window.kornet.logins[0].user, "admin");
  EXPECT_EQ(window.kornet.logins[0].password, "Cam-1");
  EXPECT_EQ(window.config_windows, std::vector<std::int32_t>{9});
  EXPECT_EQ(dispatch.config_login_id(), 9);
  EXPECT_TRUE(window.boxes.texts.empty());

  // Each double-click is one more login and one more window.
  window.kornet.login_result = 10;
  EXPECT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::CameraConfiguration);
  EXPECT_EQ(window.config_windows, (std::vector<std::int32_t>{9, 10}));
}

TEST(DeviceDispatch, AFailedCameraLoginShowsLoginFailedOnceAndOpensNoWindow) {
  FakeWindow window;
  window.AddDevice(CameraRecord("10.0.0.7", 9000), RowFor("10.0.0.7"));
  // A result of 0 counts as a failed login. The dispatch shows "LoginFailed", opens no window and
  // `config_login_id` stays 0.
  window.kornet.login_result = 0;
  DeviceDispatch dispatch(window);
  EXPECT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::CameraConfiguration);
  EXPECT_EQ(window.boxes.texts, std::vector<std::u16string>{u"LoginFailed"});
  EXPECT_TRUE(window.config_windows.empty());
  EXPECT_EQ(dispatch.config_login_id(), 0);

  // A program without the camera network library cannot log in either, and says so.
  window.has_kornet = false;
  EXPECT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::CameraConfiguration);
  EXPECT_EQ(window.boxes.texts.size(), 2u);
  EXPECT_TRUE(window.config_windows.empty());
}

TEST(DeviceDispatch, TheDialogGetsTheRowsTextsAndTheRecordsValues) {
  FakeWindow window;
  window.AddDevice(DecoderRecord("10.0.0.7"), RowFor("10.0.0.7"));
  DeviceDispatch dispatch(window);
  ASSERT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::NetworkParameters);
  ASSERT_EQ(window.opened.size(), 1u);
  // `dhcp_on`, `mac_locked` 0 and `dns_on` 1 follow from the bytes `DecoderRecord` leaves zero or
  // sets to 1. All texts match `RowFor` or the record.
  NetParamInputs expected;
  expected.type_text = u"NVR";
  expected.version_text = u"V3.2.1 build 7";
  expected.dhcp_on = 0;
  expected.ip_text = u"10.0.0.7";
  expected.netmask_text = u"255.255.255.0";
  expected.gateway_text = u"10.0.0.1";
  expected.mac_text = u"00:11:22:33:44:55";
  expected.web_port_text = u"8080";
  expected.server_port_text = u"8000";
  expected.dns_on = 1;
  expected.dns1_text = u"10.0.0.53";
  expected.dns2_text = u"10.0.0.54";
  expected.mac_locked = 0;
  EXPECT_EQ(window.opened[0], expected);
}

// The switches and values the dialog takes from the record's bytes.
struct RecordCase {
  const char* name;
  // Applied to a fresh decoder record before it is added, so each case changes just the bytes it
  // names.
  void (*edit)(DeviceEntry&);
  int dhcp_on, dns_on, mac_locked;
  const char16_t* web_port;
  const char16_t* dns1;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

class DispatchRecordValues : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DispatchRecordValues, AreReadAsTheDialogShowsThem) {
  const RecordCase& c = GetParam();
  FakeWindow window;
  DeviceEntry record = DecoderRecord("10.0.0.7");
  c.edit(record);
  window.AddDevice(record, RowFor("10.0.0.7"));
  DeviceDispatch dispatch(window);
  ASSERT_EQ(dispatch.OnDoubleClick(0), DoubleClickResult::NetworkParameters);
  const NetParamInputs& in = window.opened.at(0);
  EXPECT_EQ(in.dhcp_on, c.dhcp_on);
  EXPECT_EQ(in.dns_on, c.dns_on);
  EXPECT_EQ(in.mac_locked, c.mac_locked);
  EXPECT_EQ(in.web_port_text, c.web_port);
  EXPECT_EQ(in.dns1_text, c.dns1);
}

// Only `dhcp_enable` 1 ticks DHCP. `dns_enable` 2 reads as off. `wireless` 1 locks the MAC, while
// 0xFF comes through as -1. Port 65535 is shown in full. A `dns1` filling all 16 bytes with no
// zero is still read as the whole 16-character text. The last lambda names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DispatchRecordValues,
    ::testing::Values(RecordCase{"as_found", [](DeviceEntry&) {}, 0, 1, 0, u"8080", u"10.0.0.53"},
                      RecordCase{"dhcp_1_ticks_the_box", [](DeviceEntry& e) { e.dhcp_enable = 1; }, 1, 1, 0,
                                 u"8080", u"10.0.0.53"},
                      RecordCase{"dhcp_other_values_do_not", [](DeviceEntry& e) { e.dhcp_enable = 2; }, 0, 1,
                                 0, u"8080", u"10.0.0.53"},
                      RecordCase{"dns_enable_2_is_off", [](DeviceEntry& e) { e.msg.dns_enable = 2; }, 0, 0, 0,
                                 u"8080", u"10.0.0.53"},
                      RecordCase{"wireless_1_locks_the_mac", [](DeviceEntry& e) { e.wireless = 1; }, 0, 1, 1,
                                 u"8080", u"10.0.0.53"},
                      RecordCase{"wireless_255_is_minus_1", [](DeviceEntry& e) { e.wireless = 0xFF; }, 0, 1,
                                 -1, u"8080", u"10.0.0.53"},
                      RecordCase{"web_port_full_range", [](DeviceEntry& e) { e.msg.web_port = 65535; }, 0, 1,
                                 0, u"65535", u"10.0.0.53"},
                      RecordCase{"dns1_filling_its_field",
                                 [](DeviceEntry& e) { std::memcpy(e.msg.dns1, "123.123.123.1234", 16); }, 0,
                                 1, 0, u"8080", u"123.123.123.1234"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
