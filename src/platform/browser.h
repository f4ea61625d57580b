// Opening a web page in the user's browser.
#pragma once

#include <string_view>

namespace vla::platform {

inline constexpr int kShowNormal = 5;  // the show command the window passes (shown, normal size)

class IBrowser {
 public:
  virtual ~IBrowser() = default;
  // Opens `url`. Returns whether some way of opening it was started; no caller has to look.
  virtual bool Open(std::u16string_view url, int show_command) = 0;
};

}  // namespace vla::platform
