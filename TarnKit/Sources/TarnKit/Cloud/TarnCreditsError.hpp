// The credits account's errors, raised by the gateway calls and the browser
// sign-in and shown by the account store, with English and Turkish texts.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tarnkit {

class TarnCreditsError : public LocalizedError {
 public:
  struct InsufficientCredits {
    std::optional<std::int64_t> availableMicros;
    friend bool operator==(const InsufficientCredits&, const InsufficientCredits&) = default;
  };
  struct ServerError {
    int status = 0;
    std::string message;
    friend bool operator==(const ServerError&, const ServerError&) = default;
  };
  struct SignInFailed {
    std::string message;
    friend bool operator==(const SignInFailed&, const SignInFailed&) = default;
  };
  struct InvalidGatewayURL {
    friend bool operator==(const InvalidGatewayURL&, const InvalidGatewayURL&) = default;
  };
  struct NotSignedIn {
    friend bool operator==(const NotSignedIn&, const NotSignedIn&) = default;
  };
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

  const Case& value() const { return value_; }
  template <class T>
  bool is() const { return std::holds_alternative<T>(value_); }
  template <class T>
  const T* get() const { return std::get_if<T>(&value_); }

  std::string localizedDescription(TarnLanguage language) const;
  // The text in the current interface language (the error description).
  std::string description() const override;

  friend bool operator==(const TarnCreditsError& a, const TarnCreditsError& b) { return a.value_ == b.value_; }

 private:
  Case value_;
};

}  // namespace tarnkit
