/*
 * Builds the credits account stores that the credits pages display. A store starts in
 * isolatedStore, which gives it its own account manager on a shared temporary folder. The
 * signed-in variant is then filled with a sample profile by hand instead of being loaded. Finally
 * keep puts the store in a static list, which is why callers can be given plain references that
 * stay valid without owning anything.
 */
#include "CreditsGallerySupport.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QTemporaryDir>

#include <vector>

namespace kitgallery {
namespace {

// Holds a share of the store until exit. The returned reference points into the vector, so a later
// call may move that element: use or copy it at once, as both callers do.
const std::shared_ptr<tarnkit::TarnCreditsAccountStore>& keep(std::shared_ptr<tarnkit::TarnCreditsAccountStore> store) {
  static std::vector<std::shared_ptr<tarnkit::TarnCreditsAccountStore>> stores;
  stores.push_back(std::move(store));
  return stores.back();
}

// Signed-in stores share the "/in" folder and signed-out ones "/out", so a saved token does not
// end up beside a signed-out store. The folder is created before the list in keep and is therefore
// destroyed after it.
std::shared_ptr<tarnkit::TarnCreditsAccountStore> isolatedStore(bool signedIn) {
  static QTemporaryDir folder;
  auto manager = std::make_shared<tarnkit::TarnCreditsAccountManager>(tarnkit::TarnCreditsAccountManagerOptions{
      .accountDirectory = folder.path().toStdString() + (signedIn ? "/in" : "/out"),
      .gatewayURLOverride = "http://127.0.0.1:9"});
  if (signedIn) manager->saveToken("trn_gallery");
  else manager->clearLocalToken();
  auto store = tarnkit::TarnCreditsAccountStore::create(
      {.manager = manager, .openURL = [](const std::string&) { return false; }});
  store->lastSyncedAt = platform::now();
  return store;
}

}  // namespace

tarnkit::TarnCreditsAccountStore& galleryCreditsStore() { return *sharedGalleryCreditsStore(); }

std::shared_ptr<tarnkit::TarnCreditsAccountStore> sharedGalleryCreditsStore() { return keep(isolatedStore(false)); }

tarnkit::TarnCreditsAccountStore& gallerySignedInStore(tarnkit::TarnLanguage language, bool withBudget) {
  auto store = isolatedStore(true);
  // The amounts agree with each other: 12'345'678 available plus 250'000 held makes the balance of
  // 12'595'678.
  tarnkit::TarnCreditAccountProfile profile{
      .email = "ada@example.org",
      .balanceMicros = 12'595'678,
      .heldMicros = 250'000,
      .availableMicros = 12'345'678,
      .creditUnitMicros = 1000,
      .portalUrl = "https://tarnhouse.com",
  };
  // The 87% in the warning text is fixed wording that matches 870 of 1000 credits, so change them
  // together.
  if (withBudget) {
    profile.currentAppBudget = tarnkit::TarnAppBudgetStatus{.app = "ZivuZove",
                                                            .dailyLimitCredits = 50,
                                                            .monthlyLimitCredits = 1000,
                                                            .spentTodayCredits = 12.5,
                                                            .spentMonthCredits = 870,
                                                            .nearLimit = true};
    profile.budgetWarnings = std::vector{tarnkit::TarnBudgetWarning{
        .kind = "monthly_cap",
        .severity = "warning",
        .app = "ZivuZove",
        .message = tarnkit::tarnText("ZivuZove has used 87% of its monthly cap.",
                                     "ZivuZove aylık limitinin %87'sini kullandı.", std::nullopt, language)}};
  }
  store->profile = profile;
  store->isSignedIn = true;
  return *keep(std::move(store));
}

void settleCreditsViews() {
  // Several passes, because work run by one drain may queue more.
  for (int i = 0; i < 4; ++i) platform::MainQueue::drain();
}

}  // namespace kitgallery
