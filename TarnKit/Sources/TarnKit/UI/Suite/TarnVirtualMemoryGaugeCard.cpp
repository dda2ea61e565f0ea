/*
 * Works in two stages: make() turns a memory summary and the memory app's availability into
 * finished texts, colours, fractions and actions, and the widget code lays those out without
 * looking at the summary again. The constructor stores the model first, because the header, gauges
 * and stat pills are all built from it. Button clicks carry their action to perform(), which
 * either executes the command with feedback or just sends it over the bus. The model is made once,
 * so a card keeps showing the summary it was built with.
 */
#include "TarnKit/UI/Suite/TarnVirtualMemoryGaugeCard.hpp"

#include "TarnKit/Design/TarnAdaptiveRow.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Design/ZivuZoveLayout.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"
#include "TarnKit/Utilities/TarnByteFormatter.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarnkit {
namespace {

using K = TarnSuiteCommandKind;

std::string format(std::int64_t bytes) { return TarnByteFormatter::format(bytes); }
// Halves round away from zero: 62.5 gives "63".
std::string rounded(double percent) { return std::to_string(std::llround(percent)); }

// No names give no value rather than an empty string, so the pill gets no detail line; "a" and "b"
// give "a, b".
std::optional<std::string> joinedNames(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

// The default probe. The card's options can replace it with another function, which lets a caller
// fix both answers.
TarnRAMAppAvailability TarnRAMAppAvailability::current() {
  return {.cliAvailable = isCLIAvailable(TarnSuiteApp::tarnRAM), .installed = isInstalled(TarnSuiteApp::tarnRAM)};
}

// For a bar 200 wide, 0.5 gives 100, 0.01 gives 4 instead of 2, 1.4 gives 200, and 0 or a negative
// fraction gives 0. NaN is turned into 0 first, since clamp would pass it through, and it also
// fails the test for the minimum, so the bar stays empty.
qreal tarnGaugeFillWidth(double fraction, qreal barWidth) {
  const double clamped = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  const qreal minimum = fraction > 0 ? 4 : 0;
  return std::max<qreal>(minimum, clamped * barWidth);
}

TarnVirtualMemoryGaugeModel TarnVirtualMemoryGaugeModel::make(const TarnVirtualMemorySummary& summary,
                                                              TarnLanguage language, const QColor& accentColor,
                                                              TarnRAMAppAvailability ramApp) {
  auto text = [language](std::string_view en, std::string_view tr) { return tarnText(en, tr, std::nullopt, language); };
  const auto& s = summary;
  TarnVirtualMemoryGaugeModel model;
  model.vmActive = s.isAnyVirtualMemoryActive();
  // True when at least one disk pool, sparse disk or RAM disk is in use; swap alone does not
  // count.
  const bool expansion = s.activeDiskPoolCount >= 1 || s.mountedSparseDiskCount >= 1 || s.mountedRAMDiskCount >= 1;
  // The order is the priority: critical pressure wins over everything, then an active pool or
  // disk, then swap in use. With one pool and some swap the colour is violet, not cyan. The same
  // colour tints the title symbol, the state badge and the virtual gauge.
  if (s.pressureLevel == "critical") model.statusColor = TarnGlassTokens::danger();
  else if (expansion) model.statusColor = TarnGlassTokens::accentViolet();
  else if (s.swapUsedBytes >= 1) model.statusColor = TarnGlassTokens::accentCyan();
  else model.statusColor = TarnGlassTokens::success();

  model.title = text("Virtual Memory & TarnRAM Pools", "Sanal Bellek & TarnRAM Havuzları");
  model.stateBadge = model.vmActive ? text("ACTIVE", "AÇIK") : text("STANDBY", "HAZIR");
  model.showsLiveBadge = s.isTarnRAMRunning;
  // Without any virtual memory allocated there is no badge.
  if (s.totalVirtualAllocatedBytes() >= 1) {
    const std::string effective = format(s.totalEffectiveMemoryCapacityBytes());
    model.effectiveBadge = text("Effective: " + effective, "Efektif: " + effective);
  }

  // Either the command-line tool or the installed app is enough for offloading and thawing. With
  // neither, the list stays empty and the header gets no buttons.
  if (ramApp.cliAvailable || ramApp.installed) {
    // The values are positional, in the order of TarnGaugeAction's fields: the first bool is
    // `isActive`, which sets the button's look, and the second is `executed`, which picks the
    // branch in perform(). The success pair is English, then Turkish.
    model.actions.push_back({text("Smart Offload", "Akıllı RAM Aç"),
                             "bolt.fill",
                             true,
                             K::ramSmartOffload,
                             true,
                             {"Completed TarnRAM Smart RAM Offload", "TarnRAM Akıllı RAM Açma tamamlandı"}});
    // Offered only when something is frozen; three frozen apps give "Thaw (3)".
    if (s.frozenAppCount >= 1) {
      const std::string count = " (" + std::to_string(s.frozenAppCount) + ")";
      model.actions.push_back(
          {text("Thaw" + count, "Uyandır" + count),
           "sun.max.fill",
           false,
           K::ramThawAll,
           true,
           {"Thawed all frozen apps via TarnRAM CLI", "TarnRAM CLI ile donuk uygulamalar uyandırıldı"}});
    }
    // This one needs the installed app itself; the command-line tool alone does not bring it up.
    // It is marked as not executed, so it carries no success text.
    if (ramApp.installed)
      model.actions.push_back(
          {text("Disk Lab", "Disk Lab"), "externaldrive.badge.timemachine", false, K::ramOpenDiskLab, false, {}});
  }

  // Percentages run on a scale of 100 while the bar wants a fraction: 62.5 percent shows as "63%"
  // and fills 0.625 of the width.
  model.gauges[0] = {text("Physical RAM", "Fiziksel RAM"),
                     format(s.physicalUsedBytes) + " / " + format(s.physicalTotalBytes) + " (" +
                         rounded(s.physicalUsedPercent()) + "%)",
                     s.physicalUsedPercent() / 100, accentColor};
  // When less than one byte is allocated the text is the standby wording instead of used,
  // allocated and percent. The tint is the status colour, so this bar changes with the card's
  // state while the physical one keeps the host's accent.
  model.gauges[1] = {text("Virtual RAM Area (Swap + TarnRAM)", "Sanal RAM Alanı (Swap + TarnRAM)"),
                     s.totalVirtualAllocatedBytes() < 1
                         ? text("0 B (Standby)", "0 B (Boşta)")
                         : format(s.totalVirtualUsedBytes()) + " / " + format(s.totalVirtualAllocatedBytes()) + " (" +
                               rounded(s.virtualUsedPercent()) + "%)",
                     s.virtualUsedPercent() / 100, model.statusColor};

  // The file count is added to the label only when there are swap files: two give "macOS Swap
  // (2)". The detail, such as "25% • AES-XTS", depends on the total swap size, whereas the tint
  // depends on swap in use, so swap that is allocated but idle has a detail in the muted text
  // colour.
  model.stats[0] = {
      s.swapFileCount < 1 ? std::string("macOS Swap") : "macOS Swap (" + std::to_string(s.swapFileCount) + ")",
      format(s.swapUsedBytes) + " / " + format(s.swapTotalBytes),
      s.swapTotalBytes >= 1
          ? std::optional<std::string>(rounded(s.swapUsedPercent()) + "% • " + (s.swapEncrypted ? "AES-XTS" : "Plain"))
          : std::nullopt,
      s.swapUsedBytes >= 1 ? tarnColor(0x38E8FF) : TarnGlassTokens::textSecondary()};
  // This pill and the next follow one pattern: the count decides between sizes and "Off" and sets
  // the tint, while the detail comes from the name list alone. The sizes are the space really
  // taken on disk, then the virtual size.
  model.stats[1] = {
      text("mmap Disk Pools", "Disk Bellek Havuzu"),
      s.activeDiskPoolCount >= 1 ? format(s.diskPoolActualDiskBytes) + " / " + format(s.diskPoolVirtualBytes)
                                 : text("Off", "Kapalı"),
      joinedNames(s.diskPoolNames), s.activeDiskPoolCount >= 1 ? tarnColor(0xA98BFF) : TarnGlassTokens::textMuted()};
  model.stats[2] = {text("Virtual APFS Disk", "Sanal APFS Disk"),
                    s.mountedSparseDiskCount >= 1
                        ? format(s.sparseDiskActualBytes) + " / " + format(s.sparseDiskVirtualBytes)
                        : text("Off", "Kapalı"),
                    joinedNames(s.sparseDiskNames),
                    s.mountedSparseDiskCount >= 1 ? tarnColor(0x47E6C1) : TarnGlassTokens::textMuted()};
  const std::string frozen = std::to_string(s.frozenAppCount);
  // One pill for two subjects. A mounted RAM disk takes the value, so with one disk and three
  // frozen apps the disk size is shown and "3 frozen" is not; the count appears only without a
  // disk. In the detail, memory reclaimed from frozen apps comes before the disk names. Either
  // subject is enough for the warning tint.
  model.stats[3] = {
      text("RAM-Disk / Frozen", "RAM-Disk / Donuk"),
      s.mountedRAMDiskCount >= 1 ? format(s.ramDiskTotalBytes) : text(frozen + " frozen", frozen + " donuk"),
      s.reclaimedFromFrozenBytes >= 1 ? std::optional<std::string>("↓ " + format(s.reclaimedFromFrozenBytes))
                                      : joinedNames(s.ramDiskNames),
      s.mountedRAMDiskCount >= 1 || s.frozenAppCount >= 1 ? TarnGlassTokens::warning() : TarnGlassTokens::textMuted()};
  return model;
}

TarnVirtualMemoryGaugeCard::TarnVirtualMemoryGaugeCard(TarnVirtualMemoryGaugeCardOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  tarnLocaleEnvironment(*this, options_.language);
  setAttribute(Qt::WA_TranslucentBackground);
  // An empty function in the options falls back to the real probe, so it is never called while
  // empty.
  const TarnRAMAppAvailability ramApp =
      options_.ramAppAvailability ? options_.ramAppAvailability() : TarnRAMAppAvailability::current();
  // This must come before makeHeader() and the loops below, which read `model_`.
  model_ = TarnVirtualMemoryGaugeModel::make(options_.summary, options_.language, options_.accentColor, ramApp);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(makeHeader());

  auto* gauges = new QWidget;
  gauges->setObjectName("gauges");
  auto* gaugeGrid =
      new TarnAdaptiveGridLayout({.minimumColumnWidth = 260, .columnSpacing = 14, .rowSpacing = 10}, gauges);
  // The bounds here and in the stats loop equal the sizes of the model's arrays and have to change
  // with them.
  for (int i = 0; i < 2; ++i) gaugeGrid->addWidget(makeGauge(model_.gauges[i], i));
  column->addWidget(gauges);

  auto* stats = new QWidget;
  stats->setObjectName("stats");
  auto* statGrid = new TarnAdaptiveGridLayout({.minimumColumnWidth = 155, .columnSpacing = 8, .rowSpacing = 8}, stats);
  for (int i = 0; i < 4; ++i) statGrid->addWidget(makeStat(model_.stats[i], i));
  column->addWidget(stats);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new TarnGlassCard({.padding = 14, .cornerRadius = 13}, content));
  tarnContentLayoutDirection(*this, options_.language);
}

QWidget* TarnVirtualMemoryGaugeCard::makeHeader() {
  const QColor status = model_.statusColor;
  auto* titles = new QWidget;
  titles->setObjectName("titleGroup");
  auto* flow = new ZivuZoveLayout({.spacing = 7, .lineSpacing = 5}, titles);
  flow->setContentsMargins(0, 0, 0, 0);
  auto* title = new TarnSuiteCapsuleLabel({
      .title = tarnQString(model_.title),
      .symbolName = "externaldrive.badge.timemachine",
      .symbolPoints = tarnSubheadlineSize,
      .font = tarnSystemFont(tarnSubheadlineSize, QFont::Bold),
      .foreground = TarnGlassTokens::textPrimary(),
      .symbolColor = status,
      .spacing = 6,
  });
  title->setObjectName("title");
  flow->addWidget(title);
  // Adds each badge to the flow at once, so the order of the calls below is the order on screen:
  // state, live, effective.
  auto badge = [&](const std::string& text, const char* name, QFont font, QColor foreground, QColor fill,
                   qreal padding) {
    auto* label = new TarnSuiteCapsuleLabel({.title = tarnQString(text),
                                             .font = std::move(font),
                                             .foreground = std::move(foreground),
                                             .horizontalPadding = padding,
                                             .verticalPadding = 2,
                                             .background = TarnShapeStyle::capsule(std::move(fill))});
    label->setObjectName(QString::fromLatin1(name));
    flow->addWidget(label);
  };
  badge(model_.stateBadge, "stateBadge", tarnMonospacedFont(9.5, QFont::Bold), status, tarnWithOpacity(status, 0.22),
        7);
  if (model_.showsLiveBadge)
    badge("TarnRAM Live", "liveBadge", tarnSystemFont(9.5, QFont::DemiBold), TarnGlassTokens::success(),
          tarnWithOpacity(TarnGlassTokens::success(), 0.18), 6);
  if (model_.effectiveBadge)
    badge(*model_.effectiveBadge, "effectiveBadge", tarnMonospacedFont(9.5, QFont::DemiBold),
          TarnGlassTokens::textSecondary(), TarnGlassTokens::surface2(), 6);

  // Stays null when the model has no actions, so no empty group is created for the row.
  QWidget* actions = nullptr;
  if (!model_.actions.empty()) {
    actions = new QWidget;
    actions->setObjectName("actions");
    // A row of buttons; in a card too narrow for all of them, they wrap.
    auto* row = new ZivuZoveLayout({.spacing = 6, .lineSpacing = 6}, actions);
    row->setContentsMargins(0, 0, 0, 0);
    int index = 0;
    for (const TarnGaugeAction& action : model_.actions) {
      auto* button = new TarnButton({.title = tarnQString(action.title),
                                     .symbolName = action.symbolName,
                                     .font = tarnSystemFont(tarnCaption2Size, QFont::Bold),
                                     .spacing = 5},
                                    TarnGlassButtonStyle{.isActive = action.isActive});
      // Names follow position, not meaning: the disk lab is "action3" when the thaw button is
      // present and "action2" when it is not.
      button->setObjectName(QStringLiteral("action%1").arg(++index));
      // The action is captured by copy, so the handler keeps its own kind and success text after
      // the loop ends.
      connect(button, &QAbstractButton::clicked, this, [this, action] { perform(action); });
      row->addWidget(button);
    }
  }
  // Title group and actions side by side when both fit, else stacked, the title
  // group then wrapping its badges to the full width.
  auto* header = new TarnAdaptiveRow(titles, actions, {.spacing = 8, .lineSpacing = 8});
  header->setObjectName("header");
  return header;
}

QWidget* TarnVirtualMemoryGaugeCard::makeGauge(const TarnGauge& gauge, int index) {
  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("gauge%1").arg(index + 1));
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  // A long title wraps beside the value rather than losing its end.
  auto* title = new TarnElidedLabel(tarnQString(gauge.title), tarnSystemFont(tarnCaption2Size, QFont::Bold),
                                    TarnGlassTokens::textSecondary(), 3);
  title->setObjectName("gaugeTitle");
  // The stretch gives the title all the width the value does not need.
  row->addWidget(title, 1);
  auto* value = tarnLabel(tarnQString(gauge.valueText), tarnMonospacedFont(10.5, QFont::DemiBold),
                          TarnGlassTokens::textPrimary());
  value->setObjectName("value");
  row->addWidget(value);
  column->addLayout(row);
  // The bar keeps the function after this method returns, so it captures a copied number rather
  // than the reference. The fill is worked out from whatever width the bar passes in, which keeps
  // it right when the card is resized.
  const double fraction = gauge.fraction;
  auto* bar = new TarnCapsuleBar({
      .height = 6,
      .track = tarnWhite(0.08),
      .fillLeading = gauge.tint,
      .fillTrailing = tarnWithOpacity(gauge.tint, 0.55),
      .fillWidth = [fraction](qreal width) { return tarnGaugeFillWidth(fraction, width); },
  });
  bar->setObjectName("bar");
  column->addWidget(bar);
  return widget;
}

QWidget* TarnVirtualMemoryGaugeCard::makeStat(const TarnGaugeStat& stat, int index) {
  auto* pill = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(8, TarnGlassTokens::surface1()));
  pill->setObjectName(QStringLiteral("stat%1").arg(index + 1));
  auto* column = new QVBoxLayout(pill);
  column->setContentsMargins(9, 7, 9, 7);
  column->setSpacing(2);
  column->addWidget(new TarnElidedLabel(tarnQString(stat.label), tarnSystemFont(9.5), TarnGlassTokens::textMuted()));
  auto* value = new TarnElidedLabel(tarnQString(stat.value), tarnMonospacedFont(10.5, QFont::Bold), stat.tint);
  value->setObjectName("value");
  value->setMinimumScale(0.8);
  column->addWidget(value);
  // A missing detail and an empty one are treated alike: the pill then has just its label and
  // value.
  if (stat.detail && !stat.detail->empty()) {
    auto* detail =
        new TarnElidedLabel(tarnQString(*stat.detail), tarnMonospacedFont(9), TarnGlassTokens::textSecondary());
    detail->setObjectName("detail");
    // Cutting in the middle keeps both the start and the end of a long list of names.
    detail->setElideMiddle(true);
    column->addWidget(detail);
  }
  return pill;
}

void TarnVirtualMemoryGaugeCard::perform(const TarnGaugeAction& action) {
  // The bus is borrowed, not owned: one passed in the options has to outlive the card's last
  // click.
  TarnSuiteCommandBus& bus = options_.bus ? *options_.bus : TarnSuiteCommandBus::shared();
  // Executed actions report their result through `onFeedback`, using the success text in the
  // card's language.
  if (action.executed) {
    tarnExecuteWithFeedback(bus, action.kind, options_.sourceApp, TarnSuiteApp::tarnRAM, action.success,
                            options_.language, options_.onFeedback);
  } else {
    // Opening the lab reports nothing; the memory app's window is the answer.
    bus.send(action.kind, options_.sourceApp, TarnSuiteApp::tarnRAM, {.launchIfNeeded = true, .bringToFront = true});
  }
}

}  // namespace tarnkit
