// The geometry of the main window's skin, computed from the client size: the nine pieces of the
// skin bitmap, the title text and title button rectangles, the drag strip, the cut corners, and
// which image each title button shows. Plain C++, so it is tested without a display; the window
// only paints what this says.
#pragma once

#include <array>

namespace vla::app::skin {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle by its top-left corner and size; it holds the pixels x..x+width-1, y..y+height-1.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Band sizes of the skin bitmap: the corners are 11 wide, the top band 88 high, the bottom 42.
inline constexpr int kCornerWidth = 11;
inline constexpr int kTopBand = 88;
inline constexpr int kBottomBand = 42;
// The top-middle piece stretches a 2-pixel slice; the bottom-middle piece an 11-pixel one.
inline constexpr int kTopMiddleSlice = 2;
inline constexpr int kBottomMiddleSlice = 11;
// The drag strip ends this far before the right edge (the title buttons lie in that end).
inline constexpr int kDragStripRightEnd = 50;
// The drag strip covers the rows 0 to kDragStripBottom.
inline constexpr int kDragStripBottom = 23;

// One piece: where it goes in the client area, and where it comes from in the skin bitmap.
struct Piece {
  Rect destination;
  Rect source;
};

enum class PieceId {
  TopLeft,
  TopRight,
  TopMiddle,
  LeftMiddle,
  Centre,
  RightMiddle,
  BottomLeft,
  BottomMiddle,
  BottomRight,
};
inline constexpr int kPieceCount = 9;

// The nine pieces for a client of client_w x client_h and a skin bitmap of bitmap_w x bitmap_h,
// indexed by PieceId. A piece whose destination or source would be empty or negative (a client or
// bitmap smaller than the bands) comes back empty and is not painted.
std::array<Piece, kPieceCount> NinePieces(int client_w, int client_h, int bitmap_w, int bitmap_h);

// The title text: (11, 0) to (W - 11, 23), drawn left- and top-aligned.
Rect TitleTextRect(int client_w);

// The title buttons, 20 x 18 each: minimise (W - 44, 6), close (W - 22, 6).
enum class TitleButton { None, Minimise, Close };
inline constexpr int kTitleButtonWidth = 20;
inline constexpr int kTitleButtonHeight = 18;
Rect TitleButtonRect(TitleButton button, int client_w);
TitleButton TitleButtonAt(Point p, int client_w);

// Whether a press at p starts moving the window: the title strip from the left edge to 50 pixels
// before the right edge, rows 0 to 23.
bool IsDragPoint(Point p, int client_w);

// The four triangles cut off the window's corners (top left, top right, bottom left, bottom
// right); the window's shape is the client rectangle without them.
using Triangle = std::array<Point, 3>;
std::array<Triangle, 4> CornerTriangles(int client_w, int client_h);

// Images of a title button's strip.
enum TitleButtonImage : int { kNormalImage = 0, kHoverImage = 1, kPressedImage = 2 };

// Which image each title button shows, kept between paints: hover while the mouse is over a
// button, pressed from a left press on it until the button is released or the mouse leaves it.
class TitleButtons {
 public:
  // Each returns whether an image changed (the strip needs repainting).
  bool MouseMove(Point p, int client_w);
  // A left press: the button under p shows its pressed image; returns that button (None when the
  // press is elsewhere).
  TitleButton Press(Point p, int client_w);
  bool Release(Point p, int client_w);
  bool Leave();
  // Back to normal (the window was minimised and restored, or lost the mouse some other way).
  bool Reset();

  int Image(TitleButton button) const;

 private:
  bool Set(TitleButton hover, TitleButton pressed);

  TitleButton hover_ = TitleButton::None;
  TitleButton pressed_ = TitleButton::None;
};

}  // namespace vla::app::skin
