// The camera branch of the double-click (login, "LoginFailed") and the path of the configuration
// control's language file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/camera_login.h"
#include "config/control_language.h"
#include "platform/dialogs.h"
#include "recording_kornetsdk.h"

namespace vla::config {
namespace {

class RecordingDialogs final : public platform::IDialogs {
 public:
  struct Asked {
    std::u16string text, caption;
    platform::MessageIcon icon;
  };
  std::vector<Asked> asked;
  platform::MessageAnswer Ask(std::u16string_view text, std::u16string_view caption,
                              platform::MessageStyle style) override {
    asked.push_back({std::u16string(text), std::u16string(caption), style.icon});
    return platform::MessageAnswer::Ok;
  }
};

_msg_broadcast_t Record(const char* ip, std::uint32_t data_port) {
  _msg_broadcast_t r{};
  std::strncpy(r.ip, ip, sizeof r.ip);  // a 16-character address fills the field without a NUL
  r.data_port = data_port;
  return r;
}

TEST(CameraLogin, SendsAddressLowPortBitsAndTheTextsAndShowsNothingOnSuccess) {
  ::setenv("VLA_CODEPAGE_ANSI", "CP1252", 1);
  test::RecordingKorNetSdk sdk;
  RecordingDialogs dialogs;
  sdk.login_result = 3;
  EXPECT_EQ(LogInToCameraDevice(sdk, dialogs, Record("127.50.0.1", 0x00051F9Au), u"admin", u"Pässword"), 3);
  ::unsetenv("VLA_CODEPAGE_ANSI");
  ASSERT_EQ(sdk.logins.size(), 1u);
  EXPECT_EQ(sdk.logins[0].ip, "127.50.0.1");
  EXPECT_EQ(sdk.logins[0].port, 0x1F9A);
  EXPECT_EQ(sdk.logins[0].user, "admin");
  EXPECT_EQ(sdk.logins[0].password, "P\xE4ssword");  // the ANSI code page, not UTF-8
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST(CameraLogin, AResultBelowOneShowsOneLoginFailedBox) {
  for (std::int32_t result : {0, -1, -7}) {
    test::RecordingKorNetSdk sdk;
    RecordingDialogs dialogs;
    sdk.login_result = result;
    EXPECT_EQ(LogInToCameraDevice(sdk, dialogs, Record("255.255.255.255", 9000), u"", u""), result);
    ASSERT_EQ(sdk.logins.size(), 1u);
    EXPECT_EQ(sdk.logins[0].ip, "255.255.255.255");
    EXPECT_EQ(sdk.logins[0].user, "");  // empty texts go as they are; the library decides
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // No language file is loaded here: the keys show themselves.
    EXPECT_EQ(dialogs.asked[0].text, u"LoginFailed");
    EXPECT_EQ(dialogs.asked[0].caption, u"Error");
    EXPECT_EQ(dialogs.asked[0].icon, platform::MessageIcon::Error);
  }
}

TEST(CameraLogin, ATextTheCodePageCannotHoldFailsWithoutReachingTheLibrary) {
  const std::u16string lone_surrogate(1, char16_t{0xD800});
  test::RecordingKorNetSdk sdk;
  RecordingDialogs dialogs;
  EXPECT_EQ(LogInToCameraDevice(sdk, dialogs, Record("127.0.0.9", 9000), u"admin", lone_surrogate), 0);
  EXPECT_EQ(LogInToCameraDevice(sdk, dialogs, Record("127.0.0.9", 9000), lone_surrogate, u"pw"), 0);
  EXPECT_TRUE(sdk.logins.empty());
  EXPECT_EQ(dialogs.asked.size(), 2u);
}

TEST(ControlLanguage, TheLibraryFolderAndTheLangName) {
  struct Case {
    std::u16string library, lang, expected;
  };
  const Case cases[] = {
      {u"/opt/vla/bin/libkornetsdk.so", u"", u"/opt/vla/bin/101.lang"},
      {u"/opt/vla/bin/libkornetsdk.so", u"106.lang", u"/opt/vla/bin/106.lang"},
      {u"C:\\Vla\\Bin\\kornetsdk.dll", u"100.lang", u"C:\\Vla\\Bin\\100.lang"},
      {u"/a/b\\c.so", u"102.lang", u"/a/b\\102.lang"},
      // The first character is never taken as the separator; a name without one stays whole.
      {u"/libkornetsdk.so", u"100.lang", u"/libkornetsdk.so100.lang"},
      {u"libkornetsdk.so", u"", u"libkornetsdk.so101.lang"},
      {u"", u"109.lang", u"/program/109.lang"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlLanguageFilePath(c.library, c.lang, u"/program/"), c.expected);
  }
}

}  // namespace
}  // namespace vla::config
