/*
 * Builds the search field, the chip area and the scroll area once, then refills the chips and rows
 * from the card's state on each `update`. Input travels through the card: a handler writes the
 * query or category into the shared UI state and asks for a rebuild, or hands a chosen row to the
 * card. The filter lives in that state and not here, so `update` needs nothing but the rows, the
 * language and the card. Chips and rows are replaced, not restyled, and a click on one of them can
 * lead to its own replacement, which is why old widgets go through `tarnDiscardWidget`.
 */
#include "TarnKit/UI/AISettings/TarnAIModelListSection.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/ZivuZoveLayout.hpp"
#include "TarnKit/UI/AISettings/TarnAIDisclosureCard.hpp"
#include "TarnKit/UI/AISettings/TarnAIModelRowChips.hpp"
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

using Tokens = TarnGlassTokens;

// Resolves a tint role to a colour; only the accent comes from the card, the rest are design
// tokens. The switch has no default, so a compiler that checks enum switches can report a role
// added later. The last return covers values outside the enum.
QColor tintColour(TarnChipTint tint, const QColor& accent) {
  switch (tint) {
    case TarnChipTint::success: return Tokens::success();
    case TarnChipTint::warning: return Tokens::warning();
    case TarnChipTint::danger: return Tokens::danger();
    case TarnChipTint::textSecondary: return Tokens::textSecondary();
    case TarnChipTint::accent: return accent;
  }
  return accent;
}

// The small capsule label of the rows.
TarnCapsuleLabel* chip(const std::string& text, const QColor& tint) {
  // The fill is the text colour at 14% opacity, so one tint sets the whole look of the chip.
  return new TarnCapsuleLabel(QString::fromStdString(text), {.font = tarnSystemFont(10, QFont::Medium),
                                                             .foreground = tint,
                                                             .fill = tarnWithOpacity(tint, 0.14),
                                                             .horizontalPadding = 6,
                                                             .verticalPadding = 2});
}

}  // namespace

// Creates the lasting widgets only. Title, placeholder, chips, rows and the empty notice get their
// contents from the first `update`, and the handlers connected here reach the state through
// `card_`, which must outlive this section.
TarnAIModelListSection::TarnAIModelListSection(TarnAIUnifiedSettingsCard& card, QWidget* parent)
    : QWidget(parent), card_(card) {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 10);

  auto* searchRow =
      new TarnShapeBackground(TarnShapeStyle::roundedRectangle(9, Tokens::surface2(), Tokens::borderSubtle()));
  auto* search = new QHBoxLayout(searchRow);
  search->setContentsMargins(10, 7, 10, 7);
  search->setSpacing(6);
  search->addWidget(new TarnSymbolView("magnifyingglass", 12, Tokens::textMuted()));
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("aiModelSearch"));
  search_->setFrame(false);
  search_->setFont(tarnSystemFont(12));
  QPalette palette = search_->palette();
  palette.setColor(QPalette::Text, Tokens::textPrimary());
  // A transparent base lets the rounded background of the search row show through the field.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::PlaceholderText, Tokens::textMuted());
  search_->setPalette(palette);
  // Qt emits `textEdited` for the user's edits but not for `setText`, so when `update` writes the
  // query back into the field it does not set off another rebuild.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    card_.uiState().searchQuery = text.toStdString();
    card_.rebuild();
  });
  search->addWidget(search_, 1);
  clearSearch_ = tarnSymbolButton("xmark.circle.fill", 12, Tokens::textMuted());
  clearSearch_->setObjectName(QStringLiteral("aiModelSearchClear"));
  // Clears the stored query only. The field is emptied when `update` finds that its text differs
  // from the state.
  connect(clearSearch_, &QAbstractButton::clicked, this, [this] {
    card_.uiState().searchQuery.clear();
    card_.rebuild();
  });
  search->addWidget(clearSearch_);
  column->addWidget(searchRow);

  chips_ = new QWidget;
  chipFlow_ = new ZivuZoveLayout({.spacing = 6, .lineSpacing = 6}, chips_);
  chipFlow_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(chips_);

  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("aiModelList"));
  tarnGlassScrollArea(*list_);
  // The content follows the width of the viewport, which it has to do because the horizontal
  // scroll bar is switched off.
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar kept on, the width left for the rows does not depend on how many of them match
  // the filter.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setMinimumHeight(160);
  list_->setMaximumHeight(260);
  column->addWidget(list_);

  empty_ = tarnLabel(QString(), tarnSystemFont(11.5), Tokens::textMuted());
  empty_->setObjectName(QStringLiteral("aiModelListEmpty"));
  empty_->setContentsMargins(0, 12, 0, 12);
  column->addWidget(empty_);

  // The pointer to member names the UI state flag that belongs to this frame; `update` reads the
  // same flag to draw it open or closed.
  frame_ = card_.disclosureCard(*this, content, &TarnAIUnifiedSettingsUIState::showAllModels, "aiAllModels");
}

// Recreates the filter chips. Font, colours and border are given to each button when it is
// constructed, so a changed selection or language means new buttons.
void TarnAIModelListSection::rebuildChips(TarnLanguage language) {
  // `takeAt` releases the layout item but leaves its widget alive, so both need disposing of. The
  // loop ends when the empty layout returns null.
  while (QLayoutItem* item = chipFlow_->takeAt(0)) {
    tarnDiscardWidget(item->widget());
    delete item;
  }
  const TarnAIModelFilterCategory selected = card_.uiState().selectedCategory;
  for (TarnAIModelFilterCategory category : allFilterCategories) {
    const bool isSelected = category == selected;
    TarnShapeStyle capsule = TarnShapeStyle::capsule(isSelected ? card_.options().accentColor : Tokens::surface2(),
                                                     isSelected ? std::nullopt : std::optional(Tokens::borderSubtle()));
    const QFont font = tarnSystemFont(11, isSelected ? QFont::DemiBold : QFont::Medium);
    auto* button = new TarnButton(
        {.title = QString::fromStdString(title(category, language)), .font = font},
        TarnPlainButtonStyle{.fixedLook = {.font = font,
                                           .foreground = isSelected ? tarnBlack(0.9) : Tokens::textPrimary(),
                                           .horizontalPadding = 10,
                                           .verticalPadding = 4.5,
                                           .background = capsule}});
    // The raw value is read up to a terminating zero, so the category names must be
    // zero-terminated, as string literals are.
    button->setObjectName(QStringLiteral("aiFilter-") + QString::fromUtf8(platform::rawValue(category).data()));
    button->setCursor(Qt::PointingHandCursor);
    // Captures the category by value, because the loop variable is gone by the time of a click.
    connect(button, &QAbstractButton::clicked, this, [this, category] {
      card_.uiState().selectedCategory = category;
      card_.rebuild();
    });
    chipFlow_->addWidget(button);
  }
}

// Redraws the section from `rows` and the UI state. The title counts all rows, not the matches:
// with 40 rows of which 3 pass the filter, it still says 40.
void TarnAIModelListSection::update(const std::vector<TarnUnifiedModelRowItem>& rows, TarnLanguage language) {
  const TarnAIUnifiedSettingsUIState& state = card_.uiState();
  frame_->update(
      QString::fromStdString(card_.t("Browse & search all models (" + std::to_string(rows.size()) + " models)",
                                     "Tüm modelleri gör ve ara (" + std::to_string(rows.size()) + " model)")),
      state.showAllModels);
  // `setText` moves the cursor to the end, so the field is written only when it differs from the
  // state. While the user types the two are equal and the cursor stays where it is.
  if (search_->text().toStdString() != state.searchQuery) search_->setText(QString::fromStdString(state.searchQuery));
  search_->setPlaceholderText(QString::fromStdString(
      card_.t("Search models (ChatGPT, Claude, Gemini, free…)", "Model ara (ChatGPT, Claude, Gemini, ücretsiz…)")));
  clearSearch_->setVisible(!state.searchQuery.empty());
  rebuildChips(language);

  // Holds pointers into `rows`, which stay valid because the vector does not change during this
  // call. They must not be kept beyond it; `makeRow` copies what its click handler needs.
  std::vector<const TarnUnifiedModelRowItem*> visible;
  for (const TarnUnifiedModelRowItem& row : rows)
    if (row.matches(state.selectedCategory, state.searchQuery)) visible.push_back(&row);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(6);
  for (const TarnUnifiedModelRowItem* row : visible) column->addWidget(makeRow(*row, language));
  // Keeps the rows at the top when they do not fill the height of the list.
  column->addStretch();
  // `setWidget` alone would delete the old content on the spot, which would break if a click on
  // one of its rows led here. Taking the widget out first gives back its ownership, so it can be
  // discarded separately. On the first update there is none, and `takeWidget` returns null.
  tarnDiscardWidget(list_->takeWidget());
  list_->setWidget(content);
  // Has to follow `setWidget`, which turns background filling on for the widget it receives.
  content->setAutoFillBackground(false);
  // The list and the empty notice exclude each other: one is shown exactly when the other is
  // hidden.
  list_->setVisible(!visible.empty());
  empty_->setText(
      QString::fromStdString(card_.t("No models match this filter.", "Bu filtreyle eşleşen model bulunamadı.")));
  empty_->setVisible(visible.empty());
}

// Builds one row as a button with up to three lines: name, badges and vendor; the summary, if
// there is one; and the chips. The selected look is settled here, so a change of model shows only
// after the rows are built again.
QWidget* TarnAIModelListSection::makeRow(const TarnUnifiedModelRowItem& row, TarnLanguage language) {
  const bool selected = card_.isRowSelected(row);
  const QColor accent = card_.options().accentColor;
  auto* button = new TarnShapeButton(
      TarnShapeStyle::roundedRectangle(9, selected ? Tokens::surface3() : Tokens::surface1(),
                                       selected ? tarnWithOpacity(accent, 0.8) : Tokens::borderSubtle()));
  button->setObjectName(QStringLiteral("aiModelRow"));
  button->setText(QString::fromStdString(row.id));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  auto* column = new QVBoxLayout(button);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(5);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(
      tarnLabel(QString::fromStdString(row.displayName), tarnSystemFont(12, QFont::DemiBold), Tokens::textPrimary()));
  if (row.isManagedAutoRouter) top->addWidget(chip(card_.t("Recommended", "Önerilen"), accent));
  if (row.isInstalledLocally) top->addWidget(chip(card_.t("Ready on Mac", "Mac'te Hazır"), Tokens::success()));
  // The stretch pushes the vendor, and the check mark of a selected row, to the right edge.
  top->addStretch();
  top->addSpacing(4);
  top->addWidget(
      tarnLabel(QString::fromStdString(row.vendor), tarnSystemFont(10.5, QFont::Medium), Tokens::textMuted()));
  if (selected) {
    auto* check = new TarnSymbolView("checkmark.circle.fill", 13, accent);
    check->setObjectName(QStringLiteral("aiModelRowCheck"));
    top->addWidget(check);
  }
  column->addLayout(top);

  if (!row.summaryText.empty()) {
    auto* summary =
        tarnLabel(QString::fromStdString(row.summaryText), tarnSystemFont(11), Tokens::textSecondary(), true);
    // Limits the summary to two lines of its font plus a little slack: with a line spacing of 14
    // pixels the maximum is 2 * 14 + 2 = 30.
    summary->setMaximumHeight(2 * QFontMetrics(summary->font()).lineSpacing() + 2);
    column->addWidget(summary);
  }

  auto* chips = new QWidget;
  auto* flow = new ZivuZoveLayout({.spacing = 5, .lineSpacing = 4}, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  // The price chip is there for each row, while the memory and capability chips appear only if
  // their functions return one.
  const TarnRowChip price = tarnPriceChip(row, language);
  auto* priceChip = chip(price.text, tintColour(price.tint, accent));
  priceChip->setObjectName(QStringLiteral("aiPriceChip"));
  flow->addWidget(priceChip);
  if (auto memory = tarnMemoryChip(row)) flow->addWidget(chip(memory->text, tintColour(memory->tint, accent)));
  if (auto capability = tarnCapabilityChip(row, language))
    flow->addWidget(chip(capability->text, tintColour(capability->tint, accent)));
  column->addWidget(chips);
  // Must come after the last child is added, since it reaches only the widgets that exist at this
  // moment, the nested chips included. It lets presses on labels and chips go to the row button.
  for (QWidget* child : button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

  // Captures a copy of the row, because the vector belongs to the caller and may be gone when the
  // click comes.
  connect(button, &QAbstractButton::clicked, this, [this, row] { card_.applyModelSelection(row); });
  return button;
}

}  // namespace tarnkit
