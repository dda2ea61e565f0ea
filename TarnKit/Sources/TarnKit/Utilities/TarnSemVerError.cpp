#include "TarnKit/Utilities/TarnSemVerError.hpp"

namespace tarnkit {

std::string TarnSemVerError::description() const {
  if (const auto* e = std::get_if<InvalidFormat>(&kind_))
    return "Invalid SemVer 2.0.0 string: '" + e->text + "' (expected MAJOR.MINOR.PATCH).";
  if (const auto* e = std::get_if<DowngradeNotAllowed>(&kind_))
    return "Version downgrade blocked: " + e->from + " -> " + e->to + ".";
  if (const auto* e = std::get_if<MultiStepJumpBlocked>(&kind_))
    return "Multi-step version jump blocked by Tarnhouse policy: " + e->from + " -> " + e->to +
           ". Only +1 increments are permitted.";
  const auto& e = std::get<UnexpectedBumpKind>(kind_);
  return "Transition " + e.from + " -> " + e.to + " does not match requested '" +
         std::string(platform::rawValue(e.expected)) + "' bump.";
}

}  // namespace tarnkit
