/*
 * Draws one memory summary as a clickable capsule. make() turns the summary into colour, title,
 * symbol and tooltip, and capsuleOf() maps that model onto the button's content. The constructor
 * runs this once for the base button and once for model_, from the same summary and language, so
 * the drawn content and model() agree.
 */
#include "TarnKit/UI/Suite/TarnVirtualMemoryHeaderPill.hpp"

#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"

namespace tarnkit {
namespace {

TarnCapsuleContent capsuleOf(const TarnVirtualMemoryPillModel& model) {
  return {
      .title = tarnQString(model.title),
      .symbolName = model.symbolName,
      .symbolPoints = 10,
      .font = tarnMonospacedFont(11, QFont::DemiBold),
      .foreground = model.statusColor,
      .dotColor = model.statusColor,
      .dotSize = 6,
      .spacing = 5,
      .horizontalPadding = 9,
      .verticalPadding = 4,
      .background =
          TarnShapeStyle::capsule(tarnWithOpacity(model.statusColor, 0.20), tarnWithOpacity(model.statusColor, 0.45)),
  };
}

}  // namespace

TarnVirtualMemoryPillModel TarnVirtualMemoryPillModel::make(const TarnVirtualMemorySummary& summary,
                                                            TarnLanguage language) {
  TarnVirtualMemoryPillModel model;
  model.vmActive = summary.isTarnRAMVirtualExpansionActive();
  // The order sets the priority. Critical pressure wins over everything, and active virtual memory
  // wins over a warning, so "warning" with vmActive true shows violet, not the warning colour.
  if (summary.pressureLevel == "critical") model.statusColor = TarnGlassTokens::danger();
  else if (model.vmActive) model.statusColor = TarnGlassTokens::accentViolet();
  else if (summary.pressureLevel == "warning") model.statusColor = TarnGlassTokens::warning();
  else model.statusColor = TarnGlassTokens::accentCyan();

  const std::string prefix = tarnText("VM", "Sanal Bellek", std::nullopt, language);
  const std::string badge = summary.compactBadgeText();
  // An empty badge gives "VM ON" in English; a badge of "Pool 8.00 GB" gives "VM: Pool 8.00 GB".
  model.title = badge.empty() ? prefix + " ON" : prefix + ": " + badge;
  model.symbolName = model.vmActive ? "externaldrive.badge.timemachine" : "memorychip";
  model.tooltip = tarnText("Virtual Memory active — click to open TarnRAM",
                           "Sanal Bellek aktif — TarnRAM ile yönetmek için tıklayın", std::nullopt, language);
  return model;
}

// The base is initialised first and reads the parameter before options_ moves from it. model_ must
// then read options_, which is declared ahead of it in the class.
TarnVirtualMemoryHeaderPill::TarnVirtualMemoryHeaderPill(TarnVirtualMemoryHeaderPillOptions options, QWidget* parent)
    : TarnCapsuleButton(capsuleOf(TarnVirtualMemoryPillModel::make(options.summary, options.language)), parent),
      options_(std::move(options)),
      model_(TarnVirtualMemoryPillModel::make(options_.summary, options_.language)) {
  tarnLocaleEnvironment(*this, options_.language);
  tarnContentLayoutDirection(*this, options_.language);
  setToolTip(tarnQString(model_.tooltip));
  // Passing this as the context ends the connection with the pill, so the captured pointer is not
  // used after destruction.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (options_.onTap) options_.onTap();
    else launch(TarnSuiteApp::tarnRAM);
  });
}

}  // namespace tarnkit
