// Properties every emblem drawing must have, in both tones, and pixel probes on
// the drawings whose coordinates are fixed.
#include "TarnKit/Design/Emblems/TarnEmblemArtworkMedia.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemArtworkProductivity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemArtworkSystemNet.hpp"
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
      // The server's outer signal arc (radius 19 about (50, 35), 3.2 wide) is
      // fixed to reach up to 14.4: its top is clipped in rendered images.
      const double top = app == TarnAppIdentity::tarnServe ? 14.25 : 15.75;
      EXPECT_GE(minX / unit, 15.75) << where;
      EXPECT_GE(minY / unit, top) << where;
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

TEST(TarnEmblemDrawing, EachFamilyDrawsItsOwnCasesAndDeclinesTheRest) {
  using Family = bool (*)(TarnAppIdentity, QPainter&, const TarnEmblemTone&);
  const struct {
    const char* name;
    Family draw;
    std::size_t first, last;  // the cases it draws
  } families[] = {
      {"productivity", &TarnEmblemArtworkProductivity::draw, 0, 26},
      {"media", &TarnEmblemArtworkMedia::draw, 27, 42},
      {"system and network", &TarnEmblemArtworkSystemNet::draw, 43, 75},
  };
  for (const auto& family : families) {
    for (TarnAppIdentity app : TarnAppIdentity::allCases()) {
      // The studio is the renderer's own drawing.
      const bool owns = app.index() >= family.first && app.index() <= family.last && app != TarnAppIdentity::tarnStudio;
      QImage image = designCanvas();
      QPainter painter(&image);
      beginDesign(painter);
      EXPECT_EQ(family.draw(app, painter, TarnEmblemTone::whiteGlass()), owns) << family.name << " " << app.rawValue();
      painter.end();
      EXPECT_EQ(image == designCanvas(), !owns) << family.name << " " << app.rawValue();
    }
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
    const std::string where =
        std::string(app.rawValue()) + " at (" + std::to_string(p.at.x()) + ", " + std::to_string(p.at.y()) + ")";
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
  expectProbes(TarnAppIdentity::tarnDesk,
               {
                   {{26, 40}, 0.98, Probe::primary},
                   {{35, 30}, bar, Probe::pale},  // bar on the first tile
                   {{68, 35}, 0.72, Probe::accent},
                   {{30, 70}, 0.46, Probe::primary, 0.46},
                   {{60, 59.5}, 0.46 * (1 - 0.7475), Probe::pale},  // bar on the last tile, a mid one
                   {{60, 70}, 0.46, Probe::primary, 0.46},
                   {{57, 35}, 0, Probe::clear},  // gap between the tiles
               });
}

TEST(TarnEmblemDrawing, ZivuZoveNodesAndLinks) {
  expectProbes(TarnAppIdentity::zivuZove,
               {
                   {{32, 50}, 0.98, Probe::primary},
                   {{68, 34}, 0.72, Probe::accent},
                   {{68, 66}, 0.98, Probe::primary},
                   {{49.5, 42}, 0.46, Probe::primary, 0.46},  // the upper link at its midpoint
                   {{49.5, 58}, 0.46, Probe::primary, 0.46},
                   {{50, 50}, 0, Probe::clear},
               });
}

TEST(TarnEmblemDrawing, TarnMindHubAndSatellites) {
  const double upperRightX = 50 + 23.5 * std::cos(-std::numbers::pi / 6),
               upperRightY = 50 + 23.5 * std::sin(-std::numbers::pi / 6);
  EXPECT_NEAR(upperRightX, 70.35, 0.01);
  EXPECT_NEAR(upperRightY, 38.25, 0.01);
  expectProbes(TarnAppIdentity::tarnMind, {
                                              {{50, 26.5}, 0.98, Probe::primary},
                                              // Satellites lie over the ends of their spokes.
                                              {{upperRightX, upperRightY}, 0.72 + 0.46 * 0.28, Probe::accent},
                                              {{50, 73.5}, 0.72 + 0.46 * 0.28, Probe::accent},   // bottom, count 3
                                              {{50 - 20.35, 50 + 11.75}, 0.98, Probe::primary},  // lower left, count 4
                                              {{50, 50}, 0, Probe::pale},                        // hole in the hub
                                              {{50, 42}, 0.98, Probe::primary},
                                          });
}

TEST(TarnEmblemDrawing, TarnToolsWrenchCrossesTheShaftInAGap) {
  // The jaw: the rotated rectangle's middle, (8, 0) turned by -45° about (67, 33).
  const QPointF jaw(67 + 8 * std::cos(-std::numbers::pi / 4), 33 + 8 * std::sin(-std::numbers::pi / 4));
  expectProbes(TarnAppIdentity::tarnTools,
               {
                   {{29, 29}, 0.72 + 0.72 * 0.28, Probe::accent},  // handle knob over the shaft's end
                   {{38, 38}, 0.72, Probe::accent},                // shaft
                   {{50, 50}, 0.98, Probe::primary},               // wrench over the crossing
                   {{46.7, 46.7}, 0, Probe::pale},                 // the gap either side of the wrench
                   {{67, 40}, 0.98, Probe::primary},               // wrench head
                   {jaw, 0, Probe::skip},                          // the open jaw
                   {{35, 65}, 0.98, Probe::primary},               // wrench handle
               });
}

TEST(TarnEmblemDrawing, StudioIsAMonitorWithPlayTriangleAndDot) {
  expectProbes(TarnAppIdentity::tarnStudio,
               {
                   {{48, 44.5}, 0.98, Probe::primary},               // triangle
                   {{31, 33.5}, 0.72 + 0.16 * 0.28, Probe::accent},  // dot over the soft screen
                   {{60, 58}, 0.16, Probe::skip},                    // screen
                   {{50, 72}, 0.82, Probe::primary, 0.82},           // stand
               });
}

TEST(TarnEmblemDrawing, TarnViewMountainsAndSun) {
  expectProbes(TarnAppIdentity::tarnView, {
                                              {{25, 30}, 0.98, Probe::primary},
                                              {{44, 60}, 0, Probe::pale},  // first mountain, erased whole
                                              {{60, 65}, 0.98 * (1 - 0.54 * 1.15), Probe::pale},  // second mountain
                                              {{63, 38}, 0.98 * 0.14, Probe::accent},             // the sun
                                          });
}

TEST(TarnEmblemDrawing, TarnCamApertureAroundAnAccentCentre) {
  expectProbes(TarnAppIdentity::tarnCam, {
                                             {{50, 50}, 0.72, Probe::accent},
                                             {{50, 42}, 0, Probe::pale},  // the hole round the centre
                                             {{27, 50}, 0.98, Probe::primary},
                                         });
}

TEST(TarnEmblemDrawing, TarnWaveBarsFollowTheTable) {
  expectProbes(TarnAppIdentity::tarnWave, {
                                              {{24, 50}, 0.46, Probe::primary, 0.46},    // bar 1, weak
                                              {{24, 60.5}, 0, Probe::clear},             // bar 1 is 18 high: 41 to 59
                                              {{32.5, 36}, 0.98, Probe::primary},        // bar 2, strong, 32 high
                                              {{41, 50}, 0.98, Probe::primary},          // bar 3
                                              {{58, 26}, 0.98, Probe::primary},          // bar 5 reaches up to 25
                                              {{66.5, 50}, 0.46, Probe::primary, 0.46},  // bar 6
                                              {{75, 50}, 0.46, Probe::primary, 0.46},    // bar 7
                                              {{28.25, 50}, 0, Probe::clear},            // between bars 1 and 2
                                              {{49.5, 23}, 0.98, Probe::accent},         // playhead above bar 4
                                          });
}

TEST(TarnEmblemDrawing, TarnDesignRulerLiesAcrossTheTiles) {
  expectProbes(TarnAppIdentity::tarnDesign,
               {
                   {{27, 27}, 0.46, Probe::primary, 0.46},  // upper left tile
                   {{52.83, 52.83}, 0.98, Probe::primary},  // ruler body
                   {{46.6, 46.6}, 0, Probe::pale},          // the middle tick
                   {{56, 56}, 0, Probe::pale},              // margin round the ruler over the lower tile
                   {{56, 26}, 0.72, Probe::accent},         // accent tile, off the ruler
               });
}

TEST(TarnEmblemDrawing, TarnShieldDial) {
  expectProbes(TarnAppIdentity::tarnShield, {
                                                {{35, 35}, 0.98, Probe::primary},
                                                {{50, 48.5}, 0.98, Probe::accent},             // centre dot
                                                {{53.8, 48.5}, 0, Probe::pale},                // hub
                                                {{50, 62}, 0, Probe::pale},                    // dial arc at the bottom
                                                {{59.55, 38.95}, 0.98 * 0.14, Probe::accent},  // accent arc
                                            });
}

TEST(TarnEmblemDrawing, TarnDisplayClearanceOnlyInWhiteGlass) {
  expectProbes(TarnAppIdentity::tarnDisplay,
               {
                   {{30, 60}, 0.98, Probe::primary},
                   {{45, 50}, 0.72, Probe::accent},
                   {{39, 50}, 0, Probe::pale},
                   {{74, 30}, 0.46, Probe::primary, 0.46},
                   {{69, 45}, 0, Probe::primary, 0.46},  // back screen: a gap in glass, whole in flat
                   {{45, 73}, 0.8, Probe::primary, 0.8},
               });
}

TEST(TarnEmblemDrawing, PlainCutoutsAreNotStrengthened) {
  // The gate and the lifebuoy bands erase exactly 50 % and 62 % in white glass,
  // and are the accent in flat tones.
  expectProbes(TarnAppIdentity::tarnWall, {
                                              {{50, 49}, 0.98 * 0.5, Probe::accent},
                                              {{35, 43}, 0, Probe::pale},
                                              {{35, 35}, 0.98, Probe::primary},
                                          });
  expectProbes(TarnAppIdentity::tarnRescue, {
                                                {{50, 28.5}, 0.98 * 0.38, Probe::accent},
                                                {{65.2, 34.8}, 0.98, Probe::primary},
                                            });
}

TEST(TarnEmblemDrawing, TarnContainerFacesByTone) {
  expectProbes(TarnAppIdentity::tarnContainer, {
                                                   {{50, 35}, 0.98, Probe::primary},
                                                   {{36, 55}, 0.65, Probe::primary, 0.72},
                                                   {{62, 50}, 0.38, Probe::accent, 0.92},
                                               });
}

}  // namespace
}  // namespace tarnkit
