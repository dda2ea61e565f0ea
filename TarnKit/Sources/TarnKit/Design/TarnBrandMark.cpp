/*
 * Paints a square logo: the style picks an app emblem or the suite mark, and the widget paints
 * what was picked. Each paint asks tarnBrandMarkContent again, so a mark that follows the running
 * app takes up whatever the emblem source reports at that moment. Emblems go through the
 * TarnBrandMarkEmblems source, while the suite mark is drawn here from polygons in a fixed 64-unit
 * box.
 */
#include "TarnKit/Design/TarnBrandMark.hpp"

#include "TarnKit/Design/Emblems/TarnAppEmblem.hpp"
#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/TarnColor.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarnkit {
namespace {

// The suite's emblems as the emblem renderer draws them.
class RendererEmblems final : public TarnBrandMarkEmblems {
 public:
  std::optional<TarnAppIdentity> currentApp() const override { return TarnAppIdentity::current(); }

  void drawEmblem(QPainter& painter, const QRectF& rect, TarnAppIdentity identity) const override {
    TarnAppEmblem::paintEmblem(painter, rect, identity, std::min(rect.width(), rect.height()), false, {});
  }
};

}  // namespace

const TarnBrandMarkEmblems& tarnDefaultBrandMarkEmblems() {
  // Built on first use and kept for the rest of the process, so a mark may hold a reference to it
  // without owning it.
  static const RendererEmblems emblems;
  return emblems;
}

// ---- the suite mark -------------------------------------------------------------

const std::vector<QPointF>& TarnBrandMarkGeometry::topRightPiece() {
  static const std::vector<QPointF> piece = {{29, 8}, {56, 8}, {56, 17}, {29, 27}};
  return piece;
}

const std::vector<QPointF>& TarnBrandMarkGeometry::leftPiece() {
  static const std::vector<QPointF> piece = {{8, 14}, {24, 8}, {24, 56}, {8, 50}};
  return piece;
}

const std::vector<QPointF>& TarnBrandMarkGeometry::bottomRightPiece() {
  static const std::vector<QPointF> piece = {{29, 33}, {56, 23}, {56, 48}, {47, 56}, {29, 56}};
  return piece;
}

const std::array<const std::vector<QPointF>*, 3>& TarnBrandMarkGeometry::allPieces() {
  // The addresses stay valid because each piece is a static of its function.
  static const std::array<const std::vector<QPointF>*, 3> pieces = {&topRightPiece(), &leftPiece(),
                                                                    &bottomRightPiece()};
  return pieces;
}

void tarnPaintSuiteMark(QPainter& painter, const QSizeF& size) {
  const qreal w = size.width(), h = size.height();
  // One metal gradient and one sheen band across the whole box, shared by the pieces.
  QLinearGradient metal(QPointF(0, 0), QPointF(w, h));
  metal.setColorAt(0, Qt::white);
  metal.setColorAt(0.55, QColor(238, 241, 246));
  metal.setColorAt(1, QColor(195, 202, 216));
  QLinearGradient sheen(QPointF(0, h), QPointF(w, 0));
  sheen.setColorAt(0.3, tarnWhite(0));
  sheen.setColorAt(0.5, tarnWhite(0.55));
  sheen.setColorAt(0.7, tarnWhite(0));

  // Width and height scale separately, so a canvas that is not square stretches the mark: at 128
  // by 64, the point (29, 8) lands at (58, 8).
  const qreal sx = w / TarnBrandMarkGeometry::viewBoxSize;
  const qreal sy = h / TarnBrandMarkGeometry::viewBoxSize;
  // The antialiasing hint is undone at the end, so the caller's painter settings survive.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const std::vector<QPointF>* piece : TarnBrandMarkGeometry::allPieces()) {
    // front() on an empty vector is undefined, so an empty piece is skipped.
    if (piece->empty()) continue;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(piece->front().x() * sx, piece->front().y() * sy);
    for (std::size_t i = 1; i < piece->size(); ++i) path.lineTo((*piece)[i].x() * sx, (*piece)[i].y() * sy);
    path.closeSubpath();
    painter.fillPath(path, metal);
    painter.fillPath(path, sheen);
  }
  painter.restore();
}

TarnBrandMarkStyle TarnBrandMarkStyle::forAppName(std::string_view appName) {
  if (auto app = TarnAppIdentity::resolve(appName)) return {App{*app}};
  return {CurrentApp{}};
}

// CurrentApp without a suite identity falls through to the suite mark, like TarnholdSuite itself.
// A name that forAppName cannot resolve therefore ends there too when the running app is not
// recognised.
TarnBrandMarkContent tarnBrandMarkContent(const TarnBrandMarkStyle& style, const TarnBrandMarkEmblems& emblems) {
  if (const auto* app = std::get_if<TarnBrandMarkStyle::App>(&style.value)) return TarnBrandMarkEmblem{app->identity};
  if (std::holds_alternative<TarnBrandMarkStyle::CurrentApp>(style.value)) {
    if (auto current = emblems.currentApp()) return TarnBrandMarkEmblem{*current};
  }
  return TarnBrandMarkSuite{};
}

// ---- the view -------------------------------------------------------------------

TarnBrandMark::TarnBrandMark(qreal size, TarnBrandMarkStyle style, const TarnBrandMarkEmblems* emblems, QWidget* parent)
    : QWidget(parent),
      size_(size),
      style_(std::move(style)),
      emblems_(emblems ? *emblems : tarnDefaultBrandMarkEmblems()) {
  // Rounded up so that a fractional size is not cut off: 22.5 gives a 23 by 23 widget, while
  // paintEvent still draws 22.5 units from the top left corner.
  const int side = int(std::ceil(size_));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize TarnBrandMark::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

void TarnBrandMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TarnBrandMarkContent content = tarnBrandMarkContent(style_, emblems_);
  if (const auto* emblem = std::get_if<TarnBrandMarkEmblem>(&content)) {
    emblems_.drawEmblem(painter, QRectF(0, 0, size_, size_), emblem->identity);
  } else {
    tarnPaintSuiteMark(painter, QSizeF(size_, size_));
  }
}

}  // namespace tarnkit
