#include "TarnKit/Localization/TarnText.hpp"

#include "TarnKit/Localization/TarnLocalizationStore.hpp"

namespace tarnkit {

std::string tarnText(std::string_view en, std::string_view tr, std::optional<std::string_view> key,
                     std::optional<TarnLanguage> language) {
  // Not value_or: that would read the stored preference even when a language is given.
  const TarnLanguage effective = language ? *language : TarnLanguage::current();
  return TarnLocalizationStore::shared().resolve(key, en, tr, effective);
}

}  // namespace tarnkit
