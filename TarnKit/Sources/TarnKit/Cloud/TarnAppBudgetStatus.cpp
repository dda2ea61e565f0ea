/*
 * Works out how much of an app's budget is used and converts the budget to and from JSON. Both
 * effective ratios go through one helper, so day and month follow the same rule. The nearLimit and
 * exceeded flags are carried as received and not recomputed from the ratios.
 */
#include "TarnKit/Cloud/TarnAppBudgetStatus.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {
namespace {

// A ratio that is present wins, even when it is 0 or differs from spent ÷ limit. Without one, 30
// spent of a limit of 120 gives 0.25, and 150 of 120 gives 1.25, since the result is not capped at
// 1.
std::optional<double> effectiveRatio(std::optional<double> ratio, std::optional<double> limit, double spent) {
  if (ratio) return ratio;
  // The test for a positive limit also keeps zero out of the division.
  if (limit && *limit > 0) return spent / *limit;
  return std::nullopt;
}

}  // namespace

std::optional<double> TarnAppBudgetStatus::effectiveDailyRatio() const {
  return effectiveRatio(dailyRatio, dailyLimitCredits, spentTodayCredits);
}

std::optional<double> TarnAppBudgetStatus::effectiveMonthlyRatio() const {
  return effectiveRatio(monthlyRatio, monthlyLimitCredits, spentMonthCredits);
}

// Zero and negative limits count as no limit, as in effectiveRatio. Only the limits are looked at,
// so a reported ratio without a limit still gives false.
bool TarnAppBudgetStatus::hasAnyLimit() const {
  return (dailyLimitCredits && *dailyLimitCredits > 0) || (monthlyLimitCredits && *monthlyLimitCredits > 0);
}

TarnAppBudgetStatus TarnAppBudgetStatus::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // Only app is required; missing spending reads as 0 and a missing flag as false.
  return TarnAppBudgetStatus{
      .app = r.required<std::string>("app"),
      .dailyLimitCredits = r.optional<double>("daily_limit_credits"),
      .monthlyLimitCredits = r.optional<double>("monthly_limit_credits"),
      .spentTodayCredits = r.optionalOr<double>("spent_today_credits", 0),
      .spentMonthCredits = r.optionalOr<double>("spent_month_credits", 0),
      .dailyRatio = r.optional<double>("daily_ratio"),
      .monthlyRatio = r.optional<double>("monthly_ratio"),
      .nearLimit = r.optionalOr<bool>("near_limit", false),
      .exceeded = r.optionalOr<bool>("exceeded", false),
      .lowBalanceThresholdCredits = r.optional<double>("low_balance_threshold_credits"),
  };
}

platform::Json TarnAppBudgetStatus::toJSON() const {
  platform::Json json = platform::Json::object();
  json["app"] = app;
  platform::putOptional(json, "daily_limit_credits", dailyLimitCredits);
  platform::putOptional(json, "monthly_limit_credits", monthlyLimitCredits);
  json["spent_today_credits"] = spentTodayCredits;
  json["spent_month_credits"] = spentMonthCredits;
  platform::putOptional(json, "daily_ratio", dailyRatio);
  platform::putOptional(json, "monthly_ratio", monthlyRatio);
  json["near_limit"] = nearLimit;
  json["exceeded"] = exceeded;
  platform::putOptional(json, "low_balance_threshold_credits", lowBalanceThresholdCredits);
  return json;
}

}  // namespace tarnkit
