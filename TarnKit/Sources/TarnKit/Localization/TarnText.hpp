// Resolution of user-visible texts from their inline English and Turkish forms,
// an optional stable key and a language (the current one when none is given).
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

std::string tarnText(std::string_view en, std::string_view tr,
                     std::optional<std::string_view> key = std::nullopt,
                     std::optional<TarnLanguage> language = std::nullopt);

}  // namespace tarnkit
