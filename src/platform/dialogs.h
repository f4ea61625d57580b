// Message boxes and Yes/No questions: the one seam between the logic and the desktop's dialogs.
// The program shows real message boxes; tests pass a scripted answerer that records what was asked.
#pragma once

#include <string>
#include <string_view>

namespace vla::platform {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct MessageStyle {
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
};

inline constexpr MessageStyle kInformationBox{MessageButtons::Ok, MessageIcon::Information};
inline constexpr MessageStyle kErrorBox{MessageButtons::Ok, MessageIcon::Error};
inline constexpr MessageStyle kYesNoQuestion{MessageButtons::YesNo, MessageIcon::Question};

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // Shows `text` under `caption` and returns the user's answer. UI thread only.
  virtual MessageAnswer Ask(std::u16string_view text, std::u16string_view caption, MessageStyle style) = 0;
};

}  // namespace vla::platform
