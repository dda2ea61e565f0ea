// The small square logo at the head of the kit's sheets: an app's emblem, the
// running app's emblem, or the suite's own silver mark (three polygons in a
// 64 by 64 box, filled with one metal gradient and a diagonal sheen, with no
// background plate).
//
// Emblems come from a TarnBrandMarkEmblems: the app's identity is named by its
// raw value. Until the emblem renderer is linked in, the default source draws a
// placeholder tile with the app's initial and knows no running app.
#pragma once

#include <QPointF>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QPainter;

namespace tarnkit {

struct TarnBrandMarkStyle {
  struct App {
    std::string identity;  // the app identity's raw value
  };
  struct CurrentApp {};
  struct TarnholdSuite {};
  std::variant<App, CurrentApp, TarnholdSuite> value;
};

// What the brand mark needs of the emblem renderer.
class TarnBrandMarkEmblems {
 public:
  virtual ~TarnBrandMarkEmblems() = default;
  // The identity of the running app, or nullopt when it is none of the suite's.
  virtual std::optional<std::string> currentApp() const = 0;
  // Draws the identity's emblem in full colour (never as a template) into `rect`.
  virtual void drawEmblem(QPainter& painter, const QRectF& rect, const std::string& identity) const = 0;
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
  std::string identity;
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
