#include "app/static_button.h"

#include <QPainter>

#include "listview/art.h"

namespace vla::app {

CStaticButton::CStaticButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setFocusPolicy(Qt::StrongFocus);
  setAutoDefault(false);
  setDefault(false);
}

void CStaticButton::SetBitmaps(int bitmap_id, int state_count, int width, int height) {
  bitmap_id_ = bitmap_id;
  state_count_ = state_count;
  image_width_ = width;
  image_height_ = height;
  strip_ = listview::LoadArt(bitmap_id);
  setFixedSize(width, height);
  update();
}

void CStaticButton::paintEvent(QPaintEvent* event) {
  const bool focused = hasFocus();
  const QPixmap image = listview::StripImage(strip_, state_count_, hover_ || focused ? 1 : 0);
  if (image.isNull()) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, image_width_, image_height_, image);
  if (focused) {
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
}

void CStaticButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QPushButton::enterEvent(event);
}

void CStaticButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QPushButton::leaveEvent(event);
}

}  // namespace vla::app
