// The fonts and icons installed for the views must draw everything the views
// show: after the font fallback no character of any text they paint may come
// out as the missing-glyph box, and no symbol they name may lack an image. The
// texts are caught where they are painted, page by page of the kit gallery (which
// shows every view of the kit), in each language checked here.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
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

struct DrawnText {
  QString text;
  QFont font;
};

// A paint engine that draws nothing and keeps each text item painted on it, with
// the font it was painted in.
class TextRecordingEngine final : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override {
    if (!item.text().isEmpty()) texts.push_back({item.text(), item.font()});
  }
  Type type() const override { return QPaintEngine::User; }

  std::vector<DrawnText> texts;
};

class TextRecorder final : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<DrawnText>& texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return QPaintDevice::metric(metric);
    }
  }

 private:
  QSize size_;
  mutable TextRecordingEngine engine_;
};

// Every text one gallery page paints, its open popovers and menus included.
std::vector<DrawnText> textsOfPage(const kitgallery::GalleryEntry& entry, TarnLanguage language) {
  std::unique_ptr<QWidget> page = entry.make({.language = language});
  tarnLocaleEnvironment(*page, language);
  tarnContentLayoutDirection(*page, language);
  if (!page->testAttribute(Qt::WA_Resized)) page->adjustSize();
  page->setAttribute(Qt::WA_DontShowOnScreen);
  page->show();
  QApplication::processEvents();
  std::vector<DrawnText> texts;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    // An effect (the dimming of a disabled button) paints its widget into a
    // pixmap first, out of the recorder's sight; switched off, it draws directly.
    for (QWidget* widget : window->findChildren<QWidget*>())
      if (widget->graphicsEffect() != nullptr) widget->graphicsEffect()->setEnabled(false);
    TextRecorder recorder(window->size());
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
    for (const DrawnText& drawn : textsOfPage(entry, language)) {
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
  TextRecorder recorder(label.size());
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
  for (const DrawnText& drawn : textsOfPage(*receipt, TarnLanguage::en)) {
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
