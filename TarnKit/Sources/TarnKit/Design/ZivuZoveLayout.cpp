/*
 * Flows items into lines from left to right and reports the height that takes. sizeThatFits and
 * placements run the same line-breaking loop, one for the total size and one for the corners, so a
 * change to the wrapping rule belongs in both. Qt first asks for size hints and heightForWidth,
 * then setGeometry places the items. Both stages take their sizes from itemSizes, which skips
 * empty items.
 */
#include "TarnKit/Design/ZivuZoveLayout.hpp"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnkit {

QSizeF ZivuZoveLayout::sizeThatFits(const Spacing& spacing, std::optional<qreal> proposedWidth,
                                    const std::vector<QSizeF>& itemSizes) {
  // With no proposed width nothing exceeds infinity, so all items stay on one line.
  const qreal available = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
  qreal x = 0, y = 0, lineHeight = 0, widest = 0;
  for (const QSizeF& size : itemSizes) {
    // The x > 0 test lets an item wider than the whole width stay first on its line instead of
    // leaving a blank line above it. With a width of 100, spacings of 8 and three 40 by 20 items,
    // the second ends at 88 and the third would end at 136, so it wraps to y = 28 and the total
    // height is 48.
    if (x > 0 && x + size.width() > available) {
      y += lineHeight + spacing.lineSpacing;
      x = 0;
      lineHeight = 0;
    }
    // Taken before the spacing is added, so the gap after a line's last item does not count.
    widest = std::max(widest, x + size.width());
    lineHeight = std::max(lineHeight, size.height());
    x += size.width() + spacing.spacing;
  }
  return {proposedWidth ? *proposedWidth : widest, y + lineHeight};
}

std::vector<QPointF> ZivuZoveLayout::placements(const Spacing& spacing, const QRectF& bounds,
                                                const std::vector<QSizeF>& itemSizes) {
  std::vector<QPointF> corners;
  corners.reserve(itemSizes.size());
  qreal x = bounds.left(), y = bounds.top(), lineHeight = 0;
  for (const QSizeF& size : itemSizes) {
    // In bounds from 0 to 100, an item at 60 that is 40.4 wide ends at 100.4 and stays; at 40.6
    // wide it would wrap.
    if (x > bounds.left() && x + size.width() > bounds.right() + 0.5) {
      y += lineHeight + spacing.lineSpacing;
      x = bounds.left();
      lineHeight = 0;
    }
    corners.emplace_back(x, y);
    lineHeight = std::max(lineHeight, size.height());
    x += size.width() + spacing.spacing;
  }
  return corners;
}

ZivuZoveLayout::ZivuZoveLayout(Spacing spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {}

// The layout owns its items. takeAt returns null once the list is empty, which ends the loop.
ZivuZoveLayout::~ZivuZoveLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ZivuZoveLayout::setFlowSpacing(Spacing spacing) {
  spacing_ = spacing;
  invalidate();
}

void ZivuZoveLayout::addItem(QLayoutItem* item) { items_.append(item); }
int ZivuZoveLayout::count() const { return int(items_.size()); }
// QList::value gives null for an index out of range, which is how Qt detects the end when it walks
// a layout.
QLayoutItem* ZivuZoveLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* ZivuZoveLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

Qt::Orientations ZivuZoveLayout::expandingDirections() const { return {}; }
bool ZivuZoveLayout::hasHeightForWidth() const { return true; }

// Items of hidden widgets report themselves as empty, so they take up neither room nor spacing.
// Spacer items do too and have no effect here.
std::vector<QLayoutItem*> ZivuZoveLayout::visibleItems() const {
  std::vector<QLayoutItem*> visible;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) visible.push_back(item);
  return visible;
}

std::vector<QSizeF> ZivuZoveLayout::itemSizes() const {
  std::vector<QSizeF> sizes;
  for (QLayoutItem* item : visibleItems()) sizes.emplace_back(item->sizeHint());
  return sizes;
}

int ZivuZoveLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const qreal inner = width - margins.left() - margins.right();
  // Margins are taken off before measuring and added back afterwards; rounding up keeps a
  // fractional height from cutting the last line.
  return int(std::ceil(sizeThatFits(spacing_, inner, itemSizes()).height())) + margins.top() + margins.bottom();
}

QSize ZivuZoveLayout::sizeHint() const {
  const QMargins margins = contentsMargins();
  const QSizeF size = sizeThatFits(spacing_, std::nullopt, itemSizes());
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(margins);
}

QSize ZivuZoveLayout::minimumSize() const {
  // As narrow as the widest item; the height for a width comes from heightForWidth.
  QSizeF largest;
  for (const QSizeF& size : itemSizes()) largest = largest.expandedTo(size);
  const QSize size(int(std::ceil(largest.width())), int(std::ceil(largest.height())));
  return size.grownBy(contentsMargins());
}

void ZivuZoveLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const std::vector<QLayoutItem*> items = visibleItems();
  // Built from the same visible items in the same order, so one index fits items, sizes and
  // corners.
  const std::vector<QSizeF> sizes = itemSizes();
  const std::vector<QPointF> corners = placements(spacing_, QRectF(inner), sizes);
  const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const QRect placed(QPoint(int(std::lround(corners[i].x())), int(std::lround(corners[i].y()))), sizes[i].toSize());
    // Lines are always computed left to right and mirrored only here: in a right-to-left parent, a
    // 40 wide item at 0 in an inner width of 100 lands at 60.
    items[i]->setGeometry(QStyle::visualRect(direction, inner, placed));
  }
}

}  // namespace tarnkit
