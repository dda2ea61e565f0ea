/*
 * Puts a header button and the content into one column inside a glass card and restyles them when
 * told to. A press leaves the card as it is and only runs the owner's callback; the look changes
 * once the owner passes its flag back through `update`. Until that first call the card is closed
 * and has no title.
 */
#include "TarnKit/UI/AISettings/TarnAIDisclosureCard.hpp"

#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarnkit {

TarnAIDisclosureCard::TarnAIDisclosureCard(QWidget* content, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), content_(content) {
  auto* inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(0, 0, 0, 0);

  // No shape: the whole header row takes the press.
  header_ = new TarnShapeButton(TarnShapeStyle::roundedRectangle(0, QColor(Qt::transparent)));
  header_->setObjectName(QStringLiteral("disclosureHeader"));
  header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = tarnRowLayout(*header_, 7);
  chevron_ = new QLabel;
  chevron_->setFixedWidth(12);
  chevron_->setAlignment(Qt::AlignCenter);
  // Lets mouse events fall through to the header button, so a press on the chevron or title counts
  // as a press on the header.
  chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
  title_ = tarnLabel(QString(), tarnSystemFont(12, QFont::DemiBold), TarnGlassTokens::textSecondary());
  title_->setObjectName(QStringLiteral("disclosureTitle"));
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(chevron_);
  row->addWidget(title_, 1);
  // The callback moves into the connection, which ends with this card. An empty callback makes the
  // press do nothing.
  connect(header_, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] {
    if (onToggle) onToggle();
  });
  column_->addWidget(header_);
  // Adding the content to this column makes `inner` its parent, which is how the card comes to own
  // it.
  column_->addWidget(content_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TarnGlassCard({.padding = 12, .cornerRadius = 14}, inner));
  update(QString(), false);
}

// This name hides QWidget's own `update` overloads, so a plain repaint request through this type
// has to name the base class.
void TarnAIDisclosureCard::update(const QString& title, bool isExpanded) {
  expanded_ = isExpanded;
  column_->setSpacing(isExpanded ? 12 : 0);
  content_->setVisible(isExpanded);
  chevron_->setPixmap(tarnSymbolPixmap(isExpanded ? "chevron.down" : "chevron.right", tarnSymbolSize(10.5),
                                       TarnGlassTokens::textSecondary()));
  title_->setText(title);
  tarnSetTextColour(*title_, isExpanded ? TarnGlassTokens::textPrimary() : TarnGlassTokens::textSecondary());
}

}  // namespace tarnkit
