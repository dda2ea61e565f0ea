// One app's spending cap on the credits account, as the gateway reports it with
// the profile; the budget editor and the store's health level read it.
#pragma once

#include "Platform/Json/JsonFwd.hpp"

#include <optional>
#include <string>

namespace tarnkit {

struct TarnAppBudgetStatus {
  std::string app;
  std::optional<double> dailyLimitCredits{};
  std::optional<double> monthlyLimitCredits{};
  double spentTodayCredits = 0;
  double spentMonthCredits = 0;
  std::optional<double> dailyRatio{};
  std::optional<double> monthlyRatio{};
  bool nearLimit = false;
  bool exceeded = false;
  std::optional<double> lowBalanceThresholdCredits{};

  const std::string& id() const { return app; }
  // The gateway's ratio, else spent ÷ limit for a positive limit, else nothing.
  std::optional<double> effectiveDailyRatio() const;
  std::optional<double> effectiveMonthlyRatio() const;
  bool hasAnyLimit() const;

  static TarnAppBudgetStatus fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnAppBudgetStatus&, const TarnAppBudgetStatus&) = default;
};

}  // namespace tarnkit
