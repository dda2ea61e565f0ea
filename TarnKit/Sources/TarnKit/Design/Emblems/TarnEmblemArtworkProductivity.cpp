#include "TarnKit/Design/Emblems/TarnEmblemArtworkProductivity.hpp"

#include "TarnKit/Design/Emblems/TarnEmblemShapes.hpp"

#include <QPainter>

namespace tarnkit {
namespace {

using namespace emblem;
using Tone = TarnEmblemTone;

void drawTarnDesk(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(23, 23, 32, 24.5, 6), t.primary());
  fillPath(p, roundedRect(28, 28.5, 15, 3.2, 1.6), t.cutout(0.65));
  fillPath(p, roundedRect(59, 23, 18, 24.5, 6), t.accent());
  fillPath(p, roundedRect(23, 52.5, 18, 24.5, 6), t.mid());
  fillPath(p, roundedRect(45, 52.5, 32, 24.5, 6), t.mid());
  fillPath(p, roundedRect(50, 58, 18, 3.2, 1.6), t.cutout(0.65));
}

// Two cards, the front one carrying text and a badge with a forward arrow.
void drawQuillMesa(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(22, 24, 36, 38, 7), t.mid());
  fillPath(p, roundedRect(33, 36, 45, 42, 7), t.primary());
  fillPath(p, roundedRect(40, 52, 28, 4.2, 2.1), t.cutout(0.75));
  fillPath(p, roundedRect(40, 61, 19, 4.2, 2.1), t.cutout(0.6));
  fillPath(p, roundedRect(59, 22, 19, 19, 5), t.accent());
  strokePath(p, line({63, 31.5}, {73.5, 31.5}), t.cutout(1), 2.6);
  strokePath(p, polyline({{69.5, 27.5}, {73.5, 31.5}, {69.5, 35.5}}), t.cutout(1), 2.6);
}

// A lens crossed by a diagonal that floats in its own gap.
void drawMorVex(QPainter& p, const Tone& t) {
  fillEllipse(p, {25, 25, 50, 50}, t.soft());
  strokeEllipse(p, {25, 25, 50, 50}, t.primary(), 4.5);
  fillEllipse(p, {36, 36, 28, 28}, t.mid());
  fillEllipse(p, {44, 44, 12, 12}, t.primary());
  strokePath(p, line({30, 70}, {70, 30}), t.cutout(1), 8.6);
  strokePath(p, line({30, 70}, {70, 30}), accentOrPrimary(t), 4.4);
}

// Three trays widening downwards, the front one with a handle.
void drawBramLet(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(36, 23, 28, 12, 5), t.primaryAlpha(0.28));
  fillPath(p, roundedRect(29, 39, 42, 15, 6), t.mid());
  fillPath(p, roundedRect(23, 58, 54, 20, 7), t.primary());
  fillPath(p, roundedRect(39, 65.5, 22, 5, 2.5), t.onPrimaryAccent());
}

// An input field with a caret above rows of results.
void drawZinnOar(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(22, 23, 56, 20, 7), t.soft());
  strokePath(p, roundedRect(22, 23, 56, 20, 7), t.primary(), 3);
  fillPath(p, roundedRect(29, 30.5, 24, 5, 2.5), t.primary());
  fillPath(p, roundedRect(57, 28, 3.4, 10, 1.7), t.accent());
  fillPath(p, roundedRect(22, 50, 56, 9, 4.5), t.primary());
  fillPath(p, roundedRect(22, 65, 34, 9, 4.5), t.mid());
  fillPath(p, roundedRect(60, 65, 14, 9, 4.5), t.accent());
}

// A box dropping into an open tray.
void drawKestRune(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(31, 22, 38, 24, 6), t.mid());
  const TarnFlatPaint arrow = accentOrPrimary(t);
  strokePath(p, line({50, 30}, {50, 62}), arrow, 4.2);
  strokePath(p, polyline({{41, 53}, {50, 62}, {59, 53}}), arrow, 4.2);
  QPainterPath tray({25, 54});
  tray.lineTo(25, 69);
  tray.cubicTo({25, 73.4}, {28.6, 77}, {33, 77});
  tray.lineTo(67, 77);
  tray.cubicTo({71.4, 77}, {75, 73.4}, {75, 69});
  tray.lineTo(75, 54);
  strokePath(p, tray, t.primary(), 5.5);
}

// Four outlined squares at the corners around a filled centre square.
void drawTarnLaunch(QPainter& p, const Tone& t) {
  for (QPointF corner : {QPointF(23, 23), QPointF(60, 23), QPointF(23, 60), QPointF(60, 60)}) {
    strokePath(p, roundedRect(corner.x(), corner.y(), 17, 17, 6.5), t.primary(), 4.6);
  }
  fillPath(p, roundedRect(43.5, 43.5, 13, 13, 3.5), byMode(t, t.mid(), t.accent()));
  strokePath(p, roundedRect(43.5, 43.5, 13, 13, 3.5), t.primary(), 4.6);
}

// A clipboard with its clip and three lines of text.
void drawTarnClip(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(26, 28, 48, 50, 8), t.primary());
  fillClearance(p, t, roundedRect(35.5, 18.5, 29, 18, 7));
  fillPath(p, roundedRect(38, 21, 24, 13, 4.5), t.accent());
  fillPath(p, roundedRect(44, 25.5, 12, 3.6, 1.8), t.cutout(0.85));
  fillPath(p, roundedRect(34, 44, 32, 4.4, 2.2), t.cutout(0.7));
  fillPath(p, roundedRect(34, 54, 25, 4.4, 2.2), t.cutout(0.55));
  fillPath(p, roundedRect(34, 64, 17, 4.4, 2.2), t.cutout(0.55));
}

// A notepad with text, two short lines and a button.
void drawTarnPad(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(24, 22, 52, 56, 8.5), t.primary());
  fillPath(p, roundedRect(32, 31, 36, 4.4, 2.2), t.cutout(0.75));
  fillPath(p, roundedRect(32, 40, 27, 4.4, 2.2), t.cutout(0.55));
  fillPath(p, roundedRect(32, 52, 14, 4, 2), t.cutout(0.9));
  fillPath(p, roundedRect(32, 61, 10, 4, 2), t.cutout(0.9));
  fillPath(p, roundedRect(52, 55, 16, 14, 4.5), t.onPrimaryAccent());
}

// A note with a plus badge at its lower right.
void drawTarnNotePlus(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(22, 22, 46, 54, 8), t.primary());
  fillPath(p, roundedRect(30, 31, 30, 4.4, 2.2), t.cutout(0.72));
  fillPath(p, roundedRect(30, 40, 24, 4.4, 2.2), t.cutout(0.56));
  fillPath(p, roundedRect(30, 49, 17, 4.4, 2.2), t.cutout(0.56));
  fillClearance(p, t, roundedRect(51.5, 51.5, 29, 29, 9.5));
  fillPath(p, roundedRect(54, 54, 24, 24, 7), t.accent());
  strokePath(p, line({66, 60}, {66, 72}), t.cutout(1), 3.4);
  strokePath(p, line({60, 66}, {72, 66}), t.cutout(1), 3.4);
}

// A magnifier: the handle first, then the lens over its end.
void drawTarnFind(QPainter& p, const Tone& t) {
  strokePath(p, line({58, 58}, {74.5, 74.5}), t.primary(), 7.5);
  fillEllipse(p, {22, 22, 40, 40}, t.soft());
  strokeEllipse(p, {22, 22, 40, 40}, t.primary(), 5.5);
}

void drawZivuZove(QPainter& p, const Tone& t) {
  QPainterPath upper({38, 50});
  upper.cubicTo({50, 50}, {49, 34}, {61, 34});
  strokePath(p, upper, t.mid(), 4);
  QPainterPath lower({38, 50});
  lower.cubicTo({50, 50}, {49, 66}, {61, 66});
  strokePath(p, lower, t.mid(), 4);
  fillPath(p, roundedRect(22, 40, 20, 20, 6), t.primary());
  fillPath(p, roundedRect(58, 24, 20, 20, 6), t.accent());
  fillPath(p, roundedRect(58, 56, 20, 20, 6), t.primary());
}

// A tall panel beside two stacked ones.
void drawTarnStage(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(22, 22, 31, 56, 6.5), t.primary());
  fillPath(p, roundedRect(57, 22, 21, 26, 6.5), t.accent());
  fillPath(p, roundedRect(57, 52, 21, 26, 6.5), t.mid());
}

// Three cards stacked like tabs, the front one with a title bar and a line.
void drawTarnTab(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(32, 22, 46, 34, 7), t.primaryAlpha(0.26));
  fillPath(p, roundedRect(28, 32, 46, 34, 7), t.mid());
  fillPath(p, roundedRect(24, 42, 46, 34, 7), t.primary());
  fillPath(p, roundedRect(30, 48, 22, 5, 2.5), t.onPrimaryAccent());
  fillPath(p, roundedRect(30, 60, 30, 4.4, 2.2), t.cutout(0.7));
}

// A pop-up pill with three dots and a pointer over two bars.
void drawTarnPop(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(24, 23, 52, 21, 10.5), t.primary());
  fillEllipse(p, circleRect({38, 33.5}, 6.6), t.cutout(1));
  fillEllipse(p, circleRect({50, 33.5}, 6.6), t.onPrimaryAccent());
  fillEllipse(p, circleRect({62, 33.5}, 6.6), t.cutout(1));
  fillPath(p, polygon({{43.5, 43}, {56.5, 43}, {50, 51}}), t.primary());
  fillPath(p, roundedRect(24, 58, 52, 8, 4), t.mid());
  fillPath(p, roundedRect(24, 70, 34, 8, 4), t.accent());
}

// A screen with a notch holding a camera, and a bar below.
void drawTarnNotch(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(21, 24, 58, 42, 8.5), t.soft());
  strokePath(p, roundedRect(21, 24, 58, 42, 8.5), t.primary(), 3.2);
  fillPath(p, roundedRect(37, 22.4, 26, 11.6, 5), t.primary());
  fillEllipse(p, circleRect({56.5, 28.2}, 4.6), t.onPrimaryAccent());
  fillPath(p, roundedRect(41.5, 26.7, 10, 3, 1.5), t.cutout(0.85));
  fillPath(p, roundedRect(32, 71, 36, 5, 2.5), t.mid());
}

// A stopwatch with a running arc and two hands.
void drawTarnFocus(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(42, 21, 16, 5.5, 2.75), t.primary());
  fillEllipse(p, {27, 30, 46, 46}, t.soft());
  strokeEllipse(p, {27, 30, 46, 46}, t.mid(), 4.8);
  strokePath(p, arc({50, 53}, 23, -90, 35), accentOrPrimary(t), 5.2);
  strokePath(p, line({50, 53}, {50, 38}), t.primary(), 3.8);
  strokePath(p, line({50, 53}, {60, 61}), t.primary(), 3.6);
  fillEllipse(p, circleRect({50, 53}, 6.6), t.accent());
}

// A checklist card in front of another, with a check badge.
void drawTarnTask(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(31, 22, 46, 46, 7), t.mid());
  fillClearance(p, t, roundedRect(20.5, 28.5, 49, 51, 9.5));
  fillPath(p, roundedRect(23, 31, 44, 46, 7), t.primary());
  const qreal rows[] = {42, 53, 64};
  const TarnFlatPaint dots[] = {t.onPrimaryAccent(), t.cutout(0.75), t.cutout(0.55)};
  const TarnFlatPaint bars[] = {t.cutout(0.88), t.cutout(0.72), t.cutout(0.55)};
  const qreal lengths[] = {24, 20, 15};
  for (int i = 0; i < 3; ++i) {
    fillEllipse(p, circleRect({31, rows[i]}, 5.2), dots[i]);
    fillPath(p, roundedRect(36.5, rows[i] - 2, lengths[i], 4, 2), bars[i]);
  }
  fillClearance(p, t, ellipse(circleRect({66, 66}, 27)));
  fillEllipse(p, circleRect({66, 66}, 22), t.accent());
  strokePath(p, polyline({{60.5, 66.5}, {64.5, 70.5}, {71.5, 62}}), t.cutout(1), 3.4);
}

// A steaming cup on a saucer.
void drawTarnWake(QPainter& p, const Tone& t) {
  const struct { qreal x, top; } steam[] = {{38, 26}, {48, 21}, {58, 26}};
  for (const auto& s : steam) {
    QPainterPath wisp({s.x, 36});
    const qreal h = 36 - s.top;
    wisp.cubicTo({s.x - 3.5, 36 - h * 0.35}, {s.x + 3.5, 36 - h * 0.65}, {s.x, s.top});
    strokePath(p, wisp, t.accent(), 3.6);
  }
  strokeEllipse(p, {60, 45, 15, 15}, t.primary(), 4.2);
  fillPath(p, roundedRect(26, 40, 42, 30, 9), t.primary());
  fillPath(p, roundedRect(22, 73, 54, 5, 2.5), t.mid());
}

// Two toggle switches, the upper one on, the lower one off.
void drawTarnTweak(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(24, 26, 52, 20, 10), t.primary());
  fillEllipse(p, circleRect({66, 36}, 15), t.cutout(1));
  fillEllipse(p, circleRect({66, 36}, 9), t.accent());
  fillPath(p, roundedRect(24, 54, 52, 20, 10), t.primaryAlpha(0.32));
  fillEllipse(p, circleRect({34, 64}, 15), t.cutout(1));
}

void drawTarnTools(QPainter& p, const Tone& t) {
  strokePath(p, line({29, 29}, {71, 71}), t.accent(), 6.5);
  fillEllipse(p, {23.5, 23.5, 11, 11}, t.accent());
  strokePath(p, line({43, 57}, {57, 43}), t.cutout(1), 11);
  strokePath(p, line({29, 71}, {66, 34}), t.primary(), 7.8);
  fillEllipse(p, {56.5, 22.5, 21, 21}, t.primary());
  p.save();
  p.translate(67, 33);
  p.rotate(-45);
  fillPath(p, roundedRect(2, -4.2, 12, 8.4, 2), t.cutout(1));
  p.restore();
}

// A circular arrow around an up arrow.
void drawTarnUpdate(QPainter& p, const Tone& t) {
  constexpr qreal start = -42;
  strokePath(p, arc({50, 50}, 24, start, 242), t.primary(), 5.2);
  // The head sits on the arc's start and points back along it.
  const QPointF tip0 = pointOnCircle({50, 50}, 24, start);
  const QPointF out = pointOnCircle({0, 0}, 1, start);
  const QPointF back(out.y(), -out.x());  // against the direction of increasing angle
  fillPath(p, polygon({tip0 + back * 8.5, tip0 - back * 1.5 + out * 6.5, tip0 - back * 1.5 - out * 6.5}), t.primary());
  strokePath(p, line({50, 61}, {50, 39}), t.accent(), 5);
  strokePath(p, polyline({{42, 47}, {50, 39}, {58, 47}}), t.accent(), 5);
}

// Three drawers held by a zipper band with its pull.
void drawTarnZip(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(24, 22, 52, 16, 5), t.primary());
  fillPath(p, roundedRect(24, 42, 52, 16, 5), t.mid());
  fillPath(p, roundedRect(24, 62, 52, 16, 5), t.primary());
  fillClearance(p, t, roundedRect(41.5, 18.5, 17, 63, 6.5));
  fillPath(p, roundedRect(44, 21, 12, 58, 4), t.accent());
  fillPath(p, roundedRect(46.5, 48, 7, 12, 3.5), t.cutout(1));
}

// A letter rising out of an envelope.
void drawTarnMail(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(31, 20, 38, 36, 5), byMode(t, t.mid(), t.accent()));
  fillClearance(p, t, roundedRect(19.5, 35.5, 61, 45, 10.5));
  fillPath(p, roundedRect(22, 38, 56, 40, 8), t.primary());
  strokePath(p, polyline({{29, 45}, {50, 60}, {71, 45}}), t.cutout(1), 3.6);
}

void drawTarnMind(QPainter& p, const Tone& t) {
  constexpr qreal angles[] = {-90, -30, 30, 90, 150, 210};
  auto satellite = [](qreal degrees) { return pointOnCircle({50, 50}, 23.5, degrees); };
  for (qreal angle : angles) strokePath(p, line({50, 50}, satellite(angle)), t.mid(), 3);
  for (int i = 0; i < 6; ++i) {
    const QPointF point = satellite(angles[i]);
    fillEllipse(p, {point.x() - 5.5, point.y() - 5.5, 11, 11}, i % 2 == 0 ? t.primary() : t.accent());
  }
  fillEllipse(p, {40.5, 40.5, 19, 19}, t.primary());
  fillEllipse(p, {46.2, 46.2, 7.6, 7.6}, t.cutout(1));
}

// A header bar over a two by two grid of cells.
void drawTarnSheet(QPainter& p, const Tone& t) {
  fillPath(p, roundedRect(22, 22, 56, 11, 4.5), t.primary());
  fillPath(p, roundedRect(22, 37, 26.5, 19, 4.5), t.mid());
  fillPath(p, roundedRect(51.5, 37, 26.5, 19, 4.5), t.accent());
  fillPath(p, roundedRect(22, 59, 26.5, 19, 4.5), t.primaryAlpha(0.28));
  fillPath(p, roundedRect(51.5, 59, 26.5, 19, 4.5), t.mid());
}

// A folder: tab and back behind a front of two panels.
void drawTarnFinder(QPainter& p, const Tone& t) {
  QPainterPath back = roundedRect(22, 23, 24, 12, 4);
  back.addPath(roundedRect(22, 28, 56, 46, 7));
  fillPath(p, back, t.mid());
  fillPath(p, roundedRect(22, 36, 30, 42, 7), t.primary());
  fillPath(p, roundedRect(54, 36, 24, 42, 7), t.primaryAlpha(0.75));
  fillPath(p, roundedRect(58.5, 45, 15, 5, 2.5), t.onPrimaryAccent());
  fillPath(p, roundedRect(58.5, 55, 9, 4, 2), t.cutout(0.7));
}

using Drawing = void (*)(QPainter&, const Tone&);

// Cases 0 to 26 in declaration order.
constexpr Drawing productivityDrawings[] = {
    drawTarnDesk,   drawQuillMesa, drawMorVex,       drawBramLet,  drawZinnOar,   drawKestRune,   drawTarnLaunch,
    drawTarnClip,   drawTarnPad,   drawTarnNotePlus, drawTarnFind, drawZivuZove,  drawTarnStage,  drawTarnTab,
    drawTarnPop,    drawTarnNotch, drawTarnFocus,    drawTarnTask, drawTarnWake,  drawTarnTweak,  drawTarnTools,
    drawTarnUpdate, drawTarnZip,   drawTarnMind,     drawTarnMail, drawTarnSheet, drawTarnFinder,
};
static_assert(std::size(productivityDrawings) == TarnAppIdentity::tarnFinder + 1);

}  // namespace

bool TarnEmblemArtworkProductivity::draw(TarnAppIdentity app, QPainter& painter, const TarnEmblemTone& tone) {
  if (app.index() >= std::size(productivityDrawings)) return false;
  productivityDrawings[app.index()](painter, tone);
  return true;
}

}  // namespace tarnkit
