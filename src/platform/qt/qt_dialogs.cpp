/*
 * Maps the platform message style onto a modal QMessageBox, and maps the box's result back onto
 * MessageAnswer.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/qt/qt_text.h"

namespace vla::platform::qt {

MessageAnswer QtDialogs::Ask(std::u16string_view text, std::u16string_view caption, MessageStyle style) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (style.icon) {
    case MessageIcon::None:
      icon = QMessageBox::NoIcon;
      break;
    case MessageIcon::Information:
      icon = QMessageBox::Information;
      break;
    case MessageIcon::Warning:
      icon = QMessageBox::Warning;
      break;
    case MessageIcon::Error:
      icon = QMessageBox::Critical;
      break;
    case MessageIcon::Question:
      icon = QMessageBox::Question;
      break;
  }
  const bool yes_no = style.buttons == MessageButtons::YesNo;
  // Over the window the user is working in: a modal dialog of the main window, when one is open.
  QWidget* parent = QApplication::activeModalWidget();
  // parent_ is a QPointer, so a destroyed main window leaves it null, and the box then opens
  // without a parent.
  if (parent == nullptr) parent = parent_;
  QMessageBox box(icon, ToQString(caption), ToQString(text),
                  yes_no ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent);
  const int answer = box.exec();
  // An Ok box reports Ok however it was closed. A Yes/No box counts any result other than Yes as
  // No.
  if (!yes_no) return MessageAnswer::Ok;
  return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace vla::platform::qt
