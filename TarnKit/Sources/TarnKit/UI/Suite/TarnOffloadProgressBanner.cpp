/*
 * Turns a snapshot of a memory offload run into a banner with a header row, a progress bar, a
 * detail text and step pills. TarnOffloadBannerModel::make() first decides texts, colours and
 * which button to offer, without touching a widget; rebuild() then creates widgets from that model
 * and from the sizes in TarnOffloadBannerMetrics. Each setProgress() stores the new snapshot and
 * rebuilds the contents from nothing, so no child widget carries state from one snapshot to the
 * next. The model stays in a field because paintEvent() takes the card's colour from it.
 */
#include "TarnKit/UI/Suite/TarnOffloadProgressBanner.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"
#include "TarnKit/Utilities/TarnByteFormatter.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tarnkit {
namespace {

// English and Turkish titles in step order. An entry's position, counted from 1, is the number
// compared with the snapshot's stepIndex, so reordering the entries would mark the wrong steps as
// done. The total in the step badge comes from the snapshot's totalSteps, not from this table.
constexpr std::pair<std::string_view, std::string_view> kStepTitles[] = {
    {"1. Measure RAM", "1. Bellek Ölçümü"},
    {"2. Freeze Idle Apps", "2. Pasifleri Dondur"},
    {"3. Swap Wave", "3. Swap Dalgası"},
    {"4. Release & Verify", "4. İade & Sonuç"},
};

// Works out one pill's state from its 1-based index. While step 3 is running, pills 1 and 2 are
// done, 3 is current and 4 is pending. A completed summary marks all of them done whatever
// stepIndex says; a run that is neither running nor completed has no current pill.
TarnOffloadStepPill stepPill(const TarnRAMOffloadLiveProgress& progress, int index, std::string title,
                             const QColor& accent) {
  TarnOffloadStepPill pill{.index = index, .title = std::move(title)};
  pill.done = progress.isCompletedSummary || index < progress.stepIndex;
  pill.current = progress.isRunning && index == progress.stepIndex;
  if (pill.done) {
    pill.symbolName = "checkmark.circle.fill";
    pill.tint = TarnGlassTokens::success();
    // A pill is both done and current only if the snapshot is marked completed and running at
    // once, since an earlier index never equals stepIndex.
    pill.fillOpacity = pill.current ? 0.22 : 0.14;
    pill.semibold = true;
  } else if (pill.current) {
    pill.symbolName = "bolt.circle.fill";
    pill.tint = accent;
    pill.fillOpacity = 0.22;
    pill.semibold = true;
  } else {
    pill.symbolName = "circle";
    pill.tint = TarnGlassTokens::textMuted();
    pill.fillOpacity = 0.06;
    pill.semibold = false;
  }
  return pill;
}

}  // namespace

// The values are given by position, so a change to the order of the struct's members must be made
// in both rows.
TarnOffloadBannerMetrics TarnOffloadBannerMetrics::of(bool compact) {
  if (compact) return {6, 10, 8, 10, 12, 9, 11, 9.5, 10.5, 9.5, 5, 9.5, 2};
  return {8, 14, 10, 11, 14, 9.5, 12.5, 10.5, 11.5, 10.5, 7, 10.5, 1};
}

// Completion is tested first, so a finished run is shown as a success even if its last pressure
// reading was critical. The comparison is exact, and an unknown or empty pressure text falls
// through to violet.
QColor tarnOffloadAccent(const TarnRAMOffloadLiveProgress& progress) {
  if (progress.isCompletedSummary) return TarnGlassTokens::success();
  if (progress.livePressure == "critical") return TarnGlassTokens::danger();
  if (progress.livePressure == "warning") return TarnGlassTokens::warning();
  return TarnGlassTokens::accentViolet();
}

std::optional<std::int64_t> tarnOffloadPercentage(double fractionCompleted) {
  const double percent = std::round(fractionCompleted * 100);  // halves away from zero
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double limit = 9223372036854775808.0;
  // Converting a double that does not fit the integer type is undefined behaviour, so this must
  // precede the cast. The tests differ at the two ends because -2^63 itself fits while 2^63 does
  // not.
  if (!std::isfinite(percent) || percent >= limit || percent < -limit) return std::nullopt;
  return static_cast<std::int64_t>(percent);
}

qreal tarnOffloadFillWidth(double fractionCompleted, qreal barWidth) {
  if (!(fractionCompleted > 0)) return 0;  // also not a number
  const qreal width = fractionCompleted * barWidth;
  // An infinite fraction fills the bar.
  if (!std::isfinite(width)) return barWidth;
  // Keeps a run that has just begun visible: on a bar 300 wide, a fraction of 0.01 would give 3
  // and is raised to 6, while 0.5 gives 150.
  return std::max<qreal>(6, width);
}

// Depends on its arguments alone. The host's callbacks come in only as two flags, so the choice of
// button can be made without calling them.
TarnOffloadBannerModel TarnOffloadBannerModel::make(const TarnRAMOffloadLiveProgress& progress, TarnLanguage language,
                                                    bool compact, bool hasCancel, bool hasDismiss) {
  auto text = [language](std::string_view en, std::string_view tr) { return tarnText(en, tr, std::nullopt, language); };
  TarnOffloadBannerModel model;
  model.accent = tarnOffloadAccent(progress);
  model.percentage = tarnOffloadPercentage(progress.fractionCompleted);
  // Shows "--%" when the fraction has no usable percentage.
  model.percentText = (model.percentage ? std::to_string(*model.percentage) : std::string("--")) + "%";
  if (progress.isCompletedSummary) {
    model.stepText = text("DONE", "TAMAMLANDI");
  } else {
    // Step 2 of 4 reads "STEP 2/4".
    const std::string count = std::to_string(progress.stepIndex) + "/" + std::to_string(progress.totalSteps);
    model.stepText = text("STEP " + count, "ADIM " + count);
  }
  model.phaseTitle = text(progress.phaseTitleEN, progress.phaseTitleTR);
  // Left out without a positive target, as there is no total to set the allocated bytes against,
  // and once the run has stopped.
  if (progress.isRunning && progress.targetBytes > 0)
    model.byteFigures =
        TarnByteFormatter::format(progress.allocatedBytes) + " / " + TarnByteFormatter::format(progress.targetBytes);
  model.detail = text(progress.detailEN, progress.detailTR);
  model.showsSpinner = progress.isRunning;
  // At most one button: cancel belongs to a running snapshot and dismiss to a stopped one, and
  // each needs its callback from the host.
  if (progress.isRunning && hasCancel) model.button = TarnOffloadBannerButton::cancel;
  else if (!progress.isRunning && hasDismiss) model.button = TarnOffloadBannerButton::dismiss;
  // In compact form the list stays empty, and that alone is what makes rebuild() leave out the
  // grid.
  if (!compact) {
    int index = 1;
    for (const auto& [en, tr] : kStepTitles) {
      model.pills.push_back(stepPill(progress, index, text(en, tr), model.accent));
      ++index;
    }
  }
  return model;
}

// The layout, its margins and its spacing are set once, since setProgress() changes neither the
// compact flag nor the language. The layout must be in place before rebuild(), which fetches it.
TarnOffloadProgressBanner::TarnOffloadProgressBanner(TarnOffloadProgressBannerOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  tarnLocaleEnvironment(*this, options_.language);
  tarnContentLayoutDirection(*this, options_.language);
  // Lets what lies behind show at the corners, outside the rounded shape drawn by paintEvent().
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  const auto metrics = TarnOffloadBannerMetrics::of(options_.compact);
  column->setContentsMargins(int(metrics.horizontalPadding), int(metrics.verticalPadding),
                             int(metrics.horizontalPadding), int(metrics.verticalPadding));
  column->setSpacing(int(metrics.columnSpacing));
  rebuild();
}

// Replaces the whole snapshot and keeps the language, the size and the callbacks. The child
// widgets are replaced too, so a pointer to one must not be kept across this call.
void TarnOffloadProgressBanner::setProgress(TarnRAMOffloadLiveProgress progress) {
  options_.progress = std::move(progress);
  rebuild();
}

void TarnOffloadProgressBanner::rebuild() {
  // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
  auto* column = static_cast<QVBoxLayout*>(layout());
  // A button of the old header may be the caller (a host callback that moves
  // the run on), so the old parts go later, but out of the tree now.
  tarnDiscardLayoutItems(*column);
  // A std::function converts to true when it holds a target, so a callback the host left empty
  // yields no button.
  model_ = TarnOffloadBannerModel::make(options_.progress, options_.language, options_.compact, bool(options_.onCancel),
                                        bool(options_.onDismiss));
  const auto metrics = TarnOffloadBannerMetrics::of(options_.compact);
  const QColor accent = model_.accent;

  // Header row.
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  if (model_.showsSpinner) {
    const qreal side = std::ceil(metrics.sealSize);
    // The line is a seventh of the side but at least 1.5: a side of 14 gives 2, while a side of 10
    // would give 1.43 and gets 1.5.
    auto* spinner = new TarnSpinner({.side = side,
                                     .colour = TarnGlassTokens::textSecondary(),
                                     .lineWidth = std::max<qreal>(1.5, side / 7.0),
                                     .arcDegrees = 270});
    spinner->setObjectName("spinner");
    row->addWidget(spinner);
  } else {
    auto* seal = new TarnSymbolView("checkmark.seal.fill", metrics.sealSize, TarnGlassTokens::success());
    // Leaves a tenth more than the symbol's size and rounds up to whole pixels: a size of 12 gives
    // 13.2 and so 14.
    const int side = int(std::ceil(metrics.sealSize * 1.1));
    seal->setFixedSize(side, side);
    seal->setObjectName("seal");
    row->addWidget(seal);
  }
  auto* badge = new TarnSuiteCapsuleLabel({
      .title = tarnQString(model_.stepText),
      .font = tarnMonospacedFont(metrics.stepBadgeText, QFont::Bold),
      .foreground = accent,
      .horizontalPadding = 6,
      .verticalPadding = 2,
      .background = TarnShapeStyle::capsule(tarnWithOpacity(accent, 0.24)),
  });
  badge->setObjectName("stepBadge");
  row->addWidget(badge);
  auto* title = new TarnElidedLabel(tarnQString(model_.phaseTitle), tarnSystemFont(metrics.phaseTitle, QFont::DemiBold),
                                    TarnGlassTokens::textPrimary());
  title->setObjectName("phaseTitle");
  // With no stretch of its own, the title leaves the spare width to the stretch after it, which
  // pushes the figures and the button to the far edge.
  row->addWidget(title, 0);
  row->addSpacing(4);
  row->addStretch(1);
  if (model_.byteFigures) {
    auto* bytes = tarnLabel(tarnQString(*model_.byteFigures), tarnMonospacedFont(metrics.byteFigures, QFont::DemiBold),
                            TarnGlassTokens::textSecondary());
    bytes->setObjectName("byteFigures");
    row->addWidget(bytes);
  }
  auto* percent =
      tarnLabel(tarnQString(model_.percentText), tarnMonospacedFont(metrics.percentage, QFont::Bold), accent);
  percent->setObjectName("percentage");
  row->addWidget(percent);
  if (model_.button == TarnOffloadBannerButton::cancel) {
    auto* cancel = new TarnButton({.title = tarnQString(tarnText("Cancel", "İptal", std::nullopt, options_.language)),
                                   .font = tarnSystemFont(metrics.cancelText, QFont::DemiBold)},
                                  TarnGlassButtonStyle{.isActive = false});
    cancel->setObjectName("cancel");
    // The callback may call setProgress() and so discard this button during its own click. That
    // replaces only options_.progress, so the function being run stays intact. Passing the banner
    // as context ends the connection when the banner is destroyed.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
      if (options_.onCancel) options_.onCancel();
    });
    row->addWidget(cancel);
  } else if (model_.button == TarnOffloadBannerButton::dismiss) {
    auto* dismiss = new TarnCapsuleButton({
        .symbolName = "xmark",
        .symbolPoints = 9.5,
        .font = tarnSystemFont(9.5, QFont::Bold),
        .foreground = TarnGlassTokens::textMuted(),
        .horizontalPadding = 2,
        .verticalPadding = 2,
        .background = TarnShapeStyle::roundedRectangle(4, std::nullopt),
    });
    dismiss->setObjectName("dismiss");
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
      if (options_.onDismiss) options_.onDismiss();
    });
    row->addWidget(dismiss);
  }
  column->addWidget(header);

  // Progress bar.
  const double fraction = options_.progress.fractionCompleted;
  // The fill function holds its own copy of the fraction and no pointer to the banner, so a
  // discarded bar can still use it until it is deleted. It is given the width as an argument, so
  // the fill can follow a resize without a rebuild.
  auto* bar = new TarnCapsuleBar({
      .height = metrics.barHeight,
      .track = tarnWhite(0.10),
      .fillLeading = tarnWithOpacity(accent, 0.75),
      .fillTrailing = accent,
      .fillWidth = [fraction](qreal width) { return tarnOffloadFillWidth(fraction, width); },
  });
  bar->setObjectName("progressBar");
  column->addWidget(bar);

  // Adding no widget for an empty text also avoids the column spacing that an empty row would
  // take.
  if (!model_.detail.empty()) {
    auto* detail = new TarnElidedLabel(tarnQString(model_.detail), tarnMonospacedFont(metrics.detailText),
                                       TarnGlassTokens::textSecondary(), metrics.detailLineLimit);
    detail->setObjectName("detail");
    column->addWidget(detail);
  }

  if (!model_.pills.empty()) {
    auto* grid = new QWidget;
    grid->setObjectName("stepPills");
    // Four pills side by side at the minimum width need 4 x 135 + 3 x 6 = 558, and two need 276.
    auto* layout = new TarnAdaptiveGridLayout({.minimumColumnWidth = 135, .columnSpacing = 6, .rowSpacing = 6}, grid);
    for (const TarnOffloadStepPill& pill : model_.pills) {
      auto* label = new TarnSuiteCapsuleLabel({
          .title = tarnQString(pill.title),
          .symbolName = pill.symbolName,
          .symbolPoints = 9.5,
          .font = tarnSystemFont(9.5, pill.semibold ? QFont::DemiBold : QFont::Normal),
          .foreground = pill.tint,
          .spacing = 4,
          .horizontalPadding = 7,
          .verticalPadding = 3,
          .background = TarnShapeStyle::capsule(tarnWithOpacity(pill.tint, pill.fillOpacity)),
      });
      label->setObjectName(QStringLiteral("stepPill%1").arg(pill.index));
      // Lets a pill grow to the width of its column while its height stays at the size hint.
      label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      layout->addWidget(label);
    }
    column->addWidget(grid);
  }
  tarnContentLayoutDirection(*this, options_.language);
}

// Paints the card beneath the children in the accent, faint for the fill and stronger for the
// border, so its colour changes with pressure and completion. The model is ready before the first
// paint because the constructor ends with rebuild().
void TarnOffloadProgressBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto metrics = TarnOffloadBannerMetrics::of(options_.compact);
  QColor fill = model_.accent, border = model_.accent;
  fill.setAlphaF(0.12f);
  border.setAlphaF(0.4f);
  tarnPaintShape(painter, QRectF(rect()), TarnShapeStyle::roundedRectangle(metrics.cornerRadius, fill, border));
}

}  // namespace tarnkit
