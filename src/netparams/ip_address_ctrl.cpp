/*
 * Edits an IPv4 address as four fields of up to three digits, with dots between them, inside one
 * sunken frame. All fields share one validator that allows at most three digits. Values above 255
 * are clamped while typed and again when read. The frame filters the fields' key presses so that a
 * dot or a space moves to the next field and Backspace in an empty field returns to the previous
 * one. Typing a third digit also moves on, and focus given to the frame passes to the first field.
 */
#include "netparams/ip_address_ctrl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vla::netparams {
namespace {

constexpr int kFieldMax = 255;

}  // namespace

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(0);
  // One validator serves all four fields; it is parented to the frame, which deletes it.
  const auto* digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
  // Four digits' width leaves some room around three.
  const int field_width = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
  for (int i = 0; i < 4; ++i) {
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setValidator(digits);
    field->setMaxLength(3);
    field->setFixedWidth(field_width);
    field->installEventFilter(this);
    // textEdited fires only on user edits, so SetAddress's setText neither clamps nor moves focus.
    connect(field, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
    fields_[static_cast<std::size_t>(i)] = field;
    row->addWidget(field);
    if (i < 3) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setBackgroundRole(QPalette::Base);
      row->addWidget(dot);
    }
  }
  // Focus given to the frame goes to the first field.
  setFocusProxy(fields_[0]);
}

void CIpAddressCtrl::SetAddress(const Ipv4Fields& address) {
  for (std::size_t i = 0; i < 4; ++i) fields_[i]->setText(QString::number(address[i]));
}

Ipv4Fields CIpAddressCtrl::GetAddress() const {
  Ipv4Fields address{};
  for (std::size_t i = 0; i < 4; ++i) {
    const int value = fields_[i]->text().toInt();  // "" reads 0
    // Clamped so the cast to uint8_t cannot wrap; for example, a field set to 999 by code reads as
    // 255.
    address[i] = static_cast<std::uint8_t>(std::min(value, kFieldMax));
  }
  return address;
}

void CIpAddressCtrl::ClearAddress() {
  for (QLineEdit* field : fields_) field->clear();
}

void CIpAddressCtrl::OnFieldEdited(int index) {
  QLineEdit* field = fields_[static_cast<std::size_t>(index)];
  // For example, typing 300 leaves 255.
  if (field->text().toInt() > kFieldMax) field->setText(QString::number(kFieldMax));
  // A full field moves on to the next one, except in the last field.
  if (field->text().size() == 3 && index < 3) {
    QLineEdit* next = fields_[static_cast<std::size_t>(index + 1)];
    next->setFocus();
    next->selectAll();
  }
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  for (int i = 0; i < 4; ++i) {
    QLineEdit* field = fields_[static_cast<std::size_t>(i)];
    if (watched != field) continue;
    // A typed dot or a space acts as a separator key.
    const bool dot = key->text() == QStringLiteral(".") || key->key() == Qt::Key_Space;
    if (dot) {
      // From an empty field or the last field the key is still swallowed, so no dot or space ever
      // lands in a field.
      if (i < 3 && !field->text().isEmpty()) {
        fields_[static_cast<std::size_t>(i + 1)]->setFocus();
        fields_[static_cast<std::size_t>(i + 1)]->selectAll();
      }
      return true;
    }
    if (key->key() == Qt::Key_Backspace && field->text().isEmpty() && i > 0) {
      QLineEdit* previous = fields_[static_cast<std::size_t>(i - 1)];
      previous->setFocus();
      // end(false) puts the cursor after the last digit without selecting, so the next Backspace
      // deletes that digit.
      previous->end(false);
      return true;
    }
  }
  // Keys other than the separators and the Backspace jump reach the field as usual.
  return QFrame::eventFilter(watched, event);
}

void CIpAddressCtrl::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  fields_[0]->setFocus();
}

}  // namespace vla::netparams
