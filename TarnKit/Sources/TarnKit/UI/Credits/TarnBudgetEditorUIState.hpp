// The state of the budget editor: whether its panel is open, the two typed caps
// and the line under them (an error, or a notice after a save or a removal), and
// what the header, Save and Clear do with the credits store. The editor block
// shows it; the tests drive it directly.
//
// Main thread only. Save and Clear hand their request to the store and finish
// when the store answers; the state stays alive for that (it is shared).
#pragma once

#include "Platform/Runtime/Published.hpp"
#include "TarnKit/Cloud/TarnAppBudgetStatus.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnkit {

class TarnCreditsAccountStore;

class TarnBudgetEditorUIState : public std::enable_shared_from_this<TarnBudgetEditorUIState> {
 public:
  static std::shared_ptr<TarnBudgetEditorUIState> create() {
    return std::shared_ptr<TarnBudgetEditorUIState>(new TarnBudgetEditorUIState);
  }

  platform::ChangePublisher objectWillChange;
  platform::Published<bool> isExpanded{objectWillChange, false};
  platform::Published<std::string> dailyLimitText{objectWillChange};
  platform::Published<std::string> monthlyLimitText{objectWillChange};
  platform::Published<std::optional<std::string>> validationError{objectWillChange};
  platform::Published<std::optional<std::string>> savedNotice{objectWillChange};

  // The fields from the stored caps; clears the error, keeps the notice.
  void hydrate(const std::optional<TarnAppBudgetStatus>& budget);
  // The header: opening fills the fields from `budget` and clears both lines;
  // closing keeps everything.
  void toggleExpanded(const std::optional<TarnAppBudgetStatus>& budget);

  // Checks both fields in the language's number format and saves them as the
  // current app's caps; nothing is sent when either is not a cap. `done` (if
  // given) learns whether the store saved them.
  void saveCaps(TarnCreditsAccountStore& store, TarnLanguage language, std::function<void(bool)> done = {});
  // Removes the current app's caps; on success empties the fields.
  void clearCaps(TarnCreditsAccountStore& store, TarnLanguage language, std::function<void(bool)> done = {});

  // Whether Clear is offered: the app has a daily or monthly cap above 0.
  static bool showsClear(const std::optional<TarnAppBudgetStatus>& budget);

 private:
  TarnBudgetEditorUIState() = default;
};

}  // namespace tarnkit
