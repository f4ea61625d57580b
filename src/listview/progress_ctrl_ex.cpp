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

void CProgressCtrlEx::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  setAccessibleName(caption);
  update();
}

QFont CProgressCtrlEx::CaptionFont() const {
  QFont caption_font = font();
  caption_font.setPixelSize(std::max(9, height() - 6));  // the trough's height less 4
  caption_font.setBold(true);
  return caption_font;
}

int CProgressCtrlEx::CaptionRoom() const {
  return width() - 10;  // the trough less 4 pixels on each side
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
  if (filled > 0) {
    painter.setBrushOrigin(trough.topLeft());
    const QBrush brush = pattern_.isNull() ? QBrush(QColor(60, 130, 220)) : QBrush(pattern_);
    painter.fillRect(QRect(trough.left(), trough.top(), filled, trough.height()), brush);
  }
  if (caption_.isEmpty()) return;
  // White on a dark outline, legible over both the trough and the pattern.
  painter.setFont(CaptionFont());
  const QString shown = painter.fontMetrics().elidedText(caption_, Qt::ElideRight, CaptionRoom());
  painter.setPen(QColor(0, 0, 0, 170));
  for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
    painter.drawText(trough.translated(offset), Qt::AlignCenter | Qt::TextSingleLine, shown);
  }
  painter.setPen(Qt::white);
  painter.drawText(trough, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

}  // namespace vla::listview
