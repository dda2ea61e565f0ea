// The banner of one RAM-offload run of the suite's memory app: a tinted card with
// a spinner or a done seal, the step badge, the phase title, the bytes moved
// against the target, the percentage and a cancel or dismiss button; under it a
// progress bar, an optional detail line and, in the regular variant, one pill per
// phase. The host reads the memory app's live offload progress, builds a new
// banner (or calls setProgress) for each record, and owns what cancel and dismiss
// do; the banner keeps no state and runs no command.
//
// What the banner shows is worked out by TarnOffloadBannerModel::make, which the
// widget only draws. Main thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnRAMLiveStatus.hpp"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnOffloadProgressBannerOptions {
  TarnRAMOffloadLiveProgress progress{};
  TarnLanguage language = TarnLanguage::en;
  bool compact = false;
  std::function<void()> onCancel{};   // offered while the run is running
  std::function<void()> onDismiss{};  // offered once it is not
};

// Sizes in points of the regular and the compact banner.
struct TarnOffloadBannerMetrics {
  qreal columnSpacing, horizontalPadding, verticalPadding, cornerRadius, sealSize, stepBadgeText, phaseTitle,
      byteFigures, percentage, cancelText, barHeight, detailText;
  int detailLineLimit;
  static TarnOffloadBannerMetrics of(bool compact);
};

enum class TarnOffloadBannerButton { none, cancel, dismiss };

struct TarnOffloadStepPill {
  int index = 1;
  std::string title{};
  bool done = false;
  bool current = false;
  std::string symbolName{};
  QColor tint{};
  double fillOpacity = 0.06;
  bool semibold = false;
};

struct TarnOffloadBannerModel {
  QColor accent;
  // The percentage as a whole number, or none when the record's fraction gives
  // no finite number that fits (it comes from another app's file).
  std::optional<std::int64_t> percentage;
  std::string percentText;  // "13%"; "--%" without a percentage
  std::string stepText;     // "STEP 2/4", "DONE"
  std::string phaseTitle;
  std::optional<std::string> byteFigures;  // "1.2 GB / 4.0 GB" while running towards a target
  std::string detail;                      // empty: no detail line
  bool showsSpinner = false;               // else the done seal
  TarnOffloadBannerButton button = TarnOffloadBannerButton::none;
  std::vector<TarnOffloadStepPill> pills;  // empty in the compact variant

  static TarnOffloadBannerModel make(const TarnRAMOffloadLiveProgress& progress, TarnLanguage language, bool compact,
                                     bool hasCancel, bool hasDismiss);
};

// The accent: success once completed; else danger for "critical", warning for
// "warning" (exact), else violet.
QColor tarnOffloadAccent(const TarnRAMOffloadLiveProgress& progress);
// fraction × 100 rounded half away from zero, unclamped; none when not finite or
// beyond the 64-bit range.
std::optional<std::int64_t> tarnOffloadPercentage(double fractionCompleted);
// fraction × bar width, at least 6 for a fraction above 0, 0 for none.
qreal tarnOffloadFillWidth(double fractionCompleted, qreal barWidth);

class TarnOffloadProgressBanner : public QWidget {
  Q_OBJECT
 public:
  explicit TarnOffloadProgressBanner(TarnOffloadProgressBannerOptions options, QWidget* parent = nullptr);

  const TarnOffloadProgressBannerOptions& options() const { return options_; }
  const TarnOffloadBannerModel& model() const { return model_; }
  // Shows a newer record of the same run.
  void setProgress(TarnRAMOffloadLiveProgress progress);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  TarnOffloadProgressBannerOptions options_;
  TarnOffloadBannerModel model_;
};

}  // namespace tarnkit
