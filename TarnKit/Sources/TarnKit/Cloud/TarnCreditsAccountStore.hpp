// The observable face of the credits account for the settings views: signed in
// or not, the profile with balance, caps and warnings, the gateway's AI
// providers, progress flags, the pending sign-in and the last error, kept fresh
// through TarnCreditsAccountManager; and from them the current app's name and
// cap and a four-level health status.
//
// Threading: the store is confined to the main queue. Every operation is called
// there, every published field changes there, and the completion callbacks of
// the asynchronous operations run there. The gateway calls run on worker
// threads that the store owns; destroying the store stops and joins them. No
// failure escapes to the caller: its text lands in `lastError`.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Runtime/Published.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/Cloud/TarnCreditsHealthStatus.hpp"
#include "TarnKit/Cloud/TarnGatewayAIProvider.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnkit {

struct TarnCreditsAccountStoreOptions {
  std::shared_ptr<TarnCreditsAccountManager> manager{};  // the shared manager when absent
  // Opens a web page in the default browser; the workspace when absent. The
  // store hands it only http and https addresses.
  std::function<bool(const std::string&)> openURL{};
  // The clock of the staleness check and the device sign-in; the system's when absent.
  std::function<platform::Date()> now{};
  // Waits for a while on a worker thread; false when `stop` asked to stop first.
  std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep{};
};

// A cap to save from the budget editor; a blank or absent app means the current app.
struct TarnAppBudgetEdit {
  std::optional<std::string> app{};
  std::optional<double> dailyLimitCredits{};
  std::optional<double> monthlyLimitCredits{};
  std::optional<double> lowBalanceThresholdCredits{};
};

class TarnCreditsAccountStore : public std::enable_shared_from_this<TarnCreditsAccountStore> {
 public:
  using Done = std::function<void()>;
  using DoneWithResult = std::function<void(bool)>;

  static std::shared_ptr<TarnCreditsAccountStore> create(TarnCreditsAccountStoreOptions options = {});
  // The process-wide store over the shared manager, made on first use.
  static const std::shared_ptr<TarnCreditsAccountStore>& shared();
  ~TarnCreditsAccountStore();
  TarnCreditsAccountStore(const TarnCreditsAccountStore&) = delete;
  TarnCreditsAccountStore& operator=(const TarnCreditsAccountStore&) = delete;

  // ---- published state (declared after its announcer) ----
  platform::ChangePublisher objectWillChange;
  platform::Published<bool> isSignedIn{objectWillChange, false};
  platform::Published<std::optional<TarnCreditAccountProfile>> profile{objectWillChange};
  platform::Published<std::vector<TarnGatewayAIProvider>> activeAIProviders{objectWillChange};
  platform::Published<bool> isRefreshing{objectWillChange, false};
  platform::Published<bool> isSigningIn{objectWillChange, false};
  platform::Published<bool> isSavingBudget{objectWillChange, false};
  platform::Published<std::optional<std::string>> pendingConnectURL{objectWillChange};
  platform::Published<std::optional<TarnDeviceSignInStart>> pendingDeviceSignIn{objectWillChange};
  platform::Published<std::optional<platform::Date>> lastSyncedAt{objectWillChange};
  platform::Published<std::optional<std::string>> lastError{objectWillChange};

  // ---- derived values ----
  std::string currentAppName() const;
  std::optional<TarnAppBudgetStatus> currentAppBudget() const;
  std::vector<TarnBudgetWarning> budgetWarnings() const;
  TarnCreditsHealthStatus healthStatus() const;
  bool hasWarningOrAlert() const;

  // ---- operations ----
  // Reads the saved token and fetches the profile, then the AI providers. A
  // second call while one runs is dropped (its `done` runs at once).
  void refresh(Done done = {});
  // Refreshes when never synced, when the last sync is `maxAgeSeconds` old, or
  // when the saved token and the signed-in state disagree.
  void refreshIfStale(double maxAgeSeconds, Done done = {});
  // The balance an AI answer reported; non-finite amounts count as absent.
  void applyLiveBillingBalance(std::optional<double> availableUSD, std::optional<double> creditsAvailable);
  // One budget change at a time: a second call while one runs yields false at once.
  void saveAppBudget(const TarnAppBudgetEdit& edit, DoneWithResult done = {});
  void deleteAppBudget(std::optional<std::string> app, DoneWithResult done = {});
  void openTopUpPage(TarnLanguage language) const;
  void openBudgetsPage(TarnLanguage language) const;
  // Opens an address that came from the gateway (a connect or verification page)
  // in the browser, only when it is a web page: http or https with a host.
  void openWebPage(const std::string& address) const;
  // Always ends signed out, whatever the gateway answered.
  void signOut(Done done = {});
  void cancelPendingSignIn();

  // ---- sign-in flows; one runs at a time, each start cancels the running one ----
  // The browser sign-in through the portal's connect page, for up to 180 s.
  void startOneClickSignIn();
  // The device-code sign-in: publishes the user code, opens the verification
  // page and polls the gateway until the code is approved, denied or expired.
  void startDeviceSignIn();
  // A pasted account token. It replaces the saved token only once the gateway
  // accepted it (its profile was fetched with it), so a typo never destroys a
  // working token. `done` gets true when the pasted token signed the store in.
  void saveManualToken(std::string_view text, DoneWithResult done = {});

  const std::shared_ptr<TarnCreditsAccountManager>& manager() const { return manager_; }
  // Whether a sign-in task is running (the task handle of the flows).
  bool hasActiveSignInTask() const { return activeSignInTask_.has_value(); }

 private:
  explicit TarnCreditsAccountStore(TarnCreditsAccountStoreOptions options);

  struct SignInTask {
    std::uint64_t id;
    std::stop_source stop;
  };
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  // Runs `work` on a worker thread of the store.
  void launch(std::function<void(std::stop_token)> work);
  // Runs `work` on the main queue if the store still exists then.
  static void onMain(std::weak_ptr<TarnCreditsAccountStore> weak, std::function<void(TarnCreditsAccountStore&)> work);
  // A refresh that supersedes any running one: the older one's result is dropped.
  void beginRefresh(Done done);
  bool isCurrentRefresh(std::uint64_t generation) const { return generation == refreshGeneration_; }
  void showSignedOut();
  void changeBudget(std::function<void(TarnCreditsAccountManager&, const std::string&, std::stop_token)> call,
                    const std::optional<std::string>& app, DoneWithResult done);

  // Sign-in flows: each has an id; only the active one may change the published
  // sign-in state, so a cancelled flow's late end never clears its successor's.
  std::uint64_t beginSignIn();
  bool isActiveSignIn(std::uint64_t id) const { return activeSignInTask_ && activeSignInTask_->id == id; }
  std::stop_token signInStopToken() const { return activeSignInTask_->stop.get_token(); }
  void endSignIn(std::uint64_t id, bool browserFlow);
  void reportSignInError(std::uint64_t id, std::exception_ptr error, bool browserFlow);

  std::shared_ptr<TarnCreditsAccountManager> manager_;
  std::function<bool(const std::string&)> openURL_;
  std::function<platform::Date()> now_;
  std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep_;

  std::uint64_t refreshGeneration_ = 0;
  std::optional<SignInTask> activeSignInTask_;
  std::uint64_t nextSignInId_ = 0;
  std::list<Worker> workers_;
};

}  // namespace tarnkit
