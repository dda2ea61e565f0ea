/*
 * Picks the text for a process error by visiting its stored case; the visitor needs an overload
 * for every case in the variant, or the build fails.
 */
#include "TarnKit/System/TarnProcessError.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {
namespace {

struct DescribeProcessError {
  TarnLanguage language;

  std::string operator()(const TarnProcessError::BinaryNotFound& e) const {
    return tarnText("Required executable '" + e.name + "' was not found.", "Gerekli '" + e.name + "' aracı bulunamadı.",
                    std::nullopt, language);
  }
  std::string operator()(const TarnProcessError::NonZeroExit& e) const {
    std::string trimmed = platform::text::trimmed(e.stderr);
    // The tool's own message wins; the code is named only when nothing is left after trimming, as
    // in "Process exited with code 3."
    if (!trimmed.empty()) return trimmed;
    return "Process exited with code " + std::to_string(e.code) + ".";
  }
  std::string operator()(const TarnProcessError::Cancelled&) const {
    return tarnText("Operation cancelled.", "İşlem iptal edildi.", std::nullopt, language);
  }
};

}  // namespace

std::string TarnProcessError::localizedDescription(TarnLanguage language) const {
  return std::visit(DescribeProcessError{language}, value_);
}

}  // namespace tarnkit
