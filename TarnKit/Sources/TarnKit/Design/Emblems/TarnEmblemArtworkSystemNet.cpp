/*
 * Paints the emblems as stacks of filled and stroked shapes on a design canvas centred on (50,
 * 50), with y growing downwards. The public entry point turns the identity's index into a slot of
 * a function table and calls the drawing found there. The drawings share no state beyond the
 * painter and tone passed in, and a few shield and diamond outlines. Statement order matters
 * throughout: later paint covers earlier paint, and a cut-out erases what already lies beneath it,
 * so accents that sit inside a cut-out come after it.
 */
#include "TarnKit/Design/Emblems/TarnEmblemArtworkSystemNet.hpp"

#include "TarnKit/Design/Emblems/TarnEmblemShapes.hpp"
#include "TarnKit/Design/Emblems/TarnFlatDraw.hpp"

#include <QPainter>

namespace tarnkit {
namespace {

using namespace emblem;
using Tone = TarnEmblemTone;

// The accent in flat tones; in white glass an erasure of exactly `alpha`, not
// strengthened the way the tone's cut-out paint is.
TarnFlatPaint accentOrPlainCutout(const Tone& t, qreal alpha) {
  // byMode takes the white-glass paint first and the flat paint second.
  return byMode(t, TarnFlatPaint::cutout(alpha), t.accent());
}

// A whole shield, point down, shared by four emblems.
QPainterPath fullShield() {
  // The right and left curves mirror each other about x = 50 (73 pairs with 27, 65.8 with 34.2),
  // so a change to one side needs the same change on the other. Closing the path draws the last
  // top edge, from (27, 31.2) back to the peak.
  QPainterPath shield({50, 22.5});
  shield.lineTo(73, 31.2);
  shield.cubicTo({73, 49.6}, {65.8, 65.8}, {50, 76.5});
  shield.cubicTo({34.2, 65.8}, {27, 49.6}, {27, 31.2});
  shield.closeSubpath();
  return shield;
}

// The size runs from centre to corner: 11 around (50, 50) spans 39 to 61.
QPainterPath diamond(QPointF centre, qreal halfDiagonal) {
  const qreal x = centre.x(), y = centre.y(), h = halfDiagonal;
  return polygon({{x, y - h}, {x + h, y}, {x, y + h}, {x - h, y}});
}

void drawTarnClean(QPainter& p, const Tone& t) {
  // The two arcs leave gaps in the ring: 280 to 310 degrees (310 being -50) and 20 to 45.
  strokePath(p, arc({50, 50}, 24, 45, 280), t.primary(), 5.5);
  strokePath(p, arc({50, 50}, 24, -50, 20), t.accent(), 5.5);
  fillPath(p, diamond({50, 50}, 11), t.primary());
  fillPath(p, diamond({50, 50}, 4.8), t.cutout(1));
}

void drawTarnRAM(QPainter& p, const Tone& t) {
  // Each value serves as x for the top and bottom pins and as y for the side pins, which works
  // because the chip is a square centred on (50, 50).
  for (qreal pin : {38, 50, 62}) {
    strokePath(p, line({pin, 22}, {pin, 30}), t.mid(), 3.8);
    strokePath(p, line({pin, 70}, {pin, 78}), t.mid(), 3.8);
    strokePath(p, line({22, pin}, {30, pin}), t.mid(), 3.8);
    strokePath(p, line({70, pin}, {78, pin}), t.mid(), 3.8);
  }
  // Painted after the pins, so the body hides any stroke end reaching past its edges at 30 and 70.
  fillPath(p, roundedRect(30, 30, 40, 40, 8), t.primary());
  fillPath(p, roundedRect(40.5, 40.5, 19, 19, 4.5), t.onPrimaryAccent());
}

void drawTarnPulse(QPainter& p, const Tone& t) {
  fillEllipse(p, {24.5, 24.5, 51, 51}, t.soft());
  strokeEllipse(p, {24.5, 24.5, 51, 51}, t.primary(), 4.2);
  strokePath(p, polyline({{27, 52}, {37, 52}, {43, 36}, {51, 63}, {57, 45}, {62, 52}, {73, 52}}), t.primary(), 4);
  // Centred on the peak of the trace, the vertex (43, 36); the two must move together.
  fillEllipse(p, circleRect({43, 36}, 6.4), t.accent());
}

void drawTarnKill(QPainter& p, const Tone& t) {
  // A 54-unit square with 16 cut off each corner: the straight sides are 22 long and the slanted
  // ones about 22.6, so the octagon looks regular.
  fillPath(p, polygon({{39, 23}, {61, 23}, {77, 39}, {77, 61}, {61, 77}, {39, 77}, {23, 61}, {23, 39}}), t.primary());
  strokePath(p, line({40, 40}, {60, 60}), t.cutout(1), 5.8);
  strokePath(p, line({60, 40}, {40, 60}), t.cutout(1), 5.8);
}

// A battery with a lightning bolt.
void drawTarnVolt(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(21, 33, 52, 34, 8), t.soft());
  strokePath(p, roundedRect(21, 33, 52, 34, 8), t.primary(), 3.8);
  // The outline reaches half its width past the case, to 73 + 1.9 = 74.9, so a terminal starting
  // at 74.5 joins it without a gap.
  fillPath(p, roundedRect(74.5, 43, 4.8, 14, 2), t.primary());
  fillPath(p, polygon({{50.5, 37}, {37.5, 52.5}, {47, 52.5}, {44, 63}, {57, 46.5}, {47.5, 46.5}}), accentOrPrimary(t));
}

void drawTarnDisplay(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(32, 23, 45, 31, 6.5), t.mid());
  // The front screen grown by 2 on every side (20 to 70 against 22 to 68 across). It has to come
  // between the two screens: it separates the front one from the back one and would damage the
  // front if painted last.
  fillClearance(p, t, roundedRect(20, 32, 50, 36, 8));
  fillPath(p, roundedRect(22, 34, 46, 32, 7), t.primary());
  fillEllipse(p, {36.8, 41.8, 16.4, 16.4}, t.cutout(1));
  // Shares the centre (45, 50) with the cut-out, which leaves an erased ring 4 wide around it.
  fillEllipse(p, {40.8, 45.8, 8.4, 8.4}, t.accent());
  fillPath(p, roundedRect(36, 71, 18, 4.4, 2.2), t.primaryAlpha(0.8));
}

// A mouse sending a signal.
void drawTarnInput(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(31, 23, 32, 52, 16), t.primary());
  // Centred on the body's axis: 44.5 + 2.5 = 47, the middle of 31 to 63.
  fillPath(p, roundedRect(44.5, 30, 5, 12, 2.5), t.onPrimaryAccent());
  strokePath(p, line({31, 45}, {63, 45}), t.cutout(0.5), 2.2);
  // Both arcs open to the right from one centre just outside the body's edge at 63.
  strokePath(p, arc({64, 49}, 9, -42, 42), t.accent(), 3.4);
  strokePath(p, arc({64, 49}, 15, -42, 42), t.mid(), 3.4);
}

void drawTarnAgentBrowser(QPainter& p, const Tone& t) {
  // Four tiles of 24.5 with a gap of 5 between them, filling 23 to 77 both ways. The circle's
  // centre 64.75 is the middle of the last tile, 52.5 + 12.25.
  fillPath(p, roundedRect(23, 23, 24.5, 24.5, 6.5), t.primary());
  fillPath(p, roundedRect(28, 28.5, 14.5, 3.2, 1.6), t.cutout(0.55));
  fillPath(p, roundedRect(52.5, 23, 24.5, 24.5, 6.5), t.primaryAlpha(0.36));
  fillPath(p, roundedRect(23, 52.5, 24.5, 24.5, 6.5), t.primaryAlpha(0.36));
  fillPath(p, roundedRect(52.5, 52.5, 24.5, 24.5, 6.5), t.accentAlpha(0.95));
  fillEllipse(p, circleRect({64.75, 64.75}, 8), t.cutout(0.65));
}

// A monitor with arrows going both ways.
void drawTarnRemote(QPainter& p, const Tone& t) {
  TarnFlatDraw::displayFrame(p, t);
  strokePath(p, line({33, 39.5}, {64, 39.5}), t.primary(), 3.4);
  // The tip repeats the shaft's end point, and the arms go back 5.5 in x and y, giving a 45-degree
  // head; the lower arrow is built the same way, pointing left.
  strokePath(p, polyline({{58.5, 34}, {64, 39.5}, {58.5, 45}}), t.primary(), 3.4);
  strokePath(p, line({67, 50}, {36, 50}), t.accent(), 3.4);
  strokePath(p, polyline({{41.5, 44.5}, {36, 50}, {41.5, 55.5}}), t.accent(), 3.4);
}

// A phone linking to a second device.
void drawTarnLink(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(23, 26, 24, 48, 6.5), t.primary());
  fillPath(p, roundedRect(31, 30.5, 8, 2.6, 1.3), t.cutout(0.75));
  // Radii 7.5 and 13.5 put the arcs' crests at x = 59.5 and 65.5, inside the space between the
  // phone's edge at 47 and the other device at 70.
  strokePath(p, arc({52, 50}, 7.5, -45, 45), t.accent(), 3.6);
  strokePath(p, arc({52, 50}, 13.5, -45, 45), t.accent(), 3.6);
  fillPath(p, roundedRect(70, 29, 8, 42, 4), t.mid());
}

void drawTarnBeam(QPainter& p, const Tone& t) {
  // All three arcs are centred on the dot's middle, (28, 72), and sweep the upper right quarter
  // less 4 degrees at each end. Moving the dot means moving all three centres.
  strokePath(p, arc({28, 72}, 44, -86, -4), t.mid(), 5);
  strokePath(p, arc({28, 72}, 30, -86, -4), t.primary(), 5.2);
  strokePath(p, arc({28, 72}, 16.5, -86, -4), t.accent(), 5.2);
  fillEllipse(p, {21.5, 65.5, 13, 13}, t.primary());
}

void drawTarnNet(QPainter& p, const Tone& t) {
  // The second range is the first one turned by 180 degrees, so the waves on the left mirror those
  // on the right.
  for (auto [start, end] : {std::pair{-42.0, 42.0}, std::pair{138.0, 222.0}}) {
    strokePath(p, arc({50, 40}, 13, start, end), t.accent(), 3.8);
    strokePath(p, arc({50, 40}, 22, start, end), t.mid(), 3.8);
  }
  fillEllipse(p, circleRect({50, 40}, 11.6), accentOrPrimary(t));
  // The mast starts at 46, right below the disc, whose lower edge is at 40 + 5.8 = 45.8.
  strokePath(p, line({50, 46}, {50, 75}), t.primary(), 5);
  strokePath(p, line({37, 75}, {63, 75}), t.primary(), 5);
}

// Name resolution: two ends linked through a centre on the split shield.
void drawTarnDNS(QPainter& p, const Tone& t) {
  TarnFlatDraw::splitShield(p, t);
  strokePath(p, line({38, 49}, {62, 49}), t.cutout(1), 3.4);
  fillEllipse(p, circleRect({38, 49}, 9), t.cutout(1));
  fillEllipse(p, circleRect({62, 49}, 9), t.cutout(1));
  // Erasing a larger disc before painting the accent leaves a clear ring (14.8 - 9.6) / 2 = 2.6
  // wide, which sets the centre apart from the shield.
  fillEllipse(p, circleRect({50, 49}, 14.8), t.cutout(1));
  fillEllipse(p, circleRect({50, 49}, 9.6), t.accent());
}

void drawTarnProxy(QPainter& p, const Tone& t) {
  fillEllipse(p, {24.5, 25.5, 45, 45}, t.soft());
  strokeEllipse(p, {24.5, 25.5, 45, 45}, t.primary(), 3.8);
  strokePath(p, line({25, 48}, {69, 48}), t.primary(), 2.8);
  strokeEllipse(p, {36, 25.5, 22, 45}, t.primary(), 2.8);
  // Same centre as the accent diamond, (66, 65), but 13.5 to each corner instead of 11.5, so the
  // globe's lines stop short of the diamond.
  fillClearance(p, t, polygon({{66, 51.5}, {79.5, 65}, {66, 78.5}, {52.5, 65}}));
  fillPath(p, polygon({{66, 53.5}, {77.5, 65}, {66, 76.5}, {54.5, 65}}), t.accent());
  fillEllipse(p, circleRect({66, 65}, 7.6), t.cutout(1));
}

void drawTarnTor(QPainter& p, const Tone& t) {
  fillPath(p, fullShield(), t.primary());
  // The outer ring is erased less than the inner one (0.7 against 0.9), so the rings gain contrast
  // towards the centre.
  strokeEllipse(p, circleRect({50, 48}, 29), t.cutout(0.7), 3);
  strokeEllipse(p, circleRect({50, 48}, 17), t.cutout(0.9), 3);
  fillEllipse(p, circleRect({50, 48}, 7.6), t.onPrimaryAccent());
}

void drawTarnDownloader(QPainter& p, const Tone& t) {
  strokePath(p, polyline({{41, 27}, {50, 35}, {59, 27}}), t.accent(), 4.4);
  strokePath(p, line({50, 34}, {50, 59}), t.primary(), 5.5);
  // The tip at 61.5 lies a little below the shaft's end at 59, so the wide strokes merge into one
  // arrow; everything here is centred on x = 50.
  strokePath(p, polyline({{37, 49}, {50, 61.5}, {63, 49}}), t.primary(), 5.5);
  fillPath(p, roundedRect(25, 69, 50, 6.2, 3.1), t.mid());
}

// Peers exchanging: a down arrow and an up arrow in a ring.
void drawTarnTorrent(QPainter& p, const Tone& t) {
  fillEllipse(p, {24, 24, 52, 52}, t.soft());
  strokeEllipse(p, {24, 24, 52, 52}, t.primary(), 4);
  strokePath(p, line({41, 35}, {41, 64}), t.primary(), 4.4);
  // Each head's tip is its shaft's end point, (41, 64) for the down arrow and (59, 36) for the up
  // arrow.
  strokePath(p, polyline({{35, 58}, {41, 64}, {47, 58}}), t.primary(), 4.4);
  strokePath(p, line({59, 65}, {59, 36}), t.accent(), 4.4);
  strokePath(p, polyline({{53, 42}, {59, 36}, {65, 42}}), t.accent(), 4.4);
}

void drawTarnMan(QPainter& p, const Tone& t) {
  fillPath(p, polygon({{22, 46}, {76, 24}, {47, 53}}), t.primary());
  fillPath(p, polygon({{47, 53}, {76, 24}, {56, 76}}), t.mid());
  // Follows the edge shared by the two facets, and so comes after both. It stops 2 short of the
  // nose in x and y, which keeps the tip solid.
  strokePath(p, line({47, 53}, {74, 26}), t.cutout(1), 2.2);
  fillPath(p, roundedRect(22, 61, 15, 4.4, 2.2), t.accent());
  fillPath(p, roundedRect(27, 69, 10, 4.4, 2.2), t.accent());
}

void drawTarnTerm(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(21, 25, 58, 50, 11), t.soft());
  strokePath(p, roundedRect(21, 25, 58, 50, 11), t.stroke(), 1.6);
  // The prompt mark is a filled outline mirrored about y = 50, with its tip at x = 48.2 and its
  // inner notch at 39.5.
  fillPath(p, polygon({{30, 40.5}, {34.4, 36.2}, {48.2, 50}, {34.4, 63.8}, {30, 59.5}, {39.5, 50}}), t.primary());
  fillPath(p, roundedRect(51.5, 58, 18.5, 5.8, 2.9), t.accent());
}

void drawTarnDB(QPainter& p, const Tone& t) {
  // Three plates 14 high, 19 apart, so 5 stays open between them. A light's y is its plate's top
  // plus 7; the third plate carries a bar instead, centred at 62 + 7 = 69.
  fillPath(p, roundedRect(25, 24, 50, 14, 7), t.primary());
  fillPath(p, roundedRect(25, 43, 50, 14, 7), t.mid());
  fillPath(p, roundedRect(25, 62, 50, 14, 7), t.primary());
  fillEllipse(p, circleRect({66, 31}, 6), t.cutout(1));
  fillEllipse(p, circleRect({66, 50}, 6), t.cutout(1));
  fillPath(p, roundedRect(32, 67, 14, 4, 2), t.onPrimaryAccent());
}

void drawTarnServe(QPainter& p, const Tone& t) {
  strokePath(p, arc({50, 35}, 12, -135, -45), t.accent(), 3.6);
  strokePath(p, arc({50, 35}, 19, -135, -45), t.mid(), 3.2);
  fillPath(p, roundedRect(22, 38, 56, 16.5, 6), t.primary());
  fillPath(p, roundedRect(22, 58.5, 56, 16.5, 6), t.mid());
  // Light and bar share the middle line of their unit: 38 + 8.25 = 46.25 here, and 58.5 + 8.25 =
  // 66.75 below. The bar's top is that line less half its height, 46.25 - 1.8 = 44.45.
  fillEllipse(p, circleRect({31.5, 46.25}, 6.4), t.onPrimaryAccent());
  fillPath(p, roundedRect(42, 44.45, 26, 3.6, 1.8), t.cutout(0.75));
  fillEllipse(p, circleRect({31.5, 66.75}, 6.4), t.cutout(1));
  fillPath(p, roundedRect(42, 64.95, 20, 3.6, 1.8), t.cutout(0.65));
}

// A keyhole on the split shield.
void drawTarnPass(QPainter& p, const Tone& t) {
  TarnFlatDraw::splitShield(p, t);
  fillEllipse(p, circleRect({50, 44.5}, 14.4), t.cutout(1));
  // The slot begins at 49, above the disc's lower edge at 51.7, so both erasures merge into one
  // keyhole.
  fillPath(p, polygon({{46.5, 49}, {53.5, 49}, {55, 61}, {45, 61}}), t.cutout(1));
  fillEllipse(p, circleRect({50, 44.5}, 6.8), t.accent());
}

void drawTarnContainer(QPainter& p, const Tone& t) {
  // The three faces of a box. The side faces end at x = 48 and 52, so the 4 units between them
  // read as the front edge without a line being drawn.
  fillPath(p, polygon({{50, 22.5}, {72.5, 35}, {50, 47}, {27.5, 35}}), t.primary());
  fillPath(p, polygon({{25.5, 38}, {48, 50.3}, {48, 75.5}, {25.5, 62.6}}),
           t.primaryAlpha(t.isWhiteGlass() ? 0.65 : 0.72));
  // In white glass this face differs from the left one by opacity alone (0.38 against 0.65); in
  // flat tones it takes the accent.
  fillPath(p, polygon({{74.5, 38}, {52, 50.3}, {52, 75.5}, {74.5, 62.6}}),
           byMode(t, t.primaryAlpha(0.38), t.accentAlpha(0.92)));
  strokePath(p, line({56, 56.5}, {70.5, 48.6}), t.cutout(0.65), 2.5);
  strokePath(p, line({56, 64.5}, {70.5, 56.6}), t.cutout(0.65), 2.5);
}

// A drive with an eject mark, a label and a light.
void drawTarnDisk(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(25, 22, 50, 56, 9), t.primary());
  fillPath(p, polygon({{50, 31}, {61, 43}, {39, 43}}), t.cutout(0.9));
  fillPath(p, roundedRect(39, 47, 22, 4, 2), t.cutout(0.75));
  fillPath(p, roundedRect(32, 63, 24, 4.5, 2.25), t.onPrimaryAccent());
  // Its y is the middle of the label beside it, 63 + 2.25.
  fillEllipse(p, circleRect({65, 65.25}, 5.6), t.cutout(1));
}

void drawTarnGit(QPainter& p, const Tone& t) {
  strokePath(p, line({36, 30}, {36, 70}), t.primary(), 5);
  QPainterPath branch({36, 66});
  // The control points lie straight above the start and straight below the end, so the branch
  // leaves and arrives vertically.
  branch.cubicTo({36, 48}, {64, 58}, {64, 40});
  strokePath(p, branch, t.accent(), 5);
  const struct {
    QPointF centre;
    TarnFlatPaint paint;
  } nodes[] = {{{36, 29}, t.primary()}, {{36, 71}, t.primary()}, {{64, 38}, t.accent()}};
  // Runs after the lines: the discs cover the line ends, and the holes are erased through disc and
  // line alike.
  for (const auto& node : nodes) {
    fillEllipse(p, circleRect(node.centre, 15), node.paint);
    fillEllipse(p, circleRect(node.centre, 6), t.cutout(1));
  }
}

void drawTarnWall(QPainter& p, const Tone& t) {
  fillPath(p, fullShield(), t.primary());
  // Two level joints at 43 and 55, then upright ones at 50 in the upper course and at 41 and 59 in
  // the middle one, staggered as in brickwork.
  const QLineF joints[] = {{28, 43, 72, 43}, {31, 55, 69, 55}, {50, 30, 50, 43}, {41, 43, 41, 55}, {59, 43, 59, 55}};
  for (const QLineF& joint : joints) strokePath(p, line(joint.p1(), joint.p2()), t.cutout(1), 2.6);
  // Lies inside the middle brick, 41 to 59 by 43 to 55, with 2 to spare on every side.
  fillPath(p, roundedRect(43, 45, 14, 8, 2), accentOrPlainCutout(t, 0.5));
}

// A window in front of the machine it runs on.
void drawTarnVM(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(27, 55, 46, 20, 7), t.mid());
  // The window grown by 2 on every side; the machine stays visible from y = 63 down.
  fillClearance(p, t, roundedRect(20, 23, 60, 40, 9));
  fillPath(p, roundedRect(22, 25, 56, 36, 8), t.primary());
  fillPath(p, roundedRect(41, 34, 18, 18, 4), t.cutout(1));
  fillPath(p, roundedRect(45.5, 38.5, 9, 9, 2), t.accent());
}

void drawTarnPhone(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(45, 28, 30, 48, 7), t.mid());
  // Again the front shape grown by 2, applied before the front phone is painted.
  fillClearance(p, t, roundedRect(23, 22, 36, 56, 8.5));
  fillPath(p, roundedRect(25, 24, 32, 52, 7.5), t.primary());
  fillPath(p, roundedRect(35, 28.5, 12, 3, 1.5), t.cutout(0.75));
  fillEllipse(p, circleRect({41, 50}, 16.4), t.cutout(1));
  fillEllipse(p, circleRect({41, 50}, 8.8), t.accent());
}

void drawTarnRescue(QPainter& p, const Tone& t) {
  strokeEllipse(p, {28.5, 28.5, 43, 43}, t.primary(), 10.5);
  for (qreal middle : {-90, 90, 0, 180}) {
    // Bands of 24 degrees along the ring's own radius, 43 / 2 = 21.5. At 11 they are slightly
    // wider than the 10.5 ring, so no thin edge of the ring shows beside them.
    strokePath(p, arc({50, 50}, 21.5, middle - 12, middle + 12), accentOrPlainCutout(t, 0.62), 11);
  }
}

// A drive showing a health pulse.
void drawTarnSMART(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(23, 22, 54, 56, 10), t.primary());
  strokeEllipse(p, circleRect({50, 45}, 29), t.cutout(0.42), 3);
  // The trace runs from 33 to 67 and so crosses the ring, which spans 35.5 to 64.5.
  strokePath(p, polyline({{33, 45}, {41, 45}, {45.5, 37}, {51.5, 53}, {55.5, 43}, {58.5, 45}, {67, 45}}), t.cutout(1),
             3.5);
  fillPath(p, roundedRect(31, 66.5, 22, 4.5, 2.25), t.onPrimaryAccent());
  fillEllipse(p, circleRect({67, 68.75}, 6), t.cutout(1));
}

void drawTarnVPN(QPainter& p, const Tone& t) {
  TarnFlatDraw::splitShield(p, t);
  // Written out because it is taller than wide, 9 against 8 from the centre, which the diamond
  // helper cannot express.
  fillPath(p, polygon({{50, 39.5}, {58, 48.5}, {50, 57.5}, {42, 48.5}}), t.onPrimaryAccent());
}

void drawTarnBackup(QPainter& p, const Tone& t) {
  fillPath(p, fullShield(), t.primary());
  // Sweeps 275 degrees and stays open at the top; the arrowhead sits on the end at 225 degrees,
  // near (41.2, 40.2).
  strokePath(p, arc({50, 49}, 12.5, -50, 225), t.cutout(0.92), 3.4);
  fillPath(p, polygon({{37, 43}, {44.5, 36.5}, {45, 44.5}}), t.cutout(0.92));
  strokePath(p, polyline({{50, 41.5}, {50, 49.5}, {56.5, 53}}), t.cutout(1), 3.4);
  // Covers the corner where the two clock hands meet, so it comes last.
  fillEllipse(p, circleRect({50, 49.5}, 5.6), t.accent());
}

void drawTarnShield(QPainter& p, const Tone& t) {
  fillPath(p, fullShield(), t.primary());
  strokePath(p, arc({50, 48.5}, 13.5, 0, 270), t.cutout(0.95), 2.8);
  // Fills the quarter that the thin arc leaves open, -90 to 0, with 8 degrees free at each end.
  strokePath(p, arc({50, 48.5}, 13.5, -82, -8), t.onPrimaryAccent(), 3.6);
  // Each tick runs from 10.5 to 16.5 away from the centre (50, 48.5), crossing the ring at 13.5 by
  // 3 on either side.
  const QLineF ticks[] = {{50, 32, 50, 38}, {50, 59, 50, 65}, {33.5, 48.5, 39.5, 48.5}, {60.5, 48.5, 66.5, 48.5}};
  for (const QLineF& tick : ticks) strokePath(p, line(tick.p1(), tick.p2()), t.cutout(1), 2.5);
  // Points 8.2 right and 8.2 up, at the middle of the accent quarter.
  strokePath(p, line({50, 48.5}, {58.2, 40.3}), t.cutout(1), 3.2);
  fillEllipse(p, {44.8, 43.3, 10.4, 10.4}, t.cutout(1));
  fillEllipse(p, {47.3, 45.8, 5.4, 5.4}, accentOrPrimary(t));
}

using Drawing = void (*)(QPainter&, const Tone&);

// Cases 43 to 75 in declaration order.
constexpr Drawing systemNetDrawings[] = {
    drawTarnClean, drawTarnRAM,          drawTarnPulse,  drawTarnKill,       drawTarnVolt,      drawTarnDisplay,
    drawTarnInput, drawTarnAgentBrowser, drawTarnRemote, drawTarnLink,       drawTarnBeam,      drawTarnNet,
    drawTarnDNS,   drawTarnProxy,        drawTarnTor,    drawTarnDownloader, drawTarnTorrent,   drawTarnMan,
    drawTarnTerm,  drawTarnDB,           drawTarnServe,  drawTarnPass,       drawTarnContainer, drawTarnDisk,
    drawTarnGit,   drawTarnWall,         drawTarnVM,     drawTarnPhone,      drawTarnRescue,    drawTarnSMART,
    drawTarnVPN,   drawTarnBackup,       drawTarnShield,
};
// The table is read by position, so its order must match the identity's cases. The assertion
// checks only that the table ends at the last case (43 + 33 = 76); two swapped entries would still
// compile and exchange their emblems.
constexpr std::size_t firstSystemNetApp = TarnAppIdentity::tarnClean;
static_assert(firstSystemNetApp + std::size(systemNetDrawings) == TarnAppIdentity::count);

}  // namespace

bool TarnEmblemArtworkSystemNet::draw(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone) {
  // Tested before the subtraction, which would otherwise wrap around for lower indices. Index 43
  // gives slot 0, 75 gives slot 32, and 42 returns false with the painter untouched.
  if (app.index() < firstSystemNetApp || app.index() >= firstSystemNetApp + std::size(systemNetDrawings)) return false;
  systemNetDrawings[app.index() - firstSystemNetApp](painter, tone);
  return true;
}

}  // namespace tarnkit
