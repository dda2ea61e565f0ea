/*
 * Checks how an emblem gets from a point size and scale to a pixel count, a cached image, PNG
 * bytes and finally a widget. R::image works in points and goes through one shared cache, so tests
 * that count entries or compare objects empty it first. R::pngData takes pixels directly and has
 * limits of its own. Pixel probes go through R::designTransform, so they follow the drawing at
 * whatever size is rendered.
 */
#include "TarnKit/Design/Emblems/TarnAppEmblem.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemRenderer.hpp"

#include "EmblemTestSupport.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <limits>
#include <thread>

namespace tarnkit {
namespace {

using namespace emblemtest;
using R = TarnEmblemRenderer;

// Points are raised to at least 10 and the scale is held between 1 and 3; the rounded product is
// then raised to at least 16. So 20.25 at 2 gives 40.5 and rounds to 41, while 5 at 1 becomes 10,
// then 16. NaN points count as 10 and a NaN scale as 3.
TEST(TarnEmblemRenderer, PixelSizeClampsPointSizeAndScale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double points, scale;
    // Empty when the size is refused: 4096 pixels still pass, but 2048.5 at 2 makes 4097.
    std::optional<int> pixels;
  } cases[] = {
      {32, 2, 64},
      {5, 1, 16},
      {20.25, 2, 41},
      {10, 0.5, 16},
      {20, 4, 60},
      {20, 0.5, 20},
      {nan, 2, 20},
      {20, nan, 60},
      {-5, 2, 20},
      {100.5, 1, 101},
      {inf, 2, std::nullopt},
      {4096, 1, 4096},
      {2048.5, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(R::imagePixelSize(c.points, c.scale), c.pixels) << c.points << " @" << c.scale;
  }
}

TEST(TarnEmblemRenderer, ImagesAreCachedByPixelSizeAndTemplateFlag) {
  R::cache().removeAll();
  const auto image = R::image(TarnAppIdentity::tarnDesk, 32, 2, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bitmap.size(), QSize(64, 64));
  EXPECT_EQ(image->size, QSizeF(32, 32));
  EXPECT_FALSE(image->isTemplate);
  // The key holds the pixel count (32 points × 2 = 64), not the point size.
  EXPECT_EQ(R::cacheKey(TarnAppIdentity::tarnDesk, 64, false), "tarndesk_64_glass");
  EXPECT_EQ(R::cache().find("tarndesk_64_glass"), image);
  EXPECT_EQ(R::image(TarnAppIdentity::tarnDesk, 32, 2, false), image);  // same object

  const auto templ = R::image(TarnAppIdentity::tarnDesk, 32, 2, true);
  EXPECT_NE(templ, image);
  EXPECT_TRUE(templ->isTemplate);
  EXPECT_EQ(R::cache().find("tarndesk_64_tpl"), templ);
  EXPECT_EQ(templ->bitmap, image->bitmap);  // identical pixels, always white glass
  EXPECT_EQ(R::cache().count(), 2u);

  // The two minimums are separate: 5 points are laid out as 10, yet the bitmap has 16 pixels a
  // side.
  const auto tiny = R::image(TarnAppIdentity::tarnDesk, 5, 1, false);
  EXPECT_EQ(tiny->bitmap.size(), QSize(16, 16));
  EXPECT_EQ(tiny->size, QSizeF(10, 10));
}

// 20 points at 2 and 40 at 1 both need 40 pixels and so share one key. The second call returns an
// object with its own size around the same pixel data, and the cached entry stays the first one.
TEST(TarnEmblemRenderer, SamePixelCountAtAnotherPointSizeKeepsItsOwnSize) {
  R::cache().removeAll();
  const auto first = R::image(TarnAppIdentity::tarnZip, 20, 2, false);
  const auto second = R::image(TarnAppIdentity::tarnZip, 40, 1, false);
  EXPECT_EQ(first->size, QSizeF(20, 20));
  EXPECT_EQ(second->size, QSizeF(40, 40));
  EXPECT_EQ(second->bitmap.size(), QSize(40, 40));
  EXPECT_EQ(second->bitmap.cacheKey(), first->bitmap.cacheKey());  // the pixels were not rendered again
  EXPECT_EQ(R::image(TarnAppIdentity::tarnZip, 20, 2, false), first);
  EXPECT_EQ(R::cache().count(), 1u);
}

TEST(TarnEmblemRenderer, CacheNeverHoldsMoreThanItsLimit) {
  R::cache().removeAll();
  ASSERT_EQ(R::cache().limit(), 256u);
  // Runs through 257 sizes, 16 to 272, one more than the limit. Starting below 16 would repeat the
  // clamped key and leave the cache short of overflowing.
  for (int pixels = 16; pixels < 16 + 257; ++pixels) {
    ASSERT_NE(R::image(TarnAppIdentity::tarnPad, pixels, 1, false), nullptr);
    ASSERT_LE(R::cache().count(), 256u);
  }
  EXPECT_EQ(R::cache().count(), 256u);
  EXPECT_EQ(R::cache().find("tarnpad_16_glass"), nullptr);  // the least recently used went
  EXPECT_NE(R::cache().find("tarnpad_272_glass"), nullptr);
  EXPECT_NE(R::cache().find("tarnpad_17_glass"), nullptr);
}

TEST(TarnEmblemRenderer, HugeOrEndlessPointSizesGiveNoImage) {
  EXPECT_EQ(R::image(TarnAppIdentity::tarnDesk, std::numeric_limits<double>::infinity(), 2, false), nullptr);
  EXPECT_EQ(R::image(TarnAppIdentity::tarnDesk, 1e12, 1, false), nullptr);
}

// QImageReader opens the closed buffer itself. Data that fails to decode gives a null image, which
// the callers' size checks catch.
QImage decodePng(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  QImageReader reader(&buffer, "png");
  return reader.read();
}

TEST(TarnEmblemRenderer, PngDataIsAFreshWhiteGlassRendering) {
  const QByteArray png = R::pngData(TarnAppIdentity::tarnZip, 8);
  ASSERT_FALSE(png.isEmpty());
  EXPECT_TRUE(png.startsWith("\x89PNG"));
  EXPECT_EQ(decodePng(png).size(), QSize(8, 8));  // no floor of 16 here

  const QImage big = decodePng(R::pngData(TarnAppIdentity::tarnDesk, 120));
  // At 120 pixels a design unit is 120 × 0.88 / 60 = 1.76 pixels, so (30, 40) lands on (24.8,
  // 42.4) and pixel (25, 42) is read.
  ASSERT_EQ(big.size(), QSize(120, 120));
  // Inside the first tile, mapped through the renderer's transform.
  const QPointF tile = R::designTransform(120).map(QPointF(30, 40));
  EXPECT_NEAR(big.pixelColor(tile.toPoint()).alphaF(), 0.98, 0.01);
  EXPECT_EQ(big.pixelColor(tile.toPoint()).rgb() & 0xffffff, 0xffffffu);
  EXPECT_EQ(big.pixelColor(0, 0).alpha(), 0);
}

TEST(TarnEmblemRenderer, PngDataRefusesSizesThatCannotBeMade) {
  for (int pixels : {0, -1, -100000, R::maxPixelSize + 1, std::numeric_limits<int>::max()}) {
    EXPECT_TRUE(R::pngData(TarnAppIdentity::tarnDesk, pixels).isEmpty()) << pixels;
  }
  EXPECT_FALSE(R::pngData(TarnAppIdentity::tarnDesk, 1).isEmpty());
}

// The 60 units from 20 to 80 span 176 of 200 pixels, centred on (50, 50).
TEST(TarnEmblemRenderer, DesignTransformPutsSixtyUnitsOnEightyEightPercent) {
  const QTransform t = R::designTransform(200);
  EXPECT_EQ(t.map(QPointF(50, 50)), QPointF(100, 100));
  EXPECT_NEAR(t.map(QPointF(80, 20)).x(), 100 + 0.88 * 100, 1e-9);
  EXPECT_NEAR(t.map(QPointF(80, 20)).y(), 100 - 0.88 * 100, 1e-9);  // y stays down
}

TEST(TarnEmblemRenderer, ConcurrentRenderingGivesIdenticalPngs) {
  const std::vector<TarnAppIdentity> apps = drawnIdentities();
  std::vector<QByteArray> reference;
  // Made on one thread before the others start, as the result to compare with.
  for (TarnAppIdentity app : apps) reference.push_back(R::pngData(app, 48));
  R::cache().removeAll();

  // Sized in full before any thread starts, and each thread writes only to its own row, so the
  // rows need no lock.
  std::vector<std::vector<QByteArray>> results(8);
  {
    // Leaving this scope joins the threads, so the comparisons below read finished results.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      results[t].resize(apps.size());
      // The loop changes t while threads run, so it is captured by value; the rest outlives them.
      threads.emplace_back([&, t] {
        for (std::size_t i = 0; i < apps.size(); ++i) {
          // Walk the list from different starting points so threads collide on keys.
          const std::size_t k = (i + std::size_t(t) * 5) % apps.size();
          results[t][k] = R::pngData(apps[k], 48);
          // Even threads ask for templates and odd ones for glass, so both kinds of key are
          // contended at 48 pixels.
          R::image(apps[k], 24, 2, t % 2 == 0);
        }
      });
    }
  }
  for (int t = 0; t < 8; ++t) {
    for (std::size_t i = 0; i < apps.size(); ++i) {
      EXPECT_EQ(results[t][i], reference[i]) << "thread " << t << " " << apps[i].rawValue();
    }
  }
  for (TarnAppIdentity app : apps) {
    const auto image = R::image(app, 24, 2, false);
    EXPECT_EQ(image->bitmap, R::renderBitmap(app, 48)) << app.rawValue();
  }
}

TEST(TarnAppEmblem, ShowsTheCachedImageAtItsSizeAndTintsTemplates) {
  TarnAppEmblem view(TarnAppIdentity::tarnDesk, 40, false);
  EXPECT_EQ(view.sizeHint(), QSize(40, 40));
  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shown.size(), QSize(40, 40));
  // At 40 pixels this is pixel (8, 14), inside the first tile.
  const QPoint tile = R::designTransform(40).map(QPointF(30, 40)).toPoint();
  EXPECT_GT(shown.pixelColor(tile).alphaF(), 0.9);
  EXPECT_EQ(shown.pixelColor(tile).rgb() & 0xffffff, 0xffffffu);

  TarnAppEmblem templ(TarnAppIdentity::tarnDesk, 40, true);
  QPalette palette = templ.palette();
  // A template takes its colour from the widget's foreground role, so the red must show in the
  // tile while the corner stays clear.
  palette.setColor(templ.foregroundRole(), QColor(200, 0, 0));
  templ.setPalette(palette);
  const QImage tinted = templ.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(tinted.pixelColor(tile).red(), 200);
  EXPECT_EQ(tinted.pixelColor(tile).green(), 0);
  EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace tarnkit
