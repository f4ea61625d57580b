// The configuration control's pages against a scripted pair of parameter callbacks: what each page
// reads and shows, what it refuses before writing, what it writes, a failure shown as one; the
// dispatch methods; the texts in English and Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "config_control.h"
#include "control_texts.h"
#include "kornet_config.h"
#include "pages.h"
#include "vla/wire/crypto.h"

namespace vla::configctl {
namespace {

// Zeroes the whole array first, then copies at most N - 1 characters, so the last byte stays zero
// and the field is always terminated; longer text is cut to fit.
template <std::size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

// A device behind the two callbacks: blocks by type and channel, every set recorded.
struct ScriptedDevice {
  KnDeviceInformation info{};
  KnRuntimeState runtime{};
  KnNetworkConfig network{};
  // Keyed by channel; a channel missing from the map makes Get fail instead of inventing a block.
  std::map<std::int32_t, KnVideoEncoding> video;
  KnTimeConfig time{};
  // Handed out as one packed array of entries, in this order.
  std::vector<KnUserEntry> users;
  // When set, Set still records the call before failing, and Get still counts it, so a test can
  // see that a refused call was made.
  bool refuse_sets = false;
  bool refuse_gets = false;

  struct SetCall {
    std::uint32_t type;
    std::int32_t channel;
    std::vector<std::uint8_t> bytes;
  };
  // Every Set call in arrival order, refused ones included, with a copy of the bytes the control
  // passed.
  std::vector<SetCall> sets;
  int gets = 0;

  ScriptedDevice() {
    Put(info.model, "IPC-K2");
    Put(info.serial_number, "KSN100007");
    Put(info.mac, "02:00:00:00:00:07");
    // Two channels, matching the two video entries below, so the video page's channel list has two
    // items.
    info.channel_count = 2;
    runtime.uptime_seconds = 90061;  // 1 d 1 h 1 min 1 s
    runtime.sessions = 1;
    Put(network.ip, "127.60.0.7");
    Put(network.netmask, "255.0.0.0");
    Put(network.gateway, "127.0.0.1");
    Put(network.dns1, "127.0.0.53");
    Put(network.mac, "02:00:00:00:00:07");
    network.data_port = 37010;
    network.web_port = 80;
    network.dns_enable = 1;
    // Channel 0 holds 25 frames at bit rate 4096 with VBR, and channel 1 holds 15 frames at 1024
    // with CBR; the video tests read these back per channel.
    video[0] = {KNCFG_CODEC_H264, 1920, 1080, 25, 4096, KNCFG_RATE_VBR, {}};
    video[1] = {KNCFG_CODEC_H264, 1280, 720, 15, 1024, KNCFG_RATE_CBR, {}};
    time.utc_seconds = 1700000000;
    // The time page adds this offset to the UTC seconds to show the device's own clock.
    time.utc_offset_minutes = 60;
    KnUserEntry admin{};
    Put(admin.name, "admin");
    admin.level = KNCFG_USER_ADMIN;
    users.push_back(admin);
  }

  // Copies only when the caller's size equals the block exactly; any other size returns 0, as a
  // failed get.
  template <typename Block>
  static std::int32_t Give(const Block& b, void* buffer, std::uint32_t size) {
    if (size != sizeof b) return 0;
    std::memcpy(buffer, &b, sizeof b);
    return 1;
  }

  // Has the callback's signature; user is the ScriptedDevice pointer given when the callback was
  // registered.
  static std::int32_t Get(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size,
                          void* user) {
    auto& d = *static_cast<ScriptedDevice*>(user);
    ++d.gets;
    if (d.refuse_gets) return 0;
    switch (type) {
      case KNCFG_TYPE_DEVICE_INFO:
        return Give(d.info, buffer, size);
      case KNCFG_TYPE_RUNTIME:
        return Give(d.runtime, buffer, size);
      case KNCFG_TYPE_NETWORK:
        return Give(d.network, buffer, size);
      case KNCFG_TYPE_VIDEO:
        // The count check comes first, because operator[] on a missing channel would insert an
        // empty block.
        return d.video.count(channel) != 0 ? Give(d.video[channel], buffer, size) : 0;
      case KNCFG_TYPE_TIME:
        return Give(d.time, buffer, size);
      case KNCFG_TYPE_USERS:
        // Fails when the buffer cannot hold every entry; otherwise copies only the entries and
        // leaves the rest of the buffer as the caller left it.
        if (d.users.size() * sizeof(KnUserEntry) > size) return 0;
        std::memcpy(buffer, d.users.data(), d.users.size() * sizeof(KnUserEntry));
        return 1;
      default:
        return 0;
    }
  }

  static std::int32_t Set(std::uint32_t type, std::int32_t channel, void* buffer, std::uint32_t size,
                          void* user) {
    auto& d = *static_cast<ScriptedDevice*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Recorded before the refusal check, so a refused write still shows in sets.
    d.sets.push_back({type, channel, std::vector<std::uint8_t>(bytes, bytes + size)});
    if (d.refuse_sets) return 0;
    // Only network and video blocks of the exact size change the device's state, so a later
    // refresh reads them back; every other type, time and user changes included, is only recorded.
    if (type == KNCFG_TYPE_NETWORK && size == sizeof d.network) std::memcpy(&d.network, buffer, size);
    if (type == KNCFG_TYPE_VIDEO && size == sizeof(KnVideoEncoding))
      std::memcpy(&d.video[channel], buffer, size);
    return 1;
  }

  // Decodes the last write as Block; with no write, or with a size that differs, it returns a
  // zeroed block, so the field checks that follow fail.
  template <typename Block>
  Block LastSet() const {
    Block b{};
    EXPECT_FALSE(sets.empty());
    if (!sets.empty() && sets.back().bytes.size() == sizeof b)
      std::memcpy(&b, sets.back().bytes.data(), sizeof b);
    return b;
  }
};

// Gives every test one QApplication, created only if none exists yet.
class QtApp final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static, because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "configctl_pages_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Resets only an application this environment made itself.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

// Runs the event loop through qWait, so queued results can arrive, for at most 4000 rounds of 5
// ms, about 20 s; it returns the predicate's last answer.
bool WaitUntil(const std::function<bool()>& pred) {
  for (int i = 0; i < 4000 && !pred(); ++i) QTest::qWait(5);
  return pred();
}

// A pointer travels in the int_ptr slot tagged VLA_ARG_INT_PTR; the dispatch test shows that an I4
// in its place is refused.
VlaArg Ptr(const void* p) {
  return VlaArg{VLA_ARG_INT_PTR, 0, reinterpret_cast<intptr_t>(p), nullptr};
}
VlaArg I4(std::int32_t v) {
  return VlaArg{VLA_ARG_I4, v, 0, nullptr};
}

// A control in a dialog of its own, started against the scripted device.
struct Fixture {
  // Declared before host, so it is destroyed after it, and the device the registered callbacks
  // point at outlives the dialog.
  ScriptedDevice device;
  QDialog host;
  ConfigControl* control = new ConfigControl(&host, 1044);

  // Passing false leaves the control without callbacks and unstarted, for the dispatch test.
  explicit Fixture(bool start = true) {
    host.resize(900, 540);
    control->resize(900, 540);
    host.show();
    if (start) Start();
  }
  // Registers the get callback (6) and the set callback (7), each with the device as user data,
  // and only then starts the control (3); started without callbacks, it reports that it is not
  // connected.
  void Start() {
    const VlaArg get[] = {Ptr(reinterpret_cast<const void*>(&ScriptedDevice::Get)), Ptr(&device)};
    const VlaArg set[] = {Ptr(reinterpret_cast<const void*>(&ScriptedDevice::Set)), Ptr(&device)};
    EXPECT_EQ(control->Invoke(6, get, 2, nullptr), VLA_DISP_OK);
    EXPECT_EQ(control->Invoke(7, set, 2, nullptr), VLA_DISP_OK);
    EXPECT_EQ(control->Invoke(3, nullptr, 0, nullptr), VLA_DISP_OK);
    Settle();
  }
  void Settle() {
    // Done when the control reports no pending calls, so every read or write that was set off has
    // reached the device.
    EXPECT_TRUE(WaitUntil([&] { return control->PendingCalls() == 0; }));
  }
  template <typename T>
  T* Find(int page, const char* name) const {
    // Looks the widget up by object name within one page; on a miss the failure names the widget,
    // and null is returned.
    auto* w = control->PageAt(page)->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Click(int page, const char* name) {
    // Brings the page up first so the button pressed is on the page shown, and waits afterwards
    // for the calls the click set off.
    control->ShowPage(page);
    Find<QPushButton>(page, name)->click();
    Settle();
  }
  QString Status() const { return control->StatusText(); }
};

TEST(ConfigControlPages, StartReadsEveryPage) {
  Fixture f;
  EXPECT_EQ(f.Find<QLabel>(ConfigControl::kInformation, "model")->text(), "IPC-K2");
  // 90061 seconds is 1 day + 3661 seconds, so each unit shows 1.
  EXPECT_EQ(f.Find<QLabel>(ConfigControl::kInformation, "uptime")->text(), "1 d 1 h 1 min 1 s");
  EXPECT_EQ(f.Find<QLineEdit>(ConfigControl::kNetwork, "ipAddress")->text(), "127.60.0.7");
  EXPECT_EQ(f.Find<QLineEdit>(ConfigControl::kNetwork, "dataPort")->text(), "37010");
  EXPECT_TRUE(f.Find<QCheckBox>(ConfigControl::kNetwork, "dnsEnable")->isChecked());
  EXPECT_EQ(f.Find<QComboBox>(ConfigControl::kVideo, "channel")->count(), 2) << "the device's channel count";
  EXPECT_EQ(f.Find<QSpinBox>(ConfigControl::kVideo, "bitRate")->value(), 4096);
  // The device's local time: UTC 2023-11-14 22:13:20 plus one hour.
  EXPECT_TRUE(f.Find<QLabel>(ConfigControl::kTime, "deviceClock")->text().startsWith("2023-11-14 23:13:20"));
  EXPECT_EQ(f.Find<QTableWidget>(ConfigControl::kUsers, "users")->rowCount(), 1);
  // Starting only reads: nothing is written.
  EXPECT_TRUE(f.device.sets.empty());
}

TEST(ConfigControlPages, NetworkValuesAreCheckedBeforeAnyWrite) {
  struct Case {
    const char* field;
    const char* typed;
    const char* message;
  };
  // Each case breaks one field of valid values; the gateway case lies outside the device's subnet,
  // and an empty DNS server is refused because DNS is switched on.
  const Case cases[] = {
      {"ipAddress", "127.60.0.256", "The IP address is not valid."},
      {"ipAddress", "127.60.0.7 x", "The IP address is not valid."},
      {"ipAddress", "12345678901234567", "The IP address is not valid."},  // longer than its field
      {"subnetMask", "255.0.255.0", "The subnet mask is not valid."},
      {"gateway", "10.0.0.1", "The gateway must be 0.0.0.0 or an address in the device's subnet."},
      {"preferredDns", "", "The preferred DNS server is not a valid address."},  // DNS is switched on
      {"dataPort", "70000", "The data port must be a number from 1 to 65535."},
      {"dataPort", "-1", "The data port must be a number from 1 to 65535."},
      {"webPort", "37010", "The web port must be a number from 1 to 65535 other than the data port."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.typed);
    // A fresh fixture for each case, so an earlier edit does not carry over.
    Fixture f;
    f.Find<QLineEdit>(ConfigControl::kNetwork, c.field)->setText(QString::fromUtf8(c.typed));
    f.Click(ConfigControl::kNetwork, "save");
    // No write at all proves the check runs before anything is sent.
    EXPECT_TRUE(f.device.sets.empty());
    EXPECT_EQ(f.Status(), c.message);
  }
}

TEST(ConfigControlPages, NetworkSaveWritesTheBlockAndKeepsWhatTheUserCannotChange) {
  Fixture f;
  // The spaces around the port are trimmed before it is parsed.
  f.Find<QLineEdit>(ConfigControl::kNetwork, "webPort")->setText(" 8088 ");
  f.Find<QCheckBox>(ConfigControl::kNetwork, "dhcp")->setChecked(true);
  f.Click(ConfigControl::kNetwork, "save");
  ASSERT_EQ(f.device.sets.size(), 1u);
  EXPECT_EQ(f.device.sets[0].type, KNCFG_TYPE_NETWORK);
  // The network block is written on channel 0.
  EXPECT_EQ(f.device.sets[0].channel, 0);
  const auto written = f.device.LastSet<KnNetworkConfig>();
  EXPECT_EQ(written.web_port, 8088);
  EXPECT_EQ(written.dhcp, 1);
  // MAC and IP come from the block read at start, since the user changed neither.
  EXPECT_STREQ(written.mac, "02:00:00:00:00:07");
  EXPECT_STREQ(written.ip, "127.60.0.7");
  EXPECT_EQ(f.Status(), "Saved.");

  f.Find<QLineEdit>(ConfigControl::kNetwork, "ipAddress")->setText("127.60.0.8");
  f.Click(ConfigControl::kNetwork, "save");
  // A changed IP address gives the longer status that names the new address.
  EXPECT_EQ(f.Status(), "Saved. The device now answers at 127.60.0.8; search again to find it there.");
}

TEST(ConfigControlPages, AFailureOfTheLibraryIsShownNotHidden) {
  Fixture f;
  // The write is still recorded, yet the status says it failed.
  f.device.refuse_sets = true;
  f.Find<QSpinBox>(ConfigControl::kVideo, "bitRate")->setValue(2048);
  f.Click(ConfigControl::kVideo, "save");
  ASSERT_EQ(f.device.sets.size(), 1u);
  EXPECT_EQ(f.Status(), "The device did not take the change; nothing was changed.");

  // The refresh's reads fail, and the status warns that the shown values may be stale.
  f.device.refuse_gets = true;
  f.Click(ConfigControl::kNetwork, "refresh");
  EXPECT_EQ(f.Status(), "The device did not answer; the values shown may be out of date.");
}

TEST(ConfigControlPages, VideoIsReadAndWrittenForTheChosenChannel) {
  Fixture f;
  auto* channel = f.Find<QComboBox>(ConfigControl::kVideo, "channel");
  channel->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the signal is
  // raised by hand to make the page read channel 1.
  emit channel->activated(1);
  f.Settle();
  EXPECT_EQ(f.Find<QSpinBox>(ConfigControl::kVideo, "frameRate")->value(), 15);
  f.Find<QComboBox>(ConfigControl::kVideo, "codec")->setCurrentIndex(1);
  // Index 1 of the codec list is H.265 and index 4 of the resolution list is 704×576, as the
  // checks below show.
  f.Find<QComboBox>(ConfigControl::kVideo, "resolution")->setCurrentIndex(4);
  f.Find<QSpinBox>(ConfigControl::kVideo, "frameRate")->setValue(12);
  f.Click(ConfigControl::kVideo, "save");
  ASSERT_EQ(f.device.sets.size(), 1u);
  EXPECT_EQ(f.device.sets[0].type, KNCFG_TYPE_VIDEO);
  EXPECT_EQ(f.device.sets[0].channel, 1);
  const auto v = f.device.LastSet<KnVideoEncoding>();
  EXPECT_EQ(v.codec, KNCFG_CODEC_H265);
  EXPECT_EQ(v.width, 704);
  EXPECT_EQ(v.height, 576);
  EXPECT_EQ(v.frame_rate, 12u);
  // Rate control is not touched here and keeps channel 1's CBR from the block read.
  EXPECT_EQ(v.rate_control, KNCFG_RATE_CBR);
}

TEST(ConfigControlPages, TimeIsWrittenAsUtcFromTheDevicesZone) {
  Fixture f;
  auto* server = f.Find<QLineEdit>(ConfigControl::kTime, "ntpServer");
  f.Find<QCheckBox>(ConfigControl::kTime, "ntpEnable")->setChecked(true);
  // NTP on with no server is refused before any write.
  server->setText("");
  f.Click(ConfigControl::kTime, "save");
  EXPECT_TRUE(f.device.sets.empty());
  EXPECT_EQ(f.Status(), "Enter the NTP server as a host name or an IP address.");

  f.Find<QCheckBox>(ConfigControl::kTime, "ntpEnable")->setChecked(false);
  auto* zone = f.Find<QComboBox>(ConfigControl::kTime, "timeZone");
  // Picks the zone whose item data is +480 minutes.
  zone->setCurrentIndex(zone->findData(480));
  f.Find<QDateTimeEdit>(ConfigControl::kTime, "newTime")
      ->setDateTime(QDateTime(QDate(2024, 2, 29), QTime(8, 30, 0), Qt::UTC));
  f.Click(ConfigControl::kTime, "save");
  ASSERT_EQ(f.device.sets.size(), 1u);
  const auto t = f.device.LastSet<KnTimeConfig>();
  EXPECT_EQ(t.utc_offset_minutes, 480);
  EXPECT_EQ(t.utc_seconds, QDateTime(QDate(2024, 2, 29), QTime(0, 30, 0), Qt::UTC).toSecsSinceEpoch());
  EXPECT_EQ(t.ntp_enable, 0);
}

TEST(ConfigControlPages, UsersAreChangedWithASaltedKeyNeverThePassword) {
  Fixture f;
  auto* name = f.Find<QLineEdit>(ConfigControl::kUsers, "userName");
  auto* password = f.Find<QLineEdit>(ConfigControl::kUsers, "password");
  auto* confirm = f.Find<QLineEdit>(ConfigControl::kUsers, "confirmPassword");
  struct Refused {
    const char* name;
    const char* password;
    const char* confirm;
    const char* message;
  };
  // Three refused attempts: a name with a space, two different passwords, and no password.
  for (const Refused& r :
       {Refused{"night shift", "a", "a", "A user name has 1 to 23 letters, digits, '_', '.' or '-'."},
        Refused{"night", "Owl-42", "Owl-43", "The two passwords differ."},
        Refused{"night", "", "", "Enter the password twice."}}) {
    name->setText(r.name);
    password->setText(r.password);
    confirm->setText(r.confirm);
    f.Click(ConfigControl::kUsers, "addUser");
    EXPECT_EQ(f.Status(), r.message);
    // The password field is cleared even when the attempt is refused.
    EXPECT_TRUE(password->text().isEmpty()) << "typed passwords do not stay";
  }
  EXPECT_TRUE(f.device.sets.empty());

  name->setText("night");
  // Index 1 of the level list is the operator level.
  f.Find<QComboBox>(ConfigControl::kUsers, "level")->setCurrentIndex(1);
  password->setText("Owl-42");
  confirm->setText("Owl-42");
  f.Click(ConfigControl::kUsers, "addUser");
  ASSERT_EQ(f.device.sets.size(), 1u);
  EXPECT_EQ(f.device.sets[0].type, KNCFG_TYPE_USER_CHANGE);
  EXPECT_EQ(f.device.sets[0].channel, KNCFG_USER_ADD);
  const auto u = f.device.LastSet<KnUserChange>();
  EXPECT_STREQ(u.name, "night");
  EXPECT_EQ(u.level, KNCFG_USER_OPERATOR);
  EXPECT_EQ(u.kdf, KNCFG_KDF_ARGON2ID);
  EXPECT_EQ(u.kdf_passes, wire::kLoginKdf.passes);
  EXPECT_EQ(u.kdf_memory_mib, wire::kLoginKdf.memory_mib);
  // Re-derives the key from the salt and KDF parameters in the written block and the typed
  // password; a match shows the control sent the derived key.
  wire::Salt salt{};
  std::memcpy(salt.data(), u.salt, salt.size());
  const auto key = wire::derive_login_key(salt, wire::kLoginKdf, "Owl-42");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(std::memcmp(u.key, key->data(), key->size()), 0);
  const std::string sent(f.device.sets[0].bytes.begin(), f.device.sets[0].bytes.end());
  // The plain password appears nowhere in the bytes sent.
  EXPECT_EQ(sent.find("Owl-42"), std::string::npos);
  EXPECT_EQ(f.Status(), "User night was added.");

  // Removal is sent with the same name; the operation travels in the channel argument.
  f.Click(ConfigControl::kUsers, "removeUser");
  ASSERT_EQ(f.device.sets.size(), 2u);
  EXPECT_EQ(f.device.sets[1].channel, KNCFG_USER_REMOVE);
  EXPECT_STREQ(f.device.LastSet<KnUserChange>().name, "night");
}

TEST(ConfigControlPages, EnterSavesThePageAndGoesNoFurther) {
  Fixture f;
  f.control->ShowPage(ConfigControl::kNetwork);
  bool host_closed = false;
  QObject::connect(&f.host, &QDialog::finished, [&] { host_closed = true; });
  auto* web = f.Find<QLineEdit>(ConfigControl::kNetwork, "webPort");
  web->setText("8090");
  web->setFocus();
  // Return in a field saves the page; the dialog's finished signal must not fire, so Return does
  // not go on to the host dialog.
  QTest::keyClick(web, Qt::Key_Return);
  f.Settle();
  ASSERT_EQ(f.device.sets.size(), 1u);
  EXPECT_EQ(f.device.LastSet<KnNetworkConfig>().web_port, 8090);
  EXPECT_FALSE(host_closed);
}

TEST(ConfigControlDispatch, MethodsCheckTheirArgumentsAndPage12ReturnsThePreviousPage) {
  // Unstarted, so dispatch is tested without callbacks.
  Fixture f(false);
  VlaArg result{};
  const VlaArg two[] = {I4(3), I4(0)};
  // Method 12 shows page 3 and returns the page shown before, here the first page.
  EXPECT_EQ(f.control->Invoke(12, two, 2, &result), VLA_DISP_OK);
  EXPECT_EQ(result.type, VLA_ARG_I4);
  EXPECT_EQ(result.i4, ConfigControl::kInformation);
  EXPECT_EQ(f.control->CurrentPage(), ConfigControl::kTime);
  const VlaArg nowhere[] = {I4(5), I4(0)};
  // An out-of-range page returns -1 and keeps the current page.
  EXPECT_EQ(f.control->Invoke(12, nowhere, 2, &result), VLA_DISP_OK);
  EXPECT_EQ(result.i4, -1);
  EXPECT_EQ(f.control->CurrentPage(), ConfigControl::kTime);

  // 4 is no method; 3 takes no arguments; 5 wants text, not an I4; 6 wants pointer arguments.
  EXPECT_EQ(f.control->Invoke(4, nullptr, 0, nullptr), VLA_DISP_E_UNKNOWN_ID);
  EXPECT_EQ(f.control->Invoke(3, two, 2, nullptr), VLA_DISP_E_BAD_ARG_COUNT);
  EXPECT_EQ(f.control->Invoke(5, two, 1, nullptr), VLA_DISP_E_TYPE_MISMATCH);
  const VlaArg narrow_pointer[] = {I4(1), I4(2)};
  EXPECT_EQ(f.control->Invoke(6, narrow_pointer, 2, nullptr), VLA_DISP_E_TYPE_MISMATCH);
  // Started without callbacks: it says so and calls nothing.
  EXPECT_EQ(f.control->Invoke(3, nullptr, 0, nullptr), VLA_DISP_OK);
  EXPECT_EQ(f.Status(), "Not connected to a device.");
}

// ---- texts ----

std::string LangFile(const char* name) {
  // VLA_CTL_LANG_DIR is a macro the build defines.
  return std::string(VLA_CTL_LANG_DIR) + "/" + name;
}

// Each file must hold every key with a non-empty text and keep exactly the placeholders %1 to %4
// that the English text has; with every key found, an equal count means there are no extra keys.
TEST(ConfigControlTexts, EveryLangFileHasEveryKeyAndNothingElse) {
  for (const char* file : {"100.lang", "101.lang", "102.lang", "106.lang", "109.lang"}) {
    SCOPED_TRACE(file);
    ControlTexts texts;
    ASSERT_TRUE(texts.Load(LangFile(file)));
    for (const TextKey& k : TextKeys()) {
      auto it = texts.Loaded().find(k.key);
      ASSERT_NE(it, texts.Loaded().end()) << k.key;
      EXPECT_FALSE(it->second.empty()) << k.key;
      // Placeholders survive translation.
      for (const char* p : {"%1", "%2", "%3", "%4"})
        EXPECT_EQ(std::string(k.english).find(p) == std::string::npos,
                  it->second.find(p) == std::string::npos)
            << k.key << " " << p;
    }
    EXPECT_EQ(texts.Loaded().size(), TextKeys().size());
  }
}

TEST(ConfigControlTexts, TheControlSpeaksTheLanguageOfItsFile) {
  Fixture f;
  // Method 5 takes the file path as UTF-16 text; wide lives until Invoke returns.
  const auto set_language = [&](const std::string& path) {
    const std::u16string wide = QString::fromStdString(path).toStdU16String();
    const VlaArg arg{VLA_ARG_BSTR, 0, 0, wide.c_str()};
    EXPECT_EQ(f.control->Invoke(5, &arg, 1, nullptr), VLA_DISP_OK);
  };
  auto* pages = f.control->findChild<QListWidget*>(QStringLiteral("pageList"));
  auto* save = f.Find<QPushButton>(ConfigControl::kNetwork, "save");
  set_language(LangFile("101.lang"));
  EXPECT_EQ(pages->item(0)->text(), QStringLiteral("设备信息"));
  EXPECT_EQ(save->text(), QStringLiteral("保存"));
  EXPECT_EQ(f.Find<QLabel>(ConfigControl::kInformation, "uptime")->text(),
            QStringLiteral("1 天 1 小时 1 分 1 秒"));
  EXPECT_EQ(f.Find<QComboBox>(ConfigControl::kVideo, "channel")->itemText(1), QStringLiteral("通道 2"));
  set_language(LangFile("100.lang"));
  EXPECT_EQ(pages->item(0)->text(), "Information");
  EXPECT_EQ(save->text(), "Save");
  // A file that cannot be loaded falls back to the built-in English texts.
  set_language(LangFile("no-such.lang"));
  EXPECT_EQ(pages->item(4)->text(), "Users") << "the built-in English texts";
}

}  // namespace
}  // namespace vla::configctl
