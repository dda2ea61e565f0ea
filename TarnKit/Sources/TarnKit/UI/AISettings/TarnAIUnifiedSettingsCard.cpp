/*
 * Builds a column of five sections and keeps it in step with the host's configuration, the two
 * stores and uiState_. User actions write through the host's binding or change uiState_ and then
 * call rebuild at once, while change notifications go through scheduleRebuild, which merges them
 * into one later pass. In a rebuild the quick picks are made anew, the model list, own-key and
 * advanced sections are updated in place, and the credits section is replaced only for a new
 * language. Showing the card starts a refresh of the stores, whose notifications lead back to a
 * rebuild.
 */
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsCard.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/AISettings/TarnAIAdvancedSettingsSection.hpp"
#include "TarnKit/UI/AISettings/TarnAICreditsAndBudgetSection.hpp"
#include "TarnKit/UI/AISettings/TarnAIDisclosureCard.hpp"
#include "TarnKit/UI/AISettings/TarnAIModelListSection.hpp"
#include "TarnKit/UI/AISettings/TarnAIModelSelection.hpp"
#include "TarnKit/UI/AISettings/TarnAIOwnKeySection.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedCatalogBuilder.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

namespace tarnkit {
namespace {

using Tokens = TarnGlassTokens;

// Holds views, not copies, so the texts assigned in quickPickTile have to be string literals or
// otherwise outlive the building of the tile.
struct TileTexts {
  std::string_view titleEn, titleTr, badgeEn, badgeTr, descriptionEn, descriptionTr;
};

}  // namespace

// The sections and the two placeholder widgets come first, since rebuild uses those pointers
// without checking them. catalogStore is a raw pointer that the card does not own, so it has to
// outlive the card.
TarnAIUnifiedSettingsCard::TarnAIUnifiedSettingsCard(TarnAIUnifiedSettingsCardOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("aiSettingsCard"));
  column_ = tarnColumnLayout(*this, 12);
  // Must stay the first item of the column: rebuildCreditsSection finds its slot by index 0.
  // Without a credits store this empty widget simply remains.
  column_->addWidget(new QWidget);  // the credits section's place
  quickPicksContent_ = new QWidget;
  column_->addWidget(quickPicksContent_);
  modelList_ = new TarnAIModelListSection(*this);
  column_->addWidget(modelList_);
  ownKey_ = new TarnAIOwnKeySection(*this);
  column_->addWidget(ownKey_);
  advanced_ = new TarnAIAdvancedSettingsSection(*this);
  column_->addWidget(advanced_);
  column_->addStretch();

  // Notifications schedule a rebuild instead of running it, so the sections are redrawn after the
  // publisher's call has returned and not in the middle of it.
  if (options_.creditsStore)
    creditsSubscription_ = options_.creditsStore->objectWillChange.subscribe([this] { scheduleRebuild(); });
  if (options_.catalogStore) catalogSubscription_ = options_.catalogStore->subscribe([this] { scheduleRebuild(); });
  languageSubscription_ = uiState_.objectWillChange.subscribe([this] { scheduleRebuild(); });
  rebuild();
}

// Members are destroyed in reverse order of declaration, so the three subscriptions go before the
// uiState_ and options_ they depend on. Keep that order in the header.
TarnAIUnifiedSettingsCard::~TarnAIUnifiedSettingsCard() = default;

// Without a fixed language in the options, the current one is read again on each call, so the next
// rebuild picks up a change.
TarnLanguage TarnAIUnifiedSettingsCard::language() const { return options_.language.value_or(TarnLanguage::current()); }

std::string TarnAIUnifiedSettingsCard::t(std::string_view en, std::string_view tr) const {
  return tarnText(en, tr, std::nullopt, language());
}

std::optional<std::string> TarnAIUnifiedSettingsCard::apiKeyHost() const {
  if (savedFromCardHost_) return savedFromCardHost_;
  return options_.savedAPIKeyHost;
}

// When the key is gone, the host remembered from this card must go too; apiKeyHost prefers it and
// would otherwise still name a host for a key that no longer exists.
void TarnAIUnifiedSettingsCard::setSavedAPIKey(bool hasSavedAPIKey, std::optional<std::string> host) {
  options_.hasSavedAPIKey = hasSavedAPIKey;
  options_.savedAPIKeyHost = std::move(host);
  if (!hasSavedAPIKey) savedFromCardHost_.reset();
  rebuild();
}

bool TarnAIUnifiedSettingsCard::isRowSelected(const TarnUnifiedModelRowItem& row) const {
  return tarnIsRowSelected(row, config());
}

// Without a setter the change is dropped. Callers redraw afterwards from config(), so the card
// shows what the host really holds, not what was asked for.
void TarnAIUnifiedSettingsCard::setConfig(const TarnAIConfig& config) {
  if (options_.config.set) options_.config.set(config);
}

void TarnAIUnifiedSettingsCard::updateConfig(const TarnAIConfig& config) {
  setConfig(config);
  rebuild();
}

void TarnAIUnifiedSettingsCard::applyModelSelection(const TarnUnifiedModelRowItem& row) {
  // Stands in for the catalog when there is no store. It is a named local so that the reference
  // below stays valid through the selection call.
  const TarnAIModelCatalogDocument empty;
  const TarnAIModelCatalogDocument& document = options_.catalogStore ? options_.catalogStore->document() : empty;
  setConfig(tarnModelSelection(row, {.current = config(), .document = document, .apiKeyHost = apiKeyHost()}));
  rebuild();
}

// The outcome depends on whether local discovery has found a model; without a catalog store that
// counts as no. The choice carries both a configuration and a model category, so the list's filter
// moves along with the provider. Feedback about the key is cleared because it belonged to the
// previous provider's state.
void TarnAIUnifiedSettingsCard::selectProvider(TarnAIProvider provider) {
  const bool discovered = options_.catalogStore && !options_.catalogStore->discoveredLocalModels().empty();
  const TarnProviderChoice choice = tarnProviderChoice(provider, discovered);
  setConfig(choice.config);
  uiState_.apiKeyFeedback.reset();
  uiState_.apiKeyFeedbackIsError = false;
  uiState_.selectedCategory = choice.category;
  rebuild();
}

void TarnAIUnifiedSettingsCard::saveAPIKey() {
  // The key is tied to the host of the endpoint configured at this moment. apiKeyHost reports that
  // host from then on, even if the endpoint is changed later.
  const std::string host = tarnEndpointHost(config().endpointURL);
  // A true result only means that the save action was tried, failures included. The error flag has
  // to be checked as well, or a failed save would record a host for a key that was not stored.
  if (tarnSaveAPIKey(uiState_, options_.onSaveAPIKey, host, language()) && !uiState_.apiKeyFeedbackIsError)
    savedFromCardHost_ = host;
  rebuild();
}

void TarnAIUnifiedSettingsCard::clearAPIKey() {
  tarnClearAPIKey(uiState_, options_.onClearAPIKey, language());
  if (!uiState_.apiKeyFeedbackIsError) savedFromCardHost_.reset();
  rebuild();
}

// The flag is passed as a pointer to member, so one function serves sections with different flags.
// The toggle reads the flag at click time and leaves the redrawing to rebuild; the returned frame
// is already laid out in `section`.
TarnAIDisclosureCard* TarnAIUnifiedSettingsCard::disclosureCard(QWidget& section, QWidget* content,
                                                                bool TarnAIUnifiedSettingsUIState::*isExpanded,
                                                                const char* name) {
  auto* frame = new TarnAIDisclosureCard(content, [this, isExpanded] {
    uiState_.*isExpanded = !(uiState_.*isExpanded);
    rebuild();
  });
  frame->setObjectName(QString::fromLatin1(name));
  tarnColumnLayout(section, 0)->addWidget(frame);
  return frame;
}

// Merges bursts: three notifications before the event loop runs again set one timer and cause one
// rebuild. If a direct rebuild comes first, it clears the flag and the waiting timer does nothing.
// With the card as context object, the timer is dropped when the card is destroyed.
void TarnAIUnifiedSettingsCard::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (rebuildPending_) rebuild();
  });
}

void TarnAIUnifiedSettingsCard::rebuild() {
  // Cleared before the work starts, so that a notification arriving during the redraw schedules
  // another pass instead of being swallowed.
  rebuildPending_ = false;
  const TarnLanguage language = this->language();
  tarnLocaleEnvironment(*this, language);
  const TarnAIModelCatalogDocument empty;
  const std::vector<TarnUnifiedModelRowItem> rows =
      options_.catalogStore
          ? TarnUnifiedCatalogBuilder::buildRows(options_.catalogStore->document(),
                                                 options_.catalogStore->discoveredLocalModels(), language)
          : TarnUnifiedCatalogBuilder::buildRows(empty, {}, language);
  rebuildCreditsSection(language);
  rebuildQuickPicks(rows);
  modelList_->update(rows, language);
  ownKey_->update();
  advanced_->update(rows);
  // These two run last so that they also reach the widgets created in this pass, such as the new
  // quick picks.
  tarnContentLayoutDirection(*this, language);
  tarnAlignLabelsToLeadingEdge(*this, language);
}

void TarnAIUnifiedSettingsCard::rebuildCreditsSection(TarnLanguage language) {
  if (!options_.creditsStore) return;
  // The section observes the store itself (its health included); it is made
  // again only when the language it is given changes.
  if (creditsSectionLanguage_ == language && creditsSection_) return;
  creditsSectionLanguage_ = language;
  auto* section = new TarnAICreditsAndBudgetSection(*options_.creditsStore, language, options_.accentColor,
                                                    uiState_.showBudgetEditor);
  section->setObjectName(QStringLiteral("aiCreditsSection"));
  // The first pass replaces the constructor's placeholder, later ones the previous section.
  // replaceWidget hands the old layout item to the caller; deleting the item does not delete its
  // widget, so the widget is fetched from it and discarded first.
  QLayoutItem* old = column_->replaceWidget(column_->itemAt(0)->widget(), section);
  if (old) {
    tarnDiscardWidget(old->widget());
    delete old;
  }
  creditsSection_ = section;
}

void TarnAIUnifiedSettingsCard::rebuildQuickPicks(const std::vector<TarnUnifiedModelRowItem>& rows) {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 11);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(tarnLabel(QString::fromStdString(t("2. Quick Model Selection", "2. Hızlı Model Seçimi")),
                              tarnSystemFont(13.5, QFont::Bold), Tokens::textPrimary()));
  titles->addWidget(
      tarnLabel(QString::fromStdString(t("Not sure which to pick? Auto selects the best model for each task.",
                                         "Emin değilseniz Otomatik seçeneği sizin için en uygun modeli seçer.")),
                tarnSystemFont(11.5), Tokens::textSecondary(), true));
  header->addLayout(titles, 1);
  header->addSpacing(6);
  const QColor accent = options_.accentColor;
  auto* active =
      new TarnCapsuleLabel(QString::fromStdString(t("Active", "Aktif") + ": " + tarnActiveModelLabel(rows, config())),
                           {.font = tarnSystemFont(11, QFont::DemiBold),
                            .foreground = accent,
                            .fill = tarnWithOpacity(accent, 0.14),
                            .border = tarnWithOpacity(accent, 0.35),
                            .horizontalPadding = 9,
                            .verticalPadding = 4});
  active->setObjectName(QStringLiteral("aiActiveModel"));
  header->addWidget(active, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  int index = 0;
  for (const TarnQuickPick& pick : tarnQuickPicks(rows)) {
    // Fills two columns row by row: index 3 goes to row 1, column 1.
    grid->addWidget(quickPickTile(pick), index / 2, index % 2);
    ++index;
  }
  column->addLayout(grid);

  auto* card = new TarnGlassCard({.padding = 16, .cornerRadius = 14}, content);
  card->setObjectName(QStringLiteral("aiQuickPicks"));
  // The old card must still be in the layout here, as it marks the place to fill. Only after the
  // swap is it discarded and the pointer moved to the new card for the next pass.
  QLayoutItem* old = column_->replaceWidget(quickPicksContent_, card);
  delete old;
  tarnDiscardWidget(quickPicksContent_);
  quickPicksContent_ = card;
}

QWidget* TarnAIUnifiedSettingsCard::quickPickTile(const TarnQuickPick& pick) {
  const bool installed = pick.row.isInstalledLocally;
  TileTexts texts{};
  // Stays in force for the automatic and local picks; the other two cases set their own tint.
  QColor badgeTint = Tokens::success();
  const char* name = "";
  switch (pick.kind) {
    case TarnQuickPickKind::automatic:
      texts = {"Auto",
               "Otomatik",
               "Recommended",
               "Önerilen",
               "Picks fast models for simple tasks and strong models for complex ones.",
               "Basit işlerde hızlı, zor işlerde güçlü modeli sizin yerinize kendi seçer."};
      name = "aiQuickPick-auto";
      break;
    case TarnQuickPickKind::fast:
      texts = {"Fast & Economical",
               "Hızlı & Ekonomik",
               "Everyday",
               "Günlük",
               "Great for summaries, quick answers, and everyday tasks.",
               "Özetleme, hızlı yanıtlar ve günlük kullanım için ideal."};
      badgeTint = Tokens::accentCyan();
      name = "aiQuickPick-fast";
      break;
    case TarnQuickPickKind::capable:
      texts = {"Most Capable",
               "En Güçlü",
               "Detailed",
               "Detaylı",
               "Best for deep analysis, coding, and complex multi-step work.",
               "Detaylı analiz, kodlama ve karmaşık görevler için."};
      badgeTint = options_.accentColor;
      name = "aiQuickPick-capable";
      break;
    case TarnQuickPickKind::freeLocal:
      texts = installed ? TileTexts{"Free (Local)",
                                    "Ücretsiz (Yerel)",
                                    "Ready on Mac",
                                    "Mac'te Hazır",
                                    "Runs right on your Mac with zero credits.",
                                    "Kredi harcamadan doğrudan bilgisayarınızda çalışır."}
                        : TileTexts{"Free (Local)",
                                    "Ücretsiz (Yerel)",
                                    "Offline",
                                    "Çevrimdışı",
                                    "Runs free on your Mac when Ollama is open.",
                                    "Ollama kuruluysa kredi harcamadan bilgisayarınızda ücretsiz çalışır."};
      name = "aiQuickPick-local";
      break;
  }
  const bool selected = isRowSelected(pick.row);
  const QColor accent = options_.accentColor;
  auto* tile = new TarnShapeButton(
      TarnShapeStyle::roundedRectangle(11, selected ? tarnWithOpacity(accent, 0.16) : Tokens::surface1(),
                                       selected ? tarnWithOpacity(accent, 0.8) : Tokens::borderSubtle()));
  tile->setObjectName(QString::fromLatin1(name));
  tile->setText(QString::fromStdString(pick.row.displayName));
  tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  tile->setMinimumHeight(84);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(11, 11, 11, 11);
  column->setSpacing(5);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(tarnLabel(QString::fromStdString(t(texts.titleEn, texts.titleTr)),
                           tarnSystemFont(12.5, QFont::DemiBold), Tokens::textPrimary()));
  top->addStretch();
  top->addSpacing(4);
  // Selection overrides both the tint and the text of the badge, so a selected fast pick shows the
  // success colour and not cyan.
  const QColor badgeColour = selected ? Tokens::success() : badgeTint;
  auto* badge = new TarnCapsuleLabel(
      QString::fromStdString(selected ? "✓ " + t("Selected", "Seçili") : t(texts.badgeEn, texts.badgeTr)),
      {.font = tarnSystemFont(10, QFont::DemiBold),
       .foreground = badgeColour,
       .fill = tarnWithOpacity(badgeColour, 0.15),
       .horizontalPadding = 6.5,
       .verticalPadding = 2});
  badge->setObjectName(QStringLiteral("badge"));
  top->addWidget(badge);
  column->addLayout(top);
  auto* description = tarnLabel(QString::fromStdString(t(texts.descriptionEn, texts.descriptionTr)), tarnSystemFont(11),
                                Tokens::textSecondary(), true);
  // Caps the description at two lines plus 2 pixels of slack: a line spacing of 14 gives 30.
  description->setMaximumHeight(2 * QFontMetrics(description->font()).lineSpacing() + 2);
  column->addWidget(description);
  column->addStretch();
  column->addWidget(tarnLabel(QString::fromStdString(pick.row.displayName), tarnSystemFont(10.5, QFont::Medium),
                              Tokens::textMuted()));
  // Lets mouse events over the labels reach the tile itself. It has to follow the layout calls,
  // because the labels become children of the tile only when their layouts are attached to it.
  for (QWidget* child : tile->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

  // The row is captured by value, since `pick` is only borrowed for this call and the click comes
  // later.
  connect(tile, &QAbstractButton::clicked, this, [this, row = pick.row] { applyModelSelection(row); });
  return tile;
}

void TarnAIUnifiedSettingsCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Identifies this showing for the callback below. Showing, hiding and showing again gives 1, 2
  // and 3, so a callback from the first showing is ignored even though the card is visible again.
  const std::uint64_t showing = ++appearance_;
  if (!options_.creditsStore) {
    if (options_.catalogStore) options_.catalogStore->refresh({.discoverLocal = true});
    return;
  }
  // The catalog refresh waits for the account's; hiding the card before then
  // drops it.
  options_.creditsStore->refreshIfStale(tarnCreditsStaleAfterSeconds, [guard = QPointer(this), showing] {
    if (!guard || guard->appearance_ != showing || !guard->options_.catalogStore) return;
    guard->options_.catalogStore->refresh({.discoverLocal = true});
  });
}

void TarnAIUnifiedSettingsCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++appearance_;
}

}  // namespace tarnkit
