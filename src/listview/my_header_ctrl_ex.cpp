/*
 * Paints a horizontal header flat and shows a tooltip for a title that does not fit. Titles come
 * from the model's header data, capped at 255 characters and flattened to one line. They are then
 * elided to TitleWidth, which in the sorted column leaves kSortMarkSpace pixels for the triangle.
 * TitleIsCut runs the same elision to decide on the tooltip, so painting and tooltip agree on what
 * counts as cut. SetSortMark only stores the column and direction and repaints; it sorts nothing.
 */
#include "listview/my_header_ctrl_ex.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace vla::listview {

CMyHeaderCtrlEx::CMyHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
  // Zero-width sections are allowed, and paintEvent skips them.
  setMinimumSectionSize(0);
  setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setFixedHeight(22);
}

QFont CMyHeaderCtrlEx::TitleFont() {
  // A fixed pixel size independent of the widget's font. DisplayTitle measures with this same
  // font, so the elision matches what is painted.
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(16);
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::PreferDefault);
  return font;
}

QString CMyHeaderCtrlEx::DisplayTitle(const QString& title, int width) {
  QString one_line = title;
  // Newlines become blanks before measuring, so a multi-line title is elided as a single line.
  one_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QFontMetrics(TitleFont()).elidedText(one_line, Qt::ElideRight, width);
}

void CMyHeaderCtrlEx::SetSortMark(int column, bool ascending) {
  // Skips the repaint when neither the column nor the direction changes.
  if (column == sort_column_ && ascending == ascending_) return;
  sort_column_ = column;
  ascending_ = ascending;
  viewport()->update();
}

int CMyHeaderCtrlEx::TitleWidth(int logical) const {
  const int w = sectionSize(logical);
  // For example, a sorted column 80 wide leaves 68 pixels for its title; a sorted column narrower
  // than 12 leaves 0.
  return logical == sort_column_ ? std::max(0, w - kSortMarkSpace) : w;
}

QString CMyHeaderCtrlEx::TitleOf(int logical) const {
  if (model() == nullptr) return {};
  return model()->headerData(logical, orientation(), Qt::DisplayRole).toString().left(255);
}

bool CMyHeaderCtrlEx::TitleIsCut(int logical) const {
  const QString title = TitleOf(logical);
  QString one_line = title;
  one_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // Compared with the flattened title rather than the raw one, so a newline alone does not count
  // as a cut.
  return DisplayTitle(title, TitleWidth(logical)) != one_line;
}

bool CMyHeaderCtrlEx::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int logical = logicalIndexAt(help->pos());
    if (logical >= 0 && TitleIsCut(logical)) {
      QToolTip::showText(help->globalPos(), TitleOf(logical), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    // Returning true without calling the base handler keeps it from showing a tooltip of its own
    // over a title that fits.
    return true;
  }
  return QHeaderView::viewportEvent(event);
}

void CMyHeaderCtrlEx::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), BackgroundColour());
  if (model() == nullptr) return;
  const int h = viewport()->height();
  // Sections are placed by their viewport position, so a moved section still draws where it sits.
  for (int logical = 0; logical < count(); ++logical) {
    if (isSectionHidden(logical)) continue;
    const int x = sectionViewportPosition(logical);
    const int w = sectionSize(logical);
    if (w <= 0) continue;
    const QRect item(x, 0, w, h);
    painter.setPen(SeparatorColour());
    // The separator runs down the section's right edge.
    painter.drawLine(item.right(), item.top(), item.right(), item.bottom());

    QRect text_rect = item;
    text_rect.setTop(item.top() + 2);
    // The text rectangle is narrowed to TitleWidth so the title never overlaps the sort mark.
    text_rect.setWidth(TitleWidth(logical));
    painter.setFont(TitleFont());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(text_rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     DisplayTitle(TitleOf(logical), text_rect.width()));
    // The mark is left out when the section is no wider than its space.
    if (logical == sort_column_ && w > kSortMarkSpace) {
      // A filled triangle, 7 wide and 4 high, in the middle of the mark's space.
      const int cx = item.right() - kSortMarkSpace / 2;
      const int cy = item.center().y();
      const QPolygon up({QPoint(cx - 3, cy + 2), QPoint(cx + 3, cy + 2), QPoint(cx, cy - 2)});
      const QPolygon down({QPoint(cx - 3, cy - 2), QPoint(cx + 3, cy - 2), QPoint(cx, cy + 2)});
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(40, 40, 40));
      painter.drawPolygon(ascending_ ? up : down);
      painter.setBrush(Qt::NoBrush);
    }
  }
}

}  // namespace vla::listview
