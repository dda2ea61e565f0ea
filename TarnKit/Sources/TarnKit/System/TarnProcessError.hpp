// Errors around running a tool: a tool that was not found, a tool that failed, and
// a run that was cancelled. The runner itself raises only `cancelled`; the other
// two are raised by its callers (the suite bridge, the workflow engine), which
// share these texts.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace tarnkit {

class TarnProcessError : public LocalizedCaseError<TarnProcessError> {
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
  using Case = std::variant<BinaryNotFound, NonZeroExit, Cancelled>;

  TarnProcessError(Case value) : value_(std::move(value)) {}

  static TarnProcessError binaryNotFound(std::string name) { return Case(BinaryNotFound{std::move(name)}); }
  static TarnProcessError nonZeroExit(std::int32_t code, std::string stderr) {
    return Case(NonZeroExit{code, std::move(stderr)});
  }
  static TarnProcessError cancelled() { return Case(Cancelled{}); }

  bool isCancelled() const { return is<Cancelled>(); }

  // English or Turkish; the exit-code text is English only, and a failed tool's
  // own message is shown as it wrote it.
  std::string localizedDescription(TarnLanguage language) const;

 private:
  friend class LocalizedCaseError<TarnProcessError>;
  Case value_;
};

}  // namespace tarnkit
