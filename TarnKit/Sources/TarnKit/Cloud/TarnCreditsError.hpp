// The credits account's errors, raised by the gateway calls and the browser
// sign-in and shown by the account store, with English and Turkish texts.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tarnkit {

// Holds exactly one case in a variant, so callers test for a case by type, as the sign-in code
// does with `is`, instead of comparing texts.
class TarnCreditsError : public LocalizedCaseError<TarnCreditsError> {
 public:
  struct InsufficientCredits {
    // Not part of the shown text; absent when the amount isn't known.
    std::optional<std::int64_t> availableMicros;
    friend bool operator==(const InsufficientCredits&, const InsufficientCredits&) = default;
  };
  struct ServerError {
    // 0 stands for no HTTP answer at all.
    int status = 0;
    std::string message;
    friend bool operator==(const ServerError&, const ServerError&) = default;
  };
  struct SignInFailed {
    std::string message;
    friend bool operator==(const SignInFailed&, const SignInFailed&) = default;
  };
  // Raised before sending, when gateway address and path don't form a valid URL.
  struct InvalidGatewayURL {
    friend bool operator==(const InvalidGatewayURL&, const InvalidGatewayURL&) = default;
  };
  // Raised when a token call has neither an override nor a saved token.
  struct NotSignedIn {
    friend bool operator==(const NotSignedIn&, const NotSignedIn&) = default;
  };
  // Means a 401 on a call that sent a token; a 401 on the device-code start is a `ServerError`.
  struct Unauthorized {
    friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
  };
  struct SignInTimedOut {
    friend bool operator==(const SignInTimedOut&, const SignInTimedOut&) = default;
  };
  struct SignInCancelled {
    friend bool operator==(const SignInCancelled&, const SignInCancelled&) = default;
  };
  using Case = std::variant<InsufficientCredits, ServerError, SignInFailed, InvalidGatewayURL, NotSignedIn,
                            Unauthorized, SignInTimedOut, SignInCancelled>;

  TarnCreditsError(Case value) : value_(std::move(value)) {}

  // The text for a given interface language.
  std::string localizedDescription(TarnLanguage language) const;

 private:
  // Lets the base class reach the private `value_`.
  friend class LocalizedCaseError<TarnCreditsError>;
  Case value_;
};

}  // namespace tarnkit
