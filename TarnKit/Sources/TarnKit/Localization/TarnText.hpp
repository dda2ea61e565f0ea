// Resolution of user-visible texts. Each call site carries its text in the kit's
// two built-in languages, English and Turkish, and optionally a stable key; the
// other interface languages come from the language packs of the shared
// TarnLocalizationStore. Without a language the current one is used, read at
// the moment of the call. Never fails: at worst the English text comes back.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

std::string tarnText(std::string_view en, std::string_view tr, std::optional<std::string_view> key = std::nullopt,
                     std::optional<TarnLanguage> language = std::nullopt);

}  // namespace tarnkit
