/*
 * Converts an account balance between whole micros, credits and US dollars, and maps the profile
 * to and from JSON. Amounts are stored as whole micros. Doubles serve only for display values,
 * thresholds and incoming live balances, and the latter return to micros through roundedMicros. A
 * live balance goes into a copy, which recomputes the total and the low-balance flag so that the
 * fields agree with each other.
 */
#include "TarnKit/Cloud/TarnCreditAccountProfile.hpp"

#include "Platform/Json/Json.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/System/TarnLiveRecord.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnkit {
namespace {

using Int = std::int64_t;

}  // namespace

// The value must not be NaN: both comparisons below are false for it, so it would reach the cast.
// Infinity is fine and gives the largest value.
std::int64_t roundedMicros(double value) {
  double rounded = std::round(value);
  if (rounded <= 0) return 0;
  // The literal is 2^63, one more than the largest 64-bit value. Casting a double that large is
  // undefined, so this test has to come before the cast.
  if (rounded >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(rounded);
}

// With 2,500,000 available micros and 1000 micros per credit this gives 2500. The floor of 1
// prevents a division by zero, since the field can be set without going through fromJSON.
double TarnCreditAccountProfile::creditsAvailable() const {
  return static_cast<double>(availableMicros) / static_cast<double>(std::max<Int>(creditUnitMicros, 1));
}

double TarnCreditAccountProfile::creditsHeld() const {
  return static_cast<double>(heldMicros) / static_cast<double>(std::max<Int>(creditUnitMicros, 1));
}

double TarnCreditAccountProfile::availableUSD() const { return static_cast<double>(availableMicros) / 1'000'000.0; }

TarnCreditAccountProfile TarnCreditAccountProfile::updatingBalance(std::optional<double> availableUSD,
                                                                   std::optional<double> creditsAvailable) const {
  const Int unit = std::max<Int>(creditUnitMicros, 1);
  Int available = 0;
  // Dollars need no credit unit: 2.5 becomes 2,500,000 micros.
  if (availableUSD && std::isfinite(*availableUSD)) {
    available = roundedMicros(*availableUSD * 1'000'000.0);
  } else if (creditsAvailable && std::isfinite(*creditsAvailable)) {
    available = roundedMicros(*creditsAvailable * static_cast<double>(unit));
  } else {
    // Nothing is recomputed here, so the low-balance flag also stays as the gateway sent it.
    return *this;
  }
  TarnCreditAccountProfile updated = *this;
  updated.availableMicros = available;
  // A live balance says nothing of held money, so the last known hold is kept and added to the
  // total.
  updated.balanceMicros = saturatingAdd(available, heldMicros);
  updated.creditUnitMicros = unit;
  const double threshold = lowBalanceThresholdCredits.value_or(2000);
  // The threshold is in credits: 1,500,000 micros at 1000 per credit is 1500, below the default
  // 2000, so low. Zero counts as low even when the threshold is 0.
  updated.lowBalance = available == 0 || static_cast<double>(available) / static_cast<double>(unit) < threshold;
  return updated;
}

TarnCreditAccountProfile TarnCreditAccountProfile::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  TarnCreditAccountProfile profile;
  profile.userId = r.optional<std::string>("user_id");
  profile.email = r.optional<std::string>("email");
  profile.name = r.optional<std::string>("name");
  // The whole balance defaults to the sum of the other two, so they come first.
  profile.availableMicros = r.optionalOr<Int>("available_micros", 0);
  profile.heldMicros = r.optionalOr<Int>("held_micros", 0);
  profile.balanceMicros =
      r.optionalOr<Int>("balance_micros", saturatingAdd(profile.availableMicros, profile.heldMicros));
  // A unit of 0 or less becomes 1, so it can serve as a divisor.
  profile.creditUnitMicros = std::max<Int>(r.optionalOr<Int>("credit_unit_micros", 1000), 1);
  profile.lowBalance = r.optionalOr<bool>("low_balance", false);
  profile.portalUrl = r.optionalOr<std::string>("portal_url", std::string(TarnCreditsAccountManager::defaultPortalURL));
  profile.lowBalanceThresholdCredits = r.optional<double>("low_balance_threshold_credits");
  profile.appBudgets = r.optional<std::vector<TarnAppBudgetStatus>>("app_budgets");
  profile.currentAppBudget = r.optional<TarnAppBudgetStatus>("current_app_budget");
  profile.budgetWarnings = r.optional<std::vector<TarnBudgetWarning>>("budget_warnings");
  return profile;
}

// Writes the keys that fromJSON reads; a new field has to be added to both to survive a round
// trip.
platform::Json TarnCreditAccountProfile::toJSON() const {
  platform::Json json = platform::Json::object();
  platform::putOptional(json, "user_id", userId);
  platform::putOptional(json, "email", email);
  platform::putOptional(json, "name", name);
  json["balance_micros"] = balanceMicros;
  json["held_micros"] = heldMicros;
  json["available_micros"] = availableMicros;
  json["credit_unit_micros"] = creditUnitMicros;
  json["low_balance"] = lowBalance;
  json["portal_url"] = portalUrl;
  platform::putOptional(json, "low_balance_threshold_credits", lowBalanceThresholdCredits);
  platform::putOptional(json, "app_budgets", appBudgets);
  platform::putOptional(json, "current_app_budget", currentAppBudget);
  platform::putOptional(json, "budget_warnings", budgetWarnings);
  return json;
}

}  // namespace tarnkit
