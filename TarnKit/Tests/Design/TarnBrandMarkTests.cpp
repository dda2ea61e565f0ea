/*
 * Checks how a brand mark style turns into either an app emblem or the suite mark, and what ends
 * up in the pixels. A recording emblem source is passed to the code under test, so a test sets the
 * running app and reads back which emblem was requested and where. The suite mark is sampled pixel
 * by pixel at several sizes. The default emblem source is compared with a direct painting of the
 * same emblem.
 */
#include "TarnKit/Design/TarnBrandMark.hpp"

#include "TarnKit/Design/Emblems/TarnAppEmblem.hpp"
#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

namespace tarnkit {
namespace {

// Records what it is asked to draw; the running app is whatever the test says.
class RecordingEmblems final : public TarnBrandMarkEmblems {
 public:
  std::optional<TarnAppIdentity> running;
  // Mutable because the overridden methods are const but still have to record their calls.
  mutable std::vector<std::pair<TarnAppIdentity, QRectF>> drawn;
  mutable int currentAppCalls = 0;

  std::optional<TarnAppIdentity> currentApp() const override {
    ++currentAppCalls;
    return running;
  }
  void drawEmblem(QPainter& painter, const QRectF& rect, TarnAppIdentity identity) const override {
    drawn.emplace_back(identity, rect);
    painter.fillRect(rect, Qt::red);
  }
};

// `DrawChildren` alone leaves out the window background, which would otherwise fill the
// transparent image and hide whether the mark paints a plate of its own.
QImage render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, {}, {}, QWidget::DrawChildren);
  return image;
}

TEST(TarnBrandMark, StyleChoosesEmblemOrSuiteMark) {
  RecordingEmblems emblems;
  const auto content = [&](TarnBrandMarkStyle style) { return tarnBrandMarkContent(style, emblems); };
  EXPECT_TRUE(std::holds_alternative<TarnBrandMarkSuite>(content({TarnBrandMarkStyle::TarnholdSuite{}})));
  EXPECT_TRUE(std::holds_alternative<TarnBrandMarkSuite>(content({TarnBrandMarkStyle::CurrentApp{}})));
  emblems.running = TarnAppIdentity::zivuZove;
  const auto current = content({TarnBrandMarkStyle::CurrentApp{}});
  ASSERT_TRUE(std::holds_alternative<TarnBrandMarkEmblem>(current));
  EXPECT_EQ(std::get<TarnBrandMarkEmblem>(current).identity, TarnAppIdentity::zivuZove);
  // Three contents were requested so far, but only the two `CurrentApp` ones consult the source;
  // the fixed suite style does not.
  EXPECT_EQ(emblems.currentAppCalls, 2);  // asked afresh each time
  const auto app = content({TarnBrandMarkStyle::App{TarnAppIdentity::tarnPhoto}});
  EXPECT_EQ(std::get<TarnBrandMarkEmblem>(app).identity, TarnAppIdentity::tarnPhoto);
}

TEST(TarnBrandMark, AnAppNameChoosesItsEmblemElseTheRunningApp) {
  // A dotted identifier is accepted and not just a bare name: its last part leads to `tarnDesk`.
  const auto style = TarnBrandMarkStyle::forAppName("com.tarnhouse.TarnDesk");
  ASSERT_TRUE(std::holds_alternative<TarnBrandMarkStyle::App>(style.value));
  EXPECT_EQ(std::get<TarnBrandMarkStyle::App>(style.value).identity, TarnAppIdentity::tarnDesk);
  EXPECT_TRUE(
      std::holds_alternative<TarnBrandMarkStyle::CurrentApp>(TarnBrandMarkStyle::forAppName("NoSuchSuiteApp").value));
}

TEST(TarnBrandMark, AppEmblemFillsTheRequestedSquare) {
  RecordingEmblems emblems;
  TarnBrandMark mark(44, {TarnBrandMarkStyle::App{TarnAppIdentity::tarnPhoto}}, &emblems);
  EXPECT_EQ(mark.size(), QSize(44, 44));
  render(mark);
  ASSERT_EQ(emblems.drawn.size(), 1u);
  EXPECT_EQ(emblems.drawn[0].first, TarnAppIdentity::tarnPhoto);
  // The emblem gets the full widget rectangle, with no margin taken off.
  EXPECT_EQ(emblems.drawn[0].second, QRectF(0, 0, 44, 44));
}

TEST(TarnBrandMark, PiecesLieInTheBoxInDrawingOrder) {
  const auto& pieces = TarnBrandMarkGeometry::allPieces();
  // Later pieces paint over earlier ones where they touch, so the order is part of the mark's
  // look.
  EXPECT_EQ(pieces[0], &TarnBrandMarkGeometry::topRightPiece());
  EXPECT_EQ(pieces[1], &TarnBrandMarkGeometry::leftPiece());
  EXPECT_EQ(pieces[2], &TarnBrandMarkGeometry::bottomRightPiece());
  for (const auto* piece : pieces) {
    // Fewer than three points would enclose no area and draw nothing when filled.
    EXPECT_GE(piece->size(), 3u);
    for (const QPointF& point : *piece) {
      EXPECT_GE(point.x(), 0);
      EXPECT_LE(point.x(), TarnBrandMarkGeometry::viewBoxSize);
      EXPECT_GE(point.y(), 0);
      EXPECT_LE(point.y(), TarnBrandMarkGeometry::viewBoxSize);
    }
  }
}

TEST(TarnBrandMark, SuiteMarkIsSilverOnNothing) {
  RecordingEmblems emblems;  // no running app: the suite mark
  for (int size : {28, 64, 128}) {
    TarnBrandMark mark(size, {TarnBrandMarkStyle::CurrentApp{}}, &emblems);
    ASSERT_EQ(mark.size(), QSize(size, size));
    const QImage image = render(mark);
    EXPECT_TRUE(emblems.drawn.empty());
    // No background plate: the corners and the gap between the pieces stay clear.
    const qreal scale = size / TarnBrandMarkGeometry::viewBoxSize;
    // Points are in view box units and scaled to pixels, so the same spots are tested at each
    // size: at a scale of 2, (26.5, 32) reads pixel (53, 64).
    for (QPointF point : {QPointF(1, 1), QPointF(62, 62), QPointF(1, 62), QPointF(26.5, 32)}) {
      EXPECT_EQ(image.pixelColor(int(point.x() * scale), int(point.y() * scale)).alpha(), 0)
          << size << " at " << point.x() << "," << point.y();
    }
    // Inside the left piece: opaque light metal.
    const QColor metal = image.pixelColor(int(16 * scale), int(32 * scale));
    EXPECT_EQ(metal.alpha(), 255) << size;
    EXPECT_GT(metal.red(), 190) << size;
    // Blue at or above red keeps the grey neutral or cool.
    EXPECT_GE(metal.blue(), metal.red()) << size;  // cool silver, never warm
  }
}

TEST(TarnBrandMark, DefaultEmblemsDrawTheAppsOwnEmblemInFullColour) {
  const auto draw = [](const std::function<void(QPainter&)>& paint) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    // The painter must finish before the image is returned, since it still refers to that local
    // image.
    painter.end();
    return image;
  };
  const QRectF rect(0, 0, 64, 64);
  for (TarnAppIdentity app : {TarnAppIdentity::zivuZove, TarnAppIdentity::tarnPhoto}) {
    const QImage expected = draw([&](QPainter& p) { TarnAppEmblem::paintEmblem(p, rect, app, 64, false, {}); });
    const QImage drawn = draw([&](QPainter& p) { tarnDefaultBrandMarkEmblems().drawEmblem(p, rect, app); });
    EXPECT_EQ(drawn, expected) << app.rawValue();
    // The counter-check: a template painting in red has to differ, or the equality above would not
    // prove that full colour was used.
    const QImage asTemplate = draw([&](QPainter& p) { TarnAppEmblem::paintEmblem(p, rect, app, 64, true, Qt::red); });
    EXPECT_NE(drawn, asTemplate) << app.rawValue();
  }
}

}  // namespace
}  // namespace tarnkit
