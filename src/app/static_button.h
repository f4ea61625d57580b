// A push button that paints itself from a strip of state images: image 1 while the mouse is over
// it, image 0 otherwise. A disabled button looks the same; it only ignores clicks. It takes the
// keyboard focus (Tab) and is pressed with Space; with the focus it shows image 1 and a dotted frame.
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace vla::app {

class CStaticButton final : public QPushButton {
 public:
  explicit CStaticButton(QWidget* parent = nullptr);

  // Takes image `width` x `height` number 0..state_count-1 from bitmap `bitmap_id`.
  void SetBitmaps(int bitmap_id, int state_count, int width, int height);
  bool Hover() const { return hover_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap strip_;
  int state_count_ = 0;
  int image_width_ = 0;
  int image_height_ = 0;
  int bitmap_id_ = 0;
  bool hover_ = false;
};

}  // namespace vla::app
