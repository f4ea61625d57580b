// Message boxes and questions as Qt message boxes.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace vla::platform::qt {

class QtDialogs final : public IDialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  MessageAnswer Ask(std::u16string_view text, std::u16string_view caption, MessageStyle style) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace vla::platform::qt
