// The balance texts of the credits views: micros as credits (by the profile's
// credit unit, at least 1), the unit word, the US-dollar estimate and the
// e-mail line; and which body the account views show. Lines with figures are
// written to read in one direction in right-to-left languages too (see
// tarnIsolatedFigures). Plain functions.
#pragma once

#include "TarnKit/Cloud/TarnCreditAccountProfile.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnkit {

class TarnCreditsAccountStore;

struct TarnCreditsBalanceText {
  // `micros` in credits: divided by the unit, a unit below 1 counting as 1.
  static double credits(std::int64_t micros, std::int64_t creditUnitMicros);
  // "cr", Turkish "kr".
  static std::string unitWord(TarnLanguage language);
  // The formatted credits of `micros`, without the unit word.
  static std::string amount(std::int64_t micros, std::int64_t creditUnitMicros, TarnLanguage language);
  // The formatted available credits and the unit word: "12,346 cr".
  static std::string available(const TarnCreditAccountProfile& profile, TarnLanguage language);
  // "≈ $12.35" in the language's figures; a negative or non-finite value shows as $0.00.
  static std::string usd(std::int64_t availableMicros, TarnLanguage language);
  // The e-mail when the profile has a non-empty one.
  static std::optional<std::string> email(const TarnCreditAccountProfile& profile);
  // The account views show the signed-in body only with a profile as well.
  static bool showsSignedInBody(const TarnCreditsAccountStore& store);
};

}  // namespace tarnkit
