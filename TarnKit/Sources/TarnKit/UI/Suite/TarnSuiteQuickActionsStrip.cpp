/*
 * Builds a row of buttons that send commands to other suite apps. A fixed table describes the
 * chips; tarnQuickActionChips filters it by host app, reachability, frozen count and compact mode
 * and fills in the titles. The widget's constructor calls it once, stores the result and makes one
 * button per chip, so later changes of status or reachability do not alter a built strip. A click
 * passes its chip to trigger, which picks the background or the direct route through the command
 * bus.
 */
#include "TarnKit/UI/Suite/TarnSuiteQuickActionsStrip.hpp"

#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace tarnkit {
namespace {

using K = TarnSuiteCommandKind;
using A = TarnSuiteApp;
using D = TarnQuickActionDelivery;

enum class Shown { always, whenFrozen, notCompact };

// One line of the chip table. Its views point at string literals, so they stay valid for the whole
// run and may be copied into chips.
struct ChipRow {
  K kind;
  A target;
  D delivery;
  std::string_view titleEN, titleTR;
  std::string_view symbol;
  std::uint32_t tint;  // 0: a token, chosen below
  Shown shown;
  std::string_view helpEN, helpTR;
  std::string_view successEN, successTR;
};

// None of these may be 0, since a tint of 0 selects a design token instead.
constexpr std::uint32_t violet = 0xA98BFF, rose = 0xFF6B81, cyan = 0x38E8FF;

// Chips 2 and 4 put a count into their titles; theirs are the bare titles.
constexpr ChipRow kChips[] = {
    {K::ramSmartOffload, A::tarnRAM, D::execute, "Smart RAM Offload", "Akıllı RAM Aç", "bolt.fill", violet,
     Shown::always, "Trigger TarnRAM smart memory offload in the background",
     "Arka planda TarnRAM akıllı bellek rahatlatmayı çalıştır", "Sent Smart RAM Offload to TarnRAM",
     "TarnRAM Akıllı RAM Açma tetiklendi"},
    {K::ramThawAll, A::tarnRAM, D::execute, "Thaw Apps", "Donukları Uyandır", "sun.max.fill", 0, Shown::whenFrozen,
     "Resume all apps frozen by TarnRAM", "TarnRAM tarafından dondurulan tüm uygulamaları uyandır",
     "Sent Thaw All command to TarnRAM", "TarnRAM tüm donukları uyandırma komutu gönderildi"},
    {K::ramOpenDiskLab, A::tarnRAM, D::send, "Virtual Disk Lab", "Sanal Disk Lab", "externaldrive.badge.timemachine",
     violet, Shown::notCompact, "Open TarnRAM Virtual Disk & mmap Pool Lab",
     "TarnRAM Sanal Disk ve Bellek Havuzu Laboratuvarını aç", "Opening TarnRAM Virtual Disk Lab",
     "TarnRAM Sanal Disk Laboratuvarı açılıyor"},
    {K::killAllFrozen, A::tarnKill, D::execute, "Kill Frozen", "Donmuşları Öldür", "xmark.octagon.fill", 0,
     Shown::always, "Terminate unresponsive or frozen apps via TarnKill",
     "Yanıt vermeyen/donmuş uygulamaları TarnKill ile sonlandır", "Sent Kill All Frozen command to TarnKill",
     "TarnKill'e donmuş uygulamaları öldürme komutu gönderildi"},
    {K::killOpenCrosshair, A::tarnKill, D::send, "Target Window", "Pencere Hedefle", "scope", rose, Shown::always,
     "Activate TarnKill crosshair to click-kill any frozen window",
     "Herhangi bir donmuş pencereyi tıklayıp öldürmek için TarnKill nişangahını aç",
     "TarnKill window targeter activated", "TarnKill pencere hedefleme nişangahı açıldı"},
    {K::killToggleQuickHUD, A::tarnKill, D::send, "Quick Kill HUD", "Hızlı Öldür HUD", "bolt.circle.fill", rose,
     Shown::always, "Toggle TarnKill floating Quick Kill HUD", "TarnKill yüzen Hızlı Öldürme panelini aç/kapat",
     "Toggled TarnKill Quick HUD", "TarnKill Hızlı Öldür HUD açıldı/kapatıldı"},
    {K::killOpenAnalytics24h, A::tarnKill, D::send, "24h Usage", "24s Analiz", "chart.bar.xaxis", rose,
     Shown::notCompact, "Open TarnKill 24h CPU / RAM / Disk analytics",
     "TarnKill 24 saatlik CPU / RAM / Disk analizini aç", "Opening TarnKill 24h Analytics",
     "TarnKill 24 Saatlik Analiz açılıyor"},
    {K::pulseToggleHUD, A::tarnPulse, D::send, "Pulse HUD", "Pulse HUD", "rectangle.inset.topright.filled", cyan,
     Shown::always, "Show or hide the TarnPulse floating desktop telemetry HUD",
     "TarnPulse masaüstü yüzen sensör HUD'unu aç/kapat", "Toggled TarnPulse Floating HUD",
     "TarnPulse Masaüstü HUD açıldı/kapatıldı"},
    {K::pulseOpenThermalsPower, A::tarnPulse, D::send, "Thermals & Fan", "Sıcaklık & Fan", "thermometer.medium", cyan,
     Shown::notCompact, "Open TarnPulse live thermal sensors, fan RPM & power view",
     "TarnPulse canlı sıcaklık sensörleri, fan RPM ve güç ekranını aç", "Opening TarnPulse Thermals & Power",
     "TarnPulse Sıcaklık ve Fan ekranı açılıyor"},
};

}  // namespace

bool tarnSuiteAppIsReachable(TarnSuiteApp app) { return isCLIAvailable(app) || isInstalled(app); }

// Walks the table once in order. Reachability is asked per group of rows with the same target, not
// per chip, so rows of one app must stay next to each other in the table.
std::vector<TarnQuickActionChip> tarnQuickActionChips(const TarnQuickActionsInputs& inputs,
                                                      const TarnSuiteAvailability& isReachable) {
  auto text = [&](std::string_view en, std::string_view tr) { return tarnText(en, tr, std::nullopt, inputs.language); };
  // A missing summary or status counts as 0: no thaw chip, and a kill chip without a number.
  const std::int64_t frozen = inputs.vmSummary ? inputs.vmSummary->frozenAppCount : 0;
  const std::int64_t problematic = inputs.killStatus ? inputs.killStatus->problematicCount : 0;

  std::vector<TarnQuickActionChip> chips;
  std::optional<A> group;
  bool groupShown = false;
  int number = 0;
  for (const ChipRow& row : kChips) {
    // Counted before any row is skipped, so a number names the table position: if the first group
    // is hidden, the first chip shown can still be number 4.
    ++number;
    // group starts empty and so differs from the first target. The answer kept in groupShown holds
    // until the target changes; the host's own app is ruled out before isReachable is called.
    if (row.target != group) {
      group = row.target;
      groupShown = row.target != inputs.currentApp && isReachable(row.target);
    }
    if (!groupShown) continue;
    if (row.shown == Shown::whenFrozen && frozen < 1) continue;
    if (row.shown == Shown::notCompact && inputs.compact) continue;

    TarnQuickActionChip chip{.number = number, .kind = row.kind, .target = row.target, .delivery = row.delivery};
    chip.symbolName = row.symbol;
    chip.tint = row.tint != 0 ? tarnColor(row.tint) : TarnGlassTokens::danger();
    chip.title = text(row.titleEN, row.titleTR);
    // The filter above lets this row through only with a count of at least 1; with 3 frozen apps
    // the title reads "Thaw Apps (3)", and warning replaces the danger tint set above.
    if (row.kind == K::ramThawAll) {
      const std::string count = " (" + std::to_string(frozen) + ")";
      chip.title = text(std::string(row.titleEN) + count, std::string(row.titleTR) + count);
      chip.tint = TarnGlassTokens::warning();
    } else if (row.kind == K::killAllFrozen && problematic >= 1) {
      // With 2 problematic apps the title reads "Kill Frozen (2)" and the chip is emphasized; with
      // 0 it keeps the bare title and normal look.
      const std::string count = " (" + std::to_string(problematic) + ")";
      chip.title = text(std::string(row.titleEN) + count, std::string(row.titleTR) + count);
      chip.emphasized = true;
    }
    chip.helpText = text(row.helpEN, row.helpTR);
    chip.success = {row.successEN, row.successTR};
    chips.push_back(std::move(chip));
  }
  return chips;
}

TarnSuiteQuickActionsStrip::TarnSuiteQuickActionsStrip(TarnSuiteQuickActionsStripOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  tarnLocaleEnvironment(*this, options_.language);
  setAttribute(Qt::WA_TranslucentBackground);
  // isReachable runs here, on the calling thread, for up to three siblings; an empty function is
  // replaced by the default, as calling it would throw.
  chips_ = tarnQuickActionChips({.currentApp = options_.currentApp,
                                 .vmSummary = options_.vmSummary,
                                 .killStatus = options_.killStatus,
                                 .language = options_.language,
                                 .compact = options_.compact},
                                options_.isReachable ? options_.isReachable : tarnSuiteAppIsReachable);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Without chips the strip takes no height and row_ stays null, which sizeHint checks for.
  if (chips_.empty()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    return;
  }

  const bool compact = options_.compact;
  row_ = new QWidget;
  row_->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(row_);
  row->setSpacing(compact ? 6 : 8);
  if (compact) row->setContentsMargins(2, 0, 2, 0);
  else row->setContentsMargins(14, 7, 14, 7);
  if (!compact) {
    auto* header = new TarnSuiteCapsuleLabel({
        .title = tarnQString(tarnText("Suite Actions", "Suite Hızlı İşlemler", std::nullopt, options_.language)),
        .symbolName = "square.grid.2x2.fill",
        .symbolPoints = 10,
        .font = tarnSystemFont(10.5, QFont::Bold),
        .foreground = TarnGlassTokens::textMuted(),
        .spacing = 5,
    });
    header->setObjectName("header");
    row->addWidget(header);
    row->addSpacing(2);
  }
  for (const TarnQuickActionChip& chip : chips_) {
    const QColor foreground = chip.emphasized ? QColor(Qt::white) : chip.tint;
    auto* button = new TarnCapsuleButton({
        .title = tarnQString(chip.title),
        .symbolName = chip.symbolName,
        .symbolPoints = compact ? 9.5 : 10.5,
        .font = tarnSystemFont(compact ? 10 : 11, QFont::DemiBold),
        .foreground = foreground,
        .spacing = 5,
        .horizontalPadding = compact ? 8.0 : 10.0,
        .verticalPadding = compact ? 4.0 : 5.0,
        .background = TarnShapeStyle::capsule(tarnWithOpacity(chip.tint, chip.emphasized ? 0.30 : 0.14),
                                              tarnWithOpacity(chip.tint, chip.emphasized ? 0.65 : 0.32)),
    });
    button->setObjectName(QStringLiteral("chip%1").arg(chip.number));
    button->setToolTip(tarnQString(chip.helpText));
    // The chip is captured by value, so the handler does not depend on the loop variable or on
    // chips_. Passing this as context ends the connection when the strip is destroyed.
    connect(button, &QAbstractButton::clicked, this, [this, chip] { trigger(chip); });
    row->addWidget(button);
  }
  row->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the row fill a wider viewport; in a narrower one it keeps its minimum width and scrolls.
  scroll->setWidgetResizable(true);
  scroll->setAttribute(Qt::WA_TranslucentBackground);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->setWidget(row_);
  // Must follow setWidget, which turns autoFillBackground on for the widget it receives; set
  // earlier, the row would paint over the strip's background.
  row_->setAutoFillBackground(false);
  // Read only after all chips are in the row, since the fixed height is taken from them once.
  scroll->setFixedHeight(row_->sizeHint().height());
  outer->addWidget(scroll);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  tarnContentLayoutDirection(*this, options_.language);
}

TarnSuiteCommandBus& TarnSuiteQuickActionsStrip::bus() const {
  // A bus from the options is not owned and is looked up at each trigger, so it must outlive the
  // strip.
  return options_.bus ? *options_.bus : TarnSuiteCommandBus::shared();
}

// The delivery decides when feedback comes: an executed chip reports later through the bus, while
// a sent chip reports before this returns. Sender, language and callback come from options_, not
// from the chip.
void TarnSuiteQuickActionsStrip::trigger(const TarnQuickActionChip& chip) {
  if (chip.delivery == TarnQuickActionDelivery::execute)
    tarnExecuteWithFeedback(bus(), chip.kind, options_.currentApp, chip.target, chip.success, options_.language,
                            options_.onFeedback);
  else
    tarnSendWithFeedback(bus(), chip.kind, options_.currentApp, chip.target, chip.success, options_.language,
                         options_.onFeedback);
}

// Asks the row rather than the outer layout, so the preferred width is that of all chips side by
// side, not the scroll area's own hint.
QSize TarnSuiteQuickActionsStrip::sizeHint() const {
  if (!row_) return {0, 0};
  return row_->sizeHint();
}

void TarnSuiteQuickActionsStrip::paintEvent(QPaintEvent*) {
  if (chips_.empty() || options_.compact) return;
  QPainter painter(this);
  painter.fillRect(rect(), TarnGlassTokens::surface1());
}

}  // namespace tarnkit
