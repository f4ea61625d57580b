// The search progress bar: a dark trough and a patterned filled part, no text.
#pragma once

#include <QPixmap>
#include <QProgressBar>

namespace vla::listview {

class CProgressCtrlEx final : public QProgressBar {
 public:
  explicit CProgressCtrlEx(QWidget* parent = nullptr);

  static QColor BackgroundColour() { return QColor(68, 68, 68); }
  static QColor FrameColour() { return QColor(96, 96, 96); }
  // Width of the filled part: width * position / (upper - lower); an empty range fills nothing
  // and the result never leaves 0..width.
  static int FilledWidth(int width, int position, int lower, int upper);

  void StepIt() { setValue(value() + step_); }
  void SetStep(int step) { step_ = step; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap pattern_;
  int step_ = 10;
};

}  // namespace vla::listview
