/*
 * Checks a layout that sets items in a row and wraps them onto new lines. Its static measuring and
 * placing functions are tested on bare sizes, then the same rules on real widgets through the Qt
 * layout interface. Measuring and placing differ on purpose in one point: placing forgives an
 * overshoot of up to half a point.
 */
#include "TarnKit/Design/ZivuZoveLayout.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <optional>
#include <vector>

namespace tarnkit {
namespace {

struct MeasureCase {
  const char* name;
  std::vector<QSizeF> items;
  ZivuZoveLayoutSpacing spacing;
  std::optional<qreal> width;
  QSizeF expected;
};

TEST(ZivuZoveLayout, MeasuresWidthsAndWraps) {
  // Spacing counts only between neighbours: 50 + 30 + 40 + 2 x 10 = 140. A finite width is
  // returned as it is, even when the items are narrower or wider. Two items of 50 need 110, so
  // 109.7 gives two lines, 20 + 6 + 20 = 46 high.
  const MeasureCase cases[] = {
      {"empty, finite", {}, {10, 6}, 200, {200, 0}},
      {"empty, open", {}, {10, 6}, std::nullopt, {0, 0}},
      {"open width: one line, no trailing spacing", {{50, 20}, {30, 24}, {40, 10}}, {10, 6}, std::nullopt, {140, 24}},
      {"fits exactly", {{50, 20}, {50, 20}}, {10, 6}, 110, {110, 20}},
      {"overshoot wraps when measuring", {{50, 20}, {50, 20}}, {10, 6}, 109.7, {109.7, 46}},
      {"tallest item sets the line, lineSpacing only between lines",
       {{60, 10}, {60, 30}, {60, 12}, {60, 8}},
       {10, 5},
       130,
       {130, 30 + 5 + 12}},
      {"wider than the width: alone on its line, not shrunk",
       {{20, 10}, {300, 15}, {20, 10}},
       {8, 4},
       100,
       {100, 10 + 4 + 15 + 4 + 10}},
      {"first item wider than the width stays on the first line", {{300, 15}}, {8, 4}, 100, {100, 15}},
  };
  for (const MeasureCase& c : cases) {
    EXPECT_EQ(ZivuZoveLayout::sizeThatFits(c.spacing, c.width, c.items), c.expected) << c.name;
  }
}

TEST(ZivuZoveLayout, PlacingToleratesHalfAPoint) {
  const std::vector<QSizeF> items = {{50, 20}, {50, 20}};
  // The pair needs 110: 0.3 too much stays on the line, while 0.6 too much, below, wraps to y = 20
  // + 6 = 26.
  const auto at1097 = ZivuZoveLayout::placements({10, 6}, QRectF(0, 0, 109.7, 100), items);
  EXPECT_EQ(at1097, (std::vector<QPointF>{{0, 0}, {60, 0}}));
  const auto at1094 = ZivuZoveLayout::placements({10, 6}, QRectF(0, 0, 109.4, 100), items);
  EXPECT_EQ(at1094, (std::vector<QPointF>{{0, 0}, {0, 26}}));
}

TEST(ZivuZoveLayout, PlacesLinesTopAlignedFromTheBoundsOrigin) {
  const std::vector<QSizeF> items = {{40, 10}, {40, 30}, {40, 12}, {200, 5}, {10, 10}};
  const auto corners = ZivuZoveLayout::placements({8, 4}, QRectF(5, 7, 100, 300), items);
  // Each line starts below the tallest item of the one before: 7 + 30 + 4 = 41, 41 + 12 + 4 = 57,
  // 57 + 5 + 4 = 66.
  const std::vector<QPointF> expected = {{5, 7}, {53, 7}, {5, 41}, {5, 57}, {5, 66}};
  EXPECT_EQ(corners, expected);
}

TEST(ZivuZoveLayout, WidgetsGetTheirIdealSizesAndMirrorRightToLeft) {
  QWidget holder;
  auto* layout = new ZivuZoveLayout({.spacing = 10, .lineSpacing = 6}, &holder);
  layout->setContentsMargins(0, 0, 0, 0);
  std::vector<QWidget*> items;
  for (int width : {50, 50, 70}) {
    auto* item = new QWidget;
    item->setFixedSize(width, 20);
    layout->addWidget(item);
    items.push_back(item);
  }
  EXPECT_EQ(layout->sizeHint(), QSize(190, 20));
  EXPECT_EQ(layout->heightForWidth(120), 46);

  holder.resize(120, 46);
  // The holder is never shown, so the layout is run by hand here and again after the direction
  // changes.
  layout->setGeometry(QRect(0, 0, 120, 46));
  EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 50, 20));
  EXPECT_EQ(items[1]->geometry(), QRect(60, 0, 50, 20));
  EXPECT_EQ(items[2]->geometry(), QRect(0, 26, 70, 20));

  holder.setLayoutDirection(Qt::RightToLeft);
  layout->setGeometry(QRect(0, 0, 120, 46));
  // Mirrored, x becomes 120 - x - width: 120 - 0 - 50 = 70, 120 - 60 - 50 = 10 and 120 - 0 - 70 =
  // 50. The lines keep their heights.
  EXPECT_EQ(items[0]->geometry(), QRect(70, 0, 50, 20));
  EXPECT_EQ(items[1]->geometry(), QRect(10, 0, 50, 20));
  EXPECT_EQ(items[2]->geometry(), QRect(50, 26, 70, 20));
}

}  // namespace
}  // namespace tarnkit
