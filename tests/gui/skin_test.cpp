// The drawn window under the offscreen platform: the skin painted region by region at two sizes,
// the cut corners, the title buttons' images by state (kept across repaints), moving by the title
// strip, the control colours, and CStaticButton's strip.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "app/skin/skin_geometry.h"
#include "app/skin/skin_painter.h"
#include "app/static_button.h"
#include "listview/art.h"
#include "window_fixture.h"

namespace vla::test {
namespace {

using app::CVLAssistantDlg;
using app::skin::kHoverImage;
using app::skin::kNormalImage;
using app::skin::kPressedImage;
using app::skin::SkinImages;
using app::skin::TitleButton;
using app::skin::TitleButtonRect;

const QColor kYellow(255, 255, 0);

// What the widget paints, within its shape (transparent outside it); without the window background
// unless asked, so what a widget leaves unpainted stays transparent.
QImage Render(QWidget& widget,
              QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), flags);
  return image;
}

QRect ToQRect(const app::skin::Rect& r) {
  return QRect(r.x, r.y, r.width, r.height);
}

// Compares the region of `shot` at `at` with a masked state image: where the image is opaque the
// pixels must be the image's, where it is masked (yellow in the strip) `behind` must show through,
// and yellow must never appear. Returns a description of the first difference, empty when none.
std::string CompareWithImage(const QImage& shot, QPoint at, const QPixmap& state_image,
                             const std::function<QRgb(int x, int y)>& behind) {
  const QImage image = state_image.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb got = shot.pixel(at.x() + x, at.y() + y);
      const QRgb want = qAlpha(image.pixel(x, y)) == 255 ? image.pixel(x, y) : behind(at.x() + x, at.y() + y);
      if (got != want || (qAlpha(got) != 0 && QColor(got) == kYellow)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               QColor(got).name(QColor::HexArgb).toStdString() + ", expected " +
               QColor(want).name(QColor::HexArgb).toStdString();
      }
    }
  }
  return {};
}

TEST(SkinPainting, PiecesTitleAndButtonStatesRegionByRegionAtTwoSizes) {
  const SkinImages images = SkinImages::Load();
  ASSERT_FALSE(images.skin.isNull());
  const QImage skin = images.skin.toImage().convertToFormat(QImage::Format_ARGB32);
  const int w = skin.width();
  const int h = skin.height();
  for (const QSize size : {QSize(1064, 600), QSize(641, 377)}) {
    const int W = size.width();
    const int H = size.height();
    for (const int state : {kNormalImage, kHoverImage, kPressedImage}) {
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " state " + std::to_string(state));
      QImage shot(size, QImage::Format_ARGB32);
      shot.fill(Qt::transparent);
      {
        QPainter painter(&shot);
        app::skin::PaintSkin(painter, images, size, QStringLiteral("VLAssistant 1.0.0.9"), state, state);
      }
      // The skin behind a point of the title strip: the strip is stretched from column 11.
      const auto strip_behind = [&](int /*x*/, int y) { return skin.pixel(11, y); };

      // Corners: copied, not stretched (the close button covers part of the top-right one).
      const QRect close = ToQRect(TitleButtonRect(TitleButton::Close, W));
      for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 11; ++x) {
          ASSERT_EQ(shot.pixel(x, y), skin.pixel(x, y)) << "top left " << x << "," << y;
          if (!close.contains(W - 11 + x, y)) {
            ASSERT_EQ(shot.pixel(W - 11 + x, y), skin.pixel(w - 11 + x, y)) << "top right " << x << "," << y;
          }
        }
      }
      for (int y = 0; y < 42; ++y) {
        for (int x = 0; x < 11; ++x) {
          ASSERT_EQ(shot.pixel(x, H - 42 + y), skin.pixel(x, h - 42 + y)) << "bottom left " << x << "," << y;
          ASSERT_EQ(shot.pixel(W - 11 + x, H - 42 + y), skin.pixel(w - 11 + x, h - 42 + y)) << "bottom right";
        }
      }
      // Bands stretched along their length only: below the title text the top band is column 11
      // of the bitmap at every x, the bottom band likewise, the sides keep their columns.
      for (const int x : {11, W / 3, W / 2, W - 12}) {
        for (int y = 24; y < 88; ++y) ASSERT_EQ(shot.pixel(x, y), skin.pixel(11, y)) << x << "," << y;
        for (int y = 0; y < 42; ++y) ASSERT_EQ(shot.pixel(x, H - 42 + y), skin.pixel(11, h - 42 + y)) << x;
        ASSERT_EQ(shot.pixel(x, H / 2), skin.pixel(w / 2, h / 2)) << "centre at " << x;
      }
      for (const int y : {88, H / 2, H - 43}) {
        for (int x = 0; x < 11; ++x) {
          ASSERT_EQ(shot.pixel(x, y), skin.pixel(x, h / 2)) << "left side " << x << "," << y;
          ASSERT_EQ(shot.pixel(W - 11 + x, y), skin.pixel(w - 11 + x, h / 2))
              << "right side " << x << "," << y;
        }
      }

      // Title: white text inside its rectangle, starting at x = 11; the strip behind it elsewhere.
      const QRect text = ToQRect(app::skin::TitleTextRect(W));
      int white = 0;
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < W; ++x) {
          if (shot.pixel(x, y) == qRgb(255, 255, 255)) {
            ++white;
            ASSERT_TRUE(text.contains(x, y)) << "white at " << x << "," << y;
          }
        }
      }
      EXPECT_GT(white, 40);
      EXPECT_EQ(shot.pixel(W - 60, 12), skin.pixel(11, 12)) << "right of the title text";

      // Title buttons: each shows the image of its state over the strip.
      const auto minimise = static_cast<std::size_t>(state);
      EXPECT_EQ(CompareWithImage(shot, ToQRect(TitleButtonRect(TitleButton::Minimise, W)).topLeft(),
                                 images.minimise[minimise], strip_behind),
                "");
      EXPECT_EQ(CompareWithImage(shot, close.topLeft(), images.close[minimise], strip_behind), "");
    }
  }
}

// A window after its first search, shown, with its shape applied.
struct ShownWindow {
  WindowUnderTest t;
  CVLAssistantDlg* w = nullptr;
  SkinImages images = SkinImages::Load();

  ShownWindow() {
    w = &t.Open();
    w->show();
    EXPECT_TRUE(t.WaitForSearchEnd());
    EXPECT_TRUE(WaitUntil([this] { return w->ShapeApplied(); }));
  }

  void Send(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
            QPoint global_offset = {}) {
    QMouseEvent event(type, QPointF(local), QPointF(w->mapToGlobal(local) + global_offset), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  void MoveTo(QPoint local) { Send(QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton); }

  // The title button's region in a fresh paint of the window.
  std::string ButtonShows(TitleButton button, int state) {
    w->update();
    QCoreApplication::processEvents();
    const QImage shot = Render(*w);
    const QImage skin = images.skin.toImage().convertToFormat(QImage::Format_ARGB32);
    const auto& strip = button == TitleButton::Close ? images.close : images.minimise;
    return CompareWithImage(shot, ToQRect(TitleButtonRect(button, w->width())).topLeft(),
                            strip[static_cast<std::size_t>(state)],
                            [&](int, int y) { return skin.pixel(11, y); });
  }
};

TEST(WindowSkin, CornersAreCutOnTheFirstPaintAndTheControlsTakeTheDialogColours) {
  ShownWindow s;
  CVLAssistantDlg& w = *s.w;
  EXPECT_EQ(w.mask(), app::skin::WindowShape(w.size()));
  const QImage shot = Render(w);
  const int W = w.width();
  const int H = w.height();
  // Each corner loses the ten pixels before its diagonal; the diagonal itself stays.
  struct Corner {
    int x, y, dx, dy;
  };
  for (const Corner c :
       {Corner{0, 0, 1, 1}, Corner{W - 1, 0, -1, 1}, Corner{0, H - 1, 1, -1}, Corner{W - 1, H - 1, -1, -1}}) {
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 6; ++i) {
        const int alpha = qAlpha(shot.pixel(c.x + c.dx * i, c.y + c.dy * j));
        EXPECT_EQ(alpha, i + j <= 3 ? 0 : 255) << "corner " << c.x << "," << c.y << " at " << i << "," << j;
      }
    }
  }
  EXPECT_EQ(qAlpha(shot.pixel(W / 2, 0)), 255);

  // Static texts: white on the dialog brush; edits keep their own colours.
  for (const int id : {CVLAssistantDlg::kUserNameLabelId, CVLAssistantDlg::kPasswordLabelId}) {
    auto* label = w.findChild<QLabel*>(QString::number(id));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0x44, 0x44, 0x44));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  }
  auto* user_name = w.findChild<QLineEdit*>(QString::number(CVLAssistantDlg::kUserNameId));
  ASSERT_NE(user_name, nullptr);
  EXPECT_NE(user_name->palette().color(QPalette::Base), QColor(0x44, 0x44, 0x44));
}

TEST(WindowSkin, TitleButtonHoverIsPaintedAndKeptAcrossRepaints) {
  ShownWindow s;
  CVLAssistantDlg& w = *s.w;
  const QPoint on_close = ToQRect(TitleButtonRect(TitleButton::Close, w.width())).center();
  const QPoint on_minimise = ToQRect(TitleButtonRect(TitleButton::Minimise, w.width())).center();
  EXPECT_EQ(s.ButtonShows(TitleButton::Close, kNormalImage), "");

  s.MoveTo(on_close);
  EXPECT_EQ(w.TitleButtonImage(TitleButton::Close), kHoverImage);
  EXPECT_EQ(s.ButtonShows(TitleButton::Close, kHoverImage), "");
  EXPECT_EQ(s.ButtonShows(TitleButton::Close, kHoverImage), "") << "a second repaint";
  EXPECT_EQ(s.ButtonShows(TitleButton::Minimise, kNormalImage), "");

  s.MoveTo(on_minimise);
  EXPECT_EQ(s.ButtonShows(TitleButton::Minimise, kHoverImage), "");
  EXPECT_EQ(s.ButtonShows(TitleButton::Close, kNormalImage), "");

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&w, &leave);
  EXPECT_EQ(s.ButtonShows(TitleButton::Minimise, kNormalImage), "");
}

TEST(WindowSkin, PressOnMinimiseMinimisesAndTheRestoredWindowShowsTheButtonAtRest) {
  ShownWindow s;
  CVLAssistantDlg& w = *s.w;
  const QPoint on_minimise = ToQRect(TitleButtonRect(TitleButton::Minimise, w.width())).center();
  s.MoveTo(on_minimise);
  s.Send(QEvent::MouseButtonPress, on_minimise, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return w.isMinimized(); }));
  w.showNormal();
  EXPECT_TRUE(WaitUntil([&] { return !w.isMinimized(); }));
  EXPECT_EQ(w.TitleButtonImage(TitleButton::Minimise), kNormalImage);
  EXPECT_EQ(s.ButtonShows(TitleButton::Minimise, kNormalImage), "");
  EXPECT_TRUE(w.isVisible());
}

TEST(WindowSkin, TheTitleStripMovesTheWindowExceptInItsLastFiftyPixels) {
  ShownWindow s;
  CVLAssistantDlg& w = *s.w;
  const int W = w.width();
  struct Case {
    QPoint press;
    bool moves;
  };
  const std::vector<Case> cases = {
      {{W - 51, 10}, true}, {{W - 50, 10}, false}, {{10, 23}, true},
      {{10, 24}, false},    {{W / 2, 0}, true},    {{W / 2, 200}, false},
  };
  const QPoint by(25, 15);
  for (const Case& c : cases) {
    const QPoint start = w.pos();
    s.Send(QEvent::MouseButtonPress, c.press, Qt::LeftButton, Qt::LeftButton);
    s.Send(QEvent::MouseMove, c.press, Qt::NoButton, Qt::LeftButton, by);
    s.Send(QEvent::MouseButtonRelease, c.press, Qt::LeftButton, Qt::NoButton, by);
    if (c.moves) {
      EXPECT_TRUE(WaitUntil([&] { return w.pos() == start + by; })) << c.press.x() << "," << c.press.y();
    } else {
      QCoreApplication::processEvents();
      EXPECT_EQ(w.pos(), start) << c.press.x() << "," << c.press.y();
    }
  }
}

// CStaticButton: image 1 while hovered, image 0 otherwise, the same when disabled.
TEST(StaticButton, PaintsItsStripByHoverAndTheSameImagesWhenDisabled) {
  QWidget parent;
  auto* button = new app::CStaticButton(&parent);
  button->SetBitmaps(listview::kSearchButtonBitmap, 3, 90, 24);
  parent.resize(200, 100);
  parent.show();
  EXPECT_EQ(button->size(), QSize(90, 24));
  // Without the keyboard focus (with it, the button shows image 1 and a frame whatever the mouse).
  button->setFocusPolicy(Qt::NoFocus);
  const QPixmap strip = listview::LoadArt(listview::kSearchButtonBitmap);
  const auto transparent = [](int, int) { return qRgba(0, 0, 0, 0); };
  const auto shows = [&](int state) {
    return CompareWithImage(Render(*button, QWidget::DrawChildren), {0, 0},
                            listview::StripImage(strip, 3, state), transparent);
  };
  EXPECT_EQ(shows(0), "");
  const QImage enabled_at_rest = Render(*button, QWidget::DrawChildren);

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(button->Hover());
  EXPECT_EQ(shows(1), "");
  button->update();
  QCoreApplication::processEvents();
  EXPECT_EQ(shows(1), "") << "kept across a repaint";

  button->setEnabled(false);
  EXPECT_EQ(shows(1), "") << "disabled";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_FALSE(button->Hover());
  EXPECT_EQ(Render(*button, QWidget::DrawChildren), enabled_at_rest) << "disabled looks like enabled";

  QSignalSpy clicked(button, &QPushButton::clicked);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(45, 12));
  EXPECT_EQ(clicked.count(), 0) << "a disabled button ignores clicks";
  button->setEnabled(true);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(45, 12));
  EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
}  // namespace vla::test
