// The kit gallery's symbols page is where a person judges whether a symbol
// draws what its name says, so each name must stand beside its own image: right
// of it in a left-to-right language, left of it in a right-to-left one, and
// never nearer the next symbol in the row.
#include "Gallery.hpp"
#include "PaintedTextRecorder.hpp"

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tarnkit {
namespace {

TEST(TarnSymbolsPage, EachNameStandsBesideItsOwnSymbol) {
  const std::vector<kitgallery::GalleryEntry> entries = kitgallery::galleryEntries();
  const auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "symbols"; });
  ASSERT_NE(entry, entries.end());
  for (const TarnLanguage language : {TarnLanguage::en, TarnLanguage::ar}) {
    std::unique_ptr<QWidget> page = kitgallery::showPage(*entry, {.language = language});
    auto* grid = page->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    int names = 0;
    for (int i = 0; i < grid->count(); ++i) {
      auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
      if (label == nullptr) continue;
      int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
      ASSERT_GT(column, 0) << label->text().toStdString();
      const QRect symbol = grid->itemAtPosition(row, column - 1)->widget()->geometry();
      const std::vector<PaintedText> texts = textsPaintedBy(*label);
      ASSERT_EQ(texts.size(), 1u) << label->text().toStdString();
      const QRectF name = texts.front().bounds.translated(label->pos());
      // The grid puts 14 points between a symbol and its name's cell.
      const double gap = language.isRTL() ? symbol.left() - name.right() : name.left() - symbol.right();
      EXPECT_GE(gap, 0) << language.rawValue() << ": " << label->text().toStdString();
      EXPECT_LE(gap, 20) << language.rawValue() << ": " << label->text().toStdString();
      ++names;
    }
    EXPECT_GT(names, 0);
  }
}

}  // namespace
}  // namespace tarnkit
