// A read-only block that shows how much of the current app's daily and monthly
// spending caps is used, a pill when a cap is near or reached, and the account's
// budget warnings. The wallet popover and the AI settings card's credits section
// build it from the credits store and build it again when the store changes.
//
// What each element shows is decided by the plain functions below, which the
// tests call; the widget only lays them out. Main thread.
#pragma once

#include "TarnKit/Cloud/TarnAppBudgetStatus.hpp"
#include "TarnKit/Cloud/TarnBudgetWarning.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

enum class TarnBudgetTone { success, warning, danger };
enum class TarnBudgetPill { none, nearCap, capReached };

// One spending row (today, or this month).
struct TarnBudgetRowModel {
  bool hasCap = false;        // a limit above 0
  double effectiveRatio = 0;  // the gateway's ratio, else spent ÷ limit, else 0
  std::int64_t percent = 0;   // rounded, at most 999 (only with a cap)
  std::string valueText;      // "12.5 / 50 cr (25%)" or "3 cr · No cap"
  TarnBudgetTone barTone = TarnBudgetTone::success;
};

struct TarnAppBudgetSummary {
  static TarnBudgetRowModel row(double spent, std::optional<double> limit, std::optional<double> servedRatio,
                                TarnLanguage language);
  static TarnBudgetPill pill(const std::optional<TarnAppBudgetStatus>& budget);
  static std::string title(const std::string& appName, TarnLanguage language);
  static std::string noBudgetText(const std::string& appName, TarnLanguage language);
  static std::string unit(TarnLanguage language);
};

class TarnAppBudgetSummaryBlock : public QWidget {
  Q_OBJECT

 public:
  TarnAppBudgetSummaryBlock(std::string appName, std::optional<TarnAppBudgetStatus> budget,
                            std::vector<TarnBudgetWarning> warnings, TarnLanguage language, QWidget* parent = nullptr);
};

}  // namespace tarnkit
