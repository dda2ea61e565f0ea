// Provisional: replaced by the localization store's resolution.
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {

std::string tarnText(std::string_view en, std::string_view tr, std::optional<std::string_view>,
                     std::optional<TarnLanguage> language) {
  TarnLanguage lang = language.value_or(TarnLanguage::current());
  if (lang == TarnLanguage::tr && !tr.empty()) return std::string(tr);
  return std::string(en);
}

}  // namespace tarnkit
