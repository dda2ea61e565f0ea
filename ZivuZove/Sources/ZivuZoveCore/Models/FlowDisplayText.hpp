// The model's bilingual display texts: an English and a Turkish form resolved for
// the caller's language, with no catalogue key, so the localization packs find the
// other languages by the English text.
#pragma once

#include "TarnKit/Localization/TarnText.hpp"

#include <string>
#include <string_view>

namespace zivuzove::detail {

inline std::string displayText(std::string_view en, std::string_view tr,
                               tarnkit::TarnLanguage language) {
  return tarnkit::tarnText(en, tr, std::nullopt, language);
}

}  // namespace zivuzove::detail
