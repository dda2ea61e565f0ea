// The signed-in credits account: who it is, its balance in micros (millionths of
// a US dollar), its app caps and warnings. The gateway's profile call decodes it;
// the account store keeps it current from the live balance of AI answers.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Cloud/TarnAppBudgetStatus.hpp"
#include "TarnKit/Cloud/TarnBudgetWarning.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnCreditAccountProfile {
  std::optional<std::string> userId{};
  std::optional<std::string> email{};
  std::optional<std::string> name{};
  std::int64_t balanceMicros = 0;
  std::int64_t heldMicros = 0;
  std::int64_t availableMicros = 0;
  std::int64_t creditUnitMicros = 1000;  // micros per credit
  bool lowBalance = false;
  std::string portalUrl{};
  std::optional<double> lowBalanceThresholdCredits{};
  std::optional<std::vector<TarnAppBudgetStatus>> appBudgets{};
  std::optional<TarnAppBudgetStatus> currentAppBudget{};
  std::optional<std::vector<TarnBudgetWarning>> budgetWarnings{};

  double creditsAvailable() const;
  double creditsHeld() const;
  double availableUSD() const;

  // A copy carrying a live balance: US dollars win over credits; a value that is
  // absent or not finite counts as not given; with neither, the profile unchanged.
  TarnCreditAccountProfile updatingBalance(std::optional<double> availableUSD,
                                           std::optional<double> creditsAvailable) const;

  static TarnCreditAccountProfile fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnCreditAccountProfile&, const TarnCreditAccountProfile&) = default;
};

// An amount in micros as a whole number: halves away from zero, negatives as 0,
// values past the 64-bit range as its largest value.
std::int64_t roundedMicros(double value);

}  // namespace tarnkit
