/*
 * A QPushButton that draws its own strip images. SetBitmaps cuts the strip and fixes the size,
 * event() keeps the hover flag from enter, move and leave events, and paintEvent picks the image
 * from focus and hover.
 */
#include "app/static_button.h"

#include <QEvent>
#include <QPainter>

#include "listview/art.h"

namespace vla::app {

CStaticButton::CStaticButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setFocusPolicy(Qt::StrongFocus);
  setAutoDefault(false);
  setDefault(false);
  setMouseTracking(true);
}

void CStaticButton::SetBitmaps(int bitmap_id, int state_count, int width, int height) {
  bitmap_id_ = bitmap_id;
  state_count_ = state_count;
  image_width_ = width;
  image_height_ = height;
  const QPixmap strip = listview::LoadArt(bitmap_id);
  images_.clear();
  // Previous images are discarded. With a state_count below 2, a focused or hovered button has no
  // image 1.
  for (int i = 0; i < state_count; ++i) images_.push_back(listview::StripImage(strip, state_count, i));
  setFixedSize(width, height);
  update();
}

void CStaticButton::paintEvent(QPaintEvent* event) {
  const bool focused = hasFocus();
  const std::size_t index = static_cast<std::size_t>(focused ? 1 : ImageIndex());
  // When the wanted image is missing or null, QPushButton paints the button instead.
  if (index >= images_.size() || images_[index].isNull()) {
    QPushButton::paintEvent(event);
    return;
  }
  // The same images whether enabled or not: the masked parts show the window behind.
  QPainter painter(this);
  // The image is scaled to the size given to SetBitmaps.
  painter.drawPixmap(0, 0, image_width_, image_height_, images_[index]);
  if (focused) {
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
}

bool CStaticButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
      // Only the first enter or move after a leave repaints; later moves pass through.
      if (!tracking_) {
        tracking_ = true;
        hover_ = true;
        update();
      }
      break;
    case QEvent::Leave:
      tracking_ = false;
      hover_ = false;
      update();
      break;
    default:
      break;
  }
  return QPushButton::event(event);
}

void CStaticButton::mousePressEvent(QMouseEvent* event) {
  update();
  QPushButton::mousePressEvent(event);
}

}  // namespace vla::app
