#include "TarnKit/Localization/TarnText.hpp"

#include "TarnKit/Localization/TarnLocalizationStore.hpp"

namespace tarnkit {

std::string tarnText(std::string_view en, std::string_view tr, std::optional<std::string_view> key,
                     std::optional<TarnLanguage> language) {
  return TarnLocalizationStore::shared().resolve(key, en, tr, language.value_or(TarnLanguage::current()));
}

}  // namespace tarnkit
