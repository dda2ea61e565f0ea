#include "TarnKit/UI/Credits/TarnCreditsBalanceText.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnkit {

double TarnCreditsBalanceText::credits(std::int64_t micros, std::int64_t creditUnitMicros) {
  return static_cast<double>(micros) / static_cast<double>(std::max<std::int64_t>(creditUnitMicros, 1));
}

std::string TarnCreditsBalanceText::unitWord(TarnLanguage language) {
  return tarnText("cr", "kr", std::nullopt, language);
}

std::string TarnCreditsBalanceText::amount(std::int64_t micros, std::int64_t creditUnitMicros, TarnLanguage language) {
  return TarnCreditsUIFormatter::formatCredits(credits(micros, creditUnitMicros), language);
}

std::string TarnCreditsBalanceText::available(const TarnCreditAccountProfile& profile, TarnLanguage language) {
  return amount(profile.availableMicros, profile.creditUnitMicros, language) + " " + unitWord(language);
}

std::string TarnCreditsBalanceText::usd(std::int64_t availableMicros) {
  double dollars = static_cast<double>(availableMicros) / 1'000'000.0;
  if (!std::isfinite(dollars) || dollars < 0) dollars = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "\u2248 $%.2f", dollars);
  return buffer;
}

std::optional<std::string> TarnCreditsBalanceText::email(const TarnCreditAccountProfile& profile) {
  if (profile.email && !profile.email->empty()) return profile.email;
  return std::nullopt;
}

bool TarnCreditsBalanceText::showsSignedInBody(const TarnCreditsAccountStore& store) {
  return *store.isSignedIn && store.profile->has_value();
}

}  // namespace tarnkit
