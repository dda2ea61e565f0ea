/*
 * Shows the credits account as a card with a header, a body for the signed-in or signed-out state,
 * and a row for the last error. Both a change announced by the store and a click on the budget
 * toggle lead to render, which reads the store again and brings the widgets up to date. render
 * swaps the body only when its kind changes, then lets renderSignedIn fill in the account figures.
 * The pointers set in makeSignedInBody refer to widgets of that body, so they may be used only
 * while bodyIsSignedIn_ is true.
 */
#include "TarnKit/UI/AISettings/TarnAICreditsAndBudgetSection.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetSummaryBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsAuthBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsBalanceText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarnkit {

// Either one is enough: warnings are shown even when the current app has no budget of its own.
bool TarnAICreditsAndBudgetSection::showsBudgetSummary(const TarnCreditsAccountStore& store) {
  return !store.budgetWarnings().empty() || store.currentAppBudget().has_value();
}

TarnAICreditsAndBudgetSection::TarnAICreditsAndBudgetSection(TarnCreditsAccountStore& store, TarnLanguage language,
                                                             QColor accentColor, bool& showBudgetEditor,
                                                             QWidget* parent)
    : QWidget(parent),
      store_(store),
      language_(language),
      accentColor_(accentColor),
      showBudgetEditor_(showBudgetEditor) {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  dot_ = new TarnCreditsDot(9, TarnGlassTokens::textMuted());
  dot_->setObjectName("healthDot");
  header->addWidget(dot_);
  header->addWidget(
      tarnLabel(tarnViewText(language_, "1. Tarnhouse Account (Easiest Way)", "1. Tarnhouse Hesabı (En Kolay Yol)"),
                tarnSystemFont(13.5, QFont::Bold), TarnGlassTokens::textPrimary()));
  header->addStretch();
  refresh_ = tarnCreditsButton(
      tarnViewText(language_, "Refresh", "Yenile"), TarnGlassButtonStyle{}, "refresh", [this] { store_.refresh(); },
      "arrow.clockwise");
  // The label is read, changed and set back as a whole, so the title and symbol given above stay
  // and only the font differs.
  TarnButtonLabel label = refresh_->label();
  label.font = tarnSystemFont(11.5, QFont::Medium);
  refresh_->setLabel(label);
  header->addWidget(refresh_);
  notConnected_ = new TarnCapsuleLabel(tarnViewText(language_, "Not connected", "Bağlı değil"),
                                       {.font = tarnSystemFont(11, QFont::Medium),
                                        .foreground = TarnGlassTokens::textSecondary(),
                                        .fill = TarnGlassTokens::surface2(),
                                        .horizontalPadding = 9,
                                        .verticalPadding = 3});
  notConnected_->setObjectName("notConnected");
  header->addWidget(notConnected_);
  column->addLayout(header);

  // Holds the place of the body between header and error row, so render can replace the body
  // without disturbing its neighbours.
  bodyHolder_ = new QVBoxLayout;
  bodyHolder_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bodyHolder_);

  error_ = new TarnCreditsErrorRow({.inset = 9, .textPoints = 11.5});
  error_->setObjectName("lastError");
  column->addWidget(error_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new TarnGlassCard({.padding = 16, .cornerRadius = 14}, content));
  outer->addStretch();  // more height than the card needs stays below it

  // Subscribing comes after the widgets are made because render uses the header, the holder and
  // the error row.
  storeSubscription_ = store_.objectWillChange.subscribe([this] { render(); });
  // The first draw, which also builds the body, since none exists yet.
  render();
}

// Only builds the widgets, with empty texts for balance, amount and email; renderSignedIn must
// follow to fill them.
QWidget* TarnAICreditsAndBudgetSection::makeSignedInBody() {
  auto* body = new QWidget;
  body->setObjectName("signedInBody");
  auto* column = tarnColumnLayout(*body, 12);

  auto* balanceRow = new QHBoxLayout;
  balanceRow->setSpacing(12);
  auto* figures = new QVBoxLayout;
  figures->setSpacing(3);
  balance_ = tarnLabel({}, tarnSystemFont(21, QFont::Bold), TarnGlassTokens::textPrimary());
  balance_->setObjectName("balance");
  usd_ = tarnLabel({}, tarnSystemFont(12, QFont::Normal), TarnGlassTokens::textSecondary());
  usd_->setObjectName("usd");
  figures->addWidget(tarnBaselineRow({balance_, usd_}, 8));
  email_ = tarnLabel({}, tarnSystemFont(11.5, QFont::Normal), TarnGlassTokens::textSecondary());
  email_->setObjectName("email");
  figures->addWidget(email_);
  balanceRow->addLayout(figures);
  balanceRow->addStretch();

  auto* topUp = tarnCreditsButton(tarnViewText(language_, "Top Up ↗", "Kredi Yükle ↗"), TarnPrimaryButtonStyle{},
                                  "topUp", [this] { store_.openTopUpPage(language_); });
  auto* spending = tarnCreditsButton(tarnViewText(language_, "Spending ↗", "Harcama Özeti ↗"), TarnGlassButtonStyle{},
                                     "spending", [this] { store_.openBudgetsPage(language_); });
  auto* signOut = tarnCreditsButton(tarnViewText(language_, "Sign Out", "Çıkış"), TarnGlassButtonStyle{}, "signOut",
                                    [this] { store_.signOut(); });
  balanceRow->addWidget(tarnButtonFlow({topUp, spending, signOut}, 6), 0, Qt::AlignVCenter);
  column->addLayout(balanceRow);

  // Keeps the summary's place above the editor toggle while renderSignedIn empties and refills it.
  summaryHolder_ = new QVBoxLayout;
  summaryHolder_->setContentsMargins(0, 0, 0, 0);
  summaryHolder_->setSpacing(12);
  column->addLayout(summaryHolder_);

  editorToggle_ = new TarnCreditsDisclosureRow({.spacing = 5,
                                                .chevronPoints = 9.5,
                                                .chevronColor = TarnGlassTokens::textMuted(),
                                                .textPoints = 11.5,
                                                .textWeight = QFont::Medium,
                                                .textColor = TarnGlassTokens::textSecondary()});
  editorToggle_->setObjectName("budgetEditorToggle");
  // The click only flips the flag; opening or closing the editor is left to renderSignedIn, so the
  // flag and the view are matched in one place.
  connect(editorToggle_, &QAbstractButton::clicked, this, [this] {
    showBudgetEditor_ = !showBudgetEditor_;
    render();
  });
  // The toggle has to stay last in this column, because renderSignedIn appends the editor at the
  // end and expects it to land right below.
  column->addWidget(editorToggle_);
  // The editor is made on demand by renderSignedIn, so a new body starts without one even if the
  // flag is already set.
  editor_ = nullptr;
  return body;
}

// Nothing here is refreshed by render: the text is fixed, and the sign-in block gets the store
// itself.
QWidget* TarnAICreditsAndBudgetSection::makeSignedOutBody() {
  auto* body = new QWidget;
  body->setObjectName("signedOutBody");
  auto* column = tarnColumnLayout(*body, 12);
  auto* pitch = tarnLabel(
      tarnViewText(language_, "Use all AI models right away with one account — no API keys or technical setup needed.",
                   "API anahtarı veya teknik kurulum gerekmeden tek hesapla tüm AI modellerini hemen kullanın."),
      tarnSystemFont(12, QFont::Normal), TarnGlassTokens::textSecondary(), true);
  pitch->setObjectName("pitch");
  column->addWidget(pitch);
  auto* auth = new TarnCreditsAuthBlock(store_, accentColor_, language_, /*compact=*/false);
  auth->setObjectName("authBlock");
  column->addWidget(auth);
  return body;
}

void TarnAICreditsAndBudgetSection::render() {
  // The refresh button and the "Not connected" label follow this flag, while the body follows
  // showsSignedInBody, so the two are decided separately.
  const bool signedIn = *store_.isSignedIn;
  dot_->setColor(tarnCreditsHealthColor(store_.healthStatus()));
  refresh_->setVisible(signedIn);
  // The button is busy and disabled for as long as the store refreshes, so a click cannot ask for
  // a second refresh meanwhile.
  refresh_->setBusy(*store_.isRefreshing, /*keepTitle=*/false);
  refresh_->setEnabled(!*store_.isRefreshing);
  notConnected_->setVisible(!signedIn);

  // A new body (and with it fresh editor and sign-in states) only when the kind changes.
  const bool wantSignedIn = TarnCreditsBalanceText::showsSignedInBody(store_);
  // A missing body_ covers the first call. On later calls with the same kind the body stays, so a
  // store change does not wipe what the user is typing in it.
  if (!body_ || wantSignedIn != bodyIsSignedIn_) {
    tarnRemoveAll(*bodyHolder_);
    // The editor sat in the body just removed, so its pointer must go too; otherwise
    // renderSignedIn would take it for an open editor and not build a new one.
    editor_ = nullptr;
    bodyIsSignedIn_ = wantSignedIn;
    body_ = wantSignedIn ? makeSignedInBody() : makeSignedOutBody();
    bodyHolder_->addWidget(body_);
  }
  if (bodyIsSignedIn_) renderSignedIn();
  error_->setMessage(*store_.lastError);
}

// Needs a profile in the store. render calls this only after showsSignedInBody has chosen the
// signed-in body, which also makes the widget pointers used here current.
void TarnAICreditsAndBudgetSection::renderSignedIn() {
  const TarnCreditAccountProfile& profile = **store_.profile;
  balance_->setText(tarnQString(TarnCreditsBalanceText::available(profile, language_)));
  usd_->setText(tarnQString(TarnCreditsBalanceText::usd(profile.availableMicros, language_)));
  const auto email = TarnCreditsBalanceText::email(profile);
  email_->setText(email ? tarnQString(*email) : QString());
  // Without an email the label is hidden, not just emptied, so it leaves no blank line under the
  // balance.
  email_->setVisible(email.has_value());

  // The summary has no state of its own: it is built again from the store.
  tarnRemoveAll(*summaryHolder_);
  if (showsBudgetSummary(store_)) {
    summaryHolder_->addWidget(tarnDivider());
    auto* summary = new TarnAppBudgetSummaryBlock(store_.currentAppName(), store_.currentAppBudget(),
                                                  store_.budgetWarnings(), language_);
    summary->setObjectName("budgetSummary");
    summaryHolder_->addWidget(summary);
  }

  editorToggle_->setState(showBudgetEditor_, tarnViewText(language_, "Spending limits & low-balance alerts",
                                                          "Harcama limiti ve düşük bakiye uyarısı"));
  // Acts only when flag and editor disagree, so repeated renders keep the same open editor and its
  // unsaved input. Closing drops the editor, and opening it again starts a fresh one.
  if (showBudgetEditor_ && !editor_) {
    editor_ = new TarnAppBudgetEditorBlock(store_, language_);
    editor_->setObjectName("budgetEditor");
    body_->layout()->addWidget(editor_);
  } else if (!showBudgetEditor_ && editor_) {
    // deleteLater waits for the event loop, so the editor is hidden at once, and clearing the
    // pointer lets the next opening build a new one.
    editor_->hide();
    editor_->deleteLater();
    editor_ = nullptr;
  }
}

}  // namespace tarnkit
