// Turns an app identity into its emblem: drawn straight into a caller's painter
// in any tone, rendered in white glass into a cached image, or encoded as PNG.
// It hands each identity to the family that draws it and draws the studio
// emblem itself.
//
// Threads: drawFlatEmblem draws on the caller's thread into the caller's
// painter; image and pngData may be called from any thread (the cache is
// thread-safe; two callers that miss one key at once both render and the later
// store wins).
#pragma once

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemImageCache.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

#include <QByteArray>
#include <QImage>
#include <QTransform>

#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace tarnkit {

class TarnEmblemRenderer {
 public:
  // Images and PNG data larger than this many pixels a side are not made.
  static constexpr int maxPixelSize = 4096;
  static constexpr std::size_t cacheLimit = 256;

  // Draws the emblem in design space (100 by 100, y down) without a transform
  // of its own: the caller maps design space onto its area (designTransform) and
  // supplies a transparency layer when the painter already holds content that
  // white-glass cut-outs must not erase. True when a drawing was made.
  static bool drawFlatEmblem(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone);

  // Maps design space onto a square of `side` at the origin: the centre (50, 50)
  // to the square's centre, 60 units to 88 % of the side.
  static QTransform designTransform(qreal side);

  // The white-glass emblem at a point size (at least 10) and a scale (held to 1
  // to 3), from the cache or newly rendered; the bitmap has the rounded pixel
  // size, at least 16. A later request for another point size with the same
  // pixel count gets the cached pixels at its own nominal size. Null only for a
  // point size so large that the bitmap would exceed maxPixelSize.
  static std::shared_ptr<const TarnEmblemImage> image(TarnAppIdentity app, qreal pointSize, qreal scale,
                                                      bool asTemplate);

  // PNG of a fresh white-glass rendering of `pixelSize` pixels square; no cache,
  // no floor. Empty for a size below 1 or above maxPixelSize, or when encoding fails.
  static QByteArray pngData(TarnAppIdentity app, int pixelSize);

  // A white-glass (or any tone's) rendering in its own transparent layer, the
  // bitmap that image and pngData are made from. Null image for a size outside
  // 1 to maxPixelSize.
  static QImage renderBitmap(TarnAppIdentity app, int pixelSize,
                             const TarnEmblemTone& tone = TarnEmblemTone::whiteGlass());

  // ---- what image() is made of, for its callers and tests -----------------------
  // The pixel size for a point size and scale, after the clamps; nullopt when
  // it would exceed maxPixelSize.
  static std::optional<int> imagePixelSize(qreal pointSize, qreal scale);
  // "<raw value>_<pixels>_glass" or "..._tpl".
  static std::string cacheKey(TarnAppIdentity app, int pixelSize, bool asTemplate);
  static TarnEmblemImageCache& cache();
};

}  // namespace tarnkit
