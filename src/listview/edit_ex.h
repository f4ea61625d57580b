// An edit field with a thin flat frame.
#pragma once

#include <QLineEdit>

namespace vla::listview {

class CEditEx final : public QLineEdit {
 public:
  explicit CEditEx(QWidget* parent = nullptr);
  static QColor FrameColour() { return QColor(96, 96, 96); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vla::listview
