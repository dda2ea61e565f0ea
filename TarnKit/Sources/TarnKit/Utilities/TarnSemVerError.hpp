// A malformed version text or a version step the release policy forbids. Its texts
// are English in every interface language (they are meant for release tooling).
#pragma once

#include "TarnKit/Utilities/LocalizedError.hpp"
#include "TarnKit/Utilities/TarnVersionBumpKind.hpp"

#include <string>
#include <variant>

namespace tarnkit {

class TarnSemVerError : public LocalizedError {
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
  using Kind = std::variant<InvalidFormat, DowngradeNotAllowed, MultiStepJumpBlocked,
                            UnexpectedBumpKind>;

  explicit TarnSemVerError(Kind kind) : kind_(std::move(kind)) {}

  const Kind& kind() const { return kind_; }
  std::string description() const override;

  friend bool operator==(const TarnSemVerError& a, const TarnSemVerError& b) {
    return a.kind_ == b.kind_;
  }

 private:
  Kind kind_;
};

}  // namespace tarnkit
