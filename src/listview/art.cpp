#include "listview/art.h"

#include <QBitmap>
#include <QColor>
#include <QString>

// The resource file is compiled into a static library; registering it once by hand keeps the
// linker from dropping it.
static void InitArtResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(art);
    return true;
  }();
  (void)done;
}

namespace vla::listview {

QPixmap LoadArt(int id) {
  InitArtResources();
  return QPixmap(QStringLiteral(":/art/%1.png").arg(id));
}

QPixmap StripImage(const QPixmap& strip, int count, int index) {
  if (strip.isNull() || count <= 0 || index < 0 || index >= count) return {};
  const int w = strip.width() / count;
  QPixmap image = strip.copy(index * w, 0, w, strip.height());
  // Yellow is the strips' transparent colour.
  image.setMask(image.createMaskFromColor(QColor(255, 255, 0), Qt::MaskInColor));
  return image;
}

QCursor LoadCursor(int id) {
  const QPixmap image = LoadArt(id);
  if (image.isNull()) return QCursor(Qt::PointingHandCursor);
  return QCursor(image, 11, 3);
}

}  // namespace vla::listview
