#include "listview/progress_ctrl_ex.h"

#include <QPainter>
#include <algorithm>

#include "listview/art.h"

namespace vla::listview {

CProgressCtrlEx::CProgressCtrlEx(QWidget* parent)
    : QProgressBar(parent), pattern_(LoadArt(kProgressPatternBitmap)) {
  setTextVisible(false);
}

int CProgressCtrlEx::FilledWidth(int width, int position, int lower, int upper) {
  if (upper <= lower || width <= 0) return 0;
  const long long filled = static_cast<long long>(width) * position / (upper - lower);
  return static_cast<int>(std::clamp<long long>(filled, 0, width));
}

void CProgressCtrlEx::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The frame runs along the edge; the trough and the filled part lie inside it.
  const QRect trough = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(trough, BackgroundColour());
  painter.setPen(FrameColour());
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));

  const int filled = FilledWidth(trough.width(), value(), minimum(), maximum());
  if (filled <= 0) return;
  painter.setBrushOrigin(trough.topLeft());
  const QBrush brush = pattern_.isNull() ? QBrush(QColor(60, 130, 220)) : QBrush(pattern_);
  painter.fillRect(QRect(trough.left(), trough.top(), filled, trough.height()), brush);
}

}  // namespace vla::listview
