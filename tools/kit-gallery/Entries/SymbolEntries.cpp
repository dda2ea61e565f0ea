// Gallery entry for the symbol table: every mapped symbol at the sizes the views
// use it (11 and 13 points, and large to judge its shape), its name beside it,
// on either side in either writing direction.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace {

using namespace tarnkit;

// One symbol at small, text and large sizes, white on the ground.
class SymbolSample : public QWidget {
 public:
  explicit SymbolSample(std::string_view name) : name_(name) { setFixedSize(84, 36); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor color = TarnGlassTokens::textPrimary();
    const int small = tarnSymbolSize(11), text = tarnSymbolSize(13);
    tarnPaintSymbol(painter, QRectF(0, (height() - small) / 2.0, small, small), name_, color);
    tarnPaintSymbol(painter, QRectF(22, (height() - text) / 2.0, text, text), name_, color);
    tarnPaintSymbol(painter, QRectF(48, 2, 32, 32), name_, color);
  }

 private:
  std::string_view name_;
};

std::unique_ptr<QWidget> makeSymbols(const kitgallery::GalleryContext& context) {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(6);
  constexpr int columns = 3;
  int index = 0;
  for (std::string_view name : tarnSymbolNames()) {
    const int row = index / columns, column = (index % columns) * 2;
    grid->addWidget(new SymbolSample(name), row, column);
    grid->addWidget(tarnLabel(QString::fromUtf8(name.data(), qsizetype(name.size())), tarnSystemFont(11),
                              TarnGlassTokens::textSecondary()),
                    row, column + 1);
    ++index;
  }
  // In a right-to-left page each name sits left of its symbol: it keeps to the
  // right of its cell, beside the symbol, not to the left under the next one.
  tarnAlignLabelsToLeadingEdge(*page, context.language);
  return kitgallery::onGround(page);
}

const kitgallery::GalleryRegistration symbolRegistration({{.name = "symbols", .make = makeSymbols}});

}  // namespace
