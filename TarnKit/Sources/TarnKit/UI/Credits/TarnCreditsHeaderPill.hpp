// The small capsule a host window puts in its header to show the credits account
// at a glance: a health dot, the available balance (or "Credits" when no
// account is connected) and a warning glyph when something needs attention,
// with the balance, the e-mail and the first budget warning as its tooltip. A
// click opens the wallet popover below it; a click outside closes it. Each time
// it comes on screen it asks the store to refresh a sync older than five
// minutes. Main thread.
#pragma once

#include "Platform/Runtime/Published.hpp"
#include "TarnKit/Cloud/TarnCreditsHealthStatus.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/Credits/TarnLanguageAwareUIState.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace tarnkit {

class TarnCreditsAccountStore;
class TarnCreditsWalletPopover;

// The pill's colours for a health level.
struct TarnCreditsPillColors {
  QColor dot;
  QColor border;
  QColor glyph;
};

class TarnCreditsHeaderPill : public QAbstractButton {
  Q_OBJECT

 public:
  TarnCreditsHeaderPill(TarnCreditsAccountStore& store, QColor accentColor, std::optional<TarnLanguage> language,
                        QWidget* parent = nullptr);
  ~TarnCreditsHeaderPill() override;

  static TarnCreditsPillColors colors(TarnCreditsHealthStatus health);
  static std::string label(const TarnCreditsAccountStore& store, TarnLanguage language);
  static std::string tooltip(const TarnCreditsAccountStore& store, TarnLanguage language);
  static bool showsWarningGlyph(const TarnCreditsAccountStore& store);

  TarnLanguage effectiveLanguage() const;
  TarnCreditsHeaderPillUIState& uiState() { return *uiState_; }
  // The open popover's window, while it is open.
  QWidget* popoverWindow() const { return popover_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void presentPopover(bool present);

  TarnCreditsAccountStore& store_;
  QColor accentColor_;
  std::optional<TarnLanguage> languageOverride_;
  std::unique_ptr<TarnCreditsHeaderPillUIState> uiState_ = std::make_unique<TarnCreditsHeaderPillUIState>();
  platform::ChangePublisher::Subscription storeSubscription_;
  platform::ChangePublisher::Subscription stateSubscription_;
  QPointer<QWidget> popover_;
};

}  // namespace tarnkit
