// The panel that opens from the credits header pill: a fixed-width dark card with
// the account's health, its balance in credits and dollars, the held amount, the
// current app's spending summary and cap editor, the portal, refresh and
// sign-out buttons and the sign-in block; signed out, an explanation, the
// sign-in block and the two portal links; last, the store's error. It follows
// the credits store and, without a language of its own, the interface language.
// Each time it comes on screen it asks the store to refresh a sync older than
// five minutes. A host may also place it elsewhere. Main thread.
#pragma once

#include "Platform/Runtime/Published.hpp"
#include "TarnKit/Cloud/TarnCreditAccountProfile.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/Credits/TarnLanguageAwareUIState.hpp"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tarnkit {

class TarnCreditsAccountStore;
class TarnCreditsButton;
class TarnCreditsDot;
class TarnCreditsErrorRow;

class TarnCreditsWalletPopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int fixedWidth = 352;

  TarnCreditsWalletPopover(TarnCreditsAccountStore& store, QColor accentColor, std::optional<TarnLanguage> language,
                           QWidget* parent = nullptr);

  // The override, else the interface language now.
  TarnLanguage effectiveLanguage() const;
  // "· Held: 0.5", or nothing when nothing is held.
  static std::optional<std::string> heldText(const TarnCreditAccountProfile& profile, TarnLanguage language);
  // "Connect your <portal> account once to share …"
  static std::string signedOutExplanation(TarnLanguage language);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* makeSignedInBody(TarnLanguage language);
  QWidget* makeSignedOutBody(TarnLanguage language);

  TarnCreditsAccountStore& store_;
  QColor accentColor_;
  std::optional<TarnLanguage> languageOverride_;
  std::unique_ptr<TarnCreditsWalletPopoverUIState> uiState_ = std::make_unique<TarnCreditsWalletPopoverUIState>();
  platform::ChangePublisher::Subscription storeSubscription_;
  platform::ChangePublisher::Subscription stateSubscription_;

  TarnCreditsDot* dot_ = nullptr;
  QLabel* title_ = nullptr;
  TarnCreditsButton* headerRefresh_ = nullptr;
  QVBoxLayout* bodyHolder_ = nullptr;
  QWidget* body_ = nullptr;
  bool bodyIsSignedIn_ = false;
  std::optional<TarnLanguage> bodyLanguage_;
  TarnCreditsErrorRow* error_ = nullptr;

  // Parts of the signed-in body.
  QLabel* balance_ = nullptr;
  QLabel* usd_ = nullptr;
  QLabel* email_ = nullptr;
  QLabel* held_ = nullptr;
  QVBoxLayout* summaryHolder_ = nullptr;
  TarnCreditsButton* refresh_ = nullptr;
};

}  // namespace tarnkit
