// The program's artwork by resource id (bitmaps, cursors, icon), compiled into the program.
#pragma once

#include <QCursor>
#include <QPixmap>

namespace vla::listview {

inline constexpr int kRowHeightBitmap = 134;
inline constexpr int kLinkCursor = 136;
inline constexpr int kPressedLinkCursor = 137;
inline constexpr int kSkinBitmap = 142;
inline constexpr int kMinimiseButtonBitmap = 143;
inline constexpr int kCloseButtonBitmap = 144;
inline constexpr int kUpgradeFileButtonBitmap = 145;
inline constexpr int kSearchButtonBitmap = 146;
inline constexpr int kProgressPatternBitmap = 150;
inline constexpr int kWindowIcon = 280;

// The image of resource `id`; a null pixmap when there is none.
QPixmap LoadArt(int id);
// Image `index` of a horizontal strip of `count` images (a null pixmap when out of range).
QPixmap StripImage(const QPixmap& strip, int count, int index);
// A cursor from a cursor resource; its hot spot is the tip of the pointing finger.
QCursor LoadCursor(int id);

}  // namespace vla::listview
