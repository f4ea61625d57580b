// The network parameter dialog under the offscreen platform, opened by a double-click on a row of
// the main window: what it shows, its read-only and editing rules, how it closes, and the search
// after a modify that finds the moved device again by its MAC.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>

#include "listview/my_list_ctrl.h"
#include "netparams/ip_address_ctrl.h"
#include "netparams/updata_net_param.h"
#include "platform/qt/qt_text.h"
#include "window_fixture.h"

namespace vla::test {
namespace {

using app::CVLAssistantDlg;
using netparams::CIpAddressCtrl;
using netparams::CUpdataNetParam;
using netparams::Ipv4Fields;
using platform::MessageAnswer;
using platform::qt::ToU16;

// The window's texts plus a few of the dialog's, so captions are seen to come from their keys.
const std::string kPo = std::string(kEnPo) +
                        "msgid \"DeviceSetting\"\nmsgstr \"Device Settings\"\n"
                        "msgid \"NetMAC\"\nmsgstr \"MAC address:\"\n"
                        "msgid \"UpdateNetParams\"\nmsgstr \"Modify\"\n"
                        "msgid \"EnableDNS\"\nmsgstr \"Enable DNS\"\n"
                        "msgid \"DeviceNowAt\"\nmsgstr \"now at {0}\"\n"
                        "msgid \"DeviceNotFoundAgain\"\nmsgstr \"{0} is not at {1}\"\n";

// Clears the whole array, then copies at most N-1 characters, so the last byte always stays zero;
// longer text is cut short but stays terminated.
template <std::size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

// Two recorders: the first with DNS and DHCP on, the second on a wireless link.
void AddDevices(ScriptedDecNetLib& decoder) {
  // Fields not set here, such as type, version, mask, gateway and the other ports, come from
  // MakeDevice's defaults, which the first test reads back.
  DeviceEntry wired = MakeDevice("127.0.0.20", "00:11:22:33:44:20", 8080);
  Put(wired.msg.dns1, "127.0.0.53");
  wired.msg.dns_enable = 1;
  wired.dhcp_enable = 1;
  // The wireless flag is what makes its MAC edit read-only; it stays last in the list, which the
  // final test's pop_back relies on.
  DeviceEntry wireless = MakeDevice("127.0.0.21", "00:11:22:33:44:21", 80);
  wireless.wireless = 1;
  decoder.devices = {wired, wireless};
}

struct Fixture {
  WindowUnderTest t;
  CVLAssistantDlg* w = nullptr;

  // The po file and the devices must be in place before Open, so the captions come from kPo and
  // the first search finds both recorders; waiting for that search to end is what puts rows in the
  // list.
  Fixture() {
    t.program_dir.WriteFile("en.po", kPo);
    AddDevices(t.decoder);
    w = &t.Open();
    w->show();
    EXPECT_TRUE(t.WaitForSearchEnd());
  }

  // Matches the IP against column 1 text; returns -1 when no row has it.
  int RowOf(const char16_t* ip) const {
    for (int r = 0; r < w->DeviceList()->RowCount(); ++r) {
      if (w->DeviceList()->CellText(r, 1) == ip) return r;
    }
    return -1;
  }

  CUpdataNetParam* DoubleClick(const char16_t* ip) {
    auto& list = *w->DeviceList();
    // The click goes to the centre of the row's column 4 cell, in viewport coordinates.
    const QRect cell = list.visualRect(list.model()->index(RowOf(ip), 4));
    // A double-click arrives as press, release, double-click, release.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    // The dialog is created before it becomes visible, so both conditions are polled; if it never
    // appears this returns nullptr, which is why every test asserts on it.
    WaitUntil([this] {
      const QWidget* d = w->NetParamDialog();
      return d != nullptr && d->isVisible();
    });
    return w->NetParamDialog();
  }

  // Closed and destroyed (a test has no running event loop to delete it later, so it does that here).
  bool WaitClosed() {
    // Posted deletes are flushed on every poll, not once, because the close may post its delete
    // after the first check.
    return WaitUntil([this] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return w->NetParamDialog() == nullptr;
    });
  }
};

template <typename T>
T* In(QWidget* dialog, int id) {
  // Controls are found by an object name equal to their id in decimal; a miss is recorded with the
  // id but still returns nullptr.
  T* control = dialog->findChild<T*>(QString::number(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

std::u16string Text(QWidget* dialog, int id) {
  return ToU16(In<QLineEdit>(dialog, id)->text());
}

Ipv4Fields Address(QWidget* dialog, int id) {
  return In<CIpAddressCtrl>(dialog, id)->GetAddress();
}

TEST(NetParamDialog, ADoubleClickShowsTheRowsValuesModalOverTheWindow) {
  Fixture f;
  CUpdataNetParam* d = f.DoubleClick(u"127.0.0.20");
  ASSERT_NE(d, nullptr);
  // The dialog carries its own id as object name, like its controls.
  EXPECT_EQ(d->objectName(), QStringLiteral("133"));
  EXPECT_EQ(d->parentWidget(), f.w);
  EXPECT_EQ(d->windowModality(), Qt::WindowModal);

  EXPECT_EQ(Text(d, 1001), u"NVR");
  EXPECT_EQ(Text(d, 1003), u"2.4.1");
  EXPECT_EQ(Address(d, 1004), (Ipv4Fields{127, 0, 0, 20}));
  EXPECT_EQ(Address(d, 1005), (Ipv4Fields{255, 0, 0, 0}));
  EXPECT_EQ(Address(d, 1006), (Ipv4Fields{127, 0, 0, 1}));
  EXPECT_EQ(Text(d, 1002), u"00:11:22:33:44:20");
  EXPECT_EQ(Text(d, 1009), u"9000");
  EXPECT_EQ(Text(d, 1024), u"8080");
  EXPECT_EQ(Text(d, 1029), u"9005");
  EXPECT_TRUE(In<QCheckBox>(d, 1022)->isChecked());
  EXPECT_TRUE(In<QCheckBox>(d, 1023)->isChecked()) << "the device reports DHCP on";
  EXPECT_EQ(Address(d, 1016), (Ipv4Fields{127, 0, 0, 53}));
  // An unset second DNS server reads as all 255, not as zero.
  EXPECT_EQ(Address(d, 1021), (Ipv4Fields{255, 255, 255, 255})) << "no second DNS server";

  // Read-only rules: type, version and media port; the MAC of a wired device is editable.
  for (const int id : {1001, 1003, 1029}) EXPECT_TRUE(In<QLineEdit>(d, id)->isReadOnly()) << id;
  for (const int id : {1002, 1009, 1024}) EXPECT_FALSE(In<QLineEdit>(d, id)->isReadOnly()) << id;

  // Captions by key (a key without a text shows itself), and the untranslated "IP:".
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Device Settings"));
  EXPECT_EQ(In<QLabel>(d, 1036)->text(), QStringLiteral("MAC address:"));
  EXPECT_EQ(In<QLabel>(d, 1032)->text(), QStringLiteral("DeviceType"));
  EXPECT_EQ(In<QPushButton>(d, 1008)->text(), QStringLiteral("Modify"));
  EXPECT_EQ(In<QCheckBox>(d, 1022)->text(), QStringLiteral("Enable DNS"));
  const auto labels = d->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
    return l->text() == QStringLiteral("IP:") && l->objectName().isEmpty();
  }));
  // Id 2 is the button the later tests use to close the dialog.
  for (const int id : {1019, 1010, 2}) EXPECT_NE(In<QPushButton>(d, id), nullptr);
  for (const int id : {1033, 1034, 1035, 1037, 1038, 1039, 1040, 1042}) EXPECT_NE(In<QLabel>(d, id), nullptr);
}

TEST(NetParamDialog, AWirelessDeviceGetsAReadOnlyMacEdit) {
  Fixture f;
  CUpdataNetParam* d = f.DoubleClick(u"127.0.0.21");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(In<QLineEdit>(d, 1002)->isReadOnly());
  EXPECT_FALSE(In<QCheckBox>(d, 1023)->isChecked());
}

// Typing "7a0-0 " over the selected text replaces it and keeps only the digits 7, 0 and 0, giving
// "700".
TEST(NetParamDialog, PortsTakeDigitsOnlyTheMediaPortStaysAndAddressFieldsReadZeroWhenCleared) {
  Fixture f;
  CUpdataNetParam* d = f.DoubleClick(u"127.0.0.20");
  ASSERT_NE(d, nullptr);
  auto* server_port = In<QLineEdit>(d, 1009);
  server_port->selectAll();
  QTest::keyClicks(server_port, "7a0-0 ");
  EXPECT_EQ(server_port->text(), QStringLiteral("700"));
  EXPECT_EQ(Text(d, 1029), u"9005") << "the media port is not recomputed";

  auto* gateway = In<CIpAddressCtrl>(d, 1006);
  // A cleared address control reads as zeros rather than failing.
  gateway->ClearAddress();
  EXPECT_EQ(gateway->GetAddress(), (Ipv4Fields{0, 0, 0, 0}));
}

// Tested standalone: "1","0" fill field 0 and the dot moves on; "1" and a dot fill field 1;
// "3","0","0" make 300, held to 255, and the third digit moves focus to field 3, left empty and
// read as 0.
TEST(NetParamDialog, AddressFieldsMoveOnAtADotOrAThirdDigitAndStopAt255) {
  CIpAddressCtrl ip;
  ip.show();
  ip.activateWindow();
  // Keys go to whichever widget has focus, so the window must be active for focus moves to be
  // followed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ip));
  ip.Field(0)->setFocus();
  for (const char c : std::string("10.1.300")) QTest::keyClick(QApplication::focusWidget(), c);
  EXPECT_EQ(ip.GetAddress(), (Ipv4Fields{10, 1, 255, 0}));
  EXPECT_EQ(QApplication::focusWidget(), ip.Field(3)) << "the third digit moved on";
  QTest::keyClick(ip.Field(3), Qt::Key_Backspace);  // in an empty field: back to the previous one
  EXPECT_EQ(QApplication::focusWidget(), ip.Field(2));
}

TEST(NetParamDialog, EscapeAndCloseCloseItEnterDoesNothing) {
  Fixture f;
  CUpdataNetParam* d = f.DoubleClick(u"127.0.0.20");
  ASSERT_NE(d, nullptr);
  // Both Return and Enter are tried, from two different edits, since either could trigger a
  // default button.
  QTest::keyClick(In<QLineEdit>(d, 1002), Qt::Key_Return);
  QTest::keyClick(In<QLineEdit>(d, 1009), Qt::Key_Enter);
  EXPECT_TRUE(d->isVisible());
  QTest::keyClick(In<QLineEdit>(d, 1002), Qt::Key_Escape);
  EXPECT_TRUE(f.WaitClosed());

  d = f.DoubleClick(u"127.0.0.20");
  ASSERT_NE(d, nullptr);
  QTest::mouseClick(In<QPushButton>(d, 2), Qt::LeftButton);
  EXPECT_TRUE(f.WaitClosed());
  // After both closes, nothing was sent to the device, no message was shown, and the count stays
  // at the fixture's first search.
  EXPECT_TRUE(f.t.decoder.set_ip_sent.empty());
  EXPECT_TRUE(f.t.dialogs.asked.empty());
  EXPECT_EQ(f.t.decoder.searches.load(), 1) << "closing without a modify searches nothing";
}

TEST(NetParamDialog, ABadPortStopsTheModifyWithItsMessage) {
  Fixture f;
  CUpdataNetParam* d = f.DoubleClick(u"127.0.0.20");
  ASSERT_NE(d, nullptr);
  // 70000 is above the highest port number, 65535.
  In<QLineEdit>(d, 1024)->setText(QStringLiteral("70000"));
  QTest::mouseClick(In<QPushButton>(d, 1008), Qt::LeftButton);
  ASSERT_EQ(f.t.dialogs.asked.size(), 1u);
  // The message shows its key because kPo gives it no text.
  EXPECT_EQ(f.t.dialogs.asked[0].text, u"EnterIntegerRange");
  EXPECT_TRUE(f.t.decoder.set_ip_sent.empty());
  EXPECT_TRUE(d->isVisible());
}

// The scripted device takes the new address the way a real one does.
int MoveDevice(ScriptedDecNetLib& decoder, const _msg_setip_t& m) {
  // Matches on MAC, compared up to the field's size, and overwrites the whole ip field; 0 reports
  // success and -1 a MAC that no device has, as the hook's return value.
  for (DeviceEntry& e : decoder.devices) {
    if (std::strncmp(e.msg.mac, m.old_mac, sizeof e.msg.mac) == 0) {
      std::memcpy(e.msg.ip, m.new_ip, sizeof e.msg.ip);
      return 0;
    }
  }
  return -1;
}

TEST(NetParamDialog, AfterAModifyTheWindowSearchesAgainAndSelectsTheDeviceWhereItWent) {
  Fixture f;
  f.t.decoder.on_set_ip = [&f](const _msg_setip_t& m) { return MoveDevice(f.t.decoder, m); };
  CUpdataNetParam* d = f.DoubleClick(u"127.0.0.21");
  ASSERT_NE(d, nullptr);
  In<CIpAddressCtrl>(d, 1004)->SetAddress({127, 0, 0, 99});
  // One answer for each of the two messages a modify shows; the second is the result, checked
  // below for "now at".
  f.t.dialogs.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
  QTest::mouseClick(In<QPushButton>(d, 1008), Qt::LeftButton);
  ASSERT_EQ(f.t.decoder.set_ip_sent.size(), 1u);
  EXPECT_STREQ(f.t.decoder.set_ip_sent[0].old_ip, "127.0.0.21");
  EXPECT_STREQ(f.t.decoder.set_ip_sent[0].new_ip, "127.0.0.99");
  ASSERT_EQ(f.t.dialogs.asked.size(), 2u);
  EXPECT_NE(f.t.dialogs.asked[1].text.find(u"now at 127.0.0.99"), std::u16string::npos);
  EXPECT_TRUE(d->isVisible()) << "the dialog stays open after a command";
  // While the dialog is open no new search runs.
  EXPECT_EQ(f.t.decoder.searches.load(), 1);

  QTest::mouseClick(In<QPushButton>(d, 2), Qt::LeftButton);
  ASSERT_TRUE(f.WaitClosed());
  // Closing after a modify starts the second search; the row is checked only after it has ended.
  ASSERT_TRUE(WaitUntil([&] { return f.t.decoder.searches.load() == 2 && !f.w->SearchRunning(); }));
  const auto& list = *f.w->DeviceList();
  const std::vector<int> selected = list.SelectedRows();
  ASSERT_EQ(selected.size(), 1u);
  // The selection follows the MAC: the same recorder, found at its new address, with its MAC in
  // column 8.
  EXPECT_EQ(list.CellText(selected[0], 1), u"127.0.0.99");
  EXPECT_EQ(list.CellText(selected[0], 8), u"00:11:22:33:44:21");
  EXPECT_EQ(f.t.dialogs.asked.size(), 2u) << "nothing to report";
}

TEST(NetParamDialog, AMovedDeviceThatDoesNotAnswerTheNextSearchIsReported) {
  Fixture f;
  f.t.decoder.on_set_ip = [&f](const _msg_setip_t&) {
    // Removes the last device, the wireless one being modified, so the next search no longer finds
    // it.
    f.t.decoder.devices.pop_back();  // gone: it never comes back on the LAN
    return 0;
  };
  CUpdataNetParam* d = f.DoubleClick(u"127.0.0.21");
  ASSERT_NE(d, nullptr);
  In<CIpAddressCtrl>(d, 1004)->SetAddress({127, 0, 0, 98});
  f.t.dialogs.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
  QTest::mouseClick(In<QPushButton>(d, 1008), Qt::LeftButton);
  QTest::keyClick(In<QLineEdit>(d, 1002), Qt::Key_Escape);
  ASSERT_TRUE(f.WaitClosed());
  // The third message arrives only after the search that follows the close, so it is polled for.
  ASSERT_TRUE(WaitUntil([&] { return f.t.dialogs.asked.size() == 3u; }));
  // Built from "{0} is not at {1}", with the MAC first and the new address second.
  EXPECT_EQ(f.t.dialogs.asked[2].text, u"00:11:22:33:44:21 is not at 127.0.0.98");
  EXPECT_EQ(f.t.dialogs.asked[2].style.icon, platform::MessageIcon::Warning);
  EXPECT_TRUE(f.w->DeviceList()->SelectedRows().empty());
}

}  // namespace
}  // namespace vla::test
