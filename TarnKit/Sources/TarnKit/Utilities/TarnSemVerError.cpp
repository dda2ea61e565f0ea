/*
 * Builds the English text for each kind of version error by visiting the stored case; the language
 * argument is ignored.
 */
#include "TarnKit/Utilities/TarnSemVerError.hpp"

namespace tarnkit {
namespace {

// std::visit needs an overload for each alternative, so a case added to the variant does not
// compile until it has a text here.
struct DescribeSemVerError {
  std::string operator()(const TarnSemVerError::InvalidFormat& e) const {
    return "Invalid SemVer 2.0.0 string: '" + e.text + "' (expected MAJOR.MINOR.PATCH).";
  }
  std::string operator()(const TarnSemVerError::DowngradeNotAllowed& e) const {
    return "Version downgrade blocked: " + e.from + " -> " + e.to + ".";
  }
  std::string operator()(const TarnSemVerError::MultiStepJumpBlocked& e) const {
    return "Multi-step version jump blocked by Tarnhouse policy: " + e.from + " -> " + e.to +
           ". Only +1 increments are permitted.";
  }
  std::string operator()(const TarnSemVerError::UnexpectedBumpKind& e) const {
    // The kind is shown by its raw value, such as 'minor'.
    return "Transition " + e.from + " -> " + e.to + " does not match requested '" +
           std::string(platform::rawValue(e.expected)) + "' bump.";
  }
};

}  // namespace

std::string TarnSemVerError::localizedDescription(TarnLanguage) const {
  return std::visit(DescribeSemVerError{}, value_);
}

}  // namespace tarnkit
