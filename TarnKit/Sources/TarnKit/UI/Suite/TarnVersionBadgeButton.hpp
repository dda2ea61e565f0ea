// The version pill a suite app puts in its header: the version badge as a
// button whose click opens the "Version & Logs" sheet for the same app, and
// optionally the compact feedback button beside it. The sheet is window-modal
// over the button's window, at least 720 by 560, and made afresh for each
// opening; closing it in any way clears the state's `isPresented`. Main thread.
#pragma once

#include "TarnKit/Design/TarnProductPalette.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/Suite/TarnVersionAndLogsView.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include "Platform/Runtime/Published.hpp"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace tarnkit {

// "Version v1.4.2 (57) — Click to view Release History & Logs", in the language;
// the build is always named.
std::string tarnVersionBadgeButtonTooltip(const TarnAppVersion& version, TarnLanguage language);

struct TarnVersionBadgeButtonOptions {
  std::string appName;
  TarnAppVersion version{};
  std::shared_ptr<TarnAppLogger> logger{};  // none: the logger shared under appName
  TarnProductPalette palette = TarnProductPalette::deepViolet;
  TarnLanguage language = TarnLanguage::en;
  bool showBuild = true;
  bool showFeedbackButton = false;
};

// The button's own state: whether its sheet is shown. Made with the button and
// kept as long as it lives.
class TarnVersionSheetState {
 public:
  platform::ChangePublisher objectWillChange;
  platform::Published<bool> isPresented{objectWillChange, false};
};

class TarnVersionBadgeButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int sheetMinimumWidth = 720;
  static constexpr int sheetMinimumHeight = 560;

  explicit TarnVersionBadgeButton(TarnVersionBadgeButtonOptions options, QWidget* parent = nullptr);
  ~TarnVersionBadgeButton() override;

  const TarnVersionBadgeButtonOptions& options() const { return options_; }
  const std::shared_ptr<TarnAppLogger>& logger() const { return options_.logger; }
  const TarnVersionSheetState& state() const { return state_; }
  bool isPresented() const { return *state_.isPresented; }
  // The open sheet, or nullptr.
  QDialog* sheet() const { return sheet_; }

  void present();
  void dismiss();

 private:
  TarnVersionBadgeButtonOptions options_;
  TarnVersionSheetState state_;
  QPointer<QDialog> sheet_;
};

}  // namespace tarnkit
