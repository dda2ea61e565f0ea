/*
 * Holds the account state that the app shows and derives app caps and a health level from it.
 * Gateway and account work runs on worker threads, and its results are posted to the main queue,
 * where they change the fields. Each refresh carries a generation number; a newer refresh or a
 * sign-out raises the number, and a result with an older one no longer changes the state. A budget
 * change ends in a fresh refresh, and a sign-out ends in the signed-out state. Workers hold the
 * store weakly, so work still under way does not keep it alive.
 */
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "TarnKit/Cloud/TarnCreditAccountProfile.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"

namespace tarnkit {
namespace {

// Turns NaN and infinity into "not given", so that the callers test for presence alone.
std::optional<double> finite(std::optional<double> value) {
  if (value && std::isfinite(*value)) return value;
  return std::nullopt;
}

// The usage of a cap: the gateway's ratio, else spent ÷ a positive limit.
bool nearlySpent(std::optional<double> usage) { return usage && *usage >= 0.8; }  // NaN compares false

}  // namespace

// ---- life ----------------------------------------------------------------------------

TarnCreditsAccountStore::TarnCreditsAccountStore(TarnCreditsAccountStoreOptions options)
    : manager_(options.manager ? std::move(options.manager) : TarnCreditsAccountManager::shared()),
      openURL_(std::move(options.openURL)),
      now_(options.now ? std::move(options.now) : [] { return platform::now(); }),
      sleep_(options.sleep ? std::move(options.sleep) : TarnDeadline::sleep) {
  // Portal addresses come from a gateway answer, so the default opener passes them on as outside
  // input.
  if (!openURL_) {
    openURL_ = [](const std::string& address) {
      return platform::Workspace::openURL(address, platform::Workspace::URLSource::outsideInput);
    };
  }
}

// The store has to live in a shared_ptr: background work refers to it through weak_from_this(),
// which would be empty otherwise.
std::shared_ptr<TarnCreditsAccountStore> TarnCreditsAccountStore::create(TarnCreditsAccountStoreOptions options) {
  return std::shared_ptr<TarnCreditsAccountStore>(new TarnCreditsAccountStore(std::move(options)));
}

const std::shared_ptr<TarnCreditsAccountStore>& TarnCreditsAccountStore::shared() {
  static const auto store = create();
  return store;
}

TarnCreditsAccountStore::~TarnCreditsAccountStore() {
  // All workers are asked to stop before any is joined; otherwise each join would wait while the
  // later workers carried on with their requests.
  for (auto& worker : workers_) worker.thread.request_stop();
  workers_.clear();  // joins
}

void TarnCreditsAccountStore::launch(std::function<void(std::stop_token)> work) {
  // Ended threads are collected here, at the next launch. The flag is set as a worker's last step,
  // so joining a flagged one takes hardly any time.
  workers_.remove_if([](const Worker& worker) { return worker.finished->load(); });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([work = std::move(work), finished](std::stop_token stop) {
    // The work must catch its own failures: an exception that leaves a thread's function ends the
    // process.
    work(stop);
    finished->store(true);
  });
  workers_.push_back(Worker{std::move(thread), std::move(finished)});
}

void TarnCreditsAccountStore::onMain(std::weak_ptr<TarnCreditsAccountStore> weak,
                                     std::function<void(TarnCreditsAccountStore&)> work) {
  // The weak reference is locked on the main queue, not on the worker. A worker that held the last
  // strong reference would run the destructor and try to join itself. If the store is gone by
  // then, the work is dropped, and with it any `done` it would have called.
  platform::MainQueue::post([weak = std::move(weak), work = std::move(work)] {
    if (auto store = weak.lock()) work(*store);
  });
}

// ---- derived values -----------------------------------------------------------------------

std::string TarnCreditsAccountStore::currentAppName() const {
  // The name in the gateway's own cap comes first, so that an edit without an app name addresses
  // that same cap.
  if (profile->has_value()) {
    const auto& budget = (*profile)->currentAppBudget;
    if (budget && !budget->app.empty()) return budget->app;
  }
  return TarnFeedbackService::resolvedCurrentAppName();
}

std::optional<TarnAppBudgetStatus> TarnCreditsAccountStore::currentAppBudget() const {
  if (!profile->has_value()) return std::nullopt;
  const TarnCreditAccountProfile& account = **profile;
  if (account.currentAppBudget) return account.currentAppBudget;
  if (!account.appBudgets) return std::nullopt;
  const std::string app = TarnFeedbackService::resolvedCurrentAppName();
  // The gateway may spell the app's name in other letter case; the first match is taken.
  for (const auto& budget : *account.appBudgets)
    if (platform::text::equalsIgnoringCase(budget.app, app)) return budget;
  return std::nullopt;
}

std::vector<TarnBudgetWarning> TarnCreditsAccountStore::budgetWarnings() const {
  if (!profile->has_value() || !(*profile)->budgetWarnings) return {};
  return *(*profile)->budgetWarnings;
}

// Tests run from worst to mildest and the first hit decides, so a spent balance is critical even
// when the app's cap has plenty left. The order has to stay, or a warning could hide a critical
// state.
TarnCreditsHealthStatus TarnCreditsAccountStore::healthStatus() const {
  if (!*isSignedIn || !profile->has_value()) return TarnCreditsHealthStatus::disconnected;
  const TarnCreditAccountProfile& account = **profile;
  if (account.availableMicros <= 0) return TarnCreditsHealthStatus::critical;
  const auto budget = currentAppBudget();
  if (budget && budget->exceeded) return TarnCreditsHealthStatus::critical;
  const auto warnings = budgetWarnings();
  for (const auto& warning : warnings)
    if (warning.isCritical()) return TarnCreditsHealthStatus::critical;
  if (budget) {
    // With a daily limit of 100 credits, 80 spent is a ratio of 0.8 and warns, while 79 does not.
    // A low balance warns with or without a cap.
    if (nearlySpent(budget->effectiveDailyRatio()) || budget->nearLimit || account.lowBalance ||
        nearlySpent(budget->effectiveMonthlyRatio())) {
      return TarnCreditsHealthStatus::warning;
    }
  } else if (account.lowBalance) {
    return TarnCreditsHealthStatus::warning;
  }
  // Critical warnings have returned above, so whatever is left here is milder.
  if (!warnings.empty()) return TarnCreditsHealthStatus::warning;
  return TarnCreditsHealthStatus::healthy;
}

bool TarnCreditsAccountStore::hasWarningOrAlert() const {
  const auto health = healthStatus();
  return health == TarnCreditsHealthStatus::warning || health == TarnCreditsHealthStatus::critical;
}

// ---- refresh --------------------------------------------------------------------------------

void TarnCreditsAccountStore::refresh(Done done) {
  // The caller is answered at once, not when the running refresh ends, so `done` does not promise
  // new data.
  if (*isRefreshing) {
    if (done) done();
    return;
  }
  beginRefresh(std::move(done));
}

void TarnCreditsAccountStore::showSignedOut() {
  isSignedIn = false;
  profile = std::nullopt;
  activeAIProviders = {};
  // Being signed out counts as a synced state too: refreshIfStale then reads it as fresh and
  // refreshes early only when a token appears.
  lastSyncedAt = now_();
  lastError = std::nullopt;
}

void TarnCreditsAccountStore::beginRefresh(Done done) {
  // Raising the number makes any refresh already under way outdated. This method does not check
  // isRefreshing, so it can replace a running refresh.
  const std::uint64_t generation = ++refreshGeneration_;
  isRefreshing = true;
  // Every way out hands `done` back to the main queue; a result that a newer
  // refresh or a sign-out overtook is dropped there.
  auto finish = [generation, done](TarnCreditsAccountStore& store) {
    // An overtaken refresh leaves the flag alone, because it now belongs to the newer one. Its
    // `done` is still called, so no caller is left waiting.
    if (store.isCurrentRefresh(generation)) store.isRefreshing = false;
    if (done) done();
  };
  launch([weak = weak_from_this(), manager = manager_, generation, finish](std::stop_token stop) {
    const auto token = manager->savedToken();
    if (!token) {
      onMain(weak, [generation, finish](TarnCreditsAccountStore& store) {
        if (store.isCurrentRefresh(generation)) store.showSignedOut();
        finish(store);
      });
      return;
    }
    try {
      TarnCreditAccountProfile fetched = manager->fetchProfile(std::nullopt, stop);
      // The profile is posted before the model list is asked for, so the balance shows without
      // waiting for the second request. The refresh still counts as running until that one ends.
      onMain(weak, [generation, fetched](TarnCreditsAccountStore& store) {
        if (!store.isCurrentRefresh(generation)) return;
        store.profile = fetched;
        store.isSignedIn = true;
        store.lastSyncedAt = store.now_();
        store.lastError = std::nullopt;
      });
    } catch (...) {
      onMain(weak, [generation, finish, error = std::current_exception()](TarnCreditsAccountStore& store) {
        if (store.isCurrentRefresh(generation)) {
          try {
            std::rethrow_exception(error);
          } catch (const TarnCreditsError& e) {
            // Only a refused token signs the account out. After other failures, such as a lost
            // connection, the last known profile stays on show beside the error.
            if (e.is<TarnCreditsError::Unauthorized>()) {
              store.isSignedIn = false;
              store.profile = std::nullopt;
            }
          } catch (...) {
          }
          store.lastError = describeError(error);
        }
        finish(store);
      });
      return;
    }
    // Stays without a value when the request fails, which keeps the old list; an empty list from
    // the gateway does replace it.
    std::optional<std::vector<TarnGatewayAIProvider>> providers;
    try {
      providers = manager->fetchAvailableAIProviders(std::nullopt, stop).providers;
    } catch (...) {
      // The model list is a nicety: its failure shows nothing.
    }
    onMain(weak, [generation, finish, providers = std::move(providers)](TarnCreditsAccountStore& store) {
      if (providers && store.isCurrentRefresh(generation)) store.activeAIProviders = *providers;
      finish(store);
    });
  });
}

void TarnCreditsAccountStore::refreshIfStale(double maxAgeSeconds, Done done) {
  if (*isRefreshing) {
    if (done) done();
    return;
  }
  // With a maximum age of 60, a sync 60 seconds ago refreshes, and one 59 seconds ago goes on to
  // the token check.
  if (!lastSyncedAt->has_value() || platform::secondsBetween(**lastSyncedAt, now_()) >= maxAgeSeconds) {
    refresh(std::move(done));
    return;
  }
  // Fresh enough, unless another app of the suite signed in or out meanwhile.
  const bool hasToken = manager_->savedToken().has_value();
  // If this app shows signed out and another one has saved a token, the two differ and a refresh
  // follows in spite of the recent sync.
  if (hasToken == *isSignedIn) {
    if (done) done();
    return;
  }
  refresh(std::move(done));
}

// ---- live balance -----------------------------------------------------------------------

void TarnCreditsAccountStore::applyLiveBillingBalance(std::optional<double> availableUSD,
                                                      std::optional<double> creditsAvailable) {
  availableUSD = finite(availableUSD);
  creditsAvailable = finite(creditsAvailable);
  if (!availableUSD && !creditsAvailable) return;
  // A known profile keeps its identity, caps and warnings, and only its balance fields change.
  if (profile->has_value()) {
    profile = (*profile)->updatingBalance(availableUSD, creditsAvailable);
  } else {
    // With no profile there is no known credit unit, so 1000 micros per credit is assumed: 1500
    // credits become 1,500,000 micros. The 2,000,000 limit below is 2000 credits at that unit, the
    // same default that updatingBalance uses, so this example is low.
    const std::int64_t micros =
        availableUSD ? roundedMicros(*availableUSD * 1'000'000.0) : roundedMicros(*creditsAvailable * 1000.0);
    profile = TarnCreditAccountProfile{
        .balanceMicros = micros,
        .heldMicros = 0,
        .availableMicros = micros,
        .creditUnitMicros = 1000,
        .lowBalance = micros < 2'000'000,
        .portalUrl = std::string(TarnCreditsAccountManager::defaultPortalURL),
    };
  }
  // A live balance counts as proof of a signed-in account and as a sync, so it also puts off the
  // next refreshIfStale.
  isSignedIn = true;
  lastSyncedAt = now_();
}

// ---- budgets ----------------------------------------------------------------------------------

void TarnCreditsAccountStore::changeBudget(
    std::function<void(TarnCreditsAccountManager&, const std::string&, std::stop_token)> call,
    const std::optional<std::string>& app, DoneWithResult done) {
  // One change at a time: a second one is refused, not queued.
  if (*isSavingBudget) {
    if (done) done(false);
    return;
  }
  isSavingBudget = true;
  std::string name = app ? platform::text::trimmed(*app) : std::string();
  // Resolved before the launch because it reads the profile, which the main queue changes; the
  // worker gets a finished text.
  if (name.empty()) name = currentAppName();
  launch([weak = weak_from_this(), manager = manager_, call = std::move(call), name, done](std::stop_token stop) {
    std::exception_ptr failure;
    try {
      call(*manager, name, stop);
    } catch (...) {
      // Kept as a pointer so that the failure can be described on the main queue, where lastError
      // is set.
      failure = std::current_exception();
    }
    onMain(weak, [failure, done](TarnCreditsAccountStore& store) {
      if (failure) {
        store.lastError = describeError(failure);
        // A failed change starts no refresh, so the flag has to be cleared here.
        store.isSavingBudget = false;
        if (done) done(false);
        return;
      }
      store.lastError = std::nullopt;
      // The new cap shows once the profile is read again; a refresh already
      // running may have read it before the change, so this one replaces it.
      store.beginRefresh([weak = store.weak_from_this(), done] {
        // Cleared only when the refresh ends, so further edits are refused until then. The
        // reference is weak because the refresh's worker carries this callback.
        if (auto self = weak.lock()) self->isSavingBudget = false;
        // Reports the change itself, which the gateway accepted, even if reading the profile
        // afterwards failed.
        if (done) done(true);
      });
    });
  });
}

void TarnCreditsAccountStore::saveAppBudget(const TarnAppBudgetEdit& edit, DoneWithResult done) {
  changeBudget(
      [edit](TarnCreditsAccountManager& manager, const std::string& app, std::stop_token stop) {
        // The returned cap is not used, since the refresh that follows reads the whole profile. No
        // token is given, so the saved one is sent.
        manager.saveAppBudget({.app = app,
                               .dailyLimitCredits = edit.dailyLimitCredits,
                               .monthlyLimitCredits = edit.monthlyLimitCredits,
                               .lowBalanceThresholdCredits = edit.lowBalanceThresholdCredits},
                              stop);
      },
      edit.app, std::move(done));
}

void TarnCreditsAccountStore::deleteAppBudget(std::optional<std::string> app, DoneWithResult done) {
  changeBudget([](TarnCreditsAccountManager& manager, const std::string& name,
                  std::stop_token stop) { manager.deleteAppBudget(name, std::nullopt, stop); },
               app, std::move(done));
}

// ---- portal pages ---------------------------------------------------------------------------

void TarnCreditsAccountStore::openWebPage(const std::string& address) const {
  // The portal address comes from the gateway's answer: only web pages open.
  if (TarnCreditsAccountManager::isWebPageAddress(address)) openURL_(address);
}

void TarnCreditsAccountStore::openTopUpPage(TarnLanguage language) const {
  const std::string base =
      profile->has_value() ? (*profile)->portalUrl : std::string(TarnCreditsAccountManager::defaultPortalURL);
  // Nothing opens, and no error is set, when the base makes no valid address or the result is not
  // a web page.
  if (auto address = TarnCreditsAccountManager::topUpURL(base, language)) openWebPage(*address);
}

void TarnCreditsAccountStore::openBudgetsPage(TarnLanguage language) const {
  const std::string base =
      profile->has_value() ? (*profile)->portalUrl : std::string(TarnCreditsAccountManager::defaultPortalURL);
  if (auto address = TarnCreditsAccountManager::budgetsURL(base, language)) openWebPage(*address);
}

// ---- sign-out ------------------------------------------------------------------------------

void TarnCreditsAccountStore::signOut(Done done) {
  // Comes first so that a browser or device sign-in still waiting is told to stop before the token
  // is removed.
  cancelPendingSignIn();
  // A refresh still in flight read the token before it went: its answer must
  // not sign the account back in.
  ++refreshGeneration_;
  launch([weak = weak_from_this(), manager = manager_, done](std::stop_token stop) {
    // May wait for the gateway, so it runs on a worker; the account still shows as signed in until
    // the block below runs.
    manager->signOut(stop);
    onMain(weak, [done](TarnCreditsAccountStore& store) {
      ++store.refreshGeneration_;  // nor may one started while signing out
      // The refreshes overtaken by the raised number will not clear this flag themselves.
      store.isRefreshing = false;
      store.showSignedOut();
      if (done) done();
    });
  });
}

void TarnCreditsAccountStore::cancelPendingSignIn() {
  // Only asks the task to stop and does not wait for it. With no sign-in running, this method just
  // resets the fields.
  if (activeSignInTask_) activeSignInTask_->stop.request_stop();
  activeSignInTask_.reset();
  isSigningIn = false;
  pendingConnectURL = std::nullopt;
  pendingDeviceSignIn = std::nullopt;
}

}  // namespace tarnkit
