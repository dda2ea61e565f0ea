// A glass card that spells out the machine's memory as the suite's memory app
// sees it: a header with a title, state badges and up to three buttons that drive
// the memory app (smart offload, thaw frozen apps, open its disk lab); a gauge of
// physical RAM and one of the virtual RAM area (swap plus the memory app's pools,
// sparse disks and RAM disks); and four stat pills. The host passes the latest
// summary, its accent colour, its own identity as the commands' sender and a
// callback for the one line of text each executed command reports.
//
// What the card shows comes from TarnVirtualMemoryGaugeModel::make; the widget
// only draws it. Executed commands run through the command bus off the main
// thread and report on the main queue; the disk-lab button sends its command at
// once and reports nothing. Main thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandBus.hpp"
#include "TarnKit/System/TarnVirtualMemorySummary.hpp"
#include "TarnKit/UI/Suite/TarnSuiteCommandFeedback.hpp"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

// What the card knows of the memory app when it is built.
struct TarnRAMAppAvailability {
  bool cliAvailable = false;
  bool installed = false;
  static TarnRAMAppAvailability current();
};

struct TarnGaugeAction {
  std::string title{};
  std::string symbolName{};
  bool isActive = false;
  TarnSuiteCommandKind kind{};
  bool executed = true;  // else sent
  TarnSuiteSuccessText success{};
};

struct TarnGauge {
  std::string title{};
  std::string valueText{};
  double fraction = 0;
  QColor tint{};
};

struct TarnGaugeStat {
  std::string label{};
  std::string value{};
  std::optional<std::string> detail{};
  QColor tint{};
};

struct TarnVirtualMemoryGaugeModel {
  bool vmActive = false;  // swap in use counts here
  QColor statusColor;
  std::string title;
  std::string stateBadge;                     // "ACTIVE" / "STANDBY"
  bool showsLiveBadge = false;                // "TarnRAM Live"
  std::optional<std::string> effectiveBadge;  // "Effective: 40.00 GB"
  std::vector<TarnGaugeAction> actions;       // empty: no action group
  std::array<TarnGauge, 2> gauges;            // physical, virtual
  std::array<TarnGaugeStat, 4> stats;

  static TarnVirtualMemoryGaugeModel make(const TarnVirtualMemorySummary& summary, TarnLanguage language,
                                          const QColor& accentColor, TarnRAMAppAvailability ramApp);
};

// The fill of a gauge bar `barWidth` wide: the fraction clamped to 0...1 of it,
// at least 4 points for a fraction above 0.
qreal tarnGaugeFillWidth(double fraction, qreal barWidth);

struct TarnVirtualMemoryGaugeCardOptions {
  TarnVirtualMemorySummary summary{};
  TarnLanguage language = TarnLanguage::en;
  QColor accentColor{};
  TarnSuiteApp sourceApp = TarnSuiteApp::zivuZove;
  TarnSuiteFeedback onFeedback{};
  TarnSuiteCommandBus* bus = nullptr;  // none: the shared bus
  std::function<TarnRAMAppAvailability()> ramAppAvailability = TarnRAMAppAvailability::current;
};

class TarnVirtualMemoryGaugeCard : public QWidget {
  Q_OBJECT
 public:
  explicit TarnVirtualMemoryGaugeCard(TarnVirtualMemoryGaugeCardOptions options, QWidget* parent = nullptr);

  const TarnVirtualMemoryGaugeModel& model() const { return model_; }
  // What a tap on the action does.
  void perform(const TarnGaugeAction& action);

 private:
  QWidget* makeHeader();
  QWidget* makeGauge(const TarnGauge& gauge, int index);
  QWidget* makeStat(const TarnGaugeStat& stat, int index);

  TarnVirtualMemoryGaugeCardOptions options_;
  TarnVirtualMemoryGaugeModel model_;
};

}  // namespace tarnkit
