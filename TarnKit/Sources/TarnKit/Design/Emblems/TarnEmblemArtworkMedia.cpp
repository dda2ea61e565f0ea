/*
 * Draws each emblem as a stack of flat shapes with fixed coordinates around the centre (50, 50);
 * scaling is up to the painter that is passed in. Later shapes are painted over earlier ones, so
 * the order of calls within a drawing is part of the picture. The entry point turns the identity
 * into a slot of a function table and calls the drawing found there with the painter and the tone,
 * which supplies the colours.
 */
#include "TarnKit/Design/Emblems/TarnEmblemArtworkMedia.hpp"

#include "TarnKit/Design/Emblems/TarnEmblemShapes.hpp"
#include "TarnKit/Design/Emblems/TarnFlatDraw.hpp"

#include <QPainter>

#include <algorithm>

namespace tarnkit {
namespace {

using namespace emblem;
using Tone = TarnEmblemTone;

void drawTarnView(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(22, 25, 56, 50, 9), t.primary());
  fillPath(p, polygon({{28, 69}, {44, 46}, {57, 69}}), t.cutout(0.88));
  fillPath(p, polygon({{47, 69}, {60, 52}, {72, 69}}), t.cutout(0.54));
  fillEllipse(p, {57.2, 32.2, 11.6, 11.6}, t.onPrimaryAccent());
}

// Four corner brackets round a target.
void drawTarnShot(QPainter& p, const Tone& t) {
  // Each bracket is a single polyline with two arms of 13 units, so its corner is a join and not
  // two loose ends. The four mirror each other about 50: 24 pairs with 76, 37 with 63.
  strokePath(p, polyline({{24, 37}, {24, 24}, {37, 24}}), t.primary(), 4.6);
  strokePath(p, polyline({{63, 24}, {76, 24}, {76, 37}}), t.primary(), 4.6);
  strokePath(p, polyline({{76, 63}, {76, 76}, {63, 76}}), t.primary(), 4.6);
  strokePath(p, polyline({{37, 76}, {24, 76}, {24, 63}}), t.primary(), 4.6);
  fillEllipse(p, circleRect({50, 50}, 28), t.mid());
  fillEllipse(p, circleRect({50, 50}, 15), accentOrPrimary(t));
}

void drawTarnCam(QPainter& p, const Tone& t) {
  fillEllipse(p, {24, 24, 52, 52}, t.primary());
  for (int i = 0; i < 6; ++i) {
    // Each blade line ends 48 degrees further round than it starts, which gives the twist: for i =
    // 1 it runs from 60 to 108 degrees. The outer radius 25.5 stays just inside the disc's 26, and
    // the inner 10.5 meets the edge of the hole drawn next.
    const qreal a = 60.0 * i, b = a + 48;
    strokePath(p, line(pointOnCircle({50, 50}, 10.5, a), pointOnCircle({50, 50}, 25.5, b)), t.cutout(1), 2.6);
  }
  fillEllipse(p, {39.5, 39.5, 21, 21}, t.cutout(1));
  fillEllipse(p, {43.5, 43.5, 13, 13}, t.accent());
}

// Two rows of clips and a track under a playhead that runs down their gap.
void drawTarnCut(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(23.5, 33, 21, 11, 3.4), t.primary());
  fillPath(p, roundedRect(47.5, 33, 29, 11, 3.4), t.primaryAlpha(0.38));
  fillPath(p, roundedRect(23.5, 48, 21, 11, 3.4), t.primaryAlpha(0.32));
  fillPath(p, roundedRect(47.5, 48, 29, 11, 3.4), t.primary());
  fillPath(p, roundedRect(28, 64, 44, 8, 4), t.primaryAlpha(0.24));
  // The playhead fills the gap exactly: the left clips end at 23.5 + 21 = 44.5 and the right ones
  // start at 47.5. The triangle's tip at x 46 is the bar's middle and reaches one unit into its
  // top, so no seam shows.
  fillPath(p, roundedRect(44.5, 29, 3, 48, 1.5), accentOrPrimary(t));
  fillPath(p, polygon({{39.5, 22}, {52.5, 22}, {46, 30}}), accentOrPrimary(t));
}

void drawTarnPlay(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(21, 26, 58, 48, 9), t.primary());
  fillPath(p, polygon({{43, 38}, {62, 48.5}, {43, 59}}), t.cutout(1));
  fillPath(p, roundedRect(29, 65, 42, 3.6, 1.8), t.cutout(0.45));
  // Same origin, height and radius as the track above, so the left ends coincide; 22 of 42 units
  // show a little over half as played.
  fillPath(p, roundedRect(29, 65, 22, 3.6, 1.8), t.onPrimaryAccent());
}

void drawTarnConvert(QPainter& p, const Tone& t) {
  strokePath(p, arc({50, 50}, 24, -145, -20), t.primary(), 5);
  fillPath(p, polygon({{74, 34}, {73, 47}, {62, 41}}), t.primary());
  // This half is the first one turned by 180 degrees about the centre: -145 and -20 become 35 and
  // 160, and each arrowhead point (x, y) becomes (100 - x, 100 - y). Change both halves together.
  strokePath(p, arc({50, 50}, 24, 35, 160), t.mid(), 5);
  fillPath(p, polygon({{26, 66}, {27, 53}, {38, 59}}), t.mid());
  fillPath(p, polygon({{50, 40.5}, {59.5, 50}, {50, 59.5}, {40.5, 50}}), t.accent());
}

void drawTarnPDF(QPainter& p, const Tone& t) {
  // The sheet comes first because the text lines are painted on it.
  TarnFlatDraw::foldedSheet(p, t);
  fillPath(p, roundedRect(35, 47.5, 22, 4.2, 2.1), t.cutout(0.55));
  fillPath(p, roundedRect(35, 56, 30, 4.2, 2.1), t.cutout(0.55));
  fillPath(p, roundedRect(35, 64.5, 17, 4.2, 2.1), t.cutout(0.55));
}

// An open book with text on the left page and a ribbon on the right.
void drawTarnRead(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(22, 27, 26, 46, 6), t.primary());
  fillPath(p, roundedRect(52, 27, 26, 46, 6), t.mid());
  fillPath(p, roundedRect(27, 37, 16, 3.6, 1.8), t.cutout(0.7));
  fillPath(p, roundedRect(27, 45, 16, 3.6, 1.8), t.cutout(0.55));
  fillPath(p, roundedRect(27, 53, 10, 3.6, 1.8), t.cutout(0.55));
  // The fourth point lies 4.5 units above the two lower corners and cuts the notch into the
  // ribbon's end.
  fillPath(p, polygon({{61, 27}, {71, 27}, {71, 46}, {66, 41.5}, {61, 46}}), accentOrPrimary(t));
}

// Three faders with their levels and knobs.
void drawTarnMixer(QPainter& p, const Tone& t) {
  const qreal centres[] = {32, 50, 68};
  const qreal levels[] = {33, 18, 39};
  const TarnFlatPaint fills[] = {t.accent(), t.primaryAlpha(0.8), t.accent()};
  for (qreal x : centres) fillPath(p, roundedRect(x - 2.2, 25, 4.4, 50, 2.2), t.primaryAlpha(0.24));
  for (int i = 0; i < 3; ++i) {
    // Levels are measured upwards from the track's foot at y 75: level 33 fills from 42 to 75. The
    // knob drawn afterwards is centred on that upper end, from 38.3 to 45.7, and hides it.
    fillPath(p, roundedRect(centres[i] - 2.2, 75 - levels[i], 4.4, levels[i], 2.2), fills[i]);
  }
  for (int i = 0; i < 3; ++i) {
    fillPath(p, roundedRect(centres[i] - 7, 75 - levels[i] - 3.7, 14, 7.4, 2.6), t.primary());
  }
}

// Two beamed notes.
void drawTarnMusic(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(37.5, 30, 5.5, 38, 2.75), t.primary());
  fillPath(p, roundedRect(63.5, 24, 5.5, 38, 2.75), t.primary());
  // The beam runs from the left stem's outer edge at 37.5 to the right stem's at 63.5 + 5.5 = 69
  // and covers both stem tops, so it has to follow them. The right note sits 6 units higher, stem
  // and head alike.
  fillPath(p, polygon({{37.5, 27.5}, {69, 21}, {69, 30}, {37.5, 36.5}}), t.accent());
  fillEllipse(p, circleRect({34.2, 67.5}, 17.6), t.primary());
  fillEllipse(p, circleRect({60.2, 61.5}, 17.6), t.primary());
}

void drawTarnVoice(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(41.5, 23, 17, 30, 8.5), t.primary());
  strokePath(p, arc({50, 46}, 15, 10, 170), t.mid(), 4.2);
  // The stand starts at y 61, the lowest point of the cradle: centre 46 plus radius 15.
  strokePath(p, line({50, 61}, {50, 72}), t.primary(), 4.2);
  strokePath(p, line({40, 73}, {60, 73}), t.primary(), 4.4);
  fillPath(p, roundedRect(25, 31, 4.8, 18, 2.4), t.accent());
  fillPath(p, roundedRect(70.2, 31, 4.8, 18, 2.4), t.accent());
}

void drawTarnWave(QPainter& p, const Tone& t) {
  static constexpr struct {
    qreal centre, height;
    bool strong;
  } bars[] = {
      {24, 18, false}, {32.5, 32, true},  {41, 46, true},  {49.5, 38, false},
      {58, 50, true},  {66.5, 28, false}, {75, 16, false},
  };
  for (const auto& bar : bars) {
    // The radius may not exceed half the bar's height. At the present heights it is 2.6
    // throughout; a bar 4 high would get 2.
    const qreal radius = std::min({2.6, 5.2 / 2, bar.height / 2});
    fillPath(p, roundedRect(bar.centre - 2.6, 50 - bar.height / 2, 5.2, bar.height, radius),
             bar.strong ? t.primary() : t.mid());
  }
  // Centred on 49.5 like the fourth bar, and narrower, so that bar stays visible on both sides.
  fillPath(p, roundedRect(48.1, 21, 2.8, 58, 1.4), accentOrPrimary(t));
}

// A Bézier curve with its guide line, control points and anchors.
void drawTarnCanvas(QPainter& p, const Tone& t) {
  strokePath(p, line({29, 32}, {71, 68}), t.mid(), 2.6);
  QPainterPath curve({26, 71});
  // Each control point is straight above or below its anchor, so the curve leaves and arrives
  // vertically. The dots that stand for them are drawn 3 units further in, at x 29 and 71.
  curve.cubicTo({26, 32}, {74, 68}, {74, 29});
  strokePath(p, curve, t.primary(), 4.8);
  fillEllipse(p, circleRect({29, 32}, 10.4), t.accent());
  fillEllipse(p, circleRect({71, 68}, 10.4), t.accent());
  fillPath(p, roundedRect(26 - 5.25, 71 - 5.25, 10.5, 10.5, 2.6), t.primary());
  fillPath(p, roundedRect(74 - 5.25, 29 - 5.25, 10.5, 10.5, 2.6), t.primary());
}

void drawTarnDesign(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(23, 23, 24, 24, 5.5), t.mid());
  fillPath(p, roundedRect(53, 53, 24, 24, 5.5), t.mid());
  fillPath(p, roundedRect(53, 23, 24, 24, 5.5), t.accent());
  // Turning the painter lets the ruler and its ticks be given as upright rectangles around (0, 0);
  // -45 degrees makes it rise to the right. The restore below gives the caller's painter its
  // transform back.
  p.save();
  p.translate(50, 50);
  p.rotate(-45);
  // Two units larger than the ruler on every side, to set it apart from the tiles beneath.
  fillPath(p, roundedRect(-34, -9.5, 68, 19, 5.8), t.cutout(1));
  fillPath(p, roundedRect(-32, -7.5, 64, 15, 4.5), t.primary());
  for (qreal tick : {-20, -10, 0, 10, 20}) {
    fillPath(p, roundedRect(tick - 1.2, -7.5, 2.4, 5.5, 1), t.cutout(0.88));
  }
  p.restore();
}

// A camera: top plate, body, lens and flash.
void drawTarnPhoto(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(37, 25, 26, 10, 4), t.mid());
  fillPath(p, roundedRect(21, 32, 58, 41, 9), t.primary());
  // The lens circles share one centre and go from large to small; in another order the larger
  // would hide the smaller.
  fillEllipse(p, circleRect({50, 53}, 27), t.cutout(1));
  fillEllipse(p, circleRect({50, 53}, 17.6), t.primary());
  fillEllipse(p, circleRect({50, 53}, 8.8), t.onPrimaryAccent());
  fillEllipse(p, circleRect({70.5, 40.5}, 5.6), t.onPrimaryAccent());
}

using Drawing = void (*)(QPainter&, const Tone&);

// Cases 27 to 42 in declaration order; the studio's slot is empty.
constexpr Drawing mediaDrawings[] = {
    drawTarnView,    drawTarnShot,   drawTarnCam,    nullptr,       drawTarnCut,   drawTarnPlay,
    drawTarnConvert, drawTarnPDF,    drawTarnRead,   drawTarnMixer, drawTarnMusic, drawTarnVoice,
    drawTarnWave,    drawTarnCanvas, drawTarnDesign, drawTarnPhoto,
};
constexpr std::size_t firstMediaApp = TarnAppIdentity::tarnView;
// Checks the table's length, 27 + 16 = 43, but not its order: a drawing in the wrong slot still
// compiles.
static_assert(firstMediaApp + std::size(mediaDrawings) == TarnAppIdentity::tarnPhoto + 1);

}  // namespace

bool TarnEmblemArtworkMedia::draw(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone) {
  // The lower bound must be tested before the subtraction, because the index is unsigned and would
  // wrap below 27. tarnCut, index 31, uses slot 4.
  if (app.index() < firstMediaApp || app.index() >= firstMediaApp + std::size(mediaDrawings)) return false;
  const Drawing drawing = mediaDrawings[app.index() - firstMediaApp];
  if (drawing == nullptr) return false;
  drawing(painter, tone);
  return true;
}

}  // namespace tarnkit
