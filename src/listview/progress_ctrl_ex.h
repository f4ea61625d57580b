// The search progress bar: a dark trough, a patterned filled part and a caption that tells a running
// search from a finished one (the Search button looks the same in both).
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
  // A short text centred on the bar ("" for none); also the bar's accessible text.
  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }
  // The caption's font and the width it may take (it is cut with an ellipsis beyond).
  QFont CaptionFont() const;
  int CaptionRoom() const;
  QString text() const override { return caption_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap pattern_;
  QString caption_;
  int step_ = 10;
};

}  // namespace vla::listview
