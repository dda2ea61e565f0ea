// The fonts installed for the views must draw every language's native name:
// after the font fallback, no character may come out as the missing-glyph box.
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

namespace tarnkit {
namespace {

// Glyph 0 is the missing-glyph box in every font format.
int missingGlyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int missing = 0;
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 glyph : run.glyphIndexes()) missing += glyph == 0;
  return missing;
}

TEST(TarnFontCoverage, EveryNativeNameHasRealGlyphs) {
  for (const QFont& font : {tarnSystemFont(13), tarnSystemFont(11, QFont::DemiBold)}) {
    for (TarnLanguage language : TarnLanguage::allCases()) {
      const QString name = QString::fromStdString(language.displayName());
      EXPECT_EQ(missingGlyphs(name, font), 0) << language.rawValue() << ": " << language.displayName();
    }
  }
}

TEST(TarnFontCoverage, TheCheckSeesAMissingGlyph) {
  // A private-use character no font of ours draws.
  EXPECT_GT(missingGlyphs(QString(QChar(0xE000)), tarnSystemFont(13)), 0);
}

}  // namespace
}  // namespace tarnkit
