/*
 * Lays out one or two child widgets side by side or stacked, depending on the width at hand. The
 * same fit test and the same height and width helpers serve both heightForWidth and place, so the
 * height promised to the parent layout matches the geometry set later; a change to one must be
 * made in the other. Placement runs on each resize and whenever a part asks for a new layout.
 */
#include "TarnKit/Design/TarnAdaptiveRow.hpp"

#include <QEvent>

#include <algorithm>

namespace tarnkit {
namespace {

// A part's height at `width`: what it needs there when it wraps, else its ideal.
int heightAt(const QWidget& part, int width) {
  return part.hasHeightForWidth() ? part.heightForWidth(width) : part.sizeHint().height();
}

// A part as wide as the row when it wraps; at its ideal width otherwise.
int stackedWidth(const QWidget& part, int width) {
  return part.hasHeightForWidth() ? width : std::min(part.sizeHint().width(), width);
}

}  // namespace

TarnAdaptiveRow::TarnAdaptiveRow(QWidget* leading, QWidget* trailing, TarnAdaptiveRowSpacing spacing, QWidget* parent)
    : QWidget(parent), leading_(leading), trailing_(trailing), spacing_(spacing) {
  // Reparenting hands ownership to the row. The leading part is used without a null test
  // throughout, so it must not be null.
  leading_->setParent(this);
  if (trailing_) trailing_->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// isHidden can be false while an ancestor is not yet shown, when isVisible would be false, so the
// row can be measured with both parts before it first appears.
bool TarnAdaptiveRow::hasTrailing() const { return trailing_ && !trailing_->isHidden(); }

bool TarnAdaptiveRow::fitsInOneRow(int width) const {
  int needed = leading_->sizeHint().width();
  if (hasTrailing()) needed += spacing_.spacing + trailing_->sizeHint().width();
  // An exact fit counts: 200 + 8 + 92 needs 300, so a width of 300 gives one row and 299 stacks
  // the parts.
  return needed <= width;
}

int TarnAdaptiveRow::heightForWidth(int width) const {
  if (!hasTrailing()) return heightAt(*leading_, width);
  if (fitsInOneRow(width)) {
    // Side by side, each part keeps its ideal width, so a wrapping leading part is measured there
    // and not at the row's width.
    return std::max(heightAt(*leading_, leading_->sizeHint().width()), trailing_->sizeHint().height());
  }
  return heightAt(*leading_, stackedWidth(*leading_, width)) + spacing_.lineSpacing +
         heightAt(*trailing_, stackedWidth(*trailing_, width));
}

QSize TarnAdaptiveRow::sizeHint() const {
  int width = leading_->sizeHint().width();
  if (hasTrailing()) width += spacing_.spacing + trailing_->sizeHint().width();
  // This width is exactly what fitsInOneRow needs, so the height is that of the single row.
  return {width, heightForWidth(width)};
}

QSize TarnAdaptiveRow::minimumSizeHint() const {
  // As narrow as either part allows when stacked.
  int width = leading_->minimumSizeHint().width();
  if (hasTrailing()) width = std::max(width, trailing_->minimumSizeHint().width());
  // The height needed depends on the width, so no minimum is claimed here and heightForWidth
  // answers instead.
  return {width, 0};
}

bool TarnAdaptiveRow::event(QEvent* event) {
  // A part that changes its size, or is shown or hidden, asks its parent to lay
  // out again.
  if (event->type() == QEvent::LayoutRequest) {
    // updateGeometry tells the parent layout that the hints have changed. Placing at once is still
    // needed, because a row that keeps its size gets no resize event.
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

void TarnAdaptiveRow::resizeEvent(QResizeEvent*) { place(); }

void TarnAdaptiveRow::place() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Positions are worked out left to right and mirrored here: in a 300 wide row, a part 80 wide at
  // x = 0 lands at 220 in a right-to-left layout.
  auto put = [&](QWidget& part, int x, int y, int w, int h) { part.setGeometry(rtl ? width() - x - w : x, y, w, h); };
  if (!hasTrailing()) {
    put(*leading_, 0, 0, stackedWidth(*leading_, width()), height());
    return;
  }
  if (fitsInOneRow(width())) {
    const int leadingWidth = leading_->sizeHint().width();
    const int leadingHeight = heightAt(*leading_, leadingWidth);
    const QSize trailing = trailing_->sizeHint();
    put(*leading_, 0, (height() - leadingHeight) / 2, leadingWidth, leadingHeight);
    put(*trailing_, width() - trailing.width(), (height() - trailing.height()) / 2, trailing.width(),
        trailing.height());
    return;
  }
  // The second part's y is built from the first part's height at its stacked width, the same sum
  // that heightForWidth returns.
  const int leadingWidth = stackedWidth(*leading_, width());
  const int leadingHeight = heightAt(*leading_, leadingWidth);
  put(*leading_, 0, 0, leadingWidth, leadingHeight);
  const int trailingWidth = stackedWidth(*trailing_, width());
  put(*trailing_, 0, leadingHeight + spacing_.lineSpacing, trailingWidth, heightAt(*trailing_, trailingWidth));
}

}  // namespace tarnkit
