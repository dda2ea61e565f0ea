/*
 * Turns the fields of a model row into chip texts and tint roles through ordered tests in which
 * the first match decides. Nothing is kept between calls. Both language variants of a text are
 * passed along together, and `tarnText` picks one.
 */
#include "TarnKit/UI/AISettings/TarnAIModelRowChips.hpp"

#include <cmath>
#include <cstdio>

#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"

namespace tarnkit {
namespace {

std::string text(std::string_view en, std::string_view tr, TarnLanguage language) {
  return tarnText(en, tr, std::nullopt, language);
}

// `format` must take exactly one double. `snprintf` cuts the result at 63 characters plus the
// terminator, so a very large value is shortened and cannot overrun the buffer.
std::string printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// The order of tests matters: a local row counts as free even if it carries a price, and the
// router is recognised before its pricing is looked at.
TarnRowChip tarnPriceChip(const TarnUnifiedModelRowItem& row, TarnLanguage language) {
  const TarnChipTint tint = row.isLocal ? TarnChipTint::success : TarnChipTint::textSecondary;
  const auto chip = [&](std::string_view en, std::string_view tr) { return TarnRowChip{text(en, tr, language), tint}; };
  if (row.isLocal) return chip("Free · Local", "Ücretsiz · Yerel");
  if (row.isManagedAutoRouter) return chip("Smart · Economical", "Akıllı · Ekonomik");
  if (!row.pricing) return chip("Credits / API", "Kredi / Anahtar");
  // A missing figure counts as 0. Once either price is above zero, the input price alone sets the
  // class: 0.5 in and 20 out gives "Economical".
  const double input = row.pricing->inputPer1M.value_or(0);
  const double output = row.pricing->outputPer1M.value_or(0);
  if (input == 0 && output == 0) return chip("Free", "Ücretsiz");
  if (input <= 0.35) return chip("Very Economical", "Çok Ekonomik");
  if (input <= 1.25) return chip("Economical", "Ekonomik");
  if (input <= 4) return chip("Standard", "Standart");
  return chip("Premium", "Üst Düzey");
}

std::optional<TarnRowChip> tarnMemoryChip(const TarnUnifiedModelRowItem& row) {
  // A figure that is not a number shows as if it were absent.
  if (row.minRamGb && std::isfinite(*row.minRamGb) && *row.minRamGb > 0) {
    TarnChipTint tint = TarnChipTint::textSecondary;
    switch (row.ramFit) {
      case TarnAIRamFit::comfortable: tint = TarnChipTint::success; break;
      case TarnAIRamFit::tight: tint = TarnChipTint::warning; break;
      case TarnAIRamFit::exceeds: tint = TarnChipTint::danger; break;
      case TarnAIRamFit::cloud: tint = TarnChipTint::textSecondary; break;
    }
    // Rounds to whole gigabytes, so 7.6 shows as "8+ GB RAM".
    return TarnRowChip{printed("%.0f", std::round(*row.minRamGb)) + "+ GB RAM", tint};
  }
  if (row.localSizeBytes && *row.localSizeBytes >= 1)
    return TarnRowChip{TarnCreditsUIFormatter::formatBytes(*row.localSizeBytes), TarnChipTint::success};
  return std::nullopt;
}

std::optional<TarnRowChip> tarnCapabilityChip(const TarnUnifiedModelRowItem& row, TarnLanguage language) {
  // The combined case has to be tested first; otherwise a model with both abilities would show
  // only "Vision".
  if (row.supportsVision && row.supportsReasoning)
    return TarnRowChip{text("Vision & Deep Thinking", "Görsel & Derin Düşünme", language), TarnChipTint::accent};
  if (row.supportsVision) return TarnRowChip{text("Vision", "Görsel", language), TarnChipTint::textSecondary};
  if (row.supportsReasoning) return TarnRowChip{text("Deep Thinking", "Derin Düşünme", language), TarnChipTint::accent};
  return std::nullopt;
}

}  // namespace tarnkit
