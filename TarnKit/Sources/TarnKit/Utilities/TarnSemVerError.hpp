// A malformed version text or a version step the release policy forbids. Its texts
// are English in every interface language (they are meant for release tooling).
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"
#include "TarnKit/Utilities/TarnVersionBumpKind.hpp"

#include <string>
#include <variant>

namespace tarnkit {

class TarnSemVerError : public LocalizedCaseError<TarnSemVerError> {
 public:
  struct InvalidFormat {
    std::string text;  // exactly as passed, untrimmed
    friend bool operator==(const InvalidFormat&, const InvalidFormat&) = default;
  };
  struct DowngradeNotAllowed {
    std::string from, to;
    friend bool operator==(const DowngradeNotAllowed&, const DowngradeNotAllowed&) = default;
  };
  struct MultiStepJumpBlocked {
    std::string from, to;
    friend bool operator==(const MultiStepJumpBlocked&, const MultiStepJumpBlocked&) = default;
  };
  struct UnexpectedBumpKind {
    TarnVersionBumpKind expected;
    std::string from, to;
    friend bool operator==(const UnexpectedBumpKind&, const UnexpectedBumpKind&) = default;
  };
  using Case = std::variant<InvalidFormat, DowngradeNotAllowed, MultiStepJumpBlocked, UnexpectedBumpKind>;

  TarnSemVerError(Case value) : value_(std::move(value)) {}

  // The same English text whatever the language.
  std::string localizedDescription(TarnLanguage language) const;

 private:
  friend class LocalizedCaseError<TarnSemVerError>;
  Case value_;
};

}  // namespace tarnkit
