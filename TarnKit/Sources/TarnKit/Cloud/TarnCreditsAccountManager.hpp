// The client of the maker's credits gateway: where the account token lives on
// disk, which gateway address is in force, and how the calling app names itself
// to the gateway. The AI client reads the address, the app header and the saved
// token from here; the account store and the gateway calls build on it.
//
// The token is kept in "account.json", shared by every app of the suite, so a
// sign-in in one app signs in all of them. Token operations run one at a time
// within one manager; the static operations may run on any thread.
#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/Cloud/TarnAppBudgetStatus.hpp"
#include "TarnKit/Cloud/TarnCreditAccountProfile.hpp"
#include "TarnKit/Cloud/TarnDevicePollResult.hpp"
#include "TarnKit/Cloud/TarnDeviceSignInStart.hpp"
#include "TarnKit/Cloud/TarnGatewayAIModelsResponse.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Built-in addresses, settings of the build: pass other values as compile
// definitions to point a build at another gateway or portal.
#ifndef TARNKIT_DEFAULT_GATEWAY_URL
#define TARNKIT_DEFAULT_GATEWAY_URL "https://api.tarnhouse.com"
#endif
#ifndef TARNKIT_DEFAULT_PORTAL_URL
#define TARNKIT_DEFAULT_PORTAL_URL "https://tarnhouse.com"
#endif

namespace tarnkit {

struct TarnCreditsAccountManagerOptions {
  // The folder of "account.json"; without it the environment or the default
  // folder under Application Support decides.
  std::optional<std::filesystem::path> accountDirectory{};
  // A folder whose older "account.json" is kept in step (only with accountDirectory).
  std::optional<std::filesystem::path> legacyVovDirectory{};
  // A gateway base address this manager prefers over the environment and defaults.
  std::optional<std::string> gatewayURLOverride{};
  // Carries the gateway requests; the shared client when absent.
  std::shared_ptr<const platform::HttpClient> session{};
  // Replaces every gateway call's own time-out (for slow links and tests).
  std::optional<std::chrono::milliseconds> requestTimeout{};
};

// A per-app spending cap to save: limits in credits; a limit of 0 or less, or an
// absent daily or monthly limit, removes that limit; an absent threshold leaves
// the account's threshold alone.
struct TarnAppBudgetChange {
  std::string app;
  std::optional<double> dailyLimitCredits{};
  std::optional<double> monthlyLimitCredits{};
  std::optional<double> lowBalanceThresholdCredits{};
  std::optional<std::string> tokenOverride{};  // sent as given, even empty; else the saved token
};

// Options of a browser sign-in.
struct TarnOneClickSignInOptions {
  std::string portalBase;        // the account portal's base address
  double timeoutSeconds = 180;   // how long to wait for the browser (at least 1 s)
  bool openBrowser = true;       // open the connect page in the default browser
  bool syncSharedStore = false;  // refresh the shared account store after success
  // Called with the connect page's address once it is known, on the calling thread.
  std::function<void(const std::string&)> onConnectURLReady{};
};

class TarnCreditsAccountManager {
 public:
  static constexpr std::string_view defaultGatewayURL = TARNKIT_DEFAULT_GATEWAY_URL;
  static constexpr std::string_view defaultPortalURL = TARNKIT_DEFAULT_PORTAL_URL;
  static constexpr std::string_view gatewayURLDefaultsKey = "com.tarnhouse.creditsGatewayURL";
  // The most bytes of a gateway answer that a call reads: its records (a profile,
  // the caps of every app, the provider list) take a few kilobytes. Past it the
  // call fails with a server error that names the limit.
  static constexpr std::size_t gatewayAnswerLimit = 1024 * 1024;
  // An account file holds a token or a few; anything larger is not one.
  static constexpr std::size_t maximumAccountFileBytes = 1 << 20;

  // Chooses the files once; touches none.
  explicit TarnCreditsAccountManager(TarnCreditsAccountManagerOptions options = {});

  // The process-wide manager: default files, no override, the shared HTTP client.
  static std::shared_ptr<TarnCreditsAccountManager> shared();

  // The gateway base address: the override, else TARNHOUSE_API_URL, else the user
  // default under gatewayURLDefaultsKey, else defaultGatewayURL; blank candidates
  // are skipped, surrounding blanks and slashes stripped. Evaluated on every call.
  static std::string resolvedGatewayURL(std::optional<std::string_view> override = std::nullopt);

  // "<app name>/<short version> macOS", the value of the X-Tarnhold-App header.
  static std::string currentAppHeader();

  // Whether an address from the gateway may be opened in the browser: an http
  // or https address with a host.
  static bool isWebPageAddress(std::string_view address);

  // The host name of the built-in portal, as the credits texts name it.
  static std::string portalHost();

  // The portal's top-up and usage pages for a language, or nothing when the base
  // does not make a valid address.
  static std::optional<std::string> topUpURL(std::string_view portalBase, TarnLanguage language);
  static std::optional<std::string> budgetsURL(std::string_view portalBase, TarnLanguage language);

  // The token saved for this manager's gateway, trimmed; the older file is asked
  // when the account file has none. A missing or damaged file reads as none.
  std::optional<std::string> savedToken() const;
  // Saves a token (trimmed; a blank one changes nothing) in both files.
  void saveToken(std::string_view token);
  // Removes this gateway's token from both files; other gateways' tokens stay.
  void clearLocalToken();

  // ---- gateway calls ----
  // Each blocks its thread while the request is in flight and may be called from
  // any thread; a stop through `stop` cancels the request (platform::HttpError
  // `cancelled`). Failures: TarnCreditsError, the transport's platform::HttpError
  // unchanged, or platform::JsonDecodeError when an answer does not decode.

  // Device-code sign-in. These two and redeemConnectCode send no token.
  TarnDeviceSignInStart startDeviceSignIn(std::string_view clientName, std::stop_token stop = {}) const;
  // Saves the token before returning `approved`.
  TarnDevicePollResult pollDeviceSignIn(std::string_view deviceCode, std::stop_token stop = {});
  // Redeems a browser connect code; saves the token before returning it.
  std::string redeemConnectCode(std::string_view code, std::string_view codeVerifier, std::stop_token stop = {});

  // Token calls: `tokenOverride` when given, else the saved token (notSignedIn
  // when there is none); a 401 answer is `unauthorized`.
  TarnCreditAccountProfile fetchProfile(std::optional<std::string> tokenOverride = std::nullopt,
                                        std::stop_token stop = {}) const;
  // The saved cap as the gateway returns it, or nothing when its answer has none.
  std::optional<TarnAppBudgetStatus> saveAppBudget(const TarnAppBudgetChange& change, std::stop_token stop = {}) const;
  void deleteAppBudget(std::string_view app, std::optional<std::string> tokenOverride = std::nullopt,
                       std::stop_token stop = {}) const;
  TarnGatewayAIModelsResponse fetchAvailableAIProviders(std::optional<std::string> tokenOverride = std::nullopt,
                                                        std::stop_token stop = {}) const;
  // Tells the gateway when it can, then always removes the saved token. Never fails.
  void signOut(std::stop_token stop = {});

  // Browser sign-in through the account portal and a loopback redirect; returns
  // the token, already saved. Throws TarnCreditsError (signInTimedOut,
  // signInCancelled after a stop, signInFailed, invalidGatewayURL) or whatever
  // the redemption throws.
  std::string startOneClickSignIn(const TarnOneClickSignInOptions& options, std::stop_token stop = {});

  const std::filesystem::path& primaryAccountFile() const { return primaryAccountFile_; }
  const std::optional<std::filesystem::path>& legacyVovAccountFile() const { return legacyVovAccountFile_; }
  const std::optional<std::string>& gatewayURLOverride() const { return gatewayURLOverride_; }
  const std::shared_ptr<const platform::HttpClient>& session() const { return session_; }

 private:
  using TokenMap = std::map<std::string, std::string>;

  std::string gatewayKey() const;
  // The account file, then the older one when there is one.
  std::vector<std::filesystem::path> accountFiles() const;
  static std::optional<TokenMap> readMap(const std::filesystem::path& file);
  static void persistPrivateMap(const TokenMap& map, const std::filesystem::path& file);

  struct GatewayCall;
  platform::HttpResponse send(const GatewayCall& call, std::stop_token stop) const;
  std::string tokenFor(const std::optional<std::string>& tokenOverride) const;

  std::filesystem::path primaryAccountFile_;
  std::optional<std::filesystem::path> legacyVovAccountFile_;
  std::optional<std::string> gatewayURLOverride_;
  std::shared_ptr<const platform::HttpClient> session_;
  std::optional<std::chrono::milliseconds> requestTimeout_;
  // Serialises the token operations, each a read and write of the account files.
  mutable platform::Mutex serial_;
};

}  // namespace tarnkit
