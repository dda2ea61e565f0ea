// Properties every emblem drawing must have, in both tones, and pixel probes on
// the drawings whose coordinates are fixed.
#include "TarnKit/Design/Emblems/TarnEmblemArtworkProductivity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemRenderer.hpp"

#include "EmblemTestSupport.hpp"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tarnkit {
namespace {

using namespace emblemtest;

// Collects Qt's warnings while alive (QPainter reports unbalanced save and
// restore through them).
class WarningCollector {
 public:
  WarningCollector() { previous_ = qInstallMessageHandler(&collect); }
  ~WarningCollector() { qInstallMessageHandler(previous_); }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> all;
    return all;
  }

 private:
  static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    messages().push_back(message.toStdString());
  }
  QtMessageHandler previous_;
};

std::vector<TarnEmblemTone> bothTones() { return {TarnEmblemTone::whiteGlass(), testFlatTone()}; }

const char* toneName(const TarnEmblemTone& tone) { return tone.isWhiteGlass() ? "glass" : "flat"; }

TEST(TarnEmblemDrawing, EveryDrawingReturnsTrueBalancesItsStateAndRestoresThePainter) {
  for (const TarnEmblemTone& tone : bothTones()) {
    for (TarnAppIdentity app : drawnIdentities()) {
      WarningCollector::messages().clear();
      QImage image = designCanvas();
      {
        WarningCollector warnings;
        QPainter painter(&image);
        beginDesign(painter);
        const QPen pen(Qt::green, 7, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::yellow);
        const QTransform transform = painter.transform();
        const auto hints = painter.renderHints();

        EXPECT_TRUE(TarnEmblemRenderer::drawFlatEmblem(app, painter, tone)) << app.rawValue();
        EXPECT_EQ(painter.pen(), pen) << app.rawValue();
        EXPECT_EQ(painter.brush(), QBrush(Qt::yellow)) << app.rawValue();
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver) << app.rawValue();
        EXPECT_EQ(painter.transform(), transform) << app.rawValue();
        EXPECT_EQ(painter.renderHints(), hints) << app.rawValue();
        painter.end();  // warns of states still saved
      }
      EXPECT_TRUE(WarningCollector::messages().empty())
          << app.rawValue() << " " << toneName(tone) << ": " << WarningCollector::messages().front();
    }
  }
}

TEST(TarnEmblemDrawing, EveryDrawingStaysInsideTheRenderedArea) {
  // The renderer shows 60 units around the centre on 88 % of the side: anything
  // beyond 15.9 to 84.1 units would be cut off.
  for (const TarnEmblemTone& tone : bothTones()) {
    for (TarnAppIdentity app : drawnIdentities()) {
      QImage image = designCanvas();
      QPainter painter(&image);
      beginDesign(painter);
      TarnEmblemRenderer::drawFlatEmblem(app, painter, tone);
      painter.end();
      int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
      for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
          if (qAlpha(line[x]) == 0) continue;
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
      }
      ASSERT_GE(maxX, 0) << app.rawValue() << " drew nothing";
      const std::string where = std::string(app.rawValue()) + " " + toneName(tone);
      EXPECT_GE(minX / unit, 15.75) << where;
      EXPECT_GE(minY / unit, 15.75) << where;
      EXPECT_LE((maxX + 1) / unit, 84.25) << where;
      EXPECT_LE((maxY + 1) / unit, 84.25) << where;
    }
  }
}

TEST(TarnEmblemDrawing, FlatTonesNeverErase) {
  // Cut-outs, clearances and holes are painted, not erased, in a flat tone: an
  // opaque background stays opaque everywhere.
  for (TarnAppIdentity app : drawnIdentities()) {
    QImage image = designCanvas(QColor(90, 90, 90));
    QPainter painter(&image);
    beginDesign(painter);
    TarnEmblemRenderer::drawFlatEmblem(app, painter, testFlatTone());
    painter.end();
    bool opaque = true;
    for (int y = 0; y < image.height() && opaque; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width() && opaque; ++x) opaque = qAlpha(line[x]) == 255;
    }
    EXPECT_TRUE(opaque) << app.rawValue();
  }
}

TEST(TarnEmblemDrawing, ProductivityFamilyDeclinesOtherCases) {
  for (TarnAppIdentity app : TarnAppIdentity::allCases()) {
    if (app.index() <= TarnAppIdentity::tarnFinder) continue;
    QImage image = designCanvas();
    QPainter painter(&image);
    beginDesign(painter);
    EXPECT_FALSE(TarnEmblemArtworkProductivity::draw(app, painter, TarnEmblemTone::whiteGlass()));
    painter.end();
    EXPECT_EQ(image, designCanvas()) << app.rawValue();
  }
}

// Draws one emblem on a transparent design canvas.
QImage drawn(TarnAppIdentity app, const TarnEmblemTone& tone) {
  QImage image = designCanvas();
  QPainter painter(&image);
  beginDesign(painter);
  TarnEmblemRenderer::drawFlatEmblem(app, painter, tone);
  return image;
}

struct Probe {
  QPointF at;
  double glassAlpha;  // expected alpha in white glass
  enum Flat { primary, accent, pale, clear, skip } flat;
  double flatAlpha = 1;
};

// Colour channels agree up to the rounding of premultiplied pixels.
void expectSameColour(const QColor& seen, const QColor& expected, const std::string& where) {
  EXPECT_NEAR(seen.red(), expected.red(), 3) << where;
  EXPECT_NEAR(seen.green(), expected.green(), 3) << where;
  EXPECT_NEAR(seen.blue(), expected.blue(), 3) << where;
}

void expectProbes(TarnAppIdentity app, const std::vector<Probe>& probes) {
  const QImage glass = drawn(app, TarnEmblemTone::whiteGlass());
  const TarnEmblemTone flatTone = testFlatTone();
  const QImage flat = drawn(app, flatTone);
  for (const Probe& p : probes) {
    const std::string where = std::string(app.rawValue()) + " at (" + std::to_string(p.at.x()) + ", " +
                              std::to_string(p.at.y()) + ")";
    EXPECT_NEAR(probe(glass, p.at).alphaF(), p.glassAlpha, 0.012) << where;
    const QColor f = probe(flat, p.at);
    switch (p.flat) {
      case Probe::primary: expectSameColour(f, flatTone.primaryColor(), where); break;
      case Probe::accent: expectSameColour(f, flatTone.accentColor(), where); break;
      case Probe::pale:
        EXPECT_GT(f.blue(), 180) << where;
        EXPECT_GT(f.red(), 120) << where;
        break;
      case Probe::clear: EXPECT_EQ(f.alpha(), 0) << where; break;
      case Probe::skip: break;
    }
    if (p.flat == Probe::primary || p.flat == Probe::accent) {
      EXPECT_NEAR(f.alphaF(), p.flatAlpha, 0.012) << where;
    }
  }
}

TEST(TarnEmblemDrawing, TarnDeskTilesAndBars) {
  const double bar = 0.98 * (1 - 0.7475);
  expectProbes(TarnAppIdentity::tarnDesk, {
      {{26, 40}, 0.98, Probe::primary},
      {{35, 30}, bar, Probe::pale},      // bar on the first tile
      {{68, 35}, 0.72, Probe::accent},
      {{30, 70}, 0.46, Probe::primary, 0.46},
      {{60, 59.5}, 0.46 * (1 - 0.7475), Probe::pale},  // bar on the last tile, a mid one
      {{60, 70}, 0.46, Probe::primary, 0.46},
      {{57, 35}, 0, Probe::clear},       // gap between the tiles
  });
}

TEST(TarnEmblemDrawing, ZivuZoveNodesAndLinks) {
  expectProbes(TarnAppIdentity::zivuZove, {
      {{32, 50}, 0.98, Probe::primary},
      {{68, 34}, 0.72, Probe::accent},
      {{68, 66}, 0.98, Probe::primary},
      {{49.5, 42}, 0.46, Probe::primary, 0.46},  // the upper link at its midpoint
      {{49.5, 58}, 0.46, Probe::primary, 0.46},
      {{50, 50}, 0, Probe::clear},
  });
}

TEST(TarnEmblemDrawing, TarnMindHubAndSatellites) {
  const double upperRightX = 50 + 23.5 * std::cos(-std::numbers::pi / 6), upperRightY = 50 + 23.5 * std::sin(-std::numbers::pi / 6);
  EXPECT_NEAR(upperRightX, 70.35, 0.01);
  EXPECT_NEAR(upperRightY, 38.25, 0.01);
  expectProbes(TarnAppIdentity::tarnMind, {
      {{50, 26.5}, 0.98, Probe::primary},
      // Satellites lie over the ends of their spokes.
      {{upperRightX, upperRightY}, 0.72 + 0.46 * 0.28, Probe::accent},
      {{50, 73.5}, 0.72 + 0.46 * 0.28, Probe::accent},  // bottom, count 3
      {{50 - 20.35, 50 + 11.75}, 0.98, Probe::primary},  // lower left, count 4
      {{50, 50}, 0, Probe::pale},                 // hole in the hub
      {{50, 42}, 0.98, Probe::primary},
  });
}

TEST(TarnEmblemDrawing, TarnToolsWrenchCrossesTheShaftInAGap) {
  // The jaw: the rotated rectangle's middle, (8, 0) turned by -45° about (67, 33).
  const QPointF jaw(67 + 8 * std::cos(-std::numbers::pi / 4), 33 + 8 * std::sin(-std::numbers::pi / 4));
  expectProbes(TarnAppIdentity::tarnTools, {
      {{29, 29}, 0.72 + 0.72 * 0.28, Probe::accent},  // handle knob over the shaft's end
      {{38, 38}, 0.72, Probe::accent},     // shaft
      {{50, 50}, 0.98, Probe::primary},    // wrench over the crossing
      {{46.7, 46.7}, 0, Probe::pale},      // the gap either side of the wrench
      {{67, 40}, 0.98, Probe::primary},    // wrench head
      {jaw, 0, Probe::skip},               // the open jaw
      {{35, 65}, 0.98, Probe::primary},    // wrench handle
  });
}

TEST(TarnEmblemDrawing, StudioIsAMonitorWithPlayTriangleAndDot) {
  expectProbes(TarnAppIdentity::tarnStudio, {
      {{48, 44.5}, 0.98, Probe::primary},   // triangle
      {{31, 33.5}, 0.72 + 0.16 * 0.28, Probe::accent},  // dot over the soft screen
      {{60, 58}, 0.16, Probe::skip},        // screen
      {{50, 72}, 0.82, Probe::primary, 0.82},  // stand
  });
}

}  // namespace
}  // namespace tarnkit
