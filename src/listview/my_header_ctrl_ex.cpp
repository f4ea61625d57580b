#include "listview/my_header_ctrl_ex.h"

#include <QFontMetrics>
#include <QPainter>

namespace vla::listview {

CMyHeaderCtrlEx::CMyHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
  setMinimumSectionSize(0);
  setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setFixedHeight(22);
}

QFont CMyHeaderCtrlEx::TitleFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(16);
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::PreferDefault);
  return font;
}

QString CMyHeaderCtrlEx::DisplayTitle(const QString& title, int width) {
  QString one_line = title;
  one_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QFontMetrics(TitleFont()).elidedText(one_line, Qt::ElideRight, width);
}

void CMyHeaderCtrlEx::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), BackgroundColour());
  if (model() == nullptr) return;
  const int h = viewport()->height();
  for (int logical = 0; logical < count(); ++logical) {
    if (isSectionHidden(logical)) continue;
    const int x = sectionViewportPosition(logical);
    const int w = sectionSize(logical);
    if (w <= 0) continue;
    const QRect item(x, 0, w, h);
    painter.setPen(SeparatorColour());
    painter.drawLine(item.right(), item.top(), item.right(), item.bottom());

    const QString title = model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
    QRect text_rect = item;
    text_rect.setTop(item.top() + 2);
    painter.setFont(TitleFont());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(text_rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     DisplayTitle(title.left(255), w));
  }
}

}  // namespace vla::listview
