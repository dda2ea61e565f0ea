// The feedback upload's errors, with English and Turkish texts; the feedback
// form shows them and points to the feedback web page after a network failure.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"

#include <string>
#include <variant>

namespace tarnkit {

// Holds exactly one case from the variant below, together with the numbers or text its message
// needs. Equality of the cases compares that payload too.
class TarnFeedbackError : public LocalizedCaseError<TarnFeedbackError> {
 public:
  struct TooManyScreenshots {
    int max = 0;
    friend bool operator==(const TooManyScreenshots&, const TooManyScreenshots&) = default;
  };
  struct ScreenshotTooLarge {
    // Whole units of 1,048,576 bytes, already divided by the thrower.
    int maxMB = 0;
    friend bool operator==(const ScreenshotTooLarge&, const ScreenshotTooLarge&) = default;
  };
  // Covers an answer with a failure status and also one that ran past the size limit.
  struct ServerRejected {
    std::string message;
    friend bool operator==(const ServerRejected&, const ServerRejected&) = default;
  };
  // The message is the HTTP client's error text, or a fixed text when the response has no positive
  // status code.
  struct NetworkFailure {
    std::string message;
    friend bool operator==(const NetworkFailure&, const NetworkFailure&) = default;
  };
  struct InvalidEndpoint {
    friend bool operator==(const InvalidEndpoint&, const InvalidEndpoint&) = default;
  };
  struct InvalidEmail {
    friend bool operator==(const InvalidEmail&, const InvalidEmail&) = default;
  };
  struct MessageTooShort {
    friend bool operator==(const MessageTooShort&, const MessageTooShort&) = default;
  };
  using Case = std::variant<TooManyScreenshots, ScreenshotTooLarge, ServerRejected, NetworkFailure, InvalidEndpoint,
                            InvalidEmail, MessageTooShort>;

  // Not explicit, so a single case converts to the error by itself.
  TarnFeedbackError(Case value) : value_(std::move(value)) {}

  std::string localizedDescription(TarnLanguage language) const;

 private:
  // Gives the base template access to the private value_.
  friend class LocalizedCaseError<TarnFeedbackError>;
  Case value_;
};

}  // namespace tarnkit
