// ONVIF devices in the program, against a scripted ONVIF client: the search's rows after the
// libraries' (ours win), what a device that refuses the login still shows, the report, and the
// network parameter commands over ONVIF.
#include "onvif/onvif_search.h"

#include <gtest/gtest.h>

#include <fstream>

#include "discovery/search_cycle.h"
#include "discovery/search_report.h"
#include "discovery/search_state.h"
#include "i18n/translation_catalogue.h"
#include "listview/device_list_model.h"
#include "onvif/onvif_net_params.h"
#include "platform/text.h"
#include "scripted_onvif_client.h"
#include "search_library_doubles.h"

namespace vla::onvif_app {
namespace {

using discovery::test::Decoder;
using discovery::test::ScriptedCamera;
using discovery::test::ScriptedDecoder;
using platform::Utf16ToUtf8;

// Packs four octets into one 32-bit value, first octet highest: Ip(192, 168, 1, 20) is 0xC0A80114.
constexpr std::uint32_t Ip(int a, int b, int c, int d) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
}

// Each Search call builds a fresh model, sink, cycle and OnvifSearch, but the scripted doubles,
// the search state and the directory are fixture members, so a test scripts them before the call
// and inspects them afterwards.
class OnvifSearchTest : public ::testing::Test {
 protected:
  // One search with the ONVIF search on (or off); the rows as "ip|type|mac" in list order.
  std::vector<std::string> Search(bool onvif_on) {
    listview::DeviceListModel model;
    discovery::ModelSearchSink sink(model);
    discovery::SearchCycle cycle(decoder_, camera_, state_, sink);
    OnvifSearch onvif(client_, directory_);
    // The password is read from password_ at each call, so a test that changes password_ before
    // Search makes the scripted client refuse the login.
    onvif.SetCredentials("admin", password_);
    // Without SetExtraSearch the cycle runs only the two library searches; the switch-off test
    // relies on this to expect no client calls at all.
    if (onvif_on) cycle.SetExtraSearch(&onvif);
    cycle.Run();
    // The outcome is copied out because the cycle is destroyed when Search returns, and tests read
    // extra_rows afterwards.
    outcome_ = cycle.Outcome();
    std::vector<std::string> rows;
    // Columns read: 0 is the running number, 1 the address, 4 the type and 8 the MAC.
    for (int r = 0; r < model.RowCount(); ++r) {
      EXPECT_EQ(model.CellText(r, 0), platform::Utf8ToUtf16(std::to_string(r + 1)))
          << "numbered in list order";
      rows.push_back(Utf16ToUtf8(model.CellText(r, 1)) + "|" + Utf16ToUtf8(model.CellText(r, 4)) + "|" +
                     Utf16ToUtf8(model.CellText(r, 8)));
    }
    // Every search, with ONVIF on or off, must end with the sink finished and the list enabled
    // again.
    EXPECT_TRUE(sink.finished());
    EXPECT_TRUE(sink.list_enabled());
    return rows;
  }

  ScriptedDecoder decoder_;
  ScriptedCamera camera_;
  test::ScriptedOnvifClient client_;
  discovery::SearchState state_;
  OnvifDirectory directory_;
  discovery::SearchOutcome outcome_;
  std::string password_ = "admin";
};

TEST_F(OnvifSearchTest, OnvifRowsFollowTheLibrariesRowsAndOursWin) {
  decoder_.devices = {Decoder("192.168.1.30", "00:11:22:33:44:55"),
                      Decoder("192.168.1.9", "00:11:22:33:44:66")};
  client_.devices = {
      test::OnvifDeviceAt("192.168.1.20", Ip(192, 168, 1, 20), "aa-bb-cc-00-00-02", "Axiom", "AV-2"),
      // The same device as the decoder row (its MAC written otherwise): shown once, as ours.
      test::OnvifDeviceAt("192.168.1.31", Ip(192, 168, 1, 31), "00-11-22-33-44-55", "Ours", "Again"),
      // Another endpoint at an address a row already shows: ours again.
      test::OnvifDeviceAt("192.168.1.9", Ip(192, 168, 1, 9), "aa:bb:cc:00:00:09", "Shadow", "X"),
      test::OnvifDeviceAt("192.168.1.5", Ip(192, 168, 1, 5), "aa:bb:cc:00:00:01", "Northwind", "NW-5"),
  };
  const std::vector<std::string> expected = {
      "192.168.1.9|IPCamera|00:11:22:33:44:66", "192.168.1.30|IPCamera|00:11:22:33:44:55",
      "192.168.1.5|Northwind NW-5|AA:BB:CC:00:00:01", "192.168.1.20|Axiom AV-2|AA:BB:CC:00:00:02"};
  EXPECT_EQ(Search(true), expected);
  EXPECT_EQ(outcome_.extra_rows, 2);

  // An ONVIF row also gets a record in the search state, marked as found over ONVIF and of the
  // Onvif family, while a decoder row's record is not marked.
  const _msg_broadcast_t* record = state_.FindByIp(std::string_view("192.168.1.5"));
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(state_.FoundOverOnvif(*record));
  EXPECT_EQ(state_.FamilyOfRecord(*record), discovery::DeviceFamily::Onvif);
  EXPECT_EQ(record->web_port, 8080) << "the web page's port is the device's HTTP port";
  EXPECT_EQ(record->data_port, 8899u) << "the data port column shows the device service's port";
  EXPECT_FALSE(state_.FindKindByIp(std::string_view("192.168.1.5"))) << "the kind table is left alone";
  EXPECT_FALSE(state_.FoundOverOnvif(*state_.FindByIp(std::string_view("192.168.1.30"))));
  const OnvifDevice* listed = directory_.Find("192.168.1.5");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->service_url, "http://192.168.1.5:8899/onvif/device_service");
  EXPECT_EQ(listed->interface_token, "if0");
  EXPECT_EQ(directory_.Find("192.168.1.31"), nullptr) << "not listed: ours won";

  // A one-entry catalogue whose text shows the report's four numbers in order: 4 rows in all, 2
  // and 0 for the next two values, and 2 matching extra_rows.
  const std::string po = ::testing::TempDir() + "onvif_report.po";
  {
    // The inner scope closes the stream, so the file is complete on disk before Load reads it.
    std::ofstream out(po);
    out << "msgid \"SearchFoundOnvif\"\nmsgstr \"{0}={1}+{2}+{3}\"\n";
  }
  i18n::TranslationCatalogue texts;
  ASSERT_TRUE(texts.Load(po));
  EXPECT_EQ(Utf16ToUtf8(discovery::SearchReportText(discovery::ReportOf(outcome_, state_), {}, texts)),
            "4=2+0+2");
}

// With the switch off, only the decoder row is shown, the scripted ONVIF device stays unseen, and
// the client records no call.
TEST_F(OnvifSearchTest, WithTheSwitchOffNothingIsAskedAndNothingChanges) {
  decoder_.devices = {Decoder("192.168.1.30", "00:11:22:33:44:55")};
  client_.devices = {test::OnvifDeviceAt("192.168.1.5", Ip(192, 168, 1, 5), "aa:bb:cc:00:00:01", "N", "M")};
  EXPECT_EQ(Search(false), std::vector<std::string>{"192.168.1.30|IPCamera|00:11:22:33:44:55"});
  EXPECT_TRUE(client_.Calls().empty());
  EXPECT_EQ(outcome_.extra_rows, 0);
}

// The wrong password makes the scripted client refuse the login. The row still appears, with the
// model alone as its type and an empty MAC, and the directory entry's problem text names the
// refusal.
TEST_F(OnvifSearchTest, ADeviceThatRefusesTheLoginShowsWhatDiscoveryToldAndWhy) {
  client_.devices = {test::OnvifDeviceAt("10.0.0.7", Ip(10, 0, 0, 7), "aa:bb:cc:00:00:07", "Axiom", "AV-7")};
  password_ = "wrong";
  EXPECT_EQ(Search(true), std::vector<std::string>{"10.0.0.7|AV-7|"});
  const OnvifDevice* listed = directory_.Find("10.0.0.7");
  ASSERT_NE(listed, nullptr);
  EXPECT_NE(listed->problem.find("login refused"), std::string::npos) << listed->problem;
}

// Dashed and bare twelve-digit forms both become upper-case, colon-separated text; text that is
// not a MAC is only trimmed.
TEST(OnvifMac, TwoWaysOfWritingOneMacAreOne) {
  EXPECT_EQ(NormalMac("00-0f-7c-aa-bb-cc"), "00:0F:7C:AA:BB:CC");
  EXPECT_EQ(NormalMac("000F7CAABBCC"), "00:0F:7C:AA:BB:CC");
  EXPECT_EQ(NormalMac(" odd "), "odd");
}

// The dialog's records as a modify builds them.
_msg_setip_t SetIp(const std::string& ip, const std::string& mask, const std::string& dns1, bool dhcp) {
  // Value-initialised, so every field not set below is zero.
  _msg_setip_t m{};
  discovery::test::SetField(m.new_ip, ip);
  discovery::test::SetField(m.new_netmask, mask);
  discovery::test::SetField(m.new_gateway, "192.168.7.1");
  discovery::test::SetField(m.new_dns1, dns1);
  discovery::test::SetField(m.new_dns2, "255.255.255.255");  // an empty address control
  m.new_dns_enable = 1;
  m.new_web_port = 8081;
  m.dhcp_enable = dhcp ? 1 : 0;
  return m;
}

TEST(OnvifNetParams, AModifyIsTheSetOperationsWithTheAddressLast) {
  test::ScriptedOnvifClient client;
  client.devices = {test::OnvifDeviceAt("192.168.7.5", Ip(192, 168, 7, 5), "aa:bb:cc:00:00:05", "N", "M")};
  const onvif::Target target{"http://192.168.7.5:8899/onvif/device_service", "admin", "admin"};
  OnvifNetParamSender sender(client, target, "if0");
  EXPECT_EQ(sender.SetIp(SetIp("192.168.7.50", "255.255.255.0", "192.168.7.2", false)), 0);
  const std::string url = " " + target.url;
  EXPECT_EQ(client.Calls(),
            (std::vector<std::string>{
                "SetDNS manual 192.168.7.2" + url, "SetNetworkDefaultGateway 192.168.7.1" + url,
                "SetNetworkProtocols HTTP 8081" + url, "SetNetworkInterfaces if0 192.168.7.50/24" + url}));
  // Both restores succeed; the factory restore is sent as a hard factory default.
  EXPECT_EQ(sender.RestoreDefault({}), 0);
  EXPECT_EQ(sender.RestoreFactory({}), 0);
  EXPECT_EQ(client.Calls().back(), "SetSystemFactoryDefault Hard" + url);

  // A mask that is no prefix is refused before anything is sent; a refusal says why.
  client.calls.clear();
  EXPECT_LT(sender.SetIp(SetIp("192.168.7.50", "255.0.255.0", "", false)), 0);
  EXPECT_TRUE(client.Calls().empty());
  EXPECT_FALSE(sender.FailureDetail().empty());
  // Every set operation on this device now fails with a SOAP fault, and the fault's text reaches
  // FailureDetail.
  client.devices[0].fail_set = onvif::Result::Failure(onvif::Status::SoapFault, "not with this device");
  EXPECT_LT(sender.RestoreDefault({}), 0);
  EXPECT_NE(Utf16ToUtf8(sender.FailureDetail()).find("not with this device"), std::string::npos);
  // This sender shares the same scripted client but has a bad password, so the factory restore
  // fails with a login refusal.
  OnvifNetParamSender wrong(client, {target.url, "admin", "nope"}, "if0");
  EXPECT_LT(wrong.RestoreFactory({}), 0);
  EXPECT_NE(Utf16ToUtf8(wrong.FailureDetail()).find("login refused"), std::string::npos);
}

}  // namespace
}  // namespace vla::onvif_app
