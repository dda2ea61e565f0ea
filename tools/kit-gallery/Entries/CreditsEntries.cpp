// Gallery entries for the credits views: the progress bars, the budget summary
// (with caps and a warning, and with none), the cap editor (saved, and refusing
// an ambiguous cap), the sign-in block (idle with the connection code open, a
// browser sign-in, a device code), the header pill at each health, the wallet
// popover signed in, signed out with an error, with the connection-code field
// open and while signing in, and the pill's popover opened at the screen's left
// and right edges.
#include "CreditsGallerySupport.hpp"
#include "Gallery.hpp"

#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetSummaryBlock.hpp"
#include "TarnKit/UI/Credits/TarnCompactProgressBar.hpp"
#include "TarnKit/UI/Credits/TarnCreditsAuthBlock.hpp"
#include "TarnKit/UI/Credits/TarnCreditsHeaderPill.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"
#include "TarnKit/UI/Credits/TarnCreditsWalletPopover.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace {

using namespace tarnkit;
using kitgallery::GalleryContext;
using kitgallery::galleryCreditsStore;
using kitgallery::gallerySignedInStore;
using kitgallery::onGround;

std::string creditsText(const GalleryContext& context, std::string_view en, std::string_view tr) {
  return tarnText(en, tr, std::nullopt, context.language);
}

// Finish changing the store and the view's state before calling this: the views are settled here,
// ahead of being wrapped and sized. The content is handed over to the card.
std::unique_ptr<QWidget> inCard(QWidget* content, int width = 400) {
  kitgallery::settleCreditsViews();
  return onGround(new TarnGlassCard({.padding = 16, .cornerRadius = 14}, content), width);
}

std::unique_ptr<QWidget> makeBars(const GalleryContext&) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(10);
  // The ratios cover the ends as well as the middle: exactly empty, barely above empty, and 1.7,
  // which is past a full bar. The tint is chosen here by hand and is not worked out from the
  // ratio.
  const std::pair<double, QColor> bars[] = {{0, TarnGlassTokens::success()},
                                            {0.001, TarnGlassTokens::success()},
                                            {0.5, TarnGlassTokens::success()},
                                            {0.85, TarnGlassTokens::warning()},
                                            {1.7, TarnGlassTokens::danger()}};
  for (const auto& [ratio, tint] : bars) column->addWidget(new TarnCompactProgressBar(ratio, tint));
  return inCard(page, 320);
}

std::unique_ptr<QWidget> makeSummary(const GalleryContext& context, bool withBudget) {
  // The summary is given the name, the budget and the warnings as separate arguments, not the
  // store, so the store must already be in its final state at this point.
  auto& store = gallerySignedInStore(context.language, withBudget);
  return inCard(new TarnAppBudgetSummaryBlock(store.currentAppName(), store.currentAppBudget(), store.budgetWarnings(),
                                              context.language));
}

std::unique_ptr<QWidget> makeEditor(const GalleryContext& context, bool refused) {
  auto& store = gallerySignedInStore(context.language);
  auto* editor = new TarnAppBudgetEditorBlock(store, context.language);
  const auto& state = editor->state();
  // Opened before the branches below touch the state, so that the text or notice they set comes
  // after anything the opening itself fills in.
  state->toggleExpanded(store.currentAppBudget());
  if (refused) {
    // Picks the separator that can be read two ways in the language shown. In English "1.000" may
    // be one with three decimals or a thousand grouped the Turkish way; in Turkish, where the
    // comma is the decimal mark, "1,000" has the same double reading.
    state->monthlyLimitText = context.language == TarnLanguage::en ? "1.000" : "1,000";
    state->saveCaps(store, context.language);  // refused before anything is sent
  } else {
    // The notice is written straight into the state. No save is started for this entry, so it
    // needs no answer from a service.
    state->savedNotice = creditsText(context, "App limits updated.", "Uygulama limitleri güncellendi.");
  }
  return inCard(editor);
}

// Chooses which sign-in signingInStore imitates; idle leaves the store as it came.
enum class SignIn { idle, browser, device };

// A signed-out store in the middle of a sign-in of the given kind.
TarnCreditsAccountStore& signingInStore(SignIn signIn) {
  auto& store = galleryCreditsStore();
  // No sign-in is started: the fields are set as they would stand halfway through one. Both kinds
  // raise isSigningIn, and the pending value beside it, a URL or a device code, tells them apart.
  // Set one of the two, not both.
  if (signIn == SignIn::browser) {
    store.isSigningIn = true;
    store.pendingConnectURL = std::string("https://tarnhouse.com/connect?state=gallery");
  } else if (signIn == SignIn::device) {
    store.isSigningIn = true;
    store.pendingDeviceSignIn = TarnDeviceSignInStart{.deviceCode = "gallery",
                                                      .userCode = "WXYZ-2048",
                                                      .verificationURI = "https://tarnhouse.com/device",
                                                      .verificationURIComplete = "https://tarnhouse.com/device?c=1"};
  }
  return store;
}

std::unique_ptr<QWidget> makeAuth(const GalleryContext& context, SignIn signIn) {
  auto* block = new TarnCreditsAuthBlock(signingInStore(signIn), kitgallery::creditsAccent, context.language, false);
  // Only the idle entry opens the further options and the code field. The browser and device
  // entries show the block as the store's pending sign-in leaves it.
  if (signIn == SignIn::idle) {
    block->state()->showOtherOptions = true;
    block->state()->showManualToken = true;
  }
  return inCard(block, 460);
}

std::unique_ptr<QWidget> makePills(const GalleryContext& context) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(10);
  // The leading alignment lets the pill keep its own width; without it the column would stretch it
  // across the page.
  column->addWidget(new TarnCreditsHeaderPill(galleryCreditsStore(), kitgallery::creditsAccent, context.language), 0,
                    Qt::AlignLeading);
  // The pills are on the page together, so they need separate stores. The last one empties its
  // account, and if it shared a store with the pill before it, that one would change as well.
  auto& healthy = gallerySignedInStore(context.language, false);
  column->addWidget(new TarnCreditsHeaderPill(healthy, kitgallery::creditsAccent, context.language), 0,
                    Qt::AlignLeading);
  column->addWidget(
      new TarnCreditsHeaderPill(gallerySignedInStore(context.language), kitgallery::creditsAccent, context.language), 0,
      Qt::AlignLeading);
  auto& critical = gallerySignedInStore(context.language);
  // Dereferencing needs a profile to be present, which is why this starts from a signed-in store.
  // The copy is altered and assigned back whole, so the store receives the change as one
  // assignment to its profile.
  TarnCreditAccountProfile empty = **critical.profile;
  empty.availableMicros = 0;
  critical.profile = empty;
  column->addWidget(new TarnCreditsHeaderPill(critical, kitgallery::creditsAccent, context.language), 0,
                    Qt::AlignLeading);
  // Comes after the last change to a store. This page does not pass through inCard, so it has to
  // settle the views itself.
  kitgallery::settleCreditsViews();
  return onGround(page, 220);
}

std::unique_ptr<QWidget> makeWallet(TarnCreditsAccountStore& store, const GalleryContext& context,
                                    const std::function<void(TarnCreditsWalletPopover&)>& prepare = {}) {
  auto* popover = new TarnCreditsWalletPopover(store, kitgallery::creditsAccent, context.language);
  // Calling an empty std::function throws, so the default is tested first. The preparation runs
  // before the views settle, which lets its changes take effect in the finished page.
  if (prepare) prepare(*popover);
  kitgallery::settleCreditsViews();
  // 48 pixels more than the popover's fixed width, to leave room for the ground around it.
  return onGround(popover, TarnCreditsWalletPopover::fixedWidth + 48);
}

// Signed out, with the other ways in and the connection-code field open.
std::unique_ptr<QWidget> makeWalletWithConnectionCode(const GalleryContext& context) {
  return makeWallet(galleryCreditsStore(), context, [](TarnCreditsWalletPopover& popover) {
    // Looked up by type and object name. If the popover holds no such block, the result is null
    // and the entry shows the popover unchanged, so renaming the block would quietly turn this
    // into the plain signed-out picture.
    if (auto* auth = popover.findChild<TarnCreditsAuthBlock*>("authBlock")) {
      auth->state()->showOtherOptions = true;
      auth->state()->showManualToken = true;
    }
  });
}

std::unique_ptr<QWidget> makeSignedOutWallet(const GalleryContext& context) {
  auto& store = galleryCreditsStore();
  // Set before the popover exists, so the popover is built with the error already in the store.
  store.lastError = creditsText(context, "Device approval code expired.", "Onay kodunun süresi doldu.");
  return makeWallet(store, context);
}

// A header bar against the screen's left or right edge with the pill at that
// edge, its popover opened as the bar comes on screen: the popover keeps to the
// screen, however near the edge the pill sits.
std::unique_ptr<QWidget> makePillAtEdge(const GalleryContext& context, Qt::Edge edge) {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  // Without margins of its own the row lets the pill come right up to the side of the bar.
  row->setContentsMargins(0, 0, 0, 0);
  auto* pill =
      new TarnCreditsHeaderPill(gallerySignedInStore(context.language), kitgallery::creditsAccent, context.language);
  // At that edge in either writing direction.
  row->addWidget(pill, 1, Qt::AlignAbsolute | (edge == Qt::LeftEdge ? Qt::AlignLeft : Qt::AlignRight));
  kitgallery::settleCreditsViews();
  auto page = onGround(bar, 420);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // availableGeometry leaves out space reserved by the desktop, such as a taskbar. As right() is
  // the last pixel inside, one is added: on a screen from 0 to 1919 a page 420 wide goes to 1920 -
  // 420 = 1500 and ends exactly at the edge.
  page->move(edge == Qt::LeftEdge ? screen.left() : screen.right() + 1 - page->width(), screen.top());
  // The click waits until the page is on screen, because the popover is placed from where the pill
  // really is. The pill is a child of the bar within the page, so the plain pointer is good for as
  // long as the page lives.
  kitgallery::whenShown(*page, [pill] { pill->click(); });
  return page;
}

// The lambdas bind what the makers need beyond the context. They also fetch their stores inside
// the call, so a store is asked for when an entry is made and not while this list is being built
// at program start.
const kitgallery::GalleryRegistration creditsRegistration({
    {.name = "credits-progress-bars", .make = makeBars},
    {.name = "credits-budget-summary", .make = [](const GalleryContext& c) { return makeSummary(c, true); }},
    {.name = "credits-budget-summary-none", .make = [](const GalleryContext& c) { return makeSummary(c, false); }},
    {.name = "credits-budget-editor-saved", .make = [](const GalleryContext& c) { return makeEditor(c, false); }},
    {.name = "credits-budget-editor-refused", .make = [](const GalleryContext& c) { return makeEditor(c, true); }},
    {.name = "credits-auth-connection-code", .make = [](const GalleryContext& c) { return makeAuth(c, SignIn::idle); }},
    {.name = "credits-auth-browser", .make = [](const GalleryContext& c) { return makeAuth(c, SignIn::browser); }},
    {.name = "credits-auth-device-code", .make = [](const GalleryContext& c) { return makeAuth(c, SignIn::device); }},
    {.name = "credits-header-pills", .make = makePills},
    {.name = "credits-pill-popover-left-edge",
     .make = [](const GalleryContext& c) { return makePillAtEdge(c, Qt::LeftEdge); }},
    {.name = "credits-pill-popover-right-edge",
     .make = [](const GalleryContext& c) { return makePillAtEdge(c, Qt::RightEdge); }},
    {.name = "credits-wallet-signed-in",
     .make = [](const GalleryContext& c) { return makeWallet(gallerySignedInStore(c.language), c); }},
    {.name = "credits-wallet-signed-out", .make = makeSignedOutWallet},
    {.name = "credits-wallet-connection-code", .make = makeWalletWithConnectionCode},
    {.name = "credits-wallet-signing-in-browser",
     .make = [](const GalleryContext& c) { return makeWallet(signingInStore(SignIn::browser), c); }},
    {.name = "credits-wallet-signing-in-device",
     .make = [](const GalleryContext& c) { return makeWallet(signingInStore(SignIn::device), c); }},
});

}  // namespace
