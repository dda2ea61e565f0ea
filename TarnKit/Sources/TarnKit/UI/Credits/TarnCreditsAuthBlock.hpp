// The block through which the user connects the shared credits account: the
// browser sign-in button, the progress of a running sign-in with "Open Browser"
// and "Cancel", the device code with "Copy" and "Open", and behind a disclosure
// the device-code and connection-code ways in. Signed in, it folds into a
// "Switch Account" row that reveals the same controls. Every action is the
// credits store's; the store's state decides what shows (see
// TarnCreditsAuthUIState::visibility). The wallet popover and the AI settings
// card embed it; `compact` is carried for them and lays out the same.
// Main thread.
#pragma once

#include "Platform/Runtime/Published.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/Credits/TarnCreditsAuthUIState.hpp"

#include <QColor>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace tarnkit {

class TarnCreditsAccountStore;
class TarnCreditsButton;
class TarnCreditsDisclosureRow;
class TarnWrappingPlaceholderField;

class TarnCreditsAuthBlock : public QWidget {
  Q_OBJECT

 public:
  // The gateway's account tokens begin with this; the connection-code field names it.
  static constexpr std::string_view tokenPrefix = "trn_";

  TarnCreditsAuthBlock(TarnCreditsAccountStore& store, QColor accentColor, TarnLanguage language, bool compact,
                       QWidget* parent = nullptr);

  const std::shared_ptr<TarnCreditsAuthUIState>& state() const { return state_; }
  bool isCompact() const { return compact_; }
  void setLanguage(TarnLanguage language);
  // Where "Copy" puts the device code: the system clipboard unless replaced.
  void setPasteboardWriter(TarnCreditsAuthUIState::PasteboardWriter writer);

  // The connection-code field's placeholder.
  static std::string connectionCodePlaceholder(TarnLanguage language);

 private:
  void build();
  void render();

  TarnCreditsAccountStore& store_;
  QColor accentColor_;
  TarnLanguage language_;
  bool compact_;
  std::shared_ptr<TarnCreditsAuthUIState> state_ = TarnCreditsAuthUIState::create();
  TarnCreditsAuthUIState::PasteboardWriter pasteboardWriter_ = &TarnCreditsAuthUIState::writeToSystemPasteboard;
  platform::ChangePublisher::Subscription storeSubscription_;
  platform::ChangePublisher::Subscription stateSubscription_;

  TarnCreditsDisclosureRow* switchRow_ = nullptr;
  QWidget* controls_ = nullptr;
  TarnCreditsButton* browser_ = nullptr;
  QWidget* progressRow_ = nullptr;
  QLabel* progressText_ = nullptr;
  TarnCreditsButton* openBrowser_ = nullptr;
  TarnCreditsButton* cancel_ = nullptr;
  QWidget* deviceRow_ = nullptr;
  QLabel* userCode_ = nullptr;
  TarnCreditsButton* copy_ = nullptr;
  TarnCreditsButton* openDevice_ = nullptr;
  TarnCreditsDisclosureRow* otherRow_ = nullptr;
  QWidget* otherOptions_ = nullptr;
  TarnCreditsButton* deviceCode_ = nullptr;
  TarnCreditsButton* connectionCode_ = nullptr;
  QWidget* manualRow_ = nullptr;
  TarnWrappingPlaceholderField* manualField_ = nullptr;
  TarnCreditsButton* saveToken_ = nullptr;
};

}  // namespace tarnkit
