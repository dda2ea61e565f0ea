/*
 * Carries the two caps between the stored budget, the text fields and the credits store. Opening
 * the panel turns the stored numbers into text; saving parses that text back in the caller's
 * language and sends both caps in one request. The store's answers arrive in callbacks, which
 * update the fields and notice first and call `done` last.
 */
#include "TarnKit/UI/Credits/TarnBudgetEditorUIState.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"

namespace tarnkit {

void TarnBudgetEditorUIState::hydrate(const std::optional<TarnAppBudgetStatus>& budget) {
  dailyLimitText = TarnCreditsUIFormatter::editableNumberText(budget ? budget->dailyLimitCredits : std::nullopt);
  monthlyLimitText = TarnCreditsUIFormatter::editableNumberText(budget ? budget->monthlyLimitCredits : std::nullopt);
  validationError = std::nullopt;
}

void TarnBudgetEditorUIState::toggleExpanded(const std::optional<TarnAppBudgetStatus>& budget) {
  // The fields are filled before the flag flips, so the panel opens on the stored caps and not on
  // text left from an earlier edit.
  if (!*isExpanded) {
    hydrate(budget);
    savedNotice = std::nullopt;
  }
  isExpanded = !*isExpanded;
}

void TarnBudgetEditorUIState::saveCaps(TarnCreditsAccountStore& store, TarnLanguage language,
                                       std::function<void(bool)> done) {
  // Both lines are cleared up front, so a save the store turns down shows neither, and only `done`
  // reports it.
  validationError = std::nullopt;
  savedNotice = std::nullopt;
  const TarnLimitInput daily = TarnCreditsUIFormatter::parseLimitInput(*dailyLimitText, language);
  const TarnLimitInput monthly = TarnCreditsUIFormatter::parseLimitInput(*monthlyLimitText, language);
  if (!daily.valid || !monthly.valid) {
    validationError =
        tarnText("Enter valid non-negative numbers (or leave blank for unlimited).",
                 "Geçerli, negatif olmayan sayılar girin (limitsiz için boş bırakın).", std::nullopt, language);
    if (done) done(false);
    return;
  }
  // The callback holds `self`, so the state outlives its editor if that closes while the request
  // runs.
  store.saveAppBudget({.dailyLimitCredits = daily.value, .monthlyLimitCredits = monthly.value},
                      [self = shared_from_this(), language, done = std::move(done)](bool saved) {
                        if (saved) {
                          self->savedNotice = tarnText("App limits updated.", "Uygulama limitleri güncellendi.",
                                                       std::nullopt, language);
                        }
                        if (done) done(saved);
                      });
}

void TarnBudgetEditorUIState::clearCaps(TarnCreditsAccountStore& store, TarnLanguage language,
                                        std::function<void(bool)> done) {
  store.deleteAppBudget(std::nullopt, [self = shared_from_this(), language, done = std::move(done)](bool removed) {
    // After a failed removal the typed caps and both lines stay as they were.
    if (removed) {
      self->dailyLimitText = std::string();
      self->monthlyLimitText = std::string();
      self->validationError = std::nullopt;
      self->savedNotice = tarnText("Caps removed.", "Limitler kaldırıldı.", std::nullopt, language);
    }
    if (done) done(removed);
  });
}

bool TarnBudgetEditorUIState::showsClear(const std::optional<TarnAppBudgetStatus>& budget) {
  if (!budget) return false;
  // A cap of 0 does not count: daily 0 with no monthly cap gives false, daily 0 with monthly 50
  // gives true.
  return (budget->dailyLimitCredits && *budget->dailyLimitCredits > 0) ||
         (budget->monthlyLimitCredits && *budget->monthlyLimitCredits > 0);
}

}  // namespace tarnkit
