// Errors around running a tool: a tool that was not found, a tool that failed, and
// a run that was cancelled. The runner itself raises only `cancelled`; the other
// two are raised by its callers (the suite bridge, the workflow engine), which
// share these texts.
#pragma once

#include "TarnKit/Utilities/LocalizedError.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace tarnkit {

class TarnProcessError : public LocalizedError {
 public:
  struct BinaryNotFound {
    std::string name;
    friend bool operator==(const BinaryNotFound&, const BinaryNotFound&) = default;
  };
  struct NonZeroExit {
    std::int32_t code = 0;
    std::string stderr;
    friend bool operator==(const NonZeroExit&, const NonZeroExit&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  using Kind = std::variant<BinaryNotFound, NonZeroExit, Cancelled>;

  explicit TarnProcessError(Kind kind) : kind_(std::move(kind)) {}

  static TarnProcessError binaryNotFound(std::string name) {
    return TarnProcessError(BinaryNotFound{std::move(name)});
  }
  static TarnProcessError nonZeroExit(std::int32_t code, std::string stderr) {
    return TarnProcessError(NonZeroExit{code, std::move(stderr)});
  }
  static TarnProcessError cancelled() { return TarnProcessError(Cancelled{}); }

  const Kind& kind() const { return kind_; }
  bool isCancelled() const { return std::holds_alternative<Cancelled>(kind_); }

  // English or Turkish by the current language; the exit-code text is English only.
  std::string description() const override;

  friend bool operator==(const TarnProcessError& a, const TarnProcessError& b) {
    return a.kind_ == b.kind_;
  }

 private:
  Kind kind_;
};

}  // namespace tarnkit
