/*
 * Draws the shared shapes from fixed design-space coordinates, taking each colour from the tone.
 * Within a shape the order of calls is the layering, so a detail must follow the body it lies on.
 */
#include "TarnKit/Design/Emblems/TarnFlatDraw.hpp"

#include "TarnKit/Design/Emblems/TarnEmblemShapes.hpp"

#include <QPainter>

namespace tarnkit {

using namespace emblem;

void TarnFlatDraw::displayFrame(QPainter& p, const TarnEmblemTone& tone) {
  fillPath(p, roundedRect(21, 25, 58, 39, 8.5), tone.soft());
  strokePath(p, roundedRect(21, 25, 58, 39, 8.5), tone.primary(), 3);
  // The stand is centred under the screen: 38 + 12 and 21 + 29 both give x = 50.
  fillPath(p, roundedRect(38, 70, 24, 4.6, 2.3), tone.primaryAlpha(0.82));
}

void TarnFlatDraw::foldedSheet(QPainter& p, const TarnEmblemTone& tone) {
  QPainterPath sheet({33, 22});
  sheet.lineTo(56, 22);
  sheet.lineTo(73, 39);
  sheet.lineTo(73, 72);
  sheet.cubicTo({73, 75.3}, {70.3, 78}, {67, 78});
  sheet.lineTo(33, 78);
  sheet.cubicTo({29.7, 78}, {27, 75.3}, {27, 72});
  sheet.lineTo(27, 28);
  sheet.cubicTo({27, 24.7}, {29.7, 22}, {33, 22});
  sheet.closeSubpath();
  fillPath(p, sheet, tone.primary());

  QPainterPath flap({56, 22});
  flap.lineTo(56, 34);
  flap.cubicTo({56, 36.8}, {58.2, 39}, {61, 39});
  flap.lineTo(73, 39);
  flap.closeSubpath();
  // The flap's corners (56, 22) and (73, 39) are those of the page's cut corner. In white glass it
  // erases 55 % of the page already painted there, so it must come second.
  fillPath(p, flap, byMode(tone, TarnFlatPaint::cutout(0.55), tone.accent()));
}

void TarnFlatDraw::splitShield(QPainter& p, const TarnEmblemTone& tone) {
  QPainterPath left({48.7, 23});
  left.lineTo(27, 31.4);
  left.cubicTo({27, 49.4}, {33.8, 65.4}, {48.7, 76});
  left.closeSubpath();
  fillPath(p, left, tone.primary());

  // Mirrors the left half about x = 50 (27 to 73, 33.8 to 66.2). The strip from 48.7 to 51.3 stays
  // unpainted and forms the split.
  QPainterPath right({51.3, 23});
  right.lineTo(73, 31.4);
  right.cubicTo({73, 49.4}, {66.2, 65.4}, {51.3, 76});
  right.closeSubpath();
  fillPath(p, right, tone.mid());
}

}  // namespace tarnkit
