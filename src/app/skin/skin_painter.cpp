/*
 * Turns the skin geometry into Qt painting. SkinImages::Load reads the skin bitmap and cuts each
 * title-button bitmap into three images. PaintSkin draws the nine pieces, the caption and the two
 * buttons in the images the caller picks. WindowShape turns the corner triangles into the region
 * used as the window mask. TitleFont shrinks a bold Arial until its line height is at most 24
 * pixels.
 */
#include "app/skin/skin_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include "app/skin/skin_geometry.h"
#include "listview/art.h"

namespace vla::app::skin {
namespace {

QRect ToQRect(const Rect& r) {
  return QRect(r.x, r.y, r.width, r.height);
}

const QPixmap& ImageOf(const std::array<QPixmap, 3>& strip, int index) {
  // An index outside 0..2 falls back to the normal image instead of reading past the array.
  return strip[static_cast<std::size_t>(index >= 0 && index < 3 ? index : kNormalImage)];
}

}  // namespace

SkinImages SkinImages::Load() {
  SkinImages images;
  images.skin = listview::LoadArt(listview::kSkinBitmap);
  const QPixmap minimise = listview::LoadArt(listview::kMinimiseButtonBitmap);
  const QPixmap close = listview::LoadArt(listview::kCloseButtonBitmap);
  // Each bitmap is cut into three images at positions 0, 1 and 2, matching kNormalImage,
  // kHoverImage and kPressedImage.
  for (int i = 0; i < 3; ++i) {
    images.minimise[static_cast<std::size_t>(i)] = listview::StripImage(minimise, 3, i);
    images.close[static_cast<std::size_t>(i)] = listview::StripImage(close, 3, i);
  }
  return images;
}

QFont TitleFont() {
  QFont font(QStringLiteral("Arial"));
  font.setWeight(QFont::Bold);
  // The height asked for is that of the character cell (ascent + descent), not of the em.
  int pixels = 24;
  font.setPixelSize(pixels);
  while (pixels > 8 && QFontMetrics(font).height() > 24) font.setPixelSize(--pixels);
  return font;
}

void PaintSkin(QPainter& painter, const SkinImages& images, QSize client, const QString& title,
               int minimise_image, int close_image) {
  const int W = client.width();
  const int H = client.height();
  painter.save();
  // Stretched as copies, pixel for pixel: no smoothing between the pieces.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Without the skin bitmap, the client is filled with grey; the caption and buttons are still
  // drawn over it.
  if (images.skin.isNull()) {
    painter.fillRect(QRect(0, 0, W, H), QColor(0x44, 0x44, 0x44));
  } else {
    for (const Piece& piece : NinePieces(W, H, images.skin.width(), images.skin.height())) {
      if (piece.destination.Empty()) continue;
      // The source rectangle is scaled to the destination, which is how the middle slices stretch.
      painter.drawPixmap(ToQRect(piece.destination), images.skin, ToQRect(piece.source));
    }
  }

  painter.setFont(TitleFont());
  painter.setPen(Qt::white);
  painter.drawText(ToQRect(TitleTextRect(W)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);

  // The buttons are drawn at the pixmap's own size from the rectangle's top-left corner, not
  // scaled to 20 × 18.
  painter.drawPixmap(ToQRect(TitleButtonRect(TitleButton::Minimise, W)).topLeft(),
                     ImageOf(images.minimise, minimise_image));
  painter.drawPixmap(ToQRect(TitleButtonRect(TitleButton::Close, W)).topLeft(),
                     ImageOf(images.close, close_image));
  // Restoring keeps the font, pen and render hint set here out of the caller's later drawing.
  painter.restore();
}

QRegion WindowShape(QSize client) {
  QRegion shape(0, 0, client.width(), client.height());
  for (const Triangle& triangle : CornerTriangles(client.width(), client.height())) {
    QPolygon polygon;
    for (const Point& p : triangle) polygon << QPoint(p.x, p.y);
    // For a client larger than the triangles, each one lies inside the rectangle, so xor cuts it
    // out.
    shape = shape.xored(QRegion(polygon, Qt::OddEvenFill));
  }
  return shape;
}

}  // namespace vla::app::skin
