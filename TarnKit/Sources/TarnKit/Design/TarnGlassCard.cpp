/*
 * Paints a rounded shape behind a single content widget. Adding the content to the layout makes it
 * a child of the card, and Qt paints children after their parent, so it appears on top.
 */
#include "TarnKit/Design/TarnGlassCard.hpp"

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tarnkit {

TarnGlassCard::TarnGlassCard(Options options, QWidget* content, QWidget* parent)
    : QWidget(parent), options_(options), content_(content) {
  auto* layout = new QVBoxLayout(this);
  const int padding = int(std::lround(options_.padding));
  // Margins are whole pixels, so a padding of 12.5 becomes 13.
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->addWidget(content_);
}

void TarnGlassCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintShape(painter, QRectF(rect()),
                 TarnShapeStyle::roundedRectangle(options_.cornerRadius, TarnGlassTokens::surface1(),
                                                  TarnGlassTokens::borderSubtle()));
}

}  // namespace tarnkit
