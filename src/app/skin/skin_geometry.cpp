/*
 * Computes the skin's layout from the client size as plain rectangles. NinePieces maps each band
 * of the skin bitmap to its place in the client, the title functions place the caption and the two
 * buttons, and CornerTriangles gives the cut corners. TitleButtons keeps the hovered and pressed
 * button between mouse events. Every handler goes through Set, which reports whether either
 * changed, so the caller repaints only then. Image turns that state into a strip index for
 * painting.
 */
#include "app/skin/skin_geometry.h"

namespace vla::app::skin {
namespace {

// An empty rectangle where the size would be negative: such a piece is not painted.
Rect Sized(int x, int y, int width, int height) {
  // Both sizes are checked and x, y are kept, so a client narrower than 2 × 11 gives the
  // top-middle piece a zero size rather than a negative width.
  if (width <= 0 || height <= 0) return Rect{x, y, 0, 0};
  return Rect{x, y, width, height};
}

Piece Make(Rect destination, Rect source) {
  // A piece needs both rectangles non-empty; otherwise it stays the default all-zero Piece, whose
  // empty destination the painter skips.
  if (destination.Empty() || source.Empty()) return Piece{};
  return Piece{destination, source};
}

}  // namespace

std::array<Piece, kPieceCount> NinePieces(int client_w, int client_h, int bitmap_w, int bitmap_h) {
  const int W = client_w;
  const int H = client_h;
  const int w = bitmap_w;
  const int h = bitmap_h;
  constexpr int c = kCornerWidth;
  constexpr int top = kTopBand;
  constexpr int bottom = kBottomBand;
  // For the 1064 × 600 window: middle_h = 600 - 88 - 42 = 470, so the centre goes to (11, 88) and
  // is 1042 × 470.
  const int middle_h = H - top - bottom;
  const int source_middle_h = h - top - bottom;
  std::array<Piece, kPieceCount> pieces{};
  // Pieces are stored at their PieceId index. Corners copy 1:1. The side and centre pieces stretch
  // the bitmap's whole middle band, while the top and bottom middle pieces stretch only a 2- or
  // 11-pixel slice across the width.
  auto set = [&pieces](PieceId id, Rect destination, Rect source) {
    pieces[static_cast<std::size_t>(id)] = Make(destination, source);
  };
  set(PieceId::TopLeft, Sized(0, 0, c, top), Sized(0, 0, c, top));
  set(PieceId::TopRight, Sized(W - c, 0, c, top), Sized(w - c, 0, c, top));
  set(PieceId::TopMiddle, Sized(c, 0, W - 2 * c, top), Sized(c, 0, kTopMiddleSlice, top));
  set(PieceId::LeftMiddle, Sized(0, top, c, middle_h), Sized(0, top, c, source_middle_h));
  set(PieceId::Centre, Sized(c, top, W - 2 * c, middle_h), Sized(c, top, w - 2 * c, source_middle_h));
  set(PieceId::RightMiddle, Sized(W - c, top, c, middle_h), Sized(w - c, top, c, source_middle_h));
  set(PieceId::BottomLeft, Sized(0, H - bottom, c, bottom), Sized(0, h - bottom, c, bottom));
  set(PieceId::BottomMiddle, Sized(c, H - bottom, W - 2 * c, bottom),
      Sized(c, h - bottom, kBottomMiddleSlice, bottom));
  set(PieceId::BottomRight, Sized(W - c, H - bottom, c, bottom), Sized(w - c, h - bottom, c, bottom));
  return pieces;
}

Rect TitleTextRect(int client_w) {
  return Sized(kCornerWidth, 0, client_w - 2 * kCornerWidth, 23);
}

Rect TitleButtonRect(TitleButton button, int client_w) {
  switch (button) {
    case TitleButton::Minimise:
      // At W = 1064, minimise covers x 1020..1039 and close covers 1042..1061, both on rows 6..23.
      return Rect{client_w - 44, 6, kTitleButtonWidth, kTitleButtonHeight};
    case TitleButton::Close:
      return Rect{client_w - 22, 6, kTitleButtonWidth, kTitleButtonHeight};
    case TitleButton::None:
      break;
  }
  return Rect{};
}

TitleButton TitleButtonAt(Point p, int client_w) {
  // Points in the 2-pixel gap (x = W - 24 and W - 23) or outside both rectangles give None.
  if (TitleButtonRect(TitleButton::Close, client_w).Contains(p)) return TitleButton::Close;
  if (TitleButtonRect(TitleButton::Minimise, client_w).Contains(p)) return TitleButton::Minimise;
  return TitleButton::None;
}

bool IsDragPoint(Point p, int client_w) {
  // Rows run 0..23 inclusive (<=, unlike Rect::Contains). At W = 1064 the strip ends at x 1013, so
  // the buttons from x 1020 lie outside it.
  return p.x >= 0 && p.x < client_w - kDragStripRightEnd && p.y >= 0 && p.y <= kDragStripBottom;
}

std::array<Triangle, 4> CornerTriangles(int client_w, int client_h) {
  const int W = client_w;
  const int H = client_h;
  // Each triangle is a corner plus the points 4 pixels (top corners) or 5 pixels (bottom corners)
  // along its two edges.
  return {{
      {{{0, 0}, {0, 4}, {4, 0}}},
      {{{W - 4, 0}, {W, 0}, {W, 4}}},
      {{{0, H - 5}, {0, H}, {5, H}}},
      {{{W - 5, H}, {W, H - 5}, {W, H}}},
  }};
}

bool TitleButtons::Set(TitleButton hover, TitleButton pressed) {
  // The change is measured before assigning, so a call with the current state returns false and
  // asks for no repaint.
  const bool changed = hover != hover_ || pressed != pressed_;
  hover_ = hover;
  pressed_ = pressed;
  return changed;
}

bool TitleButtons::MouseMove(Point p, int client_w) {
  // Once the mouse moves off the pressed button, pressed_ is dropped and is not restored when the
  // mouse returns.
  const TitleButton under = TitleButtonAt(p, client_w);
  // A pressed button stays pressed while the mouse stays on it.
  return Set(under, pressed_ == under ? pressed_ : TitleButton::None);
}

TitleButton TitleButtons::Press(Point p, int client_w) {
  const TitleButton under = TitleButtonAt(p, client_w);
  // Hover and pressed both become the button under p, so Image shows it pressed. A press elsewhere
  // clears both.
  Set(under, under);
  return under;
}

bool TitleButtons::Release(Point p, int client_w) {
  // Pressed is cleared, but hover stays on the button under the mouse.
  return Set(TitleButtonAt(p, client_w), TitleButton::None);
}

bool TitleButtons::Leave() {
  return Set(TitleButton::None, TitleButton::None);
}

bool TitleButtons::Reset() {
  return Leave();
}

int TitleButtons::Image(TitleButton button) const {
  if (button == TitleButton::None) return kNormalImage;
  // Pressed outranks hover, because Press sets both to the same button.
  if (pressed_ == button) return kPressedImage;
  if (hover_ == button) return kHoverImage;
  return kNormalImage;
}

}  // namespace vla::app::skin
