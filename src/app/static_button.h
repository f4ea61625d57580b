// A push button that paints itself from a strip of state images (yellow is the strip's transparent
// colour): image 1 while the mouse is over it, image 0 otherwise; the third image of a strip is
// not used. A disabled button looks the same; it only ignores clicks. It takes the keyboard focus
// (Tab) and is pressed with Space; with the focus it shows image 1 and a dotted frame.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <vector>

namespace vla::app {

class CStaticButton final : public QPushButton {
 public:
  explicit CStaticButton(QWidget* parent = nullptr);

  // Takes `state_count` images of `width` x `height` from bitmap `bitmap_id`, left to right.
  void SetBitmaps(int bitmap_id, int state_count, int width, int height);
  bool Hover() const { return hover_; }
  // The image painted now: 1 while hovered, else 0.
  int ImageIndex() const { return hover_ ? 1 : 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::vector<QPixmap> images_;  // one per state, masked
  bool tracking_ = false;        // the mouse is tracked: a leave will come
  bool hover_ = false;
  int state_count_ = 0;
  int image_width_ = 0;
  int image_height_ = 0;
  int bitmap_id_ = 0;
};

}  // namespace vla::app
