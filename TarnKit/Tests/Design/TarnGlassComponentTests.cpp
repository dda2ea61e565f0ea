/*
 * Checks the glass widgets, the ground and the symbols at three levels. Styles are asked for their
 * look as plain values; live widgets are shown, clicked and laid out; and painted results are
 * rendered into images whose pixels are sampled. Expected pixel colours mostly come from blending
 * white of a known strength over a known ground, with a few steps of tolerance for rounding. Each
 * test builds its own widgets, so none depends on another. Within a test the order counts: where a
 * layout has to settle, the widget is sized and shown and its events are processed before any
 * geometry is read.
 */
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassInputField.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnGroundBackground.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Design/TarnToastBanner.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace tarnkit {
namespace {

// Alpha is compared as well, so an expected colour given by three values also demands an opaque
// pixel. The tolerance counts steps of the 0 to 255 range and absorbs the rounding of blending.
void expectColorNear(QColor actual, QColor expected, int tolerance = 2) {
  EXPECT_NEAR(actual.red(), expected.red(), tolerance);
  EXPECT_NEAR(actual.green(), expected.green(), tolerance);
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
  EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance);
}

TEST(TarnGlassButtonStyle, ActiveAndPressedLooks) {
  const TarnButtonLook inactive = TarnGlassButtonStyle{.isActive = false}.look(false);
  EXPECT_EQ(inactive.background.fill, TarnGlassTokens::surface2());
  EXPECT_EQ(inactive.background.border, TarnGlassTokens::borderSubtle());
  EXPECT_EQ(inactive.background.cornerRadius, 8);
  EXPECT_EQ(inactive.opacity, 1);
  EXPECT_EQ(inactive.foreground, TarnGlassTokens::textPrimary());
  EXPECT_EQ(inactive.horizontalPadding, 11);
  EXPECT_EQ(inactive.verticalPadding, 6);

  const TarnButtonLook active = TarnGlassButtonStyle{.isActive = true}.look(false);
  EXPECT_EQ(active.background.fill, TarnGlassTokens::surface3());
  EXPECT_EQ(active.background.border, TarnGlassTokens::borderStrong());
  EXPECT_DOUBLE_EQ(TarnGlassButtonStyle{.isActive = true}.look(true).opacity, 0.78);
}

TEST(TarnPrimaryButtonStyle, PressDimsAndShrinks) {
  // The argument is how far the press has gone, from 0 at rest to 1 fully down, which is what lets
  // the button animate between both looks. The alphas get a slack of 1e-4 because QColor stores
  // them in 16 bits.
  const TarnButtonLook rest = TarnPrimaryButtonStyle{}.look(0);
  const TarnButtonLook pressed = TarnPrimaryButtonStyle{}.look(1);
  EXPECT_NEAR(rest.background.fill->alphaF(), 0.96, 1e-4);
  EXPECT_NEAR(pressed.background.fill->alphaF(), 0.82, 1e-4);
  EXPECT_DOUBLE_EQ(rest.scale, 1);
  EXPECT_DOUBLE_EQ(pressed.scale, 0.98);
  EXPECT_EQ(rest.background.cornerRadius, 9);
  EXPECT_NEAR(rest.foreground.alphaF(), 0.9, 1e-4);
  EXPECT_EQ(rest.foreground.red(), 0);
}

TEST(TarnButton, GlassPressShowsAtOnceAndPrimaryPressAnimates) {
  TarnButton glass({.title = "Save"}, TarnGlassButtonStyle{});
  TarnButton primary({.title = "Save"}, TarnPrimaryButtonStyle{});
  glass.show();
  primary.show();

  QTest::mousePress(&glass, Qt::LeftButton, {}, glass.rect().center());
  EXPECT_DOUBLE_EQ(glass.currentLook().opacity, 0.78);
  QTest::mouseRelease(&glass, Qt::LeftButton, {}, glass.rect().center());
  EXPECT_DOUBLE_EQ(glass.currentLook().opacity, 1);

  QTest::mousePress(&primary, Qt::LeftButton, {}, primary.rect().center());
  EXPECT_GT(primary.currentLook().scale, 0.98);  // not yet: the press eases in
  // qWaitFor runs the event loop, which the animation needs to advance, and returns as soon as the
  // condition holds; 5000 ms is just the upper limit. The 1e-9 demands that the animation lands on
  // its end value and does not stop close to it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(primary.currentLook().scale - 0.98) < 1e-9; }, 5000));
  EXPECT_NEAR(primary.currentLook().background.fill->alphaF(), 0.82, 1e-3);
  QTest::mouseRelease(&primary, Qt::LeftButton, {}, primary.rect().center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(primary.currentLook().scale - 1) < 1e-9; }, 5000));
}

TEST(TarnButton, SizeIsLabelPlusPaddingAndOnlyTheShapeTakesClicks) {
  TarnButton button({.title = "Send"}, TarnGlassButtonStyle{});
  const QFontMetricsF metrics(tarnSystemFont(12.5, QFont::Medium));
  // The 22 is the horizontal padding of 11 on both sides. The sum is rounded up, since a width cut
  // down to whole pixels could clip the last letter.
  EXPECT_EQ(button.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance("Send") + 22)));
  button.resize(button.sizeHint());
  button.show();
  QSignalSpy clicked(&button, &QAbstractButton::clicked);
  // Outside the rounded corner (QTest reads a null point as the centre).
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
  // Even a circular corner of radius 8 leaves this point out: its centre is at (8, 8), about 9.9
  // away from (1, 1). The button must therefore test its shape and not just its rectangle.
  EXPECT_EQ(clicked.count(), 0);
  QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
  EXPECT_EQ(clicked.count(), 1);
}

// A view that rebuilds its rows from a button of one of them: the old rows leave
// the tree at once, the clicked one lives until the event loop runs again.
TEST(TarnGlassWidgets, DiscardingLayoutItemsTakesRowsOutAtOnceAndDeletesThemLater) {
  QWidget host;
  auto* column = tarnColumnLayout(host, 4);
  // A QPointer turns null when its object is destroyed, which lets the test tell a label that was
  // merely taken out of the tree from one that is gone.
  QPointer<QLabel> first = tarnLabel("one", tarnSystemFont(11), TarnGlassTokens::textPrimary());
  QPointer<QLabel> second = tarnLabel("two", tarnSystemFont(11), TarnGlassTokens::textPrimary());
  column->addWidget(first);
  // A stretch is a layout item without a widget, so discarding has to cope with items that have
  // nothing to hide or delete.
  column->addStretch(1);
  column->addWidget(second);
  host.show();
  ASSERT_TRUE(second->isVisible());

  tarnDiscardLayoutItems(*column);
  EXPECT_EQ(column->count(), 0);
  ASSERT_TRUE(first && second);
  // A widget without a parent counts as a window of its own, so it must be hidden too, or the
  // discarded row would stay on screen as a separate window.
  EXPECT_EQ(second->parentWidget(), nullptr);
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());

  // No event loop runs in this test, and sendPostedEvents delivers deferred deletions here because
  // their type is named explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
}

TEST(TarnToastBanner, StateChoosesSymbolAndColour) {
  EXPECT_EQ(TarnToastBanner::symbolName(true), "exclamationmark.triangle.fill");
  EXPECT_EQ(TarnToastBanner::symbolColor(true), TarnGlassTokens::warning());
  EXPECT_EQ(TarnToastBanner::symbolName(false), "checkmark.circle.fill");
  EXPECT_EQ(TarnToastBanner::symbolColor(false), TarnGlassTokens::success());

  // The capsule is dark and the message white, whatever the state.
  for (bool isError : {true, false}) {
    TarnToastBanner toast("Saved", isError);
    toast.resize(toast.sizeHint());
    QImage image(toast.size(), QImage::Format_ARGB32_Premultiplied);
    // QImage starts with uninitialised pixels. Clearing them to transparent means that any alpha
    // found later was painted by the toast, which the shadow check relies on.
    image.fill(Qt::transparent);
    toast.render(&image);
    const QRectF capsule = toast.capsuleRect();
    int white = 0;
    // Walks the middle row from the centre to the right end. One bright pixel is enough, because
    // which pixels the letters cover depends on the font.
    for (int x = int(capsule.center().x()); x < int(capsule.right()); ++x) {
      const QColor pixel = image.pixelColor(x, int(capsule.center().y()));
      if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200) ++white;
    }
    EXPECT_GT(white, 0) << isError;
    // Half the height in from the left is where the round end passes into the straight top edge,
    // so a point 3 pixels below that edge lies on the plate and above the middle row of the text.
    const QColor plate = image.pixelColor(int(capsule.left() + capsule.height() / 2), int(capsule.top() + 3));
    EXPECT_LT(plate.red(), 40);
    EXPECT_GT(plate.alpha(), 200);
    // The shadow falls outside the capsule, inside the widget.
    EXPECT_GT(image.pixelColor(int(capsule.center().x()), int(capsule.bottom() + 3)).alpha(), 0);
  }
}

TEST(TarnGlassInputField, FrameGoesAndPaddingComesIn) {
  QLineEdit line("a@b.co");
  tarnGlassInputField(line, {.cornerRadius = 8, .horizontalPadding = 10, .verticalPadding = 7});
  EXPECT_FALSE(line.hasFrame());
  EXPECT_EQ(line.textMargins(), QMargins(10, 7, 10, 7));
  EXPECT_EQ(line.palette().color(QPalette::Text), TarnGlassTokens::textPrimary());
  EXPECT_EQ(line.font().pointSizeF(), tarnSystemFont(12.5).pointSizeF());

  QPlainTextEdit editor("text");
  tarnGlassInputField(editor, {.cornerRadius = 10, .horizontalPadding = 12, .verticalPadding = 8});
  editor.resize(200, 80);
  editor.show();
  // The geometry is read only after the pending show and layout events have been handled. The
  // padding of the editor appears as an offset of its viewport, whereas the line edit above keeps
  // it in its text margins.
  QApplication::processEvents();
  EXPECT_EQ(editor.viewport()->geometry().topLeft(), QPoint(12, 8));
  EXPECT_EQ(editor.frameShape(), QFrame::NoFrame);

  // The glass fill shows through: over black, surface2 paints a faint white.
  QWidget stage;
  stage.setAutoFillBackground(true);
  QPalette black = stage.palette();
  black.setColor(QPalette::Window, Qt::black);
  stage.setPalette(black);
  // The field has no text, so the pixel in its middle, (60, 15), shows fill and no letter. The
  // stage is its parent and deletes it.
  auto* empty = new QLineEdit(&stage);
  tarnGlassInputField(*empty, {.cornerRadius = 8, .horizontalPadding = 10, .verticalPadding = 7});
  empty->setGeometry(0, 0, 120, 30);
  stage.resize(120, 30);
  const QImage image = stage.grab().toImage();
  expectColorNear(image.pixelColor(60, 15), QColor(26, 26, 26), 3);  // 0.10 white over black
}

TEST(TarnGlassCard, ContentSitsInsideThePaddingOverTheGlass) {
  auto* content = new QWidget;
  content->setFixedSize(100, 40);
  TarnGlassCard card({.padding = 16, .cornerRadius = 14}, content);
  card.resize(card.sizeHint());
  card.show();
  QApplication::processEvents();
  // The padding is added on both sides: 100 + 2 * 16 = 132 and 40 + 2 * 16 = 72.
  EXPECT_EQ(card.size(), QSize(132, 72));
  EXPECT_EQ(content->geometry(), QRect(16, 16, 100, 40));

  // Over black: surface1 inside, the brighter hairline at the edge, nothing in the corner.
  QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  // Leaving out DrawWindowBackground keeps the palette's window colour off the image. With it, the
  // glass would no longer lie over black and the corner pixel would not stay black.
  card.render(&painter, {}, {}, QWidget::DrawChildren);
  painter.end();
  // The point lies in the padding, between edge and content: 0.06 * 255 is about 15. At the edge
  // the hairline is blended over that fill: 15.3 + 0.14 * (255 - 15.3) is about 49.
  expectColorNear(image.pixelColor(8, 36), QColor(15, 15, 15), 3);  // 0.06 white
  expectColorNear(image.pixelColor(0, 36), QColor(49, 49, 49), 4);  // 0.14 white hairline over the fill
  expectColorNear(image.pixelColor(0, 0), QColor(0, 0, 0), 1);
}

TEST(TarnGroundBackground, GradientRunsFromTopLeftToBottomRight) {
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  tarnPaintGround(painter, QRectF(0, 0, 400, 300), TarnProductPalette::deepEmerald);
  painter.end();
  const TarnGroundStops stops = groundStops(TarnProductPalette::deepEmerald);
  // The glow starts 20 pt out: inside that radius it is at full strength, 0.09 white.
  const QColor top = stops.topLeft;
  // Each channel is mixed as 0.91 of the stop plus 0.09 of white. A channel of 100, for example,
  // becomes 91 + 22.95, rounded to 114. In the opposite corner the plain stop is expected, so the
  // glow must have faded out by there.
  expectColorNear(
      image.pixelColor(0, 0),
      QColor(int(std::lround(top.red() * 0.91 + 255 * 0.09)), int(std::lround(top.green() * 0.91 + 255 * 0.09)),
             int(std::lround(top.blue() * 0.91 + 255 * 0.09))),
      3);
  expectColorNear(image.pixelColor(399, 299), stops.bottomRight, 3);
}

TEST(TarnGlassPainting, ContinuousCornersStayInsideACircularOne) {
  const QRectF rect(0, 0, 100, 40);
  const QPainterPath continuous = tarnContinuousRoundedRect(rect, 10);
  EXPECT_TRUE(continuous.contains(rect.center()));
  // The circle of a corner of radius 10 has its centre at (10, 10), about 12.7 away from (1, 1).
  // The bounding rectangle must still equal the input, so the rounding may not shrink the shape.
  EXPECT_FALSE(continuous.contains(QPointF(1, 1)));
  EXPECT_EQ(continuous.boundingRect(), rect);
  EXPECT_FALSE(continuous.contains(QPointF(0, 0)));
  // A capsule keeps fully round ends.
  const QPainterPath capsule = tarnCapsule(rect);
  // At a height of 40 the ends have a radius of 20, so (20, 20) is the centre of the left end,
  // while (2, 2) is about 25.5 away from it and falls outside.
  EXPECT_TRUE(capsule.contains(QPointF(20, 20)));
  EXPECT_FALSE(capsule.contains(QPointF(2, 2)));
  EXPECT_EQ(capsule.boundingRect(), rect);
}

TEST(TarnSymbols, EveryTableSymbolHasAnImageAndUnknownOnesStillDraw) {
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(tarnSymbolNames().empty());
  for (std::string_view symbol : tarnSymbolNames()) EXPECT_TRUE(tarnSymbolHasImage(symbol)) << symbol;
  EXPECT_FALSE(tarnSymbolThemeName("no.such.symbol"));
  // A name without a theme entry must still leave visible ink. Pixels are counted by coverage,
  // more than half opaque; the colour is tested separately below.
  const QImage drawn = tarnSymbolPixmap("no.such.symbol", 24, Qt::red).toImage();
  int red = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) red += drawn.pixelColor(x, y).alpha() > 128;
  EXPECT_GT(red, 20);
  // A symbol, themed or drawn, takes the colour it is given.
  for (std::string_view symbol : {"folder", "globe"}) {
    const QImage image = tarnSymbolPixmap(symbol, 24, QColor(0, 255, 0)).toImage();
    int green = 0, other = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // Only nearly opaque pixels are judged, because the soft edges of a shape are partly
        // transparent and lose colour precision. A single solid pixel of another colour fails the
        // symbol.
        if (pixel.alpha() > 200) ++(pixel.red() == 0 && pixel.green() > 200 ? green : other);
      }
    EXPECT_GT(green, 10) << symbol;
    EXPECT_EQ(other, 0) << symbol;
  }
}

TEST(TarnSymbols, SymbolsDoNotBorrowTheLookOfAnother) {
  // Two names never share one image: a symbol that draws what another draws
  // shows something else than its name says.
  const std::vector<std::string_view> names = tarnSymbolNames();
  std::vector<QImage> images;
  for (std::string_view name : names) images.push_back(tarnSymbolPixmap(name, 24, Qt::white).toImage());
  // Starting the inner loop at i + 1 compares each pair once and no image with itself. QImage
  // compares contents, so two separate drawings of the same shape count as equal.
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = i + 1; j < names.size(); ++j)
      EXPECT_FALSE(images[i] == images[j]) << names[i] << " looks like " << names[j];
  // A filled circle symbol is a disc with its mark cut out: mostly ink.
  for (std::string_view symbol : {"xmark.circle.fill", "bolt.circle.fill"}) {
    const QImage image = tarnSymbolPixmap(symbol, 48, Qt::white).toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y).alpha() > 128;
    // A disc filling the square would cover about 1810 of its 2304 pixels. The limit of 1152
    // leaves room for the mark, yet a thin ring would not reach it.
    EXPECT_GT(ink, 48 * 48 / 2) << symbol;
    EXPECT_LT(image.pixelColor(24, 24).alpha(), 128) << symbol << ": the mark is cut out of the middle";
  }
}

}  // namespace
}  // namespace tarnkit
