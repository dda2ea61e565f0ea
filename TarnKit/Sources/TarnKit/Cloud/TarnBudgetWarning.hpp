// A budget warning the gateway sends with the profile, for the wallet popover
// and the store's health level.
#pragma once

#include "Platform/Json/JsonFwd.hpp"

#include <optional>
#include <string>

namespace tarnkit {

struct TarnBudgetWarning {
  std::string kind;
  std::string severity;
  std::optional<std::string> app{};
  std::string message;

  // "kind|severity|app|message", the app empty when absent.
  std::string id() const;
  // Whether the severity is "critical", in any letter case.
  bool isCritical() const;

  static TarnBudgetWarning fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnBudgetWarning&, const TarnBudgetWarning&) = default;
};

}  // namespace tarnkit
