// The network parameter dialog's logic: the bytes of its two records (against golden fixtures),
// what its controls show when it opens, the data exchange that guards every command, texts that do
// not fit their fields, confirmations, and the result boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/translation_catalogue.h"
#include "netparams/net_param_editor.h"
#include "platform/text.h"
#include "scripted_dialogs.h"
#include "search_only_libraries.h"

namespace {

using vla::netparams::CommandResult;
using vla::netparams::Ipv4Fields;
using vla::netparams::NetParamControls;
using vla::netparams::NetParamEditor;
using vla::netparams::NetParamInputs;
using vla::platform::MessageAnswer;
using vla::platform::MessageButtons;
using vla::platform::MessageIcon;
using vla::test::ScriptedDialogs;

// The scripted answers are used in the order the editor asks: each command first asks its Yes/No
// question, then shows its result box.
constexpr MessageAnswer kYes = MessageAnswer::Yes;
constexpr MessageAnswer kNo = MessageAnswer::No;

// Texts with placeholders, so the tests see what is filled in; every other key shows as itself.
class CatalogueEnvironment final : public ::testing::Environment {
 public:
  // Registered as a global environment, this runs once before any test. All catalogue-dependent
  // texts the tests compare come from the four entries written here.
  void SetUp() override {
    // The catalogue is written to gtest's temporary directory so the test needs no file checked in
    // beside it.
    const std::string path = ::testing::TempDir() + "netparams_test.po";
    // Each placeholder text puts its arguments in plainly, so a test can see what was filled in.
    // For example, TextTooLong with a 24-letter version and 23 becomes "VVV…V > 23".
    std::ofstream(path) << "msgid \"DeviceNowAt\"\nmsgstr \"now at {0}\"\n"
                        << "msgid \"EnterIntegerRange\"\nmsgstr \"between {0} and {1}\"\n"
                        << "msgid \"TextTooLong\"\nmsgstr \"{0} > {1}\"\n"
                        << "msgid \"TextNotSendable\"\nmsgstr \"cannot send {0}\"\n";
    // The path is converted to UTF-16 because the catalogue loader takes it in that form.
    vla::i18n::LoadProcessCatalogue(vla::platform::Utf8ToUtf16(path));
  }
};
// Only the registration's side effect matters, so the pointer is never read. gtest takes ownership
// of the environment, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const kCatalogue =
    ::testing::AddGlobalTestEnvironment(new CatalogueEnvironment);

// The decoder library's three broadcasts, recorded, with a scripted result.
class RecordingDecNetLib final : public vla::test::SearchOnlyDecNetLib {
 public:
  // One scripted result, returned by all three broadcasts. A negative value drives the failure
  // boxes in NetParamResult.
  int result = 0;
  // Every record the editor broadcasts is kept in full, so a test can compare its bytes with a
  // fixture afterwards.
  std::vector<_msg_setip_t> set_ip;
  std::vector<_msg_broadcast_t> defaults, factory;
  // Search finds nothing; only the three broadcasts matter to these tests.
  int SearchDevice(DeviceEntry*, int) override { return 0; }
  int BroadcastSetIp(const _msg_setip_t& m) override {
    set_ip.push_back(m);
    return result;
  }
  int BroadcastDefaultSetting(const _msg_broadcast_t& m) override {
    defaults.push_back(m);
    return result;
  }
  int BroadcastFactorySetting(const _msg_broadcast_t& m) override {
    factory.push_back(m);
    return result;
  }
  // The total of all broadcasts. Zero after a command proves that nothing at all left the dialog.
  std::size_t sent() const { return set_ip.size() + defaults.size() + factory.size(); }
};

// The device of the golden fixtures, as the dialog opens with it.
NetParamInputs AsFound() {
  // These values must match the fixtures' as-found bytes; changing any of them breaks the golden
  // comparisons.
  NetParamInputs in;
  in.type_text = u"NVR";
  in.version_text = u"V3.2.1 build 7";
  in.dhcp_on = 0;
  in.ip_text = u"192.168.1.64";
  in.netmask_text = u"255.255.255.0";
  in.gateway_text = u"192.168.1.1";
  in.mac_text = u"00:1A:2B:3C:4D:5E";
  in.web_port_text = u"8080";
  in.server_port_text = u"8000";
  in.dns_on = 1;
  in.dns1_text = u"192.168.1.1";
  // An empty second DNS server opens as all ones in its address control (see golden_device).
  in.dns2_text = u"";
  // Zero keeps the MAC editable; only 1 makes it read-only (see the mac_locked cases).
  in.mac_locked = 0;
  return in;
}

// The edits of the golden set-IP fixture.
NetParamControls Edited(NetParamControls c) {
  // These values must match the new half of setip_msg.hex.
  c.ip = {10, 1, 2, 3};
  c.netmask = {255, 0, 0, 0};
  c.gateway = {};  // cleared
  // The MAC differs from the as-found MAC only in its last digit, so moved() can be told apart
  // from the as-found value.
  c.mac = u"00:1A:2B:3C:4D:5F";
  c.server_port = u"9000";
  c.web_port = u"81";
  // DNS off and DHCP on are the reverse of the as-found switches, so both fields change in the
  // record.
  c.dns = false;
  c.dhcp = true;
  c.dns1 = {8, 8, 8, 8};
  return c;
}

// Reads a fixture of whitespace-separated hex bytes, where anything after '#' on a line is a
// comment. A missing file fails the test but returns an empty vector, so the caller's size ASSERT
// stops it.
std::vector<unsigned char> ReadHexFixture(const std::string& name) {
  std::ifstream file(std::string(VLA_NETPARAMS_FIXTURES) + "/" + name);
  EXPECT_TRUE(file) << name;
  std::vector<unsigned char> bytes;
  std::string line;
  while (std::getline(file, line)) {
    // When a line has no '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    while (words >> word) bytes.push_back(static_cast<unsigned char>(std::stoul(word, nullptr, 16)));
  }
  // Words are parsed with base 16, so "ff" and "FF" give the same byte.
  return bytes;
}

// Copies the record's object representation, padding included. The golden comparison therefore
// holds only while the editor fills every byte, padding too, the same way each time.
template <typename Record>
std::vector<unsigned char> BytesOf(const Record& r) {
  const auto* p = reinterpret_cast<const unsigned char*>(&r);
  return {p, p + sizeof r};
}

// The differing offsets, for a readable failure.
std::string Diff(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want) {
  // The result is empty when the two vectors are equal. It is only streamed on failure.
  std::string out;
  // When the sizes differ, offsets are not listed, since every byte after the first gap would
  // differ anyway.
  if (got.size() != want.size())
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      // 48 bytes hold the longest line: a 20-digit offset plus the fixed text and two bytes.
      char line[48];
      std::snprintf(line, sizeof line, "@%zu: %02x, want %02x\n", i, got[i], want[i]);
      out += line;
    }
  }
  return out;
}

// One dialog with its recording decoder and scripted message boxes. The two fakes are declared
// before the editor, so they are built first and exist when they are handed to its constructor.
struct Dialog {
  RecordingDecNetLib decoder;
  ScriptedDialogs dialogs;
  NetParamEditor editor;
  // The default argument opens the dialog with the golden device; cases pass edited inputs
  // instead.
  explicit Dialog(NetParamInputs in = AsFound()) : editor(std::move(in), decoder, dialogs) {}
  // Returns the controls as the dialog shows them on opening. Tests copy and edit this value
  // before issuing a command.
  const NetParamControls& initial() const { return editor.InitialControls(); }
};

using Command = CommandResult (NetParamEditor::*)(const NetParamControls&);
// The three commands share one signature, so tests can loop over them or combine them as a
// parameter.
constexpr Command kModify = &NetParamEditor::Modify;
constexpr Command kRestore = &NetParamEditor::RestoreDefaults;
constexpr Command kFactory = &NetParamEditor::RestoreFactory;

// ---- The records, byte for byte ----

TEST(NetParamRecords, MatchTheGoldenFixturesAsFoundAndAfterEdits) {
  // The restore record is built on opening, so it can be checked before any command runs.
  Dialog d;
  const auto restore = ReadHexFixture("restore_msg.hex");
  // Checking the size first keeps Diff's per-byte listing meaningful and stops a missing fixture
  // early.
  ASSERT_EQ(restore.size(), sizeof(_msg_broadcast_t));
  EXPECT_TRUE(BytesOf(d.editor.restore_msg()) == restore) << Diff(BytesOf(d.editor.restore_msg()), restore);

  // Answers, in order: Yes to modify, Ok to its result box, Yes to restore, Ok to its box, Yes to
  // the factory question.
  d.dialogs.answers = {kYes, MessageAnswer::Ok, kYes, MessageAnswer::Ok, kYes};
  EXPECT_TRUE((d.editor.*kModify)(Edited(d.initial())).succeeded());
  const auto set_ip = ReadHexFixture("setip_msg.hex");
  ASSERT_EQ(set_ip.size(), sizeof(_msg_setip_t));
  ASSERT_EQ(d.decoder.set_ip.size(), 1u);
  EXPECT_TRUE(BytesOf(d.decoder.set_ip[0]) == set_ip) << Diff(BytesOf(d.decoder.set_ip[0]), set_ip);

  // The restores send the as-found record whatever the controls show, also after a modify.
  EXPECT_TRUE((d.editor.*kRestore)(Edited(d.initial())).succeeded());
  // Unedited controls are passed here, yet the record must still equal the one from before the
  // edits.
  EXPECT_TRUE((d.editor.*kFactory)(d.initial()).succeeded());
  ASSERT_EQ(d.decoder.defaults.size(), 1u);
  ASSERT_EQ(d.decoder.factory.size(), 1u);
  // Both restores must send the same as-found record, and it must equal the restore fixture.
  EXPECT_TRUE(BytesOf(d.decoder.defaults[0]) == restore) << Diff(BytesOf(d.decoder.defaults[0]), restore);
  EXPECT_TRUE(BytesOf(d.decoder.factory[0]) == restore) << Diff(BytesOf(d.decoder.factory[0]), restore);
}

// The set-IP record holds the device as found in bytes 0–135 and 272–307. Two modifies with
// different edits must both leave those bytes equal to the fixture, while the new values follow
// each call's controls.
TEST(NetParamRecords, TheAsFoundHalfIsKeptAcrossTwoModifiesAndTheNewHalfFollowsTheControls) {
  Dialog d;
  // The second modify's question is answered Yes; no answer is scripted after that.
  d.dialogs.answers = {kYes, MessageAnswer::Ok, kYes};
  ASSERT_TRUE(d.editor.Modify(Edited(d.initial())).succeeded());
  NetParamControls second = Edited(d.initial());
  // The second edit changes the address, empties the MAC and turns DHCP off, so its new half
  // differs from the first.
  second.ip = {10, 9, 9, 9};
  second.mac = u"";
  second.dhcp = false;
  ASSERT_TRUE(d.editor.Modify(second).succeeded());
  ASSERT_EQ(d.decoder.set_ip.size(), 2u);
  const auto golden = ReadHexFixture("setip_msg.hex");
  for (const _msg_setip_t& sent : d.decoder.set_ip) {
    const auto bytes = BytesOf(sent);
    // Only the as-found ranges are compared with the fixture; bytes 136–271 differ between the two
    // sends.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 136, golden.begin())) << "as-found head";
    EXPECT_TRUE(std::equal(bytes.begin() + 272, bytes.begin() + 308, golden.begin() + 272))
        << "as-found tail";
  }
  const _msg_setip_t& m = d.decoder.set_ip[1];
  EXPECT_STREQ(m.new_ip, "10.9.9.9");
  // The whole 24-byte field must be zero, not just its first byte.
  EXPECT_EQ(std::string(m.new_mac, sizeof m.new_mac), std::string(24, '\0'))
      << "an empty MAC edit sends nothing";
  EXPECT_EQ(m.dhcp_enable, 0);
}

TEST(NetParamRecords, CommandsLeaveTheRecordsUnsentWithoutAYes) {
  // Each command is tried on a fresh dialog, so nothing sent by one command can count for another.
  for (const Command command : {kModify, kRestore, kFactory}) {
    Dialog d;
    // A single No is scripted. Any further box would show up as a second entry in asked.
    d.dialogs.answers = {kNo};
    const CommandResult r = (d.editor.*command)(d.initial());
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(d.decoder.sent(), 0u);
    ASSERT_EQ(d.dialogs.asked.size(), 1u) << "the question only";
    EXPECT_EQ(d.dialogs.asked[0].style.buttons, MessageButtons::YesNo);
    EXPECT_EQ(d.dialogs.asked[0].style.icon, MessageIcon::Question);
    // The question's caption is the untranslated key, shown as itself by the catalogue.
    EXPECT_EQ(d.dialogs.asked[0].caption, u"Message");
  }
}

// ---- What the controls show when the dialog opens ----

struct OpenCase {
  // Used as the test name, so it must be a valid gtest identifier.
  const char* name;
  // Changes the golden inputs before the dialog opens; an empty function keeps them as they are.
  std::function<void(NetParamInputs&)> edit;
  std::function<void(const NetParamControls&, const NetParamEditor&)> check;
};

// Lets gtest print a case by its name instead of dumping the bytes of its std::function members.
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class NetParamOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(NetParamOpen, ShowsTheInputsAsTheDialogRulesSay) {
  // Each case starts from the golden device and changes only what it tests.
  NetParamInputs in = AsFound();
  GetParam().edit(in);
  Dialog d(in);
  GetParam().check(d.initial(), d.editor);
}

// Shown by an address control whose text did not parse or is empty.
const Ipv4Fields kAllOnes{255, 255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Cases, NetParamOpen,
    ::testing::Values(
        OpenCase{"golden_device", [](NetParamInputs&) {},
                 [](const NetParamControls& c, const NetParamEditor&) {
                   EXPECT_EQ(c.device_type, u"NVR");
                   EXPECT_EQ(c.version, u"V3.2.1 build 7");
                   EXPECT_EQ(c.ip, (Ipv4Fields{192, 168, 1, 64}));
                   EXPECT_EQ(c.netmask, (Ipv4Fields{255, 255, 255, 0}));
                   EXPECT_EQ(c.gateway, (Ipv4Fields{192, 168, 1, 1}));
                   EXPECT_EQ(c.mac, u"00:1A:2B:3C:4D:5E");
                   EXPECT_EQ(c.server_port, u"8000");
                   // The media port is the server port plus five: 8000 shows 8005.
                   EXPECT_EQ(c.media_port, u"8005");
                   EXPECT_EQ(c.web_port, u"8080");
                   EXPECT_TRUE(c.dns);
                   EXPECT_FALSE(c.dhcp);
                   EXPECT_EQ(c.dns1, (Ipv4Fields{192, 168, 1, 1}));
                   // The as-found second DNS text is empty.
                   EXPECT_EQ(c.dns2, kAllOnes) << "no second DNS server";
                   EXPECT_FALSE(c.mac_read_only);
                 }},
        OpenCase{"unparsable_addresses_show_all_ones_and_keep_their_text",
                 [](NetParamInputs& in) {
                   in.ip_text = u"not an address";
                   in.gateway_text = u"";
                   // With two parts, the second fills the low 24 bits, so "10.1" gives 10.0.0.1.
                   in.netmask_text = u"10.1";  // the standard parser's short form
                 },
                 [](const NetParamControls& c, const NetParamEditor& e) {
                   EXPECT_EQ(c.ip, kAllOnes);
                   EXPECT_EQ(c.gateway, kAllOnes);
                   EXPECT_EQ(c.netmask, (Ipv4Fields{10, 0, 0, 1}));
                   // The record keeps the as-found text as it was, even when the control shows all
                   // ones.
                   EXPECT_STREQ(e.restore_msg().ip, "not an address");
                   EXPECT_STREQ(e.setip_msg().old_ip, "not an address");
                   EXPECT_STREQ(e.restore_msg().gateway, "");
                 }},
        OpenCase{"integer_of_a_text",
                 [](NetParamInputs& in) {
                   // The expectations show that leading blanks and a plus sign are skipped, the
                   // leading digits are read, and trailing text is ignored. A text with no digits
                   // reads as 0.
                   in.server_port_text = u"  +8000x";
                   in.web_port_text = u"port";
                 },
                 [](const NetParamControls& c, const NetParamEditor& e) {
                   EXPECT_EQ(c.server_port, u"8000");
                   EXPECT_EQ(c.web_port, u"0");
                   EXPECT_EQ(e.restore_msg().data_port, 8000u);
                   EXPECT_EQ(e.restore_msg().web_port, 0);
                 }},
        OpenCase{"media_port_above_the_range", [](NetParamInputs& in) { in.server_port_text = u"65531"; },
                 [](const NetParamControls& c, const NetParamEditor&) { EXPECT_EQ(c.media_port, u"65536"); }},
        OpenCase{"negative_server_port_wraps_like_an_unsigned_member",
                 [](NetParamInputs& in) { in.server_port_text = u"-1"; },
                 [](const NetParamControls& c, const NetParamEditor& e) {
                   // -1 is read into a 32-bit unsigned value: 4294967295. The media port wraps
                   // with it: 4294967295 + 5 = 4.
                   EXPECT_EQ(c.server_port, u"4294967295");
                   EXPECT_EQ(c.media_port, u"4");
                   EXPECT_EQ(e.restore_msg().data_port, 0xFFFFFFFFu);
                 }},
        OpenCase{"model_code_is_case_sensitive", [](NetParamInputs& in) { in.type_text = u"nvr"; },
                 [](const NetParamControls&, const NetParamEditor& e) {
                   // Lowercase "nvr" matches no model, so both records carry 0xFFFFFFFF as the
                   // class.
                   EXPECT_EQ(e.restore_msg().dev_class, 0xFFFFFFFFu);
                   EXPECT_EQ(e.setip_msg().old_dev_class, 0xFFFFFFFFu);
                 }},
        OpenCase{"mac_locked_1_is_read_only", [](NetParamInputs& in) { in.mac_locked = 1; },
                 [](const NetParamControls& c, const NetParamEditor&) { EXPECT_TRUE(c.mac_read_only); }},
        OpenCase{"mac_locked_other_values_are_editable", [](NetParamInputs& in) { in.mac_locked = -1; },
                 [](const NetParamControls& c, const NetParamEditor&) { EXPECT_FALSE(c.mac_read_only); }},
        OpenCase{"switches",
                 [](NetParamInputs& in) {
                   in.dhcp_on = 1;
                   in.dns_on = 0;
                 },
                 [](const NetParamControls& c, const NetParamEditor& e) {
                   EXPECT_TRUE(c.dhcp);
                   EXPECT_FALSE(c.dns);
                   // The record follows the as-found switch, not a control.
                   EXPECT_EQ(e.restore_msg().dns_enable, 0);
                 }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- The data exchange: a bad port value stops every command ----

struct ExchangeCase {
  const char* name;
  // Opened with this server port text; 65531 yields a media port that is out of range.
  const char16_t* server_port_at_open;
  std::function<void(NetParamControls&)> edit;
  // Expected message text: an untranslated key, or EnterIntegerRange filled with the limits.
  std::u16string message;
  // The control id the failed command must ask the dialog to focus.
  int focus;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
  *os << c.name;
}

// Every case is crossed with every command, since the exchange guards all three.
class NetParamExchange : public ::testing::TestWithParam<std::tuple<ExchangeCase, Command>> {};

TEST_P(NetParamExchange, RefusesTheValueFocusesItsEditAndSendsNothing) {
  // A structured binding of the tuple parameter: the case and the command.
  const auto& [c, command] = GetParam();
  NetParamInputs in = AsFound();
  in.server_port_text = c.server_port_at_open;
  Dialog d(in);
  NetParamControls controls = d.initial();
  c.edit(controls);
  // A Yes is scripted so that only the data exchange can stop the command. The message must be the
  // only box, so the question is never reached.
  d.dialogs.answers = {kYes};
  const CommandResult r = (d.editor.*command)(controls);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.focus_control, c.focus);
  EXPECT_EQ(d.decoder.sent(), 0u);
  ASSERT_EQ(d.dialogs.asked.size(), 1u) << "the message only, no question";
  EXPECT_EQ(d.dialogs.asked[0].text, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetParamExchange,
    ::testing::Combine(
        ::testing::Values(ExchangeCase{"empty_server_port", u"8000",
                                       [](NetParamControls& c) { c.server_port = u""; }, u"EnterInteger",
                                       vla::netparams::kServerPortId},
                          ExchangeCase{"server_port_above_range", u"8000",
                                       [](NetParamControls& c) { c.server_port = u"65536"; },
                                       u"between 0 and 65535", vla::netparams::kServerPortId},
                          ExchangeCase{"huge_server_port", u"8000",
                                       [](NetParamControls& c) { c.server_port = u"99999999999999999999"; },
                                       u"between 0 and 65535", vla::netparams::kServerPortId},
                          ExchangeCase{"signed_web_port", u"8000",
                                       [](NetParamControls& c) { c.web_port = u"-80"; }, u"EnterInteger",
                                       vla::netparams::kWebPortId},
                          ExchangeCase{"server_port_checked_before_web_port", u"8000",
                                       [](NetParamControls& c) {
                                         // Both ports are bad; only the first checked, the server
                                         // port, is reported and focused.
                                         c.server_port = u"x";
                                         c.web_port = u"y";
                                       },
                                       u"EnterInteger", vla::netparams::kServerPortId},
                          // Opened with a server port above 65530: the media port shown is out of range.
                          ExchangeCase{"media_port_out_of_range", u"65531", [](NetParamControls&) {},
                                       u"between 0 and 65535", vla::netparams::kMediaPortId},
                          // Editing the server port does not move the media port.
                          ExchangeCase{"media_port_not_recomputed", u"65531",
                                       [](NetParamControls& c) { c.server_port = u"80"; },
                                       u"between 0 and 65535", vla::netparams::kMediaPortId}),
        ::testing::Values(kModify, kRestore, kFactory)),
    [](const auto& p) {
      // The suffix keeps the names unique, since every case runs once for each command.
      const Command command = std::get<1>(p.param);
      return std::string(std::get<0>(p.param).name) + (command == kModify    ? "_modify"
                                                       : command == kRestore ? "_restore"
                                                                             : "_factory");
    });

// Surrounding blanks are trimmed, and both ends of 0–65535 pass and are sent unchanged.
TEST(NetParamExchange, BlanksAroundAPortAndTheRangeEndsAreAccepted) {
  Dialog d;
  NetParamControls c = d.initial();
  c.server_port = u" 65535 ";
  c.web_port = u"0";
  d.dialogs.answers = {kYes};
  ASSERT_TRUE(d.editor.Modify(c).sent);
  EXPECT_EQ(d.decoder.set_ip[0].new_data_port, 65535u);
  EXPECT_EQ(d.decoder.set_ip[0].new_web_port, 0);
}

// ---- Texts that do not fit their field are refused, never cut ----

TEST(NetParamFieldFit, AMacEditOfMoreThan23BytesIsRefusedAndFocused) {
  // fits: whether the edit is sent. Otherwise it must be refused with the message.
  struct Case {
    std::u16string mac;
    bool fits;
  };
  // An é takes two bytes in UTF-8, so 11 of them plus "A" make 23 bytes (fits) and 12 make 24
  // (refused), although both texts are 12 units long in UTF-16.
  const std::u16string e_acute(1, u'\u00e9');  // two bytes in UTF-8
  for (const Case& c :
       {Case{std::u16string(23, u'A'), true}, Case{std::u16string(24, u'A'), false},
        Case{std::u16string(11, u'\u00e9') + u"A", true}, Case{std::u16string(12, u'\u00e9'), false}}) {
    Dialog d;
    NetParamControls controls = d.initial();
    controls.mac = c.mac;
    d.dialogs.answers = {kYes};
    const CommandResult r = d.editor.Modify(controls);
    // The length limit is counted in UTF-8 bytes of the converted text, not in UTF-16 units.
    ASSERT_EQ(r.sent, c.fits) << vla::platform::Utf16ToUtf8(c.mac);
    if (c.fits) {
      const std::string narrow = vla::platform::Utf16ToUtf8(c.mac);
      // A MAC that fits arrives unchanged and NUL-terminated within the 24-byte field.
      EXPECT_EQ(std::string(d.decoder.set_ip[0].new_mac), narrow);
    } else {
      EXPECT_EQ(r.focus_control, vla::netparams::kMacId);
      ASSERT_EQ(d.dialogs.asked.size(), 1u);
      // The message shows the whole text the user entered, not a cut version, followed by the
      // limit.
      EXPECT_EQ(d.dialogs.asked[0].text, c.mac + u" > 23");
      EXPECT_EQ(d.dialogs.asked[0].style.icon, MessageIcon::Error);
    }
  }
}

// Texts read on opening are checked when a command runs. A version over 23 bytes, an address over
// 15, or text with no UTF-8 form stops every command before its question.
TEST(NetParamFieldFit, AnAsFoundTextThatDoesNotFitBlocksEveryCommand) {
  struct Case {
    const char* name;
    std::function<void(NetParamInputs&)> edit;
    std::u16string message;
  };
  const std::vector<Case> cases = {
      {"version_of_24_bytes", [](NetParamInputs& in) { in.version_text = std::u16string(24, u'V'); },
       std::u16string(24, u'V') + u" > 23"},
      {"address_of_16_bytes", [](NetParamInputs& in) { in.gateway_text = u"192.168.100.1000"; },
       u"192.168.100.1000 > 15"},
      {"unpaired_surrogate", [](NetParamInputs& in) { in.mac_text = u"00:11\xD800"; },
       u"cannot send 00:11\xD800"},
  };
  for (const Case& c : cases) {
    for (const Command command : {kModify, kRestore, kFactory}) {
      NetParamInputs in = AsFound();
      c.edit(in);
      Dialog d(in);
      NetParamControls controls = d.initial();
      // The MAC is set to one that fits, so only the as-found text can be what blocks the command.
      controls.mac = u"00:1A:2B:3C:4D:5E";  // a MAC edit that fits
      d.dialogs.answers = {kYes};
      EXPECT_FALSE((d.editor.*command)(controls).sent) << c.name;
      // One box only: the refusal comes before the Yes/No question, so the scripted Yes is never
      // used.
      ASSERT_EQ(d.dialogs.asked.size(), 1u) << c.name;
      EXPECT_EQ(d.dialogs.asked[0].text, c.message) << c.name;
    }
  }
}

// ---- The "0.0.0.0" refusal of the restores ----

TEST(NetParamZeroAddress, RestoresAreRefusedButModifyIsAllowed) {
  NetParamInputs in = AsFound();
  in.ip_text = u"0.0.0.0";
  for (const Command command : {kRestore, kFactory}) {
    Dialog d(in);
    d.dialogs.answers = {kYes};
    EXPECT_FALSE((d.editor.*command)(d.initial()).sent);
    ASSERT_EQ(d.dialogs.asked.size(), 1u);
    EXPECT_EQ(d.dialogs.asked[0].text, u"InvalidAddress");
    // Caption and text are untranslated keys shown as themselves.
    EXPECT_EQ(d.dialogs.asked[0].caption, u"Error");
    EXPECT_EQ(d.dialogs.asked[0].style.icon, MessageIcon::Error);
  }
  Dialog d(in);
  d.dialogs.answers = {kYes};
  EXPECT_TRUE(d.editor.Modify(Edited(d.initial())).sent);
  // Modify sends the zero address as the old address, unchanged.
  EXPECT_STREQ(d.decoder.set_ip[0].old_ip, "0.0.0.0");
}

// ---- Result boxes by the sign of the library's result ----

struct ResultCase {
  const char* name;
  Command command;
  // Returned by every broadcast. Zero and positive values count as success, negative ones as
  // failure.
  int library_result;
  std::u16string text;
  MessageButtons buttons;
  MessageIcon icon;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
  *os << c.name;
}

class NetParamResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(NetParamResult, IsReportedInItsBox) {
  const ResultCase& c = GetParam();
  Dialog d;
  // Set before the command, so the broadcast returns it.
  d.decoder.result = c.library_result;
  d.dialogs.answers = {kYes, kNo};  // the answer to a factory result box changes nothing
  // Edited controls are passed, so the success text names the new address, 10.1.2.3.
  const CommandResult r = (d.editor.*c.command)(Edited(d.initial()));
  EXPECT_TRUE(r.sent);
  EXPECT_EQ(r.library_result, c.library_result);
  // The box at index 0 is the question; the result box follows it.
  ASSERT_EQ(d.dialogs.asked.size(), 2u);
  EXPECT_EQ(d.dialogs.asked[1].text, c.text);
  EXPECT_EQ(d.dialogs.asked[1].caption, u"Message");
  EXPECT_EQ(d.dialogs.asked[1].style.buttons, c.buttons);
  EXPECT_EQ(d.dialogs.asked[1].style.icon, c.icon);
  // Only a successful modify records where the device went. The restores never do, and neither
  // does a failed modify.
  EXPECT_EQ(d.editor.moved().has_value(), c.command == kModify && c.library_result >= 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetParamResult,
    ::testing::Values(ResultCase{"modify_done", kModify, 0, u"UpdateNetParamsOK\r\nnow at 10.1.2.3",
                                 MessageButtons::Ok, MessageIcon::Information},
                      ResultCase{"modify_positive", kModify, 7, u"UpdateNetParamsOK\r\nnow at 10.1.2.3",
                                 MessageButtons::Ok, MessageIcon::Information},
                      ResultCase{"modify_failed", kModify, -1, u"UpdateNetParamsFailed", MessageButtons::Ok,
                                 MessageIcon::Warning},
                      ResultCase{"restore_done", kRestore, 0, u"RestoreOK", MessageButtons::Ok,
                                 MessageIcon::Information},
                      ResultCase{"restore_failed", kRestore, -3, u"RestoreFailed", MessageButtons::Ok,
                                 MessageIcon::Warning},
                      ResultCase{"factory_done", kFactory, 0, u"RestoreFactoryOK", MessageButtons::YesNo,
                                 MessageIcon::Information},
                      ResultCase{"factory_failed", kFactory, -1, u"RestoreFactoryFailed",
                                 MessageButtons::YesNo, MessageIcon::Warning}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Where the device went ----

TEST(NetParamMoved, NamesTheNewAddressAndTheMacTheDeviceNowHas) {
  // The device is opened as found; each modify reports its own destination.
  Dialog d;
  // The second modify's question is answered by the last Yes.
  d.dialogs.answers = {kYes, MessageAnswer::Ok, kYes};
  ASSERT_TRUE(d.editor.Modify(Edited(d.initial())).succeeded());
  ASSERT_TRUE(d.editor.moved());
  EXPECT_EQ(d.editor.moved()->ip, u"10.1.2.3");
  // After an edited MAC, the device is named by the new one.
  EXPECT_EQ(d.editor.moved()->mac, u"00:1A:2B:3C:4D:5F");

  // An empty MAC edit leaves the device's MAC as found.
  NetParamControls keep_mac = Edited(d.initial());
  keep_mac.mac = u"";
  keep_mac.ip = {10, 1, 2, 4};
  ASSERT_TRUE(d.editor.Modify(keep_mac).succeeded());
  EXPECT_EQ(d.editor.moved()->ip, u"10.1.2.4");
  // The MAC reported is the one the device had on opening, not the one set by the first modify.
  EXPECT_EQ(d.editor.moved()->mac, u"00:1A:2B:3C:4D:5E");
}

}  // namespace
