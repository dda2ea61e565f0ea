// The small labels of a model row in the AI settings card: the price class, the
// memory or download-size chip and the capability chip, as texts with a tint
// role. The model list paints them; tests read them directly. Any thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnkit {

// Which colour a chip takes: a design token or the card's accent.
enum class TarnChipTint { success, warning, danger, textSecondary, accent };

struct TarnRowChip {
  std::string text;
  TarnChipTint tint;
  friend bool operator==(const TarnRowChip&, const TarnRowChip&) = default;
};

// The price class: free and local, the router's, or a class by input price.
TarnRowChip tarnPriceChip(const TarnUnifiedModelRowItem& row, TarnLanguage language);
// "8+ GB RAM" tinted by the memory fit, else the installed size, else none.
std::optional<TarnRowChip> tarnMemoryChip(const TarnUnifiedModelRowItem& row);
// Vision and/or deep thinking; none for a model with neither.
std::optional<TarnRowChip> tarnCapabilityChip(const TarnUnifiedModelRowItem& row, TarnLanguage language);

}  // namespace tarnkit
