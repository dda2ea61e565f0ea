/*
 * Checks the paints a tone hands out, the shape helpers that apply them, and the larger drawings
 * built for both modes. A paint is either a colour or a cutout that removes coverage; white glass
 * uses real cutouts where the flat tone uses opaque or pale colours. The drawing tests paint in
 * design coordinates on a canvas, finish the painter, and then probe single points of the image.
 * Points are chosen just inside or outside an edge, so a wrong shape shows up as wrong alpha.
 */
#include "TarnKit/Design/Emblems/TarnEmblemShapes.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"
#include "TarnKit/Design/Emblems/TarnFlatDraw.hpp"

#include "EmblemTestSupport.hpp"

#include <gtest/gtest.h>

namespace tarnkit {
namespace {

using namespace emblemtest;

// Gives -1 for a colour paint, a value no real alpha has, so a paint of the wrong kind fails the
// comparison.
double cutoutAlpha(const TarnFlatPaint& paint) {
  const auto* cutout = std::get_if<TarnFlatPaint::Cutout>(&paint.value());
  return cutout ? cutout->alpha : -1;
}

// Gives an invalid QColor for a cutout, since get_if returns null for the other alternative.
QColor colorOf(const TarnFlatPaint& paint) {
  const auto* color = std::get_if<TarnFlatPaint::Color>(&paint.value());
  return color ? color->color : QColor();
}

TEST(TarnEmblemTone, PaintsOfBothModes) {
  const TarnEmblemTone& glass = TarnEmblemTone::whiteGlass();
  const TarnEmblemTone flat = testFlatTone();
  EXPECT_TRUE(glass.isWhiteGlass());
  EXPECT_FALSE(flat.isWhiteGlass());
  EXPECT_NEAR(glass.primaryColor().alphaF(), 0.98, 1e-4);
  EXPECT_NEAR(glass.accentColor().alphaF(), 0.72, 1e-4);

  const struct {
    const char* name;
    TarnFlatPaint glassPaint, flatPaint;
    double glassAlpha, flatAlpha;
  } alphas[] = {
      // Alpha replaced, not multiplied: mid of white glass is 0.46, not 0.98 × 0.46.
      {"mid", glass.mid(), flat.mid(), 0.46, 0.46},
      {"soft", glass.soft(), flat.soft(), 0.16, 0.11},
      {"stroke", glass.stroke(), flat.stroke(), 0.42, 0.28},
      {"primaryAlpha", glass.primaryAlpha(0.3), flat.primaryAlpha(0.3), 0.3, 0.3},
      {"accentAlpha", glass.accentAlpha(0.95), flat.accentAlpha(0.95), 0.95, 0.95},
  };
  // QColor keeps 16 bits per channel, so alphas come back slightly rounded and are compared within
  // 1e-4.
  for (const auto& a : alphas) {
    EXPECT_NEAR(colorOf(a.glassPaint).alphaF(), a.glassAlpha, 1e-4) << a.name;
    EXPECT_NEAR(colorOf(a.flatPaint).alphaF(), a.flatAlpha, 1e-4) << a.name;
  }
  // QColor::rgb() reports full alpha, so this compares the colour alone although mid has alpha
  // 0.46.
  EXPECT_EQ(colorOf(flat.mid()).rgb(), flat.primaryColor().rgb());
  EXPECT_EQ(colorOf(flat.accentAlpha(0.5)).rgb(), flat.accentColor().rgb());
}

// White glass erases 1.15 times what is asked, held between 0.55 and 1: 0.4 gives 0.46 and is
// raised to 0.55, 0.65 gives 0.7475, and 0.9 gives 1.035 and is cut to 1.
TEST(TarnEmblemTone, CutoutsEraseHarderInWhiteGlassAndArePaleInFlat) {
  const TarnEmblemTone& glass = TarnEmblemTone::whiteGlass();
  const struct {
    double asked, erased;
  } cases[] = {{0.4, 0.55}, {0.1, 0.55}, {0.65, 0.7475}, {0.8, 0.92}, {0.9, 1.0}, {1.0, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(cutoutAlpha(glass.cutout(c.asked)), c.erased, 1e-9) << c.asked;
  EXPECT_NEAR(cutoutAlpha(glass.onPrimaryAccent()), 0.86, 1e-9);

  const TarnEmblemTone flat = testFlatTone();
  // The flat tone erases nothing: the same call returns a pale colour that carries the asked alpha
  // unscaled.
  const QColor pale = colorOf(flat.cutout(0.65));
  EXPECT_FALSE(flat.cutout(0.65).isCutout());
  EXPECT_EQ(pale.red(), 238);
  EXPECT_EQ(pale.green(), 241);
  EXPECT_EQ(pale.blue(), 247);
  EXPECT_NEAR(pale.alphaF(), 0.65, 1e-4);
  EXPECT_EQ(colorOf(flat.onPrimaryAccent()), flat.accentColor());
}

// A cutout of alpha a leaves 1 − a of the coverage beneath it: 0.5 halves the opaque canvas and 1
// clears it. The last two probes lie outside both shapes and must stay opaque.
TEST(TarnEmblemShapes, CutoutMultipliesCoverageWhateverItsColour) {
  QImage image = designCanvas(QColor(200, 30, 30));
  QPainter painter(&image);
  beginDesign(painter);
  emblem::fillPath(painter, emblem::roundedRect(10, 10, 40, 40, 5), TarnFlatPaint::cutout(0.5));
  emblem::fillEllipse(painter, {60, 10, 30, 30}, TarnFlatPaint::cutout(1));
  painter.end();
  EXPECT_NEAR(probe(image, {30, 30}).alphaF(), 0.5, 0.01);
  EXPECT_NEAR(probe(image, {30, 30}).red(), 200, 2);  // colour kept, only coverage drops
  EXPECT_EQ(probe(image, {75, 25}).alpha(), 0);
  EXPECT_EQ(probe(image, {5, 5}).alpha(), 255);
  EXPECT_EQ(probe(image, {75, 75}).alpha(), 255);
}

TEST(TarnEmblemShapes, ArcsRunClockwiseAsSeenThroughIncreasingAngles) {
  QImage image = designCanvas();
  QPainter painter(&image);
  beginDesign(painter);
  // 0° to 90°: from the right to the bottom, y being down.
  emblem::strokePath(painter, emblem::arc({30, 30}, 15, 0, 90), TarnFlatPaint::color(Qt::red), 2);
  // 350° to 10° wraps through 0°: a short arc on the right, not the long way round.
  emblem::strokePath(painter, emblem::arc({70, 70}, 15, 350, 10), TarnFlatPaint::color(Qt::red), 2);
  painter.end();
  // Offset of the 45° point on a circle of radius 15, about 10.6 each way, the middle of the first
  // arc.
  const qreal d = 15 / std::sqrt(2.0);
  EXPECT_GT(probe(image, {30 + d, 30 + d}).alpha(), 200);  // lower right quarter
  EXPECT_EQ(probe(image, {30 + d, 30 - d}).alpha(), 0);    // upper right
  EXPECT_EQ(probe(image, {30 - d, 30 + d}).alpha(), 0);    // lower left
  EXPECT_GT(probe(image, {85, 70}).alpha(), 200);
  EXPECT_EQ(probe(image, {55, 70}).alpha(), 0);
  EXPECT_EQ(probe(image, {70, 85}).alpha(), 0);
}

TEST(TarnEmblemShapes, StrokesHaveRoundCapsAndRoundedRectsClampTheirRadius) {
  QImage image = designCanvas();
  QPainter painter(&image);
  beginDesign(painter);
  emblem::strokePath(painter, emblem::line({20, 20}, {40, 20}), TarnFlatPaint::color(Qt::blue), 8);
  // A radius beyond half the height gives a capsule, not a malformed path.
  emblem::fillPath(painter, emblem::roundedRect(20, 60, 40, 10, 30), TarnFlatPaint::color(Qt::blue));
  painter.end();
  // A width of 8 gives a cap of radius 4, reaching x = 44. The next probe is about 4.7 from the
  // line's end, where a square cap would still paint.
  EXPECT_GT(probe(image, {43, 20}).alpha(), 200);  // inside the cap, beyond the end
  EXPECT_EQ(probe(image, {43, 23.6}).alpha(), 0);  // outside the cap's corner
  EXPECT_GT(probe(image, {40, 65}).alpha(), 200);
  // With the radius cut to 5 the end is centred on (25, 65); this point is about 6.2 away, though
  // inside the plain rectangle.
  EXPECT_EQ(probe(image, {20.6, 60.6}).alpha(), 0);  // the capsule's rounded end
}

TEST(TarnEmblemShapes, ElementsLeaveThePainterAsTheyFoundIt) {
  QImage image = designCanvas();
  QPainter painter(&image);
  // Pen, brush and composition mode are all set to values unlike the defaults, so a helper that
  // resets the painter instead of restoring it is caught. Colours and cutouts are both used,
  // through fills as well as strokes.
  const QPen pen(Qt::green, 7, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::yellow);
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  const QTransform transform = painter.transform();
  emblem::fillPath(painter, emblem::roundedRect(1, 1, 5, 5, 1), TarnFlatPaint::cutout(1));
  emblem::strokePath(painter, emblem::line({1, 1}, {9, 9}), TarnFlatPaint::color(Qt::red), 3);
  emblem::fillEllipse(painter, {1, 1, 5, 5}, TarnFlatPaint::color(Qt::red));
  emblem::strokeEllipse(painter, {1, 1, 5, 5}, TarnFlatPaint::cutout(0.5), 2);
  emblem::fillClearance(painter, TarnEmblemTone::whiteGlass(), emblem::ellipse({1, 1, 4, 4}));
  EXPECT_EQ(painter.pen(), pen);
  EXPECT_EQ(painter.brush(), QBrush(Qt::yellow));
  EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Plus);
  EXPECT_EQ(painter.transform(), transform);
}

TEST(TarnFlatDraw, FoldedSheetFlapIsSeeThroughInGlassAndAccentInFlat) {
  const QPointF sheet(40, 60), flap(60, 33);
  QImage glass = designCanvas();
  {
    // The painter lives in its own scope so that it has finished with the image before the probes
    // read it.
    QPainter painter(&glass);
    beginDesign(painter);
    TarnFlatDraw::foldedSheet(painter, TarnEmblemTone::whiteGlass());
  }
  EXPECT_NEAR(probe(glass, sheet).alphaF(), 0.98, 0.01);
  // The flap keeps 45% of the sheet's coverage, about 0.44, which is what a cutout of 0.55 leaves.
  EXPECT_NEAR(probe(glass, flap).alphaF(), 0.98 * 0.45, 0.01);
  EXPECT_EQ(probe(glass, {66, 28}).alpha(), 0);  // the corner the fold takes away

  const TarnEmblemTone flat = testFlatTone();
  QImage flatImage = designCanvas();
  {
    QPainter painter(&flatImage);
    beginDesign(painter);
    TarnFlatDraw::foldedSheet(painter, flat);
  }
  EXPECT_EQ(probe(flatImage, flap).rgb(), flat.accentColor().rgb());
  EXPECT_EQ(probe(flatImage, sheet).rgb(), flat.primaryColor().rgb());
}

TEST(TarnFlatDraw, SharedShapesUseTheirPaints) {
  const TarnEmblemTone flat = testFlatTone();
  QImage image = designCanvas();
  QPainter painter(&image);
  beginDesign(painter);
  TarnFlatDraw::displayFrame(painter, flat);
  painter.end();
  // 0.11 is the flat tone's soft alpha, so the screen lets the canvas show through while the
  // outline around it has the primary colour.
  EXPECT_NEAR(probe(image, {50, 45}).alphaF(), 0.11, 0.01);            // soft screen
  EXPECT_EQ(probe(image, {21, 45}).rgb(), flat.primaryColor().rgb());  // outline
  EXPECT_NEAR(probe(image, {50, 72}).alphaF(), 0.82, 0.01);            // stand

  QImage shield = designCanvas();
  QPainter shieldPainter(&shield);
  beginDesign(shieldPainter);
  TarnFlatDraw::splitShield(shieldPainter, TarnEmblemTone::whiteGlass());
  shieldPainter.end();
  // The left half has the primary alpha of white glass and the right half its mid alpha, 0.46,
  // with a fully clear gap between them.
  EXPECT_NEAR(probe(shield, {40, 40}).alphaF(), 0.98, 0.01);
  EXPECT_NEAR(probe(shield, {60, 40}).alphaF(), 0.46, 0.01);
  EXPECT_EQ(probe(shield, {50, 50}).alpha(), 0);  // the gap on the centre line
}

}  // namespace
}  // namespace tarnkit
