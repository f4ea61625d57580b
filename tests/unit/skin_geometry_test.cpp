// The window skin's geometry: the nine pieces at two client sizes, the drag strip's edges, and the
// title buttons' images through a run of mouse events.
#include "app/skin/skin_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vla::app::skin {

// How gtest shows a rectangle (found by argument-dependent lookup).
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

constexpr int kBitmapW = 64;
constexpr int kBitmapH = 200;

std::string Str(const Rect& r) {
  return ::testing::PrintToString(r);
}

// Pins every piece for a 1064x600 client and the 64x200 bitmap. The corner columns are 11 pixels
// wide, the top band is 88 rows and the bottom band is 42 rows. So the middle row is 600 - 130 =
// 470 tall on screen and 200 - 130 = 70 tall in the bitmap.
TEST(SkinPieces, MatchTheTableForTheWindowSize) {
  const int W = 1064;
  const int H = 600;
  const int w = kBitmapW;
  const int h = kBitmapH;
  struct Expected {
    PieceId id;
    Rect destination;
    Rect source;
  };
  // Destinations are written in terms of W and H, and sources in terms of w and h, so each row
  // shows which edge the piece is tied to. For example, Centre's destination is {11, 88, 1042,
  // 470} and its source is {11, 88, 42, 70}.
  const std::vector<Expected> table = {
      {PieceId::TopLeft, {0, 0, 11, 88}, {0, 0, 11, 88}},
      {PieceId::TopRight, {W - 11, 0, 11, 88}, {w - 11, 0, 11, 88}},
      {PieceId::TopMiddle, {11, 0, W - 22, 88}, {11, 0, 2, 88}},
      {PieceId::LeftMiddle, {0, 88, 11, H - 130}, {0, 88, 11, h - 130}},
      {PieceId::Centre, {11, 88, W - 22, H - 130}, {11, 88, w - 22, h - 130}},
      {PieceId::RightMiddle, {W - 11, 88, 11, H - 130}, {w - 11, 88, 11, h - 130}},
      {PieceId::BottomLeft, {0, H - 42, 11, 42}, {0, h - 42, 11, 42}},
      {PieceId::BottomMiddle, {11, H - 42, W - 22, 42}, {11, h - 42, 11, 42}},
      {PieceId::BottomRight, {W - 11, H - 42, 11, 42}, {w - 11, h - 42, 11, 42}},
  };
  // The result is indexed by the PieceId value, so NinePieces must return the pieces in the enum's
  // order.
  const auto pieces = NinePieces(W, H, w, h);
  for (const Expected& e : table) {
    const Piece& piece = pieces[static_cast<std::size_t>(e.id)];
    EXPECT_EQ(piece.destination, e.destination) << static_cast<int>(e.id);
    EXPECT_EQ(piece.source, e.source) << static_cast<int>(e.id);
  }
}

// Whatever the size, the pieces cover the client exactly once and take their pixels from inside
// the bitmap; the corners are never stretched.
TEST(SkinPieces, TileTheClientExactlyAtEverySize) {
  // Two sizes are checked: the window's usual size and an odd, smaller one. With the odd size, a
  // rounding slip in the middle pieces would show up as a gap or an overlap.
  for (const auto& [W, H] : std::vector<std::pair<int, int>>{{1064, 600}, {401, 257}}) {
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    // Keeps one counter per client pixel, indexed row by row as y * W + x.
    std::vector<int> covered(static_cast<std::size_t>(W * H), 0);
    const auto pieces = NinePieces(W, H, kBitmapW, kBitmapH);
    for (const Piece& piece : pieces) {
      // At these sizes all nine pieces must draw something, so an empty piece stops the test here.
      ASSERT_FALSE(piece.destination.Empty());
      const Rect& s = piece.source;
      EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x + s.width <= kBitmapW && s.y + s.height <= kBitmapH) << Str(s);
      for (int y = piece.destination.y; y < piece.destination.y + piece.destination.height; ++y) {
        for (int x = piece.destination.x; x < piece.destination.x + piece.destination.width; ++x) {
          // Asserting before the increment keeps a destination that lies outside the client from
          // indexing past the counters.
          ASSERT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << Str(piece.destination);
          ++covered[static_cast<std::size_t>(y * W + x)];
        }
      }
    }
    // A count of 0 means a gap and a count of 2 means an overlap. The message turns the index back
    // into x,y.
    for (int i = 0; i < W * H; ++i)
      ASSERT_EQ(covered[static_cast<std::size_t>(i)], 1) << i % W << "," << i / W;
    // Each corner copies its bitmap block at the same size in both directions.
    for (const PieceId corner :
         {PieceId::TopLeft, PieceId::TopRight, PieceId::BottomLeft, PieceId::BottomRight}) {
      const Piece& piece = pieces[static_cast<std::size_t>(corner)];
      EXPECT_EQ(piece.destination.width, piece.source.width);
      EXPECT_EQ(piece.destination.height, piece.source.height);
    }
    // The title buttons follow the right edge.
    EXPECT_EQ(TitleButtonRect(TitleButton::Close, W), (Rect{W - 22, 6, 20, 18}));
    EXPECT_EQ(TitleButtonRect(TitleButton::Minimise, W), (Rect{W - 44, 6, 20, 18}));
  }
}

// A client 20 pixels wide is narrower than the 22 pixels that the two corner columns need. Pieces
// may shrink to nothing, but they must never get a negative size.
TEST(SkinPieces, AClientSmallerThanTheBandsGetsNoNegativePiece) {
  for (const Piece& piece : NinePieces(20, 100, kBitmapW, kBitmapH)) {
    EXPECT_GE(piece.destination.width, 0);
    EXPECT_GE(piece.destination.height, 0);
    // Any piece that still draws must take its pixels from a non-empty part of the bitmap.
    if (!piece.destination.Empty()) {
      EXPECT_FALSE(piece.source.Empty());
    }
  }
  // A bitmap without a middle band: the middle pieces are left out rather than read backwards.
  const auto pieces = NinePieces(1064, 600, 22, 130);
  // A 22x130 bitmap is exactly the corners plus the bands (64 - 22 and 200 - 130 become 22 - 22 =
  // 0 and 130 - 130 = 0). The centre therefore has no source pixels, and its destination must be
  // empty too.
  EXPECT_TRUE(pieces[static_cast<int>(PieceId::Centre)].destination.Empty());
  EXPECT_FALSE(pieces[static_cast<int>(PieceId::TopLeft)].destination.Empty());
}

TEST(DragStrip, EndsFiftyPixelsBeforeTheRightEdgeAndBelowRowTwentyThree) {
  const int W = 1064;
  struct Case {
    Point p;
    bool drags;
  };
  // Each column pair sits on a boundary. x W-51 still drags and W-50 does not. Row 23 drags and
  // row 24 does not. Negative coordinates never drag.
  const std::vector<Case> cases = {
      {{0, 0}, true},    {{W - 51, 10}, true}, {{W - 50, 10}, false}, {{W - 1, 0}, false},
      {{500, 23}, true}, {{500, 24}, false},   {{-1, 5}, false},      {{500, -1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDragPoint(c.p, W), c.drags) << c.p.x << "," << c.p.y;
  // Both title buttons lie in the end that never drags.
  for (const auto button : {TitleButton::Minimise, TitleButton::Close}) {
    const Rect r = TitleButtonRect(button, W);
    EXPECT_FALSE(IsDragPoint({r.x, r.y}, W));
    // Each button must start at or right of the point where the drag strip ends.
    EXPECT_GE(r.x, W - kDragStripRightEnd);
  }
}

// A single TitleButtons object receives every step in order, so each row's expected images depend
// on the steps before it.
TEST(TitleButtons, ImagesFollowTheMouseAndKeepTheirStateBetweenEvents) {
  const int W = 1064;
  // These points lie inside the rectangles checked above: Close spans x W-22 to W-3 and Minimise
  // spans x W-44 to W-25, both on rows 6 to 23.
  const Point on_close{W - 12, 15};
  const Point on_minimise{W - 34, 15};
  const Point elsewhere{300, 15};
  enum class Event { Move, Press, Release, Leave, Reset };
  struct Step {
    Event event;
    Point at;
    int minimise;  // images after the step
    int close;
    // Tells whether the step should report a change of either image, which is what calls for a
    // repaint.
    bool changed;
  };
  // Notable steps: a move within the same button reports no change. A pressed button that is
  // dragged off loses its pressed look and does not get it back on return. A press away from the
  // buttons clears the hover image.
  const std::vector<Step> steps = {
      {Event::Move, elsewhere, kNormalImage, kNormalImage, false},
      {Event::Move, on_close, kNormalImage, kHoverImage, true},
      {Event::Move, {W - 10, 20}, kNormalImage, kHoverImage, false},  // still on it: no repaint
      {Event::Move, on_minimise, kHoverImage, kNormalImage, true},
      {Event::Press, on_minimise, kPressedImage, kNormalImage, true},
      {Event::Move, {W - 30, 10}, kPressedImage, kNormalImage, false},  // held on it: stays pressed
      {Event::Move, on_close, kNormalImage, kHoverImage, true},         // dragged off: released look
      {Event::Move, on_minimise, kHoverImage, kNormalImage, true},      // back: hover, not pressed
      {Event::Press, on_close, kNormalImage, kPressedImage, true},
      {Event::Release, on_close, kNormalImage, kHoverImage, true},
      {Event::Press, elsewhere, kNormalImage, kNormalImage, true},
      {Event::Move, on_close, kNormalImage, kHoverImage, true},
      {Event::Leave, {}, kNormalImage, kNormalImage, true},
      {Event::Press, on_close, kNormalImage, kPressedImage, true},
      {Event::Reset, {}, kNormalImage, kNormalImage, true},
  };
  TitleButtons buttons;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    bool changed = false;
    switch (s.event) {
      case Event::Move:
        changed = buttons.MouseMove(s.at, W);
        break;
      case Event::Press: {
        const int before_min = buttons.Image(TitleButton::Minimise);
        const int before_close = buttons.Image(TitleButton::Close);
        // Press returns the button under the point rather than a change flag. The change is
        // therefore derived by comparing both images before and after the press.
        const TitleButton pressed = buttons.Press(s.at, W);
        EXPECT_EQ(pressed, TitleButtonAt(s.at, W)) << "step " << i;
        changed = before_min != buttons.Image(TitleButton::Minimise) ||
                  before_close != buttons.Image(TitleButton::Close);
        break;
      }
      case Event::Release:
        // Release, Leave and Reset each return whether an image changed.
        changed = buttons.Release(s.at, W);
        break;
      case Event::Leave:
        changed = buttons.Leave();
        break;
      case Event::Reset:
        changed = buttons.Reset();
        break;
    }
    // Both images are checked after every step, and the step index identifies the row that failed.
    EXPECT_EQ(buttons.Image(TitleButton::Minimise), s.minimise) << "step " << i;
    EXPECT_EQ(buttons.Image(TitleButton::Close), s.close) << "step " << i;
    EXPECT_EQ(changed, s.changed) << "step " << i;
  }
}

}  // namespace
}  // namespace vla::app::skin
