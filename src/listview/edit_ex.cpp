#include "listview/edit_ex.h"

#include <QPainter>

namespace vla::listview {

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(4, 0, 4, 0);
}

void CEditEx::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  // The frame sits one pixel inside the edit's edge.
  QPainter painter(this);
  painter.setPen(FrameColour());
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(1, 1, width() - 3, height() - 3));
}

}  // namespace vla::listview
