// A small clickable capsule for an app's header: a status dot, an icon and one
// line such as "VM: Pool 8.00 GB + Swap 1.50 GB", coloured by the memory pressure
// and by whether the memory app's virtual memory (pools, sparse disks, RAM disks)
// is in use. A click calls the host's handler, or without one brings the memory
// app forward. The host builds a new pill for each new summary; the pill keeps
// no state. What it shows comes from TarnVirtualMemoryPillModel::make. Main thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnVirtualMemorySummary.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"

#include <QColor>

#include <functional>
#include <string>

namespace tarnkit {

struct TarnVirtualMemoryPillModel {
  bool vmActive = false;  // pools, sparse disks or RAM disks; swap alone does not count
  QColor statusColor;
  std::string title;       // "VM: Pool 8.00 GB", "VM ON"
  std::string symbolName;  // "externaldrive.badge.timemachine" or "memorychip"
  std::string tooltip;

  static TarnVirtualMemoryPillModel make(const TarnVirtualMemorySummary& summary, TarnLanguage language);
};

struct TarnVirtualMemoryHeaderPillOptions {
  TarnVirtualMemorySummary summary{};
  TarnLanguage language = TarnLanguage::en;
  std::function<void()> onTap{};  // none: a click brings the memory app forward
};

class TarnVirtualMemoryHeaderPill : public TarnCapsuleButton {
  Q_OBJECT
 public:
  explicit TarnVirtualMemoryHeaderPill(TarnVirtualMemoryHeaderPillOptions options, QWidget* parent = nullptr);

  const TarnVirtualMemoryHeaderPillOptions& options() const { return options_; }
  const TarnVirtualMemoryPillModel& model() const { return model_; }

 private:
  TarnVirtualMemoryHeaderPillOptions options_;
  TarnVirtualMemoryPillModel model_;
};

}  // namespace tarnkit
