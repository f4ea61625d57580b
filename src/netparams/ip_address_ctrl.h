// An IPv4 address control: four number fields of 0 to 255 between dots, in one framed box. A field
// left empty reads 0, so a cleared control reads 0.0.0.0. Typing a dot, or a third digit, moves to
// the next field; Backspace in an empty field moves back to the previous one.
#pragma once

#include <QFrame>
#include <array>

#include "netparams/net_param_editor.h"

class QLineEdit;

namespace vla::netparams {

class CIpAddressCtrl final : public QFrame {
 public:
  explicit CIpAddressCtrl(QWidget* parent = nullptr);

  void SetAddress(const Ipv4Fields& address);
  // The four numbers; empty fields read 0.
  Ipv4Fields GetAddress() const;
  void ClearAddress();
  // One of the four fields (0 = first number), for tests and focus.
  QLineEdit* Field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void OnFieldEdited(int index);

  std::array<QLineEdit*, 4> fields_{};
};

}  // namespace vla::netparams
