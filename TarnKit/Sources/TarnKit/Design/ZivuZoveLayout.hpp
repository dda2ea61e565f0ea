// A wrapping row layout: items left to right in their order, each at its ideal
// size (never shrunk or stretched), starting a new line when the next one does
// not fit. Lines are top-aligned; right-to-left layouts mirror the placement.
// Settings views use it for chips and quick-pick rows.
//
// The measuring and placing rules are plain functions, so they can be checked
// without widgets. Measuring wraps as soon as an item overshoots the width;
// placing tolerates an overshoot of up to half a point, so an item that misses
// by a rounding error stays on its line.
#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tarnkit {

struct ZivuZoveLayoutSpacing {
  qreal spacing = 8;      // between neighbours on a line
  qreal lineSpacing = 8;  // between lines
};

class ZivuZoveLayout : public QLayout {
 public:
  using Spacing = ZivuZoveLayoutSpacing;

  // The size the items need in `proposedWidth` (nullopt: unlimited): the proposed
  // width when there is one, else the right edge of the widest line; the height
  // of all lines with `lineSpacing` between them.
  static QSizeF sizeThatFits(const Spacing& spacing, std::optional<qreal> proposedWidth,
                             const std::vector<QSizeF>& itemSizes);
  // The top-left corner of each item inside `bounds`.
  static std::vector<QPointF> placements(const Spacing& spacing, const QRectF& bounds,
                                         const std::vector<QSizeF>& itemSizes);

  explicit ZivuZoveLayout(ZivuZoveLayoutSpacing spacing = {}, QWidget* parent = nullptr);
  ~ZivuZoveLayout() override;

  const Spacing& flowSpacing() const { return spacing_; }
  void setFlowSpacing(Spacing spacing);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<QSizeF> itemSizes() const;
  std::vector<QLayoutItem*> visibleItems() const;

  Spacing spacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace tarnkit
