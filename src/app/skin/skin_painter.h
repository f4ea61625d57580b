// Paints the main window's skin with Qt from the geometry in skin_geometry.h: the nine pieces of
// bitmap 142, the title text, and the minimise and close buttons (bitmaps 143 and 144) in the
// image each one shows. The window and the tests paint through the same function.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>
#include <array>

class QPainter;

namespace vla::app::skin {

struct SkinImages {
  QPixmap skin;                     // bitmap 142
  std::array<QPixmap, 3> minimise;  // bitmap 143: normal, hover, pressed (yellow masked out)
  std::array<QPixmap, 3> close;     // bitmap 144

  static SkinImages Load();
};

// "Arial", bold, a cell 24 pixels high.
QFont TitleFont();

// The whole client area of a window of `client` size.
void PaintSkin(QPainter& painter, const SkinImages& images, QSize client, const QString& title,
               int minimise_image, int close_image);

// The window's shape: the client rectangle without its four corner triangles.
QRegion WindowShape(QSize client);

}  // namespace vla::app::skin
