// The AI settings card's first section, "1. Tarnhouse Account (Easiest Way)":
// whether the credits account is connected and healthy; signed out, a pitch and
// the sign-in block; signed in, the balance, the portal and sign-out buttons,
// the app's spending summary and, behind a toggle, the cap editor; then the
// store's last error. Everything shown follows the credits store, which the
// section observes; the editor toggle is the card's own field, which outlives
// the section. The card starts the stale-account refresh, not the section.
// Main thread.
#pragma once

#include "Platform/Runtime/Published.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tarnkit {

class TarnAppBudgetEditorBlock;
class TarnCreditsAccountStore;
class TarnCreditsAuthBlock;
class TarnCreditsButton;
class TarnCapsuleLabel;
class TarnCreditsDisclosureRow;
class TarnCreditsDot;
class TarnCreditsErrorRow;

class TarnAICreditsAndBudgetSection : public QWidget {
  Q_OBJECT

 public:
  TarnAICreditsAndBudgetSection(TarnCreditsAccountStore& store, TarnLanguage language, QColor accentColor,
                                bool& showBudgetEditor, QWidget* parent = nullptr);

  // Whether the signed-in body shows the spending summary: with warnings, or
  // with a cap for the current app.
  static bool showsBudgetSummary(const TarnCreditsAccountStore& store);

 private:
  void render();
  QWidget* makeSignedInBody();
  QWidget* makeSignedOutBody();
  void renderSignedIn();

  TarnCreditsAccountStore& store_;
  TarnLanguage language_;
  QColor accentColor_;
  bool& showBudgetEditor_;
  platform::ChangePublisher::Subscription storeSubscription_;

  TarnCreditsDot* dot_ = nullptr;
  TarnCreditsButton* refresh_ = nullptr;
  TarnCapsuleLabel* notConnected_ = nullptr;
  QVBoxLayout* bodyHolder_ = nullptr;
  QWidget* body_ = nullptr;
  bool bodyIsSignedIn_ = false;
  TarnCreditsErrorRow* error_ = nullptr;

  // Parts of the signed-in body.
  QLabel* balance_ = nullptr;
  QLabel* usd_ = nullptr;
  QLabel* email_ = nullptr;
  QVBoxLayout* summaryHolder_ = nullptr;
  TarnCreditsDisclosureRow* editorToggle_ = nullptr;
  TarnAppBudgetEditorBlock* editor_ = nullptr;
};

}  // namespace tarnkit
