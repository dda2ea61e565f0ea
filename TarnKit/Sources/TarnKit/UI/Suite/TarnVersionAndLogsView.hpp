// The "Version & Logs" panel of a suite app, in one scrolling column of three
// glass cards: the version and build with a feedback button and the current log
// file's name; the release history shipped in the app's bundle; and the newest
// lines of the runtime log with a level filter and refresh, copy, reveal and
// clear actions. With a close action (the version badge button's sheet) it adds a
// header row with the app's mark and a close button over the palette's ground;
// without one a host places the bare cards in a pane of its own.
//
// Its state (TarnVersionLogsViewState) is made with the view and reloaded each
// time the view comes on screen. Main thread.
#pragma once

#include "TarnKit/Design/TarnBrandMark.hpp"
#include "TarnKit/Design/TarnFeedbackButton.hpp"
#include "TarnKit/Design/TarnProductPalette.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/Suite/TarnVersionLogsViewState.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include "Platform/Foundation/Bundle.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tarnkit {

class TarnButton;

struct TarnVersionAndLogsViewOptions {
  std::string appName;
  TarnAppVersion version{};
  std::shared_ptr<TarnAppLogger> logger{};  // required
  TarnProductPalette palette = TarnProductPalette::deepViolet;
  TarnLanguage language = TarnLanguage::en;
  std::vector<TarnReleaseLogRecord> fallbackReleases{};
  std::function<void()> onClose{};
  // Where the release log is read from; none: the main bundle.
  std::shared_ptr<const platform::Bundle> bundle{};
  // The clipboard; none: the system's.
  TarnVersionLogsViewState::PasteboardWriter writeToPasteboard{};
  TarnFeedbackPageOpener openFeedbackPage = tarnOpenFeedbackPage;
  const TarnBrandMarkEmblems* emblems = nullptr;  // none: the default emblems
};

class TarnVersionAndLogsView : public QWidget {
  Q_OBJECT
 public:
  explicit TarnVersionAndLogsView(TarnVersionAndLogsViewOptions options, QWidget* parent = nullptr);

  const TarnVersionAndLogsViewOptions& options() const { return options_; }
  const TarnVersionLogsViewState& state() const { return state_; }
  // What the view does each time it comes on screen.
  void reloadAll();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeVersionSummaryCard();
  QWidget* makeReleaseHistoryCard();
  QWidget* makeRuntimeLogsCard();
  void renderReleases();
  void renderEntries();
  void renderToolbar();
  std::string text(std::string_view en, std::string_view tr) const;

  TarnVersionAndLogsViewOptions options_;
  TarnVersionLogsViewState state_;
  QVBoxLayout* releaseRows_ = nullptr;
  QVBoxLayout* logRows_ = nullptr;
  std::vector<TarnButton*> levelButtons_;
  TarnButton* copyButton_ = nullptr;
};

}  // namespace tarnkit
