/*
 * Shows what an app has spent against its daily and monthly caps, with a status pill and the
 * account's warnings. The static functions work out texts, ratios and tones without any widget,
 * and the block's constructor turns their results into labels and bars. The block keeps none of
 * its input and has no way to update itself, so new figures need a new block.
 */
#include "TarnKit/UI/Credits/TarnAppBudgetSummaryBlock.hpp"

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCompactProgressBar.hpp"
#include "TarnKit/UI/Credits/TarnCreditsBalanceText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarnkit {
namespace {

std::string text(TarnLanguage language, std::string_view en, std::string_view tr) {
  return tarnText(en, tr, std::nullopt, language);
}

// The last return covers a value outside the enum, which the switch would otherwise leave without
// a result.
QColor toneColor(TarnBudgetTone tone) {
  switch (tone) {
    case TarnBudgetTone::success: return TarnGlassTokens::success();
    case TarnBudgetTone::warning: return TarnGlassTokens::warning();
    case TarnBudgetTone::danger: return TarnGlassTokens::danger();
  }
  return TarnGlassTokens::success();
}

// A warning of the account, tinted by its severity, its message shown as it came.
class WarningRow : public QWidget {
 public:
  // color_ is set in the initialiser list because the icon below uses it and paintEvent needs it
  // later for the background.
  explicit WarningRow(const TarnBudgetWarning& warning)
      : color_(warning.isCritical() ? TarnGlassTokens::danger() : TarnGlassTokens::warning()) {
    setObjectName("budgetWarning");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(new TarnSymbolView(
        warning.isCritical() ? "exclamationmark.octagon.fill" : "exclamationmark.triangle.fill", 11, color_));
    // The stretch keeps the icon at the top, beside the first line, when a long message makes the
    // row taller.
    iconColumn->addStretch();
    row->addLayout(iconColumn);
    row->addWidget(tarnLabel(tarnQString(warning.message), tarnSystemFont(11, QFont::Normal),
                             TarnGlassTokens::textPrimary(), true),
                   1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Fill and outline are the same severity colour at 14 and 32 percent opacity.
    tarnPaintShape(painter, QRectF(rect()),
                   TarnShapeStyle::roundedRectangle(8, tarnWithOpacity(color_, 0.14), tarnWithOpacity(color_, 0.32)));
  }

 private:
  QColor color_;
};

// One period's line with label and value, and a bar below only when there is a cap to measure
// against. The widget is returned without a parent; the caller's layout adopts it.
QWidget* spendingRow(const QString& label, const TarnBudgetRowModel& model, const char* name) {
  auto* holder = new QWidget;
  holder->setObjectName(name);
  auto* column = tarnColumnLayout(*holder, 4);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  line->addWidget(tarnLabel(label, tarnSystemFont(11, QFont::Normal), TarnGlassTokens::textSecondary()));
  line->addStretch();
  auto* value =
      tarnLabel(tarnQString(model.valueText), tarnSystemFont(11, model.hasCap ? QFont::Medium : QFont::Normal),
                model.hasCap ? TarnGlassTokens::textPrimary() : TarnGlassTokens::textSecondary());
  value->setObjectName("value");
  line->addWidget(value);
  column->addLayout(line);
  // The ratio is handed on as it is and can be above 1 when the cap is exceeded.
  if (model.hasCap) column->addWidget(new TarnCompactProgressBar(model.effectiveRatio, toneColor(model.barTone)));
  return holder;
}

}  // namespace

std::string TarnAppBudgetSummary::unit(TarnLanguage language) { return TarnCreditsBalanceText::unitWord(language); }

std::string TarnAppBudgetSummary::title(const std::string& appName, TarnLanguage language) {
  return text(language, appName + " Spending", appName + " Harcaması");
}

std::string TarnAppBudgetSummary::noBudgetText(const std::string& appName, TarnLanguage language) {
  return text(language, "No spending cap configured for " + appName + " yet.",
              appName + " için henüz harcama limiti tanımlanmadı.");
}

// Turns one period's figures into what the row shows. Spending 45 of 50 without a served ratio
// gives 0.9, so 90% and the warning tone.
TarnBudgetRowModel TarnAppBudgetSummary::row(double spent, std::optional<double> limit,
                                             std::optional<double> servedRatio, TarnLanguage language) {
  TarnBudgetRowModel model;
  // A missing, zero or negative limit means no cap. This also guards the division in the next
  // statement, which runs only with a limit above zero.
  model.hasCap = limit && *limit > 0;
  // A served ratio takes precedence over the local quotient, even where the two differ.
  model.effectiveRatio = servedRatio ? *servedRatio : model.hasCap ? spent / *limit : 0;
  // Figures are isolated one by one and the whole line is then given the language's direction, so
  // that numbers and signs keep their order in right-to-left text.
  auto figures = [language](const std::string& figure) { return tarnIsolatedFigures(figure, language); };
  const std::string spentText = figures(TarnCreditsUIFormatter::formatCredits(spent, language));
  if (!model.hasCap) {
    model.valueText = tarnLineInLanguageDirection(
        spentText + " " + unit(language) + " \u00B7 " + text(language, "No cap", "Limitsiz"), language);
    // Without a cap the percentage and the tone keep their defaults, as there is nothing to
    // compare with.
    return model;
  }
  double percent = std::round(model.effectiveRatio * 100);  // halves away from zero
  // NaN has to go before the clamp: std::clamp would return it unchanged, and converting it to an
  // integer is undefined.
  if (std::isnan(percent)) percent = 0;
  // The bounds keep the conversion to int64 defined; -9.2e18 lies just inside its range. The upper
  // one also limits the display: a ratio of 12.5 shows 999%.
  percent = std::clamp(percent, -9.2e18, 999.0);
  model.percent = static_cast<std::int64_t>(percent);
  const std::string percentText =
      figures(TarnCreditsUIFormatter::localFigures(std::to_string(model.percent) + "%", language));
  model.valueText =
      tarnLineInLanguageDirection(spentText + " / " + figures(TarnCreditsUIFormatter::formatCap(*limit, language)) +
                                      " " + unit(language) + " (" + percentText + ")",
                                  language);
  // The tone follows the unrounded ratio, not the percentage shown: 49.8 of 50 reads 100% but is
  // still a warning, since 0.996 is below 1. A ratio of exactly 0.8 is already a warning, and NaN
  // fails both tests and ends as success.
  model.barTone = model.effectiveRatio >= 1     ? TarnBudgetTone::danger
                  : model.effectiveRatio >= 0.8 ? TarnBudgetTone::warning
                                                : TarnBudgetTone::success;
  return model;
}

// Relies on the status's own flags and not on the ratios from row(), so pill and bars are decided
// separately. Exceeded is tested first and wins when both flags are set.
TarnBudgetPill TarnAppBudgetSummary::pill(const std::optional<TarnAppBudgetStatus>& budget) {
  if (!budget) return TarnBudgetPill::none;
  if (budget->exceeded) return TarnBudgetPill::capReached;
  if (budget->nearLimit) return TarnBudgetPill::nearCap;
  return TarnBudgetPill::none;
}

// Builds the whole block in one go. Budget and warnings are independent: warnings appear even when
// no budget is given.
TarnAppBudgetSummaryBlock::TarnAppBudgetSummaryBlock(std::string appName, std::optional<TarnAppBudgetStatus> budget,
                                                     std::vector<TarnBudgetWarning> warnings, TarnLanguage language,
                                                     QWidget* parent)
    : QWidget(parent) {
  auto* column = tarnColumnLayout(*this, 8);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(new TarnSymbolView("gauge.with.dots.needle.33percent", 11, TarnGlassTokens::textSecondary()));
  auto* title = tarnLabel(tarnQString(TarnAppBudgetSummary::title(appName, language)),
                          tarnSystemFont(11.5, QFont::DemiBold), TarnGlassTokens::textPrimary());
  title->setObjectName("budgetTitle");
  header->addWidget(title);
  header->addStretch();
  const TarnBudgetPill pill = TarnAppBudgetSummary::pill(budget);
  // Without a pill no capsule is created, and the stretch before it simply fills the rest of the
  // header.
  if (pill != TarnBudgetPill::none) {
    const QColor color = pill == TarnBudgetPill::capReached ? TarnGlassTokens::danger() : TarnGlassTokens::warning();
    auto* capsule = new TarnCapsuleLabel(
        pill == TarnBudgetPill::capReached ? tarnViewText(language, "Cap Reached", "Limit Doldu")
                                           : tarnViewText(language, "Near Cap", "Limite Yakın"),
        {.font = tarnSystemFont(10, QFont::DemiBold), .foreground = color, .fill = tarnWithOpacity(color, 0.16)});
    capsule->setObjectName("budgetPill");
    header->addWidget(capsule);
  }
  column->addLayout(header);

  // The two periods are worked out separately, so one can show a cap and a bar while the other
  // reads "No cap".
  if (budget) {
    column->addWidget(spendingRow(
        tarnViewText(language, "Today", "Bugün"),
        TarnAppBudgetSummary::row(budget->spentTodayCredits, budget->dailyLimitCredits, budget->dailyRatio, language),
        "budgetDay"));
    column->addWidget(spendingRow(tarnViewText(language, "This Month", "Bu Ay"),
                                  TarnAppBudgetSummary::row(budget->spentMonthCredits, budget->monthlyLimitCredits,
                                                            budget->monthlyRatio, language),
                                  "budgetMonth"));
  } else {
    auto* none = tarnLabel(tarnQString(TarnAppBudgetSummary::noBudgetText(appName, language)),
                           tarnSystemFont(11, QFont::Normal), TarnGlassTokens::textMuted(), true);
    none->setObjectName("budgetNone");
    column->addWidget(none);
  }

  // An empty list adds no layout, which would otherwise be an empty item in the column.
  if (!warnings.empty()) {
    auto* list = new QVBoxLayout;
    list->setSpacing(5);
    for (const auto& warning : warnings) list->addWidget(new WarningRow(warning));
    column->addLayout(list);
  }
  // Comes last because the labels to align must already be in the block.
  tarnAlignLabelsToLeadingEdge(*this, language);
}

}  // namespace tarnkit
