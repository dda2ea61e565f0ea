/*
 * Creates the provider tiles, the key entry and the credits hint once; `update` then sets their
 * texts, colours and visibility from the card's configuration, options and UI state. Presses on
 * the tiles, the save button and the clear button are passed to the card, so this section neither
 * stores a key nor changes the provider itself. A typed key goes into the card's UI state on each
 * edit, which is where it waits until `saveAPIKey` is called without arguments. The connect and
 * clear buttons exist only if their callbacks were set at construction, so their pointers are
 * tested before use.
 */
#include "TarnKit/UI/AISettings/TarnAIOwnKeySection.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassInputField.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Design/TarnWrappingPlaceholderField.hpp"
#include "TarnKit/UI/AISettings/TarnAIDisclosureCard.hpp"
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

using Tokens = TarnGlassTokens;

// The returned views point at string literals and stay valid for good. The empty view is reached
// only for a value outside the enum.
std::string_view iconOf(TarnAIProvider provider) {
  switch (provider) {
    case TarnAIProvider::tarnHouseCredits: return "sparkles";
    case TarnAIProvider::openAI: return "key.fill";
    case TarnAIProvider::ollamaLocal: return "desktopcomputer";
  }
  return {};
}

}  // namespace

// Lays out the section from top to bottom without its language-dependent texts, which `update`
// fills in. The handlers use `card_` at the time of a click, so the card must outlive the section.
TarnAIOwnKeySection::TarnAIOwnKeySection(TarnAIUnifiedSettingsCard& card, QWidget* parent)
    : QWidget(parent), card_(card) {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 11);

  auto* intro = new QHBoxLayout;
  intro_ = tarnLabel(QString(), tarnSystemFont(11.5), Tokens::textSecondary(), true);
  intro->addWidget(intro_, 1);
  // Tested once, while the section is built: a callback that is set later does not add the button.
  if (card_.options().onConnectTarnMind) {
    connect_ = new TarnButton({.symbolName = "bolt.fill", .font = tarnSystemFont(11.5, QFont::DemiBold)},
                              TarnGlassButtonStyle{.isActive = false});
    connect_->setObjectName(QStringLiteral("aiConnectTarnMind"));
    // Calls the option without testing it again, so the callback must stay set for as long as this
    // button exists.
    connect(connect_, &QAbstractButton::clicked, this, [this] { card_.options().onConnectTarnMind(); });
    intro->addWidget(connect_);
  }
  column->addLayout(intro);

  auto* tileRow = new QHBoxLayout;
  tileRow->setSpacing(8);
  // This order is the order of the tiles from left to right. The loop below indexes the list by
  // the size of `tiles_`, so the two must have the same length.
  const TarnAIProvider providers[] = {TarnAIProvider::tarnHouseCredits, TarnAIProvider::openAI,
                                      TarnAIProvider::ollamaLocal};
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    Tile& tile = tiles_[i];
    tile.provider = providers[i];
    tile.button = new TarnShapeButton;
    tile.button->setObjectName(QStringLiteral("aiProvider-") +
                               QString::fromUtf8(platform::rawValue(tile.provider).data()));
    tile.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* label = new QVBoxLayout(tile.button);
    label->setContentsMargins(10, 10, 10, 10);
    label->setSpacing(4);
    auto* icons = new QHBoxLayout;
    icons->setSpacing(6);
    tile.icon = new QLabel;
    tile.check = new TarnSymbolView("checkmark.circle.fill", 12, card_.options().accentColor);
    icons->addWidget(tile.icon);
    icons->addStretch();
    icons->addWidget(tile.check);
    label->addLayout(icons);
    tile.title = tarnLabel(QString(), tarnSystemFont(12, QFont::DemiBold), Tokens::textPrimary());
    tile.subtitle = tarnLabel(QString(), tarnSystemFont(10.5), Tokens::textSecondary());
    label->addWidget(tile.title);
    label->addWidget(tile.subtitle);
    // Runs once the tile's labels and icons are in place, because it reaches only existing
    // children. Presses on them then go to the tile's button.
    for (QWidget* child : tile.button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The provider is copied into the handler, so the click does not depend on the loop's
    // reference to the tile.
    connect(tile.button, &QAbstractButton::clicked, this,
            [this, provider = tile.provider] { card_.selectProvider(provider); });
    // Equal stretch factors share the width of the row evenly among the tiles.
    tileRow->addWidget(tile.button, 1);
  }
  column->addLayout(tileRow);

  divider_ = tarnDivider();
  column->addWidget(divider_);
  keyBlock_ = makeKeyBlock();
  column->addWidget(keyBlock_);
  creditsHint_ = makeCreditsHint();
  column->addWidget(creditsHint_);

  // Hands the finished content to a collapsible frame tied to `showOwnKeySection`, the flag that
  // `update` passes back to the frame.
  frame_ = card_.disclosureCard(*this, content, &TarnAIUnifiedSettingsUIState::showOwnKeySection, "aiOwnKey");
}

// Gathers the header, the entry row and the feedback line in one widget, so that `update` can show
// or hide them with a single call.
QWidget* TarnAIOwnKeySection::makeKeyBlock() {
  auto* block = new QWidget;
  auto* column = tarnColumnLayout(*block, 6);

  auto* header = new QHBoxLayout;
  keyHeader_ = tarnLabel(QString(), tarnSystemFont(11.5, QFont::DemiBold), Tokens::textSecondary());
  header->addWidget(keyHeader_);
  header->addStretch();
  savedLabel_ = new QWidget;
  savedLabel_->setObjectName(QStringLiteral("aiKeySaved"));
  auto* saved = tarnRowLayout(*savedLabel_, 4);
  saved->addWidget(new TarnSymbolView("checkmark.shield.fill", 11, Tokens::success()));
  savedText_ = tarnLabel(QString(), tarnSystemFont(11, QFont::Medium), Tokens::success());
  saved->addWidget(savedText_);
  header->addWidget(savedLabel_);
  column->addLayout(header);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // A long placeholder (the saved-key notice) wraps in a narrow card.
  keyField_ = new TarnWrappingPlaceholderField;
  keyField_->setObjectName(QStringLiteral("aiKeyField"));
  // Masks the characters on screen only; `text()` still returns the key as typed, which the
  // handler below relies on.
  keyField_->setEchoMode(QLineEdit::Password);
  tarnGlassInputField(*keyField_, {.cornerRadius = 9, .horizontalPadding = 10, .verticalPadding = 7});
  // The handler enables the save button directly and does not rebuild the card, so typing does not
  // redraw it. It uses `save_`, which is created further down; that works because the member is
  // read when the user types, not when the connection is made.
  connect(keyField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    card_.uiState().apiKeyInput = text.toStdString();
    // A key made only of spaces counts as empty and leaves the button disabled.
    save_->setEnabled(!platform::text::trimmed(card_.uiState().apiKeyInput).empty());
  });
  row->addWidget(keyField_, 1);
  save_ = new TarnButton({}, TarnPrimaryButtonStyle{});
  save_->setObjectName(QStringLiteral("aiKeySave"));
  connect(save_, &QAbstractButton::clicked, this, [this] { card_.saveAPIKey(); });
  row->addWidget(save_);
  // As with the connect button, the callback is looked at only while building. Without it `clear_`
  // has to stay null, which `updateKeyBlock` tests.
  if (card_.options().onClearAPIKey) {
    clear_ = new TarnButton({}, TarnGlassButtonStyle{.isActive = false});
    clear_->setObjectName(QStringLiteral("aiKeyClear"));
    connect(clear_, &QAbstractButton::clicked, this, [this] { card_.clearAPIKey(); });
    row->addWidget(clear_);
  }
  column->addLayout(row);

  // The success colour is only a start value; `updateKeyBlock` recolours the line to fit the
  // message.
  feedback_ = tarnLabel(QString(), tarnSystemFont(11), Tokens::success(), true);
  feedback_->setObjectName(QStringLiteral("aiKeyFeedback"));
  column->addWidget(feedback_);
  return block;
}

// Creates the icon and text empty, since both depend on whether the user is signed in;
// `updateCreditsHint` fills them.
QWidget* TarnAIOwnKeySection::makeCreditsHint() {
  auto* hint = new QWidget;
  hint->setObjectName(QStringLiteral("aiCreditsHint"));
  auto* row = tarnRowLayout(*hint, 6);
  hintIcon_ = new QLabel;
  hintIcon_->setObjectName(QStringLiteral("aiCreditsHintIcon"));
  hintText_ = tarnLabel(QString(), tarnSystemFont(11.5), Tokens::textSecondary(), true);
  hintText_->setObjectName(QStringLiteral("aiCreditsHintText"));
  row->addWidget(hintIcon_);
  row->addWidget(hintText_, 1);
  return hint;
}

// Brings the whole section in line with the card and can be repeated at will, as it creates no
// widgets. The parts that end up hidden are refreshed too, so their contents are current when they
// appear.
void TarnAIOwnKeySection::update() {
  frame_->update(QString::fromStdString(card_.t("Use my own API key / provider (Optional)",
                                                "Kendi API anahtarımı kullanmak istiyorum (İsteğe bağlı)")),
                 card_.uiState().showOwnKeySection);
  intro_->setText(QString::fromStdString(
      card_.t("Choose whether to use Tarnhouse Credits, your own API key, or local Ollama.",
              "Tarnhouse kredisi yerine kendi API anahtarınızı veya yerel Ollama motorunu seçebilirsiniz.")));
  if (connect_)
    connect_->setLabel({.title = QString::fromStdString(card_.t("Connect TarnMind", "TarnMind Bağla")),
                        .symbolName = "bolt.fill",
                        .font = tarnSystemFont(11.5, QFont::DemiBold)});
  updateTiles();
  const TarnAIProvider provider = card_.config().provider;
  // The own-key provider shows the divider and the key block, credits show the hint, and local
  // Ollama shows neither, as it needs no key.
  divider_->setVisible(provider == TarnAIProvider::openAI);
  keyBlock_->setVisible(provider == TarnAIProvider::openAI);
  creditsHint_->setVisible(provider == TarnAIProvider::tarnHouseCredits);
  updateKeyBlock();
  updateCreditsHint();
}

// Restyles the existing tiles in place, so their click connections stay intact. The configured
// provider decides which tile is selected, so a click shows here only after the card's
// configuration has changed.
void TarnAIOwnKeySection::updateTiles() {
  const QColor accent = card_.options().accentColor;
  const TarnAIProvider current = card_.config().provider;
  for (Tile& tile : tiles_) {
    const bool selected = tile.provider == current;
    tile.button->setShape(
        TarnShapeStyle::roundedRectangle(10, selected ? Tokens::surface3() : Tokens::surface1(),
                                         selected ? tarnWithOpacity(accent, 0.85) : Tokens::borderSubtle()));
    tile.button->setChecked(selected);
    tile.icon->setPixmap(
        tarnSymbolPixmap(iconOf(tile.provider), tarnSymbolSize(12), selected ? accent : Tokens::textSecondary()));
    tile.check->setVisible(selected);
    switch (tile.provider) {
      case TarnAIProvider::tarnHouseCredits:
        tile.title->setText(QString::fromStdString(card_.t("Tarnhouse Credits", "Tarnhouse Kredisi")));
        tile.subtitle->setText(QString::fromStdString(TarnCreditsAccountManager::portalHost()));
        break;
      case TarnAIProvider::openAI:
        tile.title->setText(QString::fromStdString(card_.t("Own API Key", "Kendi Anahtarım")));
        tile.subtitle->setText(QString::fromStdString(card_.t("OpenAI / Compatible", "OpenAI / Uyumlu")));
        break;
      case TarnAIProvider::ollamaLocal:
        tile.title->setText(QString::fromStdString(card_.t("Local Ollama", "Yerel Ollama")));
        tile.subtitle->setText(QString::fromStdString(card_.t("Free · Offline", "Ücretsiz · Çevrimdışı")));
        break;
    }
    // Keeps the button's own text equal to the title label. Qt's accessibility support uses a
    // button's text as its name by default, and the labels inside are separate widgets.
    tile.button->setText(tile.title->text());
  }
}

// One saved flag steers the saved mark, the placeholder and the clear button, so the three agree.
// The stored key itself is never put into the field; the field shows only what is being typed.
void TarnAIOwnKeySection::updateKeyBlock() {
  const TarnAIUnifiedSettingsUIState& state = card_.uiState();
  const bool saved = card_.options().hasSavedAPIKey;
  keyHeader_->setText(QString::fromStdString(card_.t("API Key (macOS Keychain)", "API Anahtarı (macOS Keychain)")));
  savedLabel_->setVisible(saved);
  savedText_->setText(QString::fromStdString(card_.t("Saved securely", "Güvenle kayıtlı")));
  keyField_->setPlaceholder(
      saved ? QString::fromStdString(card_.t("Saved in Keychain — enter a new key to replace…",
                                             "Keychain'de kayıtlı — değiştirmek için yeni anahtar girin…"))
            : QStringLiteral("sk-…"));
  // Writes the field only when it differs from the state, because `setText` would move the cursor
  // to the end while the user types. This is also how the field empties after the card has cleared
  // `apiKeyInput`.
  if (keyField_->text().toStdString() != state.apiKeyInput)
    keyField_->setText(QString::fromStdString(state.apiKeyInput));
  save_->setLabel({.title = QString::fromStdString(card_.t("Save Key", "Kaydet"))});
  // `setText` does not emit `textEdited`, so the handler on the field does not run for the change
  // above and the button's state has to be worked out again here.
  save_->setEnabled(!platform::text::trimmed(state.apiKeyInput).empty());
  if (clear_) {
    clear_->setLabel({.title = QString::fromStdString(card_.t("Clear", "Temizle"))});
    // Clearing is offered only while a key is saved.
    clear_->setVisible(saved);
  }
  // Without a message the line is both hidden and emptied, so no old text stays behind. The error
  // flag only picks the colour and has no visible effect until there is a message.
  feedback_->setVisible(state.apiKeyFeedback.has_value());
  feedback_->setText(state.apiKeyFeedback ? QString::fromStdString(*state.apiKeyFeedback) : QString());
  tarnSetTextColour(*feedback_, state.apiKeyFeedbackIsError ? Tokens::danger() : Tokens::success());
}

void TarnAIOwnKeySection::updateCreditsHint() {
  // A card without a credits store counts as signed out. The store is tested first, so it is not
  // dereferenced when absent.
  const bool signedIn = card_.options().creditsStore && card_.options().creditsStore->isSignedIn.get();
  hintIcon_->setPixmap(tarnSymbolPixmap(signedIn ? "checkmark.seal.fill" : "info.circle", tarnSymbolSize(12),
                                        signedIn ? Tokens::success() : card_.options().accentColor));
  hintText_->setText(QString::fromStdString(
      signedIn ? card_.t("Connected automatically with your Tarnhouse account.",
                         "Tarnhouse hesabınızla otomatik olarak çalışır.")
               : card_.t("Sign in to Tarnhouse above — no separate API key needed.",
                         "Yukarıdan Tarnhouse hesabınıza giriş yapın — ayrıca API anahtarı gerekmez.")));
}

}  // namespace tarnkit
