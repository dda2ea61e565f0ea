/*
 * Builds a scrolling page of three cards: version details, release history and a filterable list
 * of runtime log entries. The constructor creates the fixed frame of the cards and keeps pointers
 * to the parts that change: the two row layouts, the level buttons and the copy button. The rows
 * stay empty until a show event calls reloadAll, which fills state_ and then draws from it. Later
 * clicks on the filter, refresh and clear follow the same path: state_ changes first, then a
 * render function throws away the old rows and builds new ones. The render functions therefore
 * need the cards to exist, and they take what they draw from state_ and options_.
 */
#include "TarnKit/UI/Suite/TarnVersionAndLogsView.hpp"

#include "TarnKit/Design/TarnAdaptiveRow.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnGroundBackground.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Design/ZivuZoveLayout.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"
#include "TarnKit/UI/Suite/TarnVersionBadge.hpp"

#include "Platform/Workspace/Pasteboard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace tarnkit {
namespace {

// Shared by the body texts, empty-list notes and toolbar buttons, so they change size together.
constexpr qreal captionSize = 11;

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}

// The switch has no default, which lets a compiler warn when a new level is added without a color.
QColor levelColor(TarnLogLevel level) {
  switch (level) {
    case TarnLogLevel::debug: return TarnGlassTokens::textMuted();
    case TarnLogLevel::info: return TarnGlassTokens::success();
    case TarnLogLevel::warn: return TarnGlassTokens::warning();
    case TarnLogLevel::error: return TarnGlassTokens::danger();
  }
  // Reached only for a value outside the four enumerators; it falls back to the color of debug.
  return TarnGlassTokens::textMuted();
}

// A segment of the level filter: the glass look with room for "WARN+" in a
// quarter of the filter's width.
TarnButtonStyle segmentStyle(bool selected) {
  // Takes the glass look for the wanted state, changes its padding and wraps the result in a plain
  // style. Selection is thus baked into the style, and renderToolbar has to hand a button a new
  // style to change it.
  TarnButtonLook look = TarnGlassButtonStyle{.isActive = selected}.look(false);
  look.horizontalPadding = 4;
  return TarnPlainButtonStyle{look};
}

// A label with a leading symbol, as a capsule without a plate.
TarnSuiteCapsuleLabel* symbolTitle(const QString& title, std::string symbol, QFont font, QColor color) {
  // Padding and background keep their defaults, which leaves just the symbol and the title. The
  // label has no parent yet; it gets one when its layout is installed on a widget.
  return new TarnSuiteCapsuleLabel({.title = title,
                                    .symbolName = std::move(symbol),
                                    .font = std::move(font),
                                    .foreground = std::move(color),
                                    .spacing = 6});
}

// Expects a finished layout that has no parent widget. Installing it on the content widget hands
// over the layout and gives the widgets in it, nested rows included, their parent.
QWidget* glassCard(QLayout* column, const char* name) {
  auto* content = new QWidget;
  content->setLayout(column);
  // The card's padding of 16 is the whole inset; without this line the layout's default margins
  // would add to it.
  column->setContentsMargins(0, 0, 0, 0);
  auto* card = new TarnGlassCard({.padding = 16, .cornerRadius = 14}, content);
  card->setObjectName(QString::fromLatin1(name));
  return card;
}

}  // namespace

TarnVersionAndLogsView::TarnVersionAndLogsView(TarnVersionAndLogsViewOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // Must come before the cards are built: the summary card reads the log file name from the logger
  // at once, and the button handlers later dereference it without a test.
  if (!options_.logger) options_.logger = TarnAppLogger::shared(options_.appName);
  // A caller can supply its own writer to receive the copied text; otherwise it goes to the
  // platform pasteboard.
  if (!options_.writeToPasteboard)
    options_.writeToPasteboard = [](const std::string& text) { platform::Pasteboard::writeString(text); };
  tarnLocaleEnvironment(*this, options_.language);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(16);
  // Having onClose is what makes the view a closable page: it brings the header, the Escape
  // shortcut and the painted ground. Without it the view shows just the cards.
  if (options_.onClose) column->addWidget(makeHeader());
  column->addWidget(makeVersionSummaryCard());
  column->addWidget(makeReleaseHistoryCard());
  column->addWidget(makeRuntimeLogsCard());
  // Takes the spare height, so the cards stay together at the top when the page is taller than
  // they are.
  column->addStretch(1);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* scroll = tarnGlassScrollArea(page);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  root->addWidget(scroll);

  if (options_.onClose) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape reacts while focus is in this view or one of its children. The default context would
    // claim the key for the whole window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { options_.onClose(); });
  }
  tarnContentLayoutDirection(*this, options_.language);
  // Latin texts would otherwise keep to the left in right-to-left languages.
  tarnAlignLabelsToLeadingEdge(*this, options_.language);
}

// Both wordings come from the call site and the language from the options, so rows rebuilt later
// follow the same setting as the cards made in the constructor.
std::string TarnVersionAndLogsView::text(std::string_view en, std::string_view tr) const {
  return tarnText(en, tr, std::nullopt, options_.language);
}

// Loads both lists before drawing either. The main bundle stands in when the options name none.
// The toolbar needs no call here, because renderEntries redraws it.
void TarnVersionAndLogsView::reloadAll() {
  const platform::Bundle& bundle = options_.bundle ? *options_.bundle : platform::Bundle::main();
  state_.reloadAll(*options_.logger, options_.appName, bundle, options_.fallbackReleases);
  renderReleases();
  renderEntries();
}

void TarnVersionAndLogsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored, and keep the current rows. A show made by the application, the first one or one
  // after hiding, reloads both lists.
  if (!event->spontaneous()) reloadAll();
}

void TarnVersionAndLogsView::paintEvent(QPaintEvent*) {
  // Without onClose nothing is painted, so whatever lies behind the view stays visible between the
  // cards.
  if (!options_.onClose) return;
  QPainter painter(this);
  tarnPaintGround(painter, QRectF(rect()), options_.palette);
}

// Called only when onClose is set; the close handler below relies on that and calls it without a
// test.
QWidget* TarnVersionAndLogsView::makeHeader() {
  auto* header = new QWidget;
  header->setObjectName("header");
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* mark = new TarnBrandMark(24, TarnBrandMarkStyle::forAppName(options_.appName), options_.emblems);
  mark->setObjectName("brandMark");
  row->addWidget(mark);
  auto* title = tarnLabel(tarnQString(options_.appName + " · " + text("Version & Logs", "Sürüm & Loglar")),
                          tarnSystemFont(16, QFont::Bold), QColor(Qt::white));
  title->setObjectName("title");
  row->addWidget(title);
  // Pushes the close button to the trailing edge.
  row->addStretch(1);
  auto* close = new TarnCapsuleButton({.symbolName = "xmark.circle.fill",
                                       .symbolPoints = 18,
                                       .font = tarnSystemFont(18),
                                       .foreground = TarnGlassTokens::textSecondary(),
                                       .background = TarnShapeStyle::capsule(std::nullopt)});
  close->setObjectName("close");
  connect(close, &QAbstractButton::clicked, this, [this] { options_.onClose(); });
  row->addWidget(close);
  return header;
}

// Filled once, in the constructor. reloadAll does not touch this card, so its texts are those
// found at construction.
QWidget* TarnVersionAndLogsView::makeVersionSummaryCard() {
  const QColor accent = accentColor(options_.palette);
  auto* column = new QVBoxLayout;
  column->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(symbolTitle(tarnQString(text("Version & Release Info", "Sürüm Bilgileri")), "tag.fill",
                             tarnSystemFont(tarnHeadlineSize, QFont::DemiBold), accent));
  top->addStretch(1);
  top->addWidget(new TarnVersionBadge(options_.version, true));
  column->addLayout(top);

  column->addWidget(tarnLabel(
      tarnQString(text("Application version details, full release changelog from initial release to latest, and "
                       "runtime logs.",
                       "Uygulama sürüm bilgileri, ilk sürümden son sürüme kadar tüm değişiklik geçmişi ve çalışma "
                       "logları.")),
      tarnSystemFont(captionSize), TarnGlassTokens::textSecondary(), true));

  // Makes one small plate with a muted title and a bold monospaced value. The plate carries the
  // given object name and its value label is named "value", so a lookup for a value has to start
  // from the chip.
  auto infoChip = [](const QString& title, const QString& value, const char* name) {
    auto* chip = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(6, TarnGlassTokens::surface2()));
    chip->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(tarnLabel(title + ":", tarnSystemFont(tarnCaption2Size), TarnGlassTokens::textMuted()));
    auto* label = tarnLabel(value, tarnMonospacedFont(tarnCaption2Size, QFont::Bold), TarnGlassTokens::textPrimary());
    label->setObjectName("value");
    row->addWidget(label);
    // Keeps the chip at its hinted size; the stretch in the row takes the spare width instead.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
  };
  auto* chips = new QHBoxLayout;
  chips->setSpacing(12);
  // The prefixes are added here, not stored: short version 1.4.2 reads "v1.4.2" and build number
  // 87 reads "#87".
  chips->addWidget(
      infoChip(tarnQString(text("Version", "Sürüm")), tarnQString("v" + options_.version.shortVersion), "versionChip"));
  chips->addWidget(infoChip(QStringLiteral("Build"), tarnQString("#" + options_.version.buildNumber), "buildChip"));
  chips->addStretch(1);
  auto* feedback = new TarnFeedbackButton({.appName = options_.appName,
                                           .version = options_.version,
                                           .kind = TarnFeedbackKind::feature,
                                           .language = options_.language,
                                           .baseURL = std::nullopt},
                                          TarnFeedbackButtonStyle::labeledPill, options_.openFeedbackPage);
  feedback->setObjectName("feedback");
  chips->addWidget(feedback);
  // Shows the last path component alone, without the folder.
  auto* file = tarnLabel(tarnQString(options_.logger->currentLogFileURL().filename().string()),
                         tarnMonospacedFont(tarnCaption2Size), TarnGlassTokens::textMuted());
  file->setObjectName("logFileName");
  chips->addWidget(file);
  column->addLayout(chips);
  return glassCard(column, "versionSummaryCard");
}

QWidget* TarnVersionAndLogsView::makeReleaseHistoryCard() {
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  column->addWidget(symbolTitle(tarnQString(text("Release History (CHANGELOG)", "Sürüm Geçmişi (Değişiklik Logu)")),
                                "clock.arrow.circlepath", tarnSystemFont(tarnHeadlineSize, QFont::DemiBold),
                                TarnGlassTokens::textPrimary()));
  // The rows get a layout of their own so that renderReleases can empty it without removing the
  // card's title.
  releaseRows_ = new QVBoxLayout;
  releaseRows_->setSpacing(12);
  column->addLayout(releaseRows_);
  return glassCard(column, "releaseHistoryCard");
}

void TarnVersionAndLogsView::renderReleases() {
  // Old rows go first; otherwise each reload would append the whole history again.
  tarnDiscardLayoutItems(*releaseRows_);
  // No early return is needed: with no releases the loop below runs zero times and the note stays
  // the only row.
  if (state_.releases.empty()) {
    auto* empty = tarnLabel(tarnQString(text("No release log records found for this build.",
                                             "Bu derleme için sürüm geçmişi kaydı bulunamadı.")),
                            tarnSystemFont(captionSize), TarnGlassTokens::textSecondary(), true);
    empty->setObjectName("releasesEmpty");
    releaseRows_->addWidget(empty);
  }
  const QColor accent = accentColor(options_.palette);
  for (const TarnReleaseLogRecord& record : state_.releases) {
    auto* plate = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(10, TarnGlassTokens::surface1()));
    plate->setObjectName("releaseRow");
    auto* column = new QVBoxLayout(plate);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(5);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* version =
        tarnLabel(tarnQString("v" + record.toVersion), tarnMonospacedFont(tarnSubheadlineSize, QFont::Bold), accent);
    version->setObjectName("releaseVersion");
    top->addWidget(version);
    // Build 87 with bump kind "minor" and section "fixed" reads "Build 87 · minor/fixed".
    auto* build = tarnLabel(
        tarnQString("Build " + std::to_string(record.toBuild) + " · " + record.bumpKind + "/" + record.section),
        tarnMonospacedFont(tarnCaption2Size), TarnGlassTokens::textSecondary());
    build->setObjectName("releaseBuild");
    top->addWidget(build);
    top->addStretch(1);
    // Keeps the first ten characters, so a timestamp starting "2031-04-07T" shows "2031-04-07". A
    // shorter or empty timestamp is shown as it is, since substr from position 0 does not throw.
    auto* date = tarnLabel(tarnQString(record.timestamp.substr(0, 10)), tarnMonospacedFont(tarnCaption2Size),
                           TarnGlassTokens::textMuted());
    date->setObjectName("releaseDate");
    top->addWidget(date);
    column->addLayout(top);
    const std::string summary = record.localizedSummary(options_.language);
    // An empty summary gets no label, which would otherwise leave a blank line and an extra gap in
    // the plate.
    if (!summary.empty()) {
      auto* label = tarnLabel(tarnQString(summary), tarnSystemFont(captionSize, QFont::Medium),
                              TarnGlassTokens::textPrimary(), true);
      label->setObjectName("releaseSummary");
      column->addWidget(label);
    }
    for (const std::string& detail : record.localizedDetails(options_.language)) {
      auto* label = tarnLabel(tarnQString("• " + detail), tarnSystemFont(tarnCaption2Size),
                              TarnGlassTokens::textSecondary(), true);
      label->setObjectName("releaseDetail");
      column->addWidget(label);
    }
    releaseRows_->addWidget(plate);
  }
  // The pass in the constructor saw only the labels that existed then, so the new rows need their
  // own.
  tarnAlignLabelsToLeadingEdge(*this, options_.language);
}

// Order matters here: the level buttons and copyButton_ must be in place before renderToolbar runs
// near the end, because it dereferences them. logRows_ can come last, since renderEntries first
// runs on a reload or a click.
QWidget* TarnVersionAndLogsView::makeRuntimeLogsCard() {
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  auto* title =
      symbolTitle(tarnQString(text("Rotating Runtime Logs", "Uygulama Çalışma Logları")), "doc.text.magnifyingglass",
                  tarnSystemFont(tarnHeadlineSize, QFont::DemiBold), TarnGlassTokens::textPrimary());
  title->setObjectName("runtimeLogsTitle");
  // The filter and the buttons, in a flow that wraps in a very narrow pane.
  auto* controls = new QWidget;
  controls->setObjectName("runtimeLogsControls");
  auto* toolbar = new ZivuZoveLayout({.spacing = 8, .lineSpacing = 8}, controls);
  toolbar->setContentsMargins(0, 0, 0, 0);

  // The level filter: four segments sharing 230 points.
  auto* segments = new QWidget;
  segments->setObjectName("levelFilter");
  segments->setFixedWidth(230);
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  // Three gaps of 2 leave 224 of the 230 points, about 56 for each of the four segments.
  segmentRow->setSpacing(2);
  for (const TarnLogLevelOption& option : tarnLogLevelOptions(options_.language)) {
    // Starts unselected; renderToolbar marks the segment that matches state_.
    auto* button = new TarnButton(
        {.title = tarnQString(option.title), .font = tarnSystemFont(captionSize, QFont::Medium)}, segmentStyle(false));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setObjectName(QString::fromStdString("level-" + std::string(platform::rawValue(option.level))));
    // The handler captures a copy of the level, because the option belongs to a list that is gone
    // once the loop ends, long before a click.
    const TarnLogLevel level = option.level;
    connect(button, &QAbstractButton::clicked, this, [this, level] {
      state_.selectMinLevel(level, *options_.logger);
      renderEntries();
    });
    segmentRow->addWidget(button);
    // Stored in option order; renderToolbar pairs buttons and options by index.
    levelButtons_.push_back(button);
  }
  toolbar->addWidget(segments);

  auto* refresh =
      new TarnButton({.symbolName = "arrow.clockwise", .font = tarnSystemFont(captionSize)}, TarnGlassButtonStyle{});
  refresh->setObjectName("refresh");
  refresh->setToolTip(tarnQString(text("Refresh logs", "Logları yenile")));
  // Reloads the log entries alone; the release history keeps its rows.
  connect(refresh, &QAbstractButton::clicked, this, [this] {
    state_.refresh(*options_.logger);
    renderEntries();
  });
  toolbar->addWidget(refresh);

  copyButton_ =
      new TarnButton({.symbolName = "doc.on.doc", .font = tarnSystemFont(captionSize)}, TarnGlassButtonStyle{});
  copyButton_->setObjectName("copy");
  connect(copyButton_, &QAbstractButton::clicked, this, [this] {
    // Copying changes no entry, so only the toolbar is redrawn. The log rows stay, and with them
    // any text the user has selected in a message.
    state_.copy(*options_.logger, options_.writeToPasteboard);
    renderToolbar();
  });
  toolbar->addWidget(copyButton_);

  auto* folder = new TarnButton(
      {.title = tarnQString(text("Folder", "Klasör")), .symbolName = "folder", .font = tarnSystemFont(captionSize)},
      TarnGlassButtonStyle{});
  folder->setObjectName("folder");
  connect(folder, &QAbstractButton::clicked, this, [this] { options_.logger->revealInFinder(); });
  toolbar->addWidget(folder);

  auto* clear = new TarnButton(
      {.title = tarnQString(text("Clear", "Temizle")), .symbolName = "trash", .font = tarnSystemFont(captionSize)},
      TarnGlassButtonStyle{});
  clear->setObjectName("clear");
  connect(clear, &QAbstractButton::clicked, this, [this] {
    // Redrawing after the state is cleared also brings up the empty note if no entries are left.
    state_.clear(*options_.logger);
    renderEntries();
  });
  toolbar->addWidget(clear);
  // Title and controls share a row while both fit; in a narrow pane the title
  // keeps its whole line and the controls go under it.
  column->addWidget(new TarnAdaptiveRow(title, controls, {.spacing = 8, .lineSpacing = 10}));

  logRows_ = new QVBoxLayout;
  logRows_->setSpacing(4);
  column->addLayout(logRows_);
  renderToolbar();
  return glassCard(column, "runtimeLogsCard");
}

void TarnVersionAndLogsView::renderToolbar() {
  // Fetched again with the same language as when the buttons were made. The list must have the
  // same order and length as then, as options[i] is read without a bounds check. If the selected
  // minimum level is that of options[2], button 2 gets the active look and the others the plain
  // one.
  const std::vector<TarnLogLevelOption> options = tarnLogLevelOptions(options_.language);
  for (std::size_t i = 0; i < levelButtons_.size(); ++i) {
    const bool selected = options[i].level == state_.selectedMinLevel;
    levelButtons_[i]->setButtonStyle(segmentStyle(selected));
  }
  // Works on a copy of the current label, so the symbol and font survive and just the title
  // changes.
  TarnButtonLabel label = copyButton_->label();
  label.title = tarnQString(state_.copiedToast ? text("Copied", "Kopyalandı") : text("Copy", "Kopyala"));
  copyButton_->setLabel(label);
}

// Every change to the filter or the entries ends here. The toolbar is redrawn along with the rows,
// so the marked segment and the list shown come from the same state.
void TarnVersionAndLogsView::renderEntries() {
  renderToolbar();
  tarnDiscardLayoutItems(*logRows_);
  if (state_.entries.empty()) {
    auto* empty = tarnLabel(
        tarnQString(text("No runtime log entries match the filter yet.", "Filtreye uyan çalışma logu henüz yok.")),
        tarnSystemFont(captionSize), TarnGlassTokens::textSecondary(), true);
    empty->setObjectName("entriesEmpty");
    empty->setContentsMargins(0, 8, 0, 8);
    logRows_->addWidget(empty);
  }
  // Computed once, as it depends on the palette and not on the entry.
  const QColor category = withOpacity(accentColor(options_.palette), 0.9);
  for (const TarnLogEntry& entry : state_.entries) {
    auto* plate =
        new TarnShapeBackground(TarnShapeStyle::roundedRectangle(6, withOpacity(TarnGlassTokens::surface1(), 0.65)));
    plate->setObjectName("logRow");
    auto* row = new QHBoxLayout(plate);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(8);
    // Adds one fixed-width cell to the current row. Fixed widths line the cells up from plate to
    // plate, though each plate has its own layout; longer text is cut with an ellipsis on one
    // line. It captures row by reference and must stay within this iteration.
    auto column = [&](const std::string& value, QFont font, QColor color, int width, const char* name) {
      auto* label = new TarnElidedLabel(tarnQString(value), std::move(font), std::move(color));
      label->setObjectName(QString::fromLatin1(name));
      label->setFixedWidth(width);
      row->addWidget(label, 0, Qt::AlignTop);
    };
    // With the left margin of 6 and gaps of 8, the message starts at 6 + 66 + 8 + 42 + 8 + 82 + 8
    // = 220 in a left-to-right row. Widening a cell takes that much from the message.
    column(tarnLogClockPart(entry.timestamp), tarnMonospacedFont(10), TarnGlassTokens::textMuted(), 66, "time");
    column(tarnLogLevelLabel(entry.level), tarnMonospacedFont(9.5, QFont::Bold), levelColor(entry.level), 42, "level");
    column("[" + entry.category + "]", tarnMonospacedFont(10), category, 82, "category");
    auto* message = tarnLabel(tarnQString(entry.message), tarnSystemFont(11), TarnGlassTokens::textPrimary(), true);
    message->setObjectName("message");
    // Lets the user mark part of a message with the mouse, apart from the copy button.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The only cell with a stretch, so it gets the remaining width. Top alignment keeps the short
    // cells level with the first line of a tall message.
    row->addWidget(message, 1, Qt::AlignTop);
    logRows_->addWidget(plate);
  }
  // Needed after each rebuild, as the labels of these rows are new.
  tarnAlignLabelsToLeadingEdge(*this, options_.language);
}

}  // namespace tarnkit
