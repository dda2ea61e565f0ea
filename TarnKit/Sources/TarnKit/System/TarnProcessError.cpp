#include "TarnKit/System/TarnProcessError.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {

std::string TarnProcessError::description() const {
  if (const auto* e = std::get_if<BinaryNotFound>(&kind_)) {
    return tarnText("Required executable '" + e->name + "' was not found.",
                    "Gerekli '" + e->name + "' aracı bulunamadı.");
  }
  if (const auto* e = std::get_if<NonZeroExit>(&kind_)) {
    std::string trimmed = platform::text::trimmed(e->stderr);
    if (!trimmed.empty()) return trimmed;
    return "Process exited with code " + std::to_string(e->code) + ".";
  }
  return tarnText("Operation cancelled.", "İşlem iptal edildi.");
}

}  // namespace tarnkit
