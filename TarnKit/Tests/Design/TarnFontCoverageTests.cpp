// The fonts and icons installed for the views must draw everything the views
// show: after the font fallback no character of any text they paint may come
// out as the missing-glyph box, and no symbol they name may lack an image. The
// texts are caught where they are painted, page by page of the kit gallery (which
// shows every view of the kit), in each language checked here.
#include "Gallery.hpp"
#include "PaintedTextRecorder.hpp"

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QGraphicsEffect>
#include <QLabel>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// Every text one gallery page paints, its open popovers and menus included.
std::vector<PaintedText> textsOfPage(const kitgallery::GalleryEntry& entry, TarnLanguage language) {
  std::unique_ptr<QWidget> page = kitgallery::showPage(entry, {.language = language});
  std::vector<PaintedText> texts;
  for (QWidget* window : kitgallery::pageWindows(*page)) {
    // An effect (the dimming of a disabled button) paints its widget into a
    // pixmap first, out of the recorder's sight; switched off, it draws directly.
    for (QWidget* widget : window->findChildren<QWidget*>())
      if (widget->graphicsEffect() != nullptr) widget->graphicsEffect()->setEnabled(false);
    PaintedTextRecorder recorder(window->size());
    window->render(&recorder);
    texts.insert(texts.end(), recorder.texts().begin(), recorder.texts().end());
  }
  return texts;
}

// Symbols a view names that have no image of their own are reported here.
class SymbolWarnings {
 public:
  SymbolWarnings() {
    messages().clear();
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (type == QtWarningMsg && context.category != nullptr && std::string(context.category) == "tarnkit.symbols")
        messages().push_back(text.toStdString());
    });
  }
  ~SymbolWarnings() { qInstallMessageHandler(previous_); }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }

 private:
  QtMessageHandler previous_;
};

class TarnViewTextCoverage : public ::testing::TestWithParam<TarnLanguage::Code> {};

TEST_P(TarnViewTextCoverage, EveryTextAndSymbolOfEveryViewDraws) {
  const TarnLanguage language = GetParam();
  SymbolWarnings symbols;
  std::size_t checked = 0;
  for (const kitgallery::GalleryEntry& entry : kitgallery::galleryEntries()) {
    for (const PaintedText& drawn : textsOfPage(entry, language)) {
      ++checked;
      EXPECT_EQ(missingGlyphs(drawn.text, drawn.font), 0)
          << entry.name << " in " << language.rawValue() << ": \"" << drawn.text.toStdString() << "\" in "
          << drawn.font.family().toStdString();
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_EQ(SymbolWarnings::messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, TarnViewTextCoverage,
                         ::testing::Values(TarnLanguage::en, TarnLanguage::tr, TarnLanguage::de, TarnLanguage::ar,
                                           TarnLanguage::hi, TarnLanguage::th, TarnLanguage::ja, TarnLanguage::zhHans),
                         [](const auto& info) {
                           std::string name(TarnLanguage(info.param).rawValue());
                           std::erase(name, '-');
                           return name;
                         });

TEST(TarnViewTextCoverageChecks, TheRecorderSeesWhatAWidgetPaints) {
  QLabel label(QString("Grüße ") + QChar(0xE000));
  label.adjustSize();
  PaintedTextRecorder recorder(label.size());
  label.render(&recorder);
  ASSERT_EQ(recorder.texts().size(), 1u);
  EXPECT_EQ(recorder.texts()[0].text, label.text());
  EXPECT_EQ(missingGlyphs(recorder.texts()[0].text, recorder.texts()[0].font), 1);
}

TEST(TarnViewTextCoverageChecks, ASymbolWithoutAnImageIsReported) {
  SymbolWarnings symbols;
  tarnSymbolPixmap("globe", 16, Qt::white);
  EXPECT_TRUE(SymbolWarnings::messages().empty());
  tarnSymbolPixmap("no.such.symbol", 16, Qt::white);
  EXPECT_EQ(SymbolWarnings::messages().size(), 1u);
}

TEST(TarnViewTextCoverageChecks, TheReceiptCardsCameraIsAmongTheTextsChecked) {
  const auto entries = kitgallery::galleryEntries();
  const auto receipt = std::find_if(entries.begin(), entries.end(),
                                    [](const auto& entry) { return entry.name == "feedback-sheet-receipt"; });
  ASSERT_NE(receipt, entries.end());
  bool sawCamera = false;
  for (const PaintedText& drawn : textsOfPage(*receipt, TarnLanguage::en)) {
    if (drawn.text.contains(QString::fromUcs4(U"\U0001F4F7"))) sawCamera = missingGlyphs(drawn.text, drawn.font) == 0;
  }
  EXPECT_TRUE(sawCamera);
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
