// The AI client's errors, raised by whole and streamed completions alike: a
// spent app budget or credit balance reported by the gateway (HTTP 402), any
// other unsuccessful status, and requests that cannot be made or answered.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"

#include <optional>
#include <string>
#include <variant>

namespace tarnkit {

class TarnAIClientError : public LocalizedError {
 public:
  struct AppBudgetExceeded {
    std::optional<std::string> app;
    std::optional<std::string> detail;
    friend bool operator==(const AppBudgetExceeded&, const AppBudgetExceeded&) = default;
  };
  struct InsufficientCredits {
    std::optional<std::string> detail;
    friend bool operator==(const InsufficientCredits&, const InsufficientCredits&) = default;
  };
  struct HttpError {
    int statusCode = 0;
    std::string message;
    friend bool operator==(const HttpError&, const HttpError&) = default;
  };
  struct InvalidEndpoint {
    friend bool operator==(const InvalidEndpoint&, const InvalidEndpoint&) = default;
  };
  struct MissingAPIKey {
    friend bool operator==(const MissingAPIKey&, const MissingAPIKey&) = default;
  };
  struct EmptyResponse {
    friend bool operator==(const EmptyResponse&, const EmptyResponse&) = default;
  };
  using Case = std::variant<AppBudgetExceeded, InsufficientCredits, HttpError, InvalidEndpoint, MissingAPIKey,
                            EmptyResponse>;

  TarnAIClientError(Case value) : value_(std::move(value)) {}

  const Case& value() const { return value_; }
  template <class T>
  bool is() const { return std::holds_alternative<T>(value_); }
  template <class T>
  const T* get() const { return std::get_if<T>(&value_); }

  // The text for a given interface language.
  std::string localizedDescription(TarnLanguage language) const;
  // The text in the current interface language.
  std::string description() const override;

  friend bool operator==(const TarnAIClientError& a, const TarnAIClientError& b) { return a.value_ == b.value_; }

 private:
  Case value_;
};

}  // namespace tarnkit
