/*
 * Turns micros from a credits profile into the short texts that the credits views show. An amount
 * is divided by the credit unit, formatted by TarnCreditsUIFormatter, isolated as figures and
 * joined with the unit word, and then the whole line gets the language's direction. No state is
 * kept between calls.
 */
#include "TarnKit/UI/Credits/TarnCreditsBalanceText.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnkit {

double TarnCreditsBalanceText::credits(std::int64_t micros, std::int64_t creditUnitMicros) {
  // Both operands become doubles before the division, so part credits survive: 25'000 micros with
  // a unit of 10'000 give 2.5.
  return static_cast<double>(micros) / static_cast<double>(std::max<std::int64_t>(creditUnitMicros, 1));
}

std::string TarnCreditsBalanceText::unitWord(TarnLanguage language) {
  return tarnText("cr", "kr", std::nullopt, language);
}

std::string TarnCreditsBalanceText::amount(std::int64_t micros, std::int64_t creditUnitMicros, TarnLanguage language) {
  return TarnCreditsUIFormatter::formatCredits(credits(micros, creditUnitMicros), language);
}

std::string TarnCreditsBalanceText::available(const TarnCreditAccountProfile& profile, TarnLanguage language) {
  const std::string figures =
      tarnIsolatedFigures(amount(profile.availableMicros, profile.creditUnitMicros, language), language);
  return tarnLineInLanguageDirection(figures + " " + unitWord(language), language);
}

std::string TarnCreditsBalanceText::usd(std::int64_t availableMicros, TarnLanguage language) {
  // Dollars are micros over one million, whatever the profile's credit unit: 12'345'678 micros
  // print as $12.35.
  double dollars = static_cast<double>(availableMicros) / 1'000'000.0;
  if (!std::isfinite(dollars) || dollars < 0) dollars = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "$%.2f", dollars);
  const std::string figures = tarnIsolatedFigures(TarnCreditsUIFormatter::localFigures(buffer, language), language);
  return tarnLineInLanguageDirection("\u2248 " + figures, language);
}

std::optional<std::string> TarnCreditsBalanceText::email(const TarnCreditAccountProfile& profile) {
  if (profile.email && !profile.email->empty()) return profile.email;
  return std::nullopt;
}

bool TarnCreditsBalanceText::showsSignedInBody(const TarnCreditsAccountStore& store) {
  // Callers rely on this test before they write **store.profile, which needs a profile to be
  // present.
  return *store.isSignedIn && store.profile->has_value();
}

}  // namespace tarnkit
