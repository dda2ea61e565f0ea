/*
 * Turns an app identity into a cached image or PNG bytes. An image request is reduced to a pixel
 * size, looked up by key, and rendered and stored only on a miss; PNG requests render every time.
 * Both go through renderBitmap, which scales the design space to the bitmap and lets the emblem
 * families draw. The cache is the only state kept between calls.
 */
#include "TarnKit/Design/Emblems/TarnEmblemRenderer.hpp"

#include "TarnKit/Design/Emblems/TarnEmblemArtworkMedia.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemArtworkProductivity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemArtworkSystemNet.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemShapes.hpp"
#include "TarnKit/Design/Emblems/TarnFlatDraw.hpp"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarnkit {
namespace {

// The studio: a monitor showing a play triangle, with a dot at its corner.
void drawTarnStudio(QPainter& p, const TarnEmblemTone& t) {
  using namespace emblem;
  TarnFlatDraw::displayFrame(p, t);
  fillPath(p, polygon({{44, 36.5}, {60, 44.5}, {44, 52.5}}), t.primary());
  fillEllipse(p, {27.8, 30.3, 6.4, 6.4}, t.accent());
}

// NaN needs its own test, because std::max would return it unchanged. Infinity passes through here
// and is rejected in imagePixelSize.
qreal pointSizeFloor(qreal pointSize) { return std::isnan(pointSize) ? 10 : std::max<qreal>(pointSize, 10); }

qreal clampedScale(qreal scale) {
  if (std::isnan(scale) || scale > 3) return 3;
  return std::max<qreal>(scale, 1);
}

}  // namespace

// The first family to return true ends the search; the studio belongs to none of them and is drawn
// here.
bool TarnEmblemRenderer::drawFlatEmblem(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone) {
  if (TarnEmblemArtworkProductivity::draw(app, painter, tone)) return true;
  if (app == TarnAppIdentity::tarnStudio) {
    drawTarnStudio(painter, tone);
    return true;
  }
  if (TarnEmblemArtworkMedia::draw(app, painter, tone)) return true;
  return TarnEmblemArtworkSystemNet::draw(app, painter, tone);
}

// The 60 design units around (50, 50) fill 88% of the side. For side 100, k is about 1.467, so 20
// maps to 6 and 80 to 94. Qt applies the product from left to right: centre to origin, scale, then
// move to the bitmap's middle.
QTransform TarnEmblemRenderer::designTransform(qreal side) {
  const qreal k = side * 0.88 / 60;
  return QTransform::fromTranslate(-50, -50) * QTransform::fromScale(k, k) *
         QTransform::fromTranslate(side / 2, side / 2);
}

QImage TarnEmblemRenderer::renderBitmap(TarnAppIdentity app, int pixelSize, const TarnEmblemTone& tone) {
  if (pixelSize < 1 || pixelSize > maxPixelSize) return {};
  QImage bitmap(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
  if (bitmap.isNull()) return {};
  // The fresh transparent bitmap is the emblem's transparency layer: cut-outs
  // erase only what the emblem itself drew.
  bitmap.fill(Qt::transparent);
  QPainter painter(&bitmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.setTransform(designTransform(pixelSize));
  drawFlatEmblem(app, painter, tone);
  painter.end();
  return bitmap;
}

// 18.4 points at scale 2 give 36.8, rounded to 37 pixels; 4 points at scale 1 are raised to 10 and
// then to the minimum of 16.
std::optional<int> TarnEmblemRenderer::imagePixelSize(qreal pointSize, qreal scale) {
  const qreal pixels = std::round(pointSizeFloor(pointSize) * clampedScale(scale));
  // Has to precede the conversion to int, which is undefined for values out of range.
  if (!(pixels <= maxPixelSize)) return std::nullopt;  // also infinity
  return std::max(int(pixels), 16);
}

std::string TarnEmblemRenderer::cacheKey(TarnAppIdentity app, int pixelSize, bool asTemplate) {
  return std::string(app.rawValue()) + "_" + std::to_string(pixelSize) + (asTemplate ? "_tpl" : "_glass");
}

TarnEmblemImageCache& TarnEmblemRenderer::cache() {
  static TarnEmblemImageCache images(cacheLimit);
  return images;
}

std::shared_ptr<const TarnEmblemImage> TarnEmblemRenderer::image(TarnAppIdentity app, qreal pointSize, qreal scale,
                                                                 bool asTemplate) {
  const std::optional<int> pixels = imagePixelSize(pointSize, scale);
  if (!pixels) return nullptr;
  const qreal points = pointSizeFloor(pointSize);
  const QSizeF size(points, points);
  const std::string key = cacheKey(app, *pixels, asTemplate);
  if (auto cached = cache().find(key)) {
    // 18 points at scale 2 and 36 points at scale 1 both need 36 pixels and share a key. The
    // resized copy is not stored, so the entry keeps its first size.
    if (cached->size == size) return cached;
    // The key holds the pixel count only: another point size gets the same
    // pixels at its own nominal size (sharing the bitmap, not copying it).
    return std::make_shared<const TarnEmblemImage>(
        TarnEmblemImage{.bitmap = cached->bitmap, .size = size, .isTemplate = asTemplate});
  }
  QImage bitmap = renderBitmap(app, *pixels);
  if (bitmap.isNull()) return nullptr;  // out of memory: nothing worth caching
  auto made = std::make_shared<const TarnEmblemImage>(
      TarnEmblemImage{.bitmap = std::move(bitmap), .size = size, .isTemplate = asTemplate});
  cache().insert(key, made);
  return made;
}

// Takes the pixel size as given, without the 16-pixel minimum, and returns empty bytes if
// rendering or encoding fails.
QByteArray TarnEmblemRenderer::pngData(TarnAppIdentity app, int pixelSize) {
  const QImage bitmap = renderBitmap(app, pixelSize);
  if (bitmap.isNull()) return {};
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file suffix to derive it from.
  QImageWriter writer(&buffer, "png");
  if (!writer.write(bitmap)) return {};
  return data;
}

}  // namespace tarnkit
