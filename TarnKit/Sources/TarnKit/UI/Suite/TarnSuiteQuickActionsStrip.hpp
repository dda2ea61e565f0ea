// A one-line, horizontally scrolling strip of action chips through which a suite
// app commands three siblings: the memory app (smart offload, thaw frozen apps,
// virtual disk lab), the process killer (kill frozen apps, window targeter, quick
// kill HUD, 24-hour usage) and the sensor app (desktop HUD, thermals). The host
// puts it in its header and passes its own identity, the latest virtual-memory
// summary and the killer's latest live status; each tap's outcome comes back as
// one line of text through `onFeedback`, which the host shows as it likes.
//
// Which chips show is worked out by tarnQuickActionChips, a plain function the
// widget only draws; the sibling's availability is asked when the strip is
// built. Headless chips run through the command bus off the main thread (the
// feedback arrives on the main queue); the others are sent at once. Main thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnKillLiveStatus.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandBus.hpp"
#include "TarnKit/System/TarnSuiteCommandKind.hpp"
#include "TarnKit/System/TarnVirtualMemorySummary.hpp"
#include "TarnKit/UI/Suite/TarnSuiteCommandFeedback.hpp"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

// Whether a sibling can take commands: its tool is found or it is installed.
using TarnSuiteAvailability = std::function<bool(TarnSuiteApp)>;
bool tarnSuiteAppIsReachable(TarnSuiteApp app);

enum class TarnQuickActionDelivery { execute, send };

struct TarnQuickActionChip {
  int number = 0;  // 1...9, the chip's place in the full strip
  TarnSuiteCommandKind kind{};
  TarnSuiteApp target{};
  TarnQuickActionDelivery delivery = TarnQuickActionDelivery::send;
  std::string title{};
  std::string symbolName{};
  QColor tint{};
  bool emphasized = false;
  std::string helpText{};
  TarnSuiteSuccessText success{};
};

struct TarnQuickActionsInputs {
  TarnSuiteApp currentApp = TarnSuiteApp::zivuZove;
  std::optional<TarnVirtualMemorySummary> vmSummary{};
  std::optional<TarnKillLiveStatus> killStatus{};
  TarnLanguage language = TarnLanguage::en;
  bool compact = false;
};

// The chips in strip order; empty when no sibling group qualifies.
std::vector<TarnQuickActionChip> tarnQuickActionChips(
    const TarnQuickActionsInputs& inputs, const TarnSuiteAvailability& isReachable = tarnSuiteAppIsReachable);

struct TarnSuiteQuickActionsStripOptions {
  TarnSuiteApp currentApp = TarnSuiteApp::zivuZove;
  std::optional<TarnVirtualMemorySummary> vmSummary{};
  std::optional<TarnKillLiveStatus> killStatus{};
  TarnLanguage language = TarnLanguage::en;
  bool compact = false;
  TarnSuiteFeedback onFeedback{};
  TarnSuiteCommandBus* bus = nullptr;  // none: the shared bus
  TarnSuiteAvailability isReachable = tarnSuiteAppIsReachable;
};

class TarnSuiteQuickActionsStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TarnSuiteQuickActionsStrip(TarnSuiteQuickActionsStripOptions options, QWidget* parent = nullptr);

  const std::vector<TarnQuickActionChip>& chips() const { return chips_; }
  // What a tap on the chip does.
  void trigger(const TarnQuickActionChip& chip);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TarnSuiteCommandBus& bus() const;

  TarnSuiteQuickActionsStripOptions options_;
  std::vector<TarnQuickActionChip> chips_;
  QWidget* row_ = nullptr;
};

}  // namespace tarnkit
