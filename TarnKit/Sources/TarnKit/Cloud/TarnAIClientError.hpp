// The AI client's errors, raised by whole and streamed completions alike: a
// spent app budget or credit balance reported by the gateway (HTTP 402), any
// other unsuccessful status, requests that cannot be made or answered, and
// replies longer than the client takes.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace tarnkit {

class TarnAIClientError : public LocalizedCaseError<TarnAIClientError> {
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
  // The reply went on past the client's limit for it (in bytes) and was stopped.
  struct ReplyTooLarge {
    std::size_t limitBytes = 0;
    friend bool operator==(const ReplyTooLarge&, const ReplyTooLarge&) = default;
  };
  using Case = std::variant<AppBudgetExceeded, InsufficientCredits, HttpError, InvalidEndpoint, MissingAPIKey,
                            EmptyResponse, ReplyTooLarge>;

  TarnAIClientError(Case value) : value_(std::move(value)) {}

  // The text for a given interface language.
  std::string localizedDescription(TarnLanguage language) const;

 private:
  friend class LocalizedCaseError<TarnAIClientError>;
  Case value_;
};

}  // namespace tarnkit
