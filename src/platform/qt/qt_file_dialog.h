// The open-file dialog as Qt's QFileDialog.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/file_dialog.h"

namespace vla::platform::qt {

class QtFileDialog final : public IFileDialog {
 public:
  // The parent may be null, and it can be replaced later through SetParent.
  explicit QtFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  std::optional<std::u16string> GetOpenFileName(std::u16string_view filter, bool must_exist) override;

 private:
  // A QPointer turns null when its widget is destroyed, so the dialog then opens without a parent.
  QPointer<QWidget> parent_;
};

}  // namespace vla::platform::qt
