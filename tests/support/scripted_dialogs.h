// A message-box seam for tests: it records every box it was asked to show and gives scripted
// answers in order (Ok once the script is used up).
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace vla::test {

class ScriptedDialogs final : public platform::IDialogs {
 public:
  struct Asked {
    std::u16string text, caption;
    platform::MessageStyle style;
  };
  std::vector<Asked> asked;
  std::vector<platform::MessageAnswer> answers;  // given in order; Ok when none is left

  platform::MessageAnswer Ask(std::u16string_view text, std::u16string_view caption,
                              platform::MessageStyle style) override {
    asked.push_back({std::u16string(text), std::u16string(caption), style});
    if (answers.empty()) return platform::MessageAnswer::Ok;
    const auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

}  // namespace vla::test
