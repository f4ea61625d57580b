#include "config/camera_login.h"

#include <string>

#include "discovery/device_record.h"
#include "i18n/translation_catalogue.h"
#include "platform/text.h"

namespace vla::config {
namespace {

// Converts to the ANSI code page; false when a non-empty text does not convert.
bool ToAnsi(std::u16string_view text, std::string& out) {
  out = platform::WideToNarrowString(text, platform::CodePage::Ansi);
  return !out.empty() || text.empty();
}

// Overwrites a narrow copy of a password before its memory is released.
void Wipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = '\0';
  text.clear();
}

}  // namespace

std::int32_t LogInToCameraDevice(devlibs::IKorNetSdk& sdk, platform::IDialogs& dialogs,
                                 const _msg_broadcast_t& record, std::u16string_view user,
                                 std::u16string_view password) {
  const std::string ip(discovery::FieldText(record.ip));
  const auto port = static_cast<std::uint16_t>(record.data_port & 0xFFFFu);
  std::string narrow_user, narrow_password;
  std::int32_t login_id = 0;
  if (ToAnsi(user, narrow_user) && ToAnsi(password, narrow_password)) {
    KorNetDeviceInfo info{};
    std::int32_t error = 0;
    login_id = sdk.Login(ip.c_str(), port, narrow_user.c_str(), narrow_password.c_str(), &info, &error);
  }
  Wipe(narrow_password);
  if (login_id < 1) {
    dialogs.Ask(i18n::Translate(u"LoginFailed"), i18n::Translate(u"Error"), platform::kErrorBox);
  }
  return login_id;
}

}  // namespace vla::config
