// The disclosure block with which the user sets or removes the current app's
// daily and monthly spending caps: a header row ("Edit"/"Hide") and, while open,
// the two cap fields, a message line and Save Caps / Clear. Its state lives in a
// TarnBudgetEditorUIState made with the block; it follows the credits store
// (saving flag, current caps) and redraws on each change of either. Failures of
// the store show where the block is placed, through the store's last error.
// Main thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/Credits/TarnBudgetEditorUIState.hpp"

#include "Platform/Runtime/Published.hpp"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace tarnkit {

class TarnCreditsAccountStore;
class TarnCreditsButton;
class TarnCreditsDisclosureRow;

class TarnAppBudgetEditorBlock : public QWidget {
  Q_OBJECT

 public:
  TarnAppBudgetEditorBlock(TarnCreditsAccountStore& store, TarnLanguage language, QWidget* parent = nullptr);

  const std::shared_ptr<TarnBudgetEditorUIState>& state() const { return state_; }
  void setLanguage(TarnLanguage language);

 private:
  void render();
  QWidget* makePanel();

  TarnCreditsAccountStore& store_;
  TarnLanguage language_;
  std::shared_ptr<TarnBudgetEditorUIState> state_ = TarnBudgetEditorUIState::create();
  platform::ChangePublisher::Subscription storeSubscription_;
  platform::ChangePublisher::Subscription stateSubscription_;

  TarnCreditsDisclosureRow* header_ = nullptr;
  QWidget* panel_ = nullptr;
  QLabel* dailyLabel_ = nullptr;
  QLabel* monthlyLabel_ = nullptr;
  QLineEdit* daily_ = nullptr;
  QLineEdit* monthly_ = nullptr;
  QLabel* message_ = nullptr;
  TarnCreditsButton* save_ = nullptr;
  TarnCreditsButton* clear_ = nullptr;
};

}  // namespace tarnkit
