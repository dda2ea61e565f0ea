/*
 * Shows a credit account's figures and controls, or an invitation to sign in, inside a fixed-width
 * panel. The constructor builds the header, an empty holder for the body and the error row once;
 * after that render() brings them in line with the store. Store changes and language notices both
 * lead to render(), while the buttons made here only call the store, so the outcome of a click
 * comes back along that same path. render() replaces the body when the sign-in state or the
 * language changes, and otherwise updates the existing labels and rebuilds only the budget
 * summary.
 */
#include "TarnKit/UI/Credits/TarnCreditsWalletPopover.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetSummaryBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsAuthBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsBalanceText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

// Used both for the column's margins and in render()'s sum for the e-mail's width, so the two stay
// in step when it changes.
constexpr int inset = 14;

// Made on each call, not held as a constant at namespace scope: a QFont needs the QGuiApplication
// to exist first.
TarnButtonStyle iconButtonStyle() {
  return TarnPlainButtonStyle{
      .fixedLook = {.font = tarnSystemFont(12, QFont::DemiBold), .foreground = TarnGlassTokens::textSecondary()}};
}

}  // namespace

// Keeps a reference to the store, which must therefore outlive the popover.
TarnCreditsWalletPopover::TarnCreditsWalletPopover(TarnCreditsAccountStore& store, QColor accentColor,
                                                   std::optional<TarnLanguage> language, QWidget* parent)
    : QWidget(parent), store_(store), accentColor_(accentColor), languageOverride_(language) {
  setFixedWidth(fixedWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  dot_ = new TarnCreditsDot(8, TarnGlassTokens::textMuted());
  dot_->setObjectName("healthDot");
  header->addWidget(dot_);
  title_ = tarnLabel({}, tarnSystemFont(13.5, QFont::Bold), TarnGlassTokens::textPrimary());
  header->addWidget(title_);
  header->addStretch();
  // It has a symbol and no title, which is why render() sets it busy with keepTitle false: the
  // indicator then stands in for the whole label.
  headerRefresh_ = tarnCreditsButton(
      {}, iconButtonStyle(), "headerRefresh", [this] { store_.refresh(); }, "arrow.clockwise");
  header->addWidget(headerRefresh_);
  column->addLayout(header);

  // Keeps the body's place between header and error row, so that render() can swap the body
  // without touching its neighbours.
  bodyHolder_ = new QVBoxLayout;
  bodyHolder_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bodyHolder_);
  error_ = new TarnCreditsErrorRow({.inset = 8, .textPoints = 11});
  error_->setObjectName("lastError");
  column->addWidget(error_);

  storeSubscription_ = store_.objectWillChange.subscribe([this] { render(); });
  // A language notice raises the revision in uiState_ and so redraws. With a language override the
  // effective language stays the same, and the body is kept.
  stateSubscription_ = uiState_->objectWillChange.subscribe([this] { render(); });
  // Must come after all the widgets above are made, since render() uses dot_, title_,
  // headerRefresh_, bodyHolder_ and error_ without a check. It also builds the first body, as
  // body_ is still null.
  render();
}

TarnLanguage TarnCreditsWalletPopover::effectiveLanguage() const {
  return languageOverride_.value_or(TarnLanguage::current());
}

std::optional<std::string> TarnCreditsWalletPopover::heldText(const TarnCreditAccountProfile& profile,
                                                              TarnLanguage language) {
  // Zero and negative amounts count as nothing held; render() then hides the label and gives its
  // room to the e-mail.
  if (profile.heldMicros < 1) return std::nullopt;
  // The dot leads the line, so it stands between the e-mail and the held amount.
  const std::string amount = TarnCreditsBalanceText::amount(profile.heldMicros, profile.creditUnitMicros, language);
  // The amount is isolated first, so its digits keep their order within a right-to-left line; the
  // direction is then put on the finished line, dot included.
  return tarnLineInLanguageDirection(
      "\u00B7 " + tarnText("Held", "Bloke", std::nullopt, language) + ": " + tarnIsolatedFigures(amount, language),
      language);
}

std::string TarnCreditsWalletPopover::signedOutExplanation(TarnLanguage language) {
  const std::string host = TarnCreditsAccountManager::portalHost();
  return tarnText("Connect your " + host +
                      " account once to share Tarnhouse AI credits and per-app spending limits across all "
                      "Tarnhouse apps.",
                  "Tek seferde " + host +
                      " hesabınızı bağlayarak tüm Tarnhouse uygulamalarında ortak AI kredisi ve uygulama bazlı "
                      "harcama limiti kullanın.",
                  std::nullopt, language);
}

// Fills the full rectangle with square corners; Qt paints the child widgets over it afterwards.
void TarnCreditsWalletPopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tarnColor(0x121528, 0.97));
}

// Qt also sends this event when a minimised window is restored, so it can run many times in the
// popover's life. The age limit keeps that cheap: with 300 seconds allowed, a sync one minute old
// is left as it is.
void TarnCreditsWalletPopover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  store_.refreshIfStale(tarnCreditsStaleAfterSeconds);
}

// Returns a body without a parent, which render() must add to bodyHolder_. On the way it points
// balance_, usd_, email_, held_, summaryHolder_ and refresh_ at the new parts; the labels start
// empty and are filled later in the same render(). The button texts and the language passed to the
// portal pages are fixed here, so a new language needs a new body.
QWidget* TarnCreditsWalletPopover::makeSignedInBody(TarnLanguage language) {
  auto* body = new QWidget;
  body->setObjectName("signedInBody");
  auto* column = tarnColumnLayout(*body, 12);

  auto* card = new TarnShapeBackground(
      TarnShapeStyle::roundedRectangle(10, TarnGlassTokens::surface1(), TarnGlassTokens::borderSubtle()));
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(10, 10, 10, 10);
  cardColumn->setSpacing(4);
  balance_ = tarnLabel({}, tarnSystemFont(22, QFont::Bold), TarnGlassTokens::textPrimary());
  balance_->setObjectName("balance");
  usd_ = tarnLabel({}, tarnSystemFont(11.5, QFont::Normal), TarnGlassTokens::textSecondary());
  usd_->setObjectName("usd");
  cardColumn->addWidget(tarnBaselineRow({balance_, usd_}, 8));
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  email_ = tarnLabel({}, tarnSystemFont(11.5, QFont::Normal), TarnGlassTokens::textSecondary());
  email_->setObjectName("email");
  held_ = tarnLabel({}, tarnSystemFont(10.5, QFont::Normal), TarnGlassTokens::textMuted());
  held_->setObjectName("held");
  second->addWidget(email_);
  second->addWidget(held_);
  second->addStretch();
  cardColumn->addLayout(second);
  column->addWidget(card);

  // Stays empty here: render() puts a fresh summary in it each time, while the editor below lives
  // as long as the body.
  summaryHolder_ = new QVBoxLayout;
  summaryHolder_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(summaryHolder_);
  column->addWidget(tarnDivider());
  auto* editor = new TarnAppBudgetEditorBlock(store_, language);
  editor->setObjectName("budgetEditor");
  column->addWidget(editor);
  column->addWidget(tarnDivider());

  auto text = [language](std::string_view en, std::string_view tr) { return tarnViewText(language, en, tr); };
  auto* topUp = tarnCreditsButton(text("Top Up ↗", "Kredi Yükle ↗"), TarnPrimaryButtonStyle{}, "topUp",
                                  [this, language] { store_.openTopUpPage(language); });
  auto* manage = tarnCreditsButton(text("Manage in Portal ↗", "Portalda Yönet ↗"), TarnGlassButtonStyle{}, "manage",
                                   [this, language] { store_.openBudgetsPage(language); });
  // The only button of this row kept in a field, because render() disables it while a refresh is
  // running.
  refresh_ =
      tarnCreditsButton(text("Refresh", "Yenile"), TarnGlassButtonStyle{}, "refresh", [this] { store_.refresh(); });
  auto* signOut =
      tarnCreditsButton(text("Sign Out", "Çıkış"), TarnGlassButtonStyle{}, "signOut", [this] { store_.signOut(); });
  column->addWidget(tarnButtonFlow({topUp, manage, refresh_, signOut}, 7));

  auto* auth = new TarnCreditsAuthBlock(store_, accentColor_, language, /*compact=*/true);
  auth->setObjectName("authBlock");
  column->addWidget(auth);
  return body;
}

// Sets none of the fields that point into the signed-in body, so render() must leave those alone
// while this body is up.
QWidget* TarnCreditsWalletPopover::makeSignedOutBody(TarnLanguage language) {
  auto* body = new QWidget;
  body->setObjectName("signedOutBody");
  auto* column = tarnColumnLayout(*body, 12);
  auto* explanation = tarnLabel(tarnQString(signedOutExplanation(language)), tarnSystemFont(11.5, QFont::Normal),
                                TarnGlassTokens::textSecondary(), true);
  explanation->setObjectName("explanation");
  column->addWidget(explanation);
  auto* auth = new TarnCreditsAuthBlock(store_, accentColor_, language, /*compact=*/true);
  auth->setObjectName("authBlock");
  column->addWidget(auth);
  column->addWidget(tarnDivider());
  auto* topUp = tarnCreditsButton(tarnViewText(language, "Top Up ↗", "Kredi Yükle ↗"), TarnGlassButtonStyle{}, "topUp",
                                  [this, language] { store_.openTopUpPage(language); });
  auto* manage =
      tarnCreditsButton(tarnViewText(language, "Manage in Portal ↗", "Portalda Yönet ↗"), TarnGlassButtonStyle{},
                        "manage", [this, language] { store_.openBudgetsPage(language); });
  column->addWidget(tarnButtonFlow({topUp, manage}, 7));
  return body;
}

// Safe to repeat at will in the sense that it reads the store afresh and carries nothing over but
// the body and its language. The order matters: the body is settled first, then its labels are
// filled, and the alignment comes last so that it also reaches labels created during this pass.
void TarnCreditsWalletPopover::render() {
  const TarnLanguage language = effectiveLanguage();
  tarnLocaleEnvironment(*this, language);
  tarnContentLayoutDirection(*this, language);

  dot_->setColor(tarnCreditsHealthColor(store_.healthStatus()));
  title_->setText(tarnViewText(language, "Tarnhouse Credits", "Tarnhouse Kredisi"));
  // Read once, so the busy indicator and both refresh buttons show the same state.
  const bool refreshing = *store_.isRefreshing;
  headerRefresh_->setBusy(refreshing, /*keepTitle=*/false);
  headerRefresh_->setEnabled(!refreshing);
  headerRefresh_->setToolTip(tarnViewText(language, "Refresh", "Yenile"));

  const bool signedIn = TarnCreditsBalanceText::showsSignedInBody(store_);
  // Keeping the body while neither condition changes means that an ordinary store change does not
  // replace the budget editor while it is in use.
  if (!body_ || signedIn != bodyIsSignedIn_ || bodyLanguage_ != language) {
    tarnRemoveAll(*bodyHolder_);
    // The old button has just been discarded, and only the signed-in body makes another.
    refresh_ = nullptr;
    bodyIsSignedIn_ = signedIn;
    bodyLanguage_ = language;
    body_ = signedIn ? makeSignedInBody(language) : makeSignedOutBody(language);
    bodyHolder_->addWidget(body_);
  }

  if (signedIn) {
    // The first star reads the published value and the second the profile inside it, so this
    // relies on showsSignedInBody() being true only when a profile is present.
    const TarnCreditAccountProfile& profile = **store_.profile;
    balance_->setText(tarnQString(TarnCreditsBalanceText::available(profile, language)));
    usd_->setText(tarnQString(TarnCreditsBalanceText::usd(profile.availableMicros, language)));
    const auto held = heldText(profile, language);
    held_->setText(held ? tarnQString(*held) : QString());
    held_->setVisible(held.has_value());
    const auto email = TarnCreditsBalanceText::email(profile);
    // The e-mail gets what the held amount leaves of its line, so held_ must have its text before
    // this. The 20 is the card's left and right margins of 10, and the 6 is the gap between the
    // labels. With nothing held the room is 352 - 28 - 20 = 304; a held text 70 wide leaves 304 -
    // 76 = 228.
    const qreal room =
        fixedWidth - 2 * inset - 20 - (held ? QFontMetricsF(held_->font()).horizontalAdvance(held_->text()) + 6 : 0);
    email_->setText(email ? QFontMetricsF(email_->font()).elidedText(tarnQString(*email), Qt::ElideMiddle, room)
                          : QString());
    email_->setVisible(email.has_value());

    // The summary takes its figures in its constructor, so new figures mean a new widget.
    tarnRemoveAll(*summaryHolder_);
    auto* summary = new TarnAppBudgetSummaryBlock(store_.currentAppName(), store_.currentAppBudget(),
                                                  store_.budgetWarnings(), language);
    summary->setObjectName("budgetSummary");
    summaryHolder_->addWidget(summary);
    // Not null here: a signed-in state has had its body built by makeSignedInBody(), in this pass
    // or an earlier one.
    refresh_->setEnabled(!refreshing);
  }
  // The row lies outside bodyHolder_, so a failure shows with either body and survives a swap.
  error_->setMessage(*store_.lastError);
  // Latin texts would otherwise keep to the left in right-to-left languages.
  tarnAlignLabelsToLeadingEdge(*this, language);
}

}  // namespace tarnkit
