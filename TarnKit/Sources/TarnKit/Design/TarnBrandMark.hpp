// The small square logo at the head of the kit's sheets: an app's emblem, the
// running app's emblem, or the suite's own silver mark (three polygons in a
// 64 by 64 box, filled with one metal gradient and a diagonal sheen, with no
// background plate).
//
// Emblems come from a TarnBrandMarkEmblems; the default one draws them with the
// emblem renderer in full colour and asks TarnAppIdentity for the running app.
// Tests hand in their own to see what the mark asks for.
#pragma once

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"

#include <QPointF>
#include <QWidget>

#include <array>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

class QPainter;

namespace tarnkit {

struct TarnBrandMarkStyle {
  struct App {
    TarnAppIdentity identity;
  };
  struct CurrentApp {};
  struct TarnholdSuite {};
  std::variant<App, CurrentApp, TarnholdSuite> value;

  // The named app's emblem when the name resolves to a suite app (a bundle
  // identifier, a process or display name), else the running app's.
  static TarnBrandMarkStyle forAppName(std::string_view appName);
};

// What the brand mark needs of the emblem renderer.
class TarnBrandMarkEmblems {
 public:
  virtual ~TarnBrandMarkEmblems() = default;
  // The identity of the running app, or nullopt when it is none of the suite's.
  virtual std::optional<TarnAppIdentity> currentApp() const = 0;
  // Draws the identity's emblem in full colour (never as a template) into `rect`.
  virtual void drawEmblem(QPainter& painter, const QRectF& rect, TarnAppIdentity identity) const = 0;
};

// The source the marks use unless given another.
const TarnBrandMarkEmblems& tarnDefaultBrandMarkEmblems();

struct TarnBrandMarkGeometry {
  static constexpr qreal viewBoxSize = 64;
  static const std::vector<QPointF>& topRightPiece();
  static const std::vector<QPointF>& leftPiece();
  static const std::vector<QPointF>& bottomRightPiece();
  // In drawing order: top right, left, bottom right.
  static const std::array<const std::vector<QPointF>*, 3>& allPieces();
};

// What a style shows: an emblem, or the suite mark.
struct TarnBrandMarkEmblem {
  TarnAppIdentity identity;
};
struct TarnBrandMarkSuite {};
using TarnBrandMarkContent = std::variant<TarnBrandMarkEmblem, TarnBrandMarkSuite>;
// The running app is asked afresh on every call.
TarnBrandMarkContent tarnBrandMarkContent(const TarnBrandMarkStyle& style, const TarnBrandMarkEmblems& emblems);

// Paints the suite mark into a canvas of `size` at the painter's origin.
void tarnPaintSuiteMark(QPainter& painter, const QSizeF& size);

class TarnBrandMark : public QWidget {
 public:
  // `emblems` must outlive the mark; nullptr takes the default source.
  TarnBrandMark(qreal size, TarnBrandMarkStyle style, const TarnBrandMarkEmblems* emblems = nullptr,
                QWidget* parent = nullptr);

  qreal markSize() const { return size_; }
  const TarnBrandMarkStyle& style() const { return style_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal size_;
  TarnBrandMarkStyle style_;
  const TarnBrandMarkEmblems& emblems_;
};

}  // namespace tarnkit
