// The device list's header, painted flat: grey background, dark separators, centred titles.
#pragma once

#include <QHeaderView>

namespace vla::listview {

class CMyHeaderCtrlEx final : public QHeaderView {
 public:
  explicit CMyHeaderCtrlEx(QWidget* parent = nullptr);

  static QColor BackgroundColour() { return QColor(148, 148, 148); }
  static QColor SeparatorColour() { return QColor(96, 96, 96); }
  static QFont TitleFont();
  // The title as painted in `width` pixels: one line, cut with an ellipsis when it does not fit.
  // '&' is an ordinary character here.
  static QString DisplayTitle(const QString& title, int width);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vla::listview
