// Gallery entries for the credits views: the progress bars, the budget summary
// (with caps and a warning, and with none), the cap editor (saved, and refusing
// an ambiguous cap), the sign-in block (idle with the connection code open, a
// browser sign-in, a device code), the header pill at each health, and the
// wallet popover signed in and signed out with an error.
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

#include <QVBoxLayout>

namespace {

using namespace tarnkit;
using kitgallery::GalleryContext;
using kitgallery::galleryCreditsStore;
using kitgallery::gallerySignedInStore;
using kitgallery::onGround;

const QColor violet(0xA9, 0x8B, 0xFF);

std::string text(const GalleryContext& context, std::string_view en, std::string_view tr) {
  return tarnText(en, tr, std::nullopt, context.language);
}

std::unique_ptr<QWidget> inCard(QWidget* content, int width = 400) {
  kitgallery::settleCreditsViews();
  return onGround(new TarnGlassCard({.padding = 16, .cornerRadius = 14}, content), width);
}

std::unique_ptr<QWidget> makeBars(const GalleryContext&) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(10);
  const std::pair<double, QColor> bars[] = {{0, TarnGlassTokens::success()},
                                            {0.001, TarnGlassTokens::success()},
                                            {0.5, TarnGlassTokens::success()},
                                            {0.85, TarnGlassTokens::warning()},
                                            {1.7, TarnGlassTokens::danger()}};
  for (const auto& [ratio, tint] : bars) column->addWidget(new TarnCompactProgressBar(ratio, tint));
  return inCard(page, 320);
}

std::unique_ptr<QWidget> makeSummary(const GalleryContext& context, bool withBudget) {
  auto& store = gallerySignedInStore(context.language, withBudget);
  return inCard(new TarnAppBudgetSummaryBlock(store.currentAppName(), store.currentAppBudget(), store.budgetWarnings(),
                                              context.language));
}

std::unique_ptr<QWidget> makeEditor(const GalleryContext& context, bool refused) {
  auto& store = gallerySignedInStore(context.language);
  auto* editor = new TarnAppBudgetEditorBlock(store, context.language);
  const auto& state = editor->state();
  state->toggleExpanded(store.currentAppBudget());
  if (refused) {
    state->monthlyLimitText = context.language == TarnLanguage::en ? "1.000" : "1,000";
    state->saveCaps(store, context.language);  // refused before anything is sent
  } else {
    state->savedNotice = text(context, "App limits updated.", "Uygulama limitleri güncellendi.");
  }
  return inCard(editor);
}

std::unique_ptr<QWidget> makeAuth(const GalleryContext& context, int variant) {
  auto& store = galleryCreditsStore();
  if (variant == 1) {
    store.isSigningIn = true;
    store.pendingConnectURL = std::string("https://tarnhouse.com/connect?state=gallery");
  } else if (variant == 2) {
    store.isSigningIn = true;
    store.pendingDeviceSignIn = TarnDeviceSignInStart{.deviceCode = "gallery",
                                                      .userCode = "WXYZ-2048",
                                                      .verificationURI = "https://tarnhouse.com/device",
                                                      .verificationURIComplete = "https://tarnhouse.com/device?c=1"};
  }
  auto* block = new TarnCreditsAuthBlock(store, violet, context.language, false);
  if (variant == 0) {
    block->state()->showOtherOptions = true;
    block->state()->showManualToken = true;
  }
  return inCard(block, 460);
}

std::unique_ptr<QWidget> makePills(const GalleryContext& context) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(10);
  column->addWidget(new TarnCreditsHeaderPill(galleryCreditsStore(), violet, context.language), 0, Qt::AlignLeading);
  auto& healthy = gallerySignedInStore(context.language, false);
  column->addWidget(new TarnCreditsHeaderPill(healthy, violet, context.language), 0, Qt::AlignLeading);
  column->addWidget(new TarnCreditsHeaderPill(gallerySignedInStore(context.language), violet, context.language), 0,
                    Qt::AlignLeading);
  auto& critical = gallerySignedInStore(context.language);
  TarnCreditAccountProfile empty = **critical.profile;
  empty.availableMicros = 0;
  critical.profile = empty;
  column->addWidget(new TarnCreditsHeaderPill(critical, violet, context.language), 0, Qt::AlignLeading);
  kitgallery::settleCreditsViews();
  return onGround(page, 220);
}

std::unique_ptr<QWidget> makeWallet(const GalleryContext& context, bool signedIn) {
  auto& store = signedIn ? gallerySignedInStore(context.language) : galleryCreditsStore();
  if (!signedIn) {
    store.lastError = text(context, "Device approval code expired.", "Onay kodunun süresi doldu.");
  }
  auto* popover = new TarnCreditsWalletPopover(store, violet, context.language);
  kitgallery::settleCreditsViews();
  return onGround(popover, TarnCreditsWalletPopover::fixedWidth + 48);
}

const kitgallery::GalleryRegistration registration({
    {.name = "credits-progress-bars", .make = makeBars},
    {.name = "credits-budget-summary", .make = [](const GalleryContext& c) { return makeSummary(c, true); }},
    {.name = "credits-budget-summary-none", .make = [](const GalleryContext& c) { return makeSummary(c, false); }},
    {.name = "credits-budget-editor-saved", .make = [](const GalleryContext& c) { return makeEditor(c, false); }},
    {.name = "credits-budget-editor-refused", .make = [](const GalleryContext& c) { return makeEditor(c, true); }},
    {.name = "credits-auth-connection-code", .make = [](const GalleryContext& c) { return makeAuth(c, 0); }},
    {.name = "credits-auth-browser", .make = [](const GalleryContext& c) { return makeAuth(c, 1); }},
    {.name = "credits-auth-device-code", .make = [](const GalleryContext& c) { return makeAuth(c, 2); }},
    {.name = "credits-header-pills", .make = makePills},
    {.name = "credits-wallet-signed-in", .make = [](const GalleryContext& c) { return makeWallet(c, true); }},
    {.name = "credits-wallet-signed-out", .make = [](const GalleryContext& c) { return makeWallet(c, false); }},
});

}  // namespace
