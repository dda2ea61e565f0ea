// Gallery entries for the suite status views: the offload banner (running,
// compact, done, critical), the quick-actions strip (studio bar and compact),
// the virtual-memory pill and gauge card, the version badge, the version and
// logs sheet with and without its close action, and the version badge button.
// The siblings count as reachable here, so every chip group shows.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/UI/Suite/TarnOffloadProgressBanner.hpp"
#include "TarnKit/UI/Suite/TarnSuiteQuickActionsStrip.hpp"
#include "TarnKit/UI/Suite/TarnVersionAndLogsView.hpp"
#include "TarnKit/UI/Suite/TarnVersionBadge.hpp"
#include "TarnKit/UI/Suite/TarnVersionBadgeButton.hpp"
#include "TarnKit/UI/Suite/TarnVirtualMemoryGaugeCard.hpp"
#include "TarnKit/UI/Suite/TarnVirtualMemoryHeaderPill.hpp"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using namespace tarnkit;
using kitgallery::GalleryContext;
using kitgallery::onGround;

// Decimal gigabytes, so 8 * GB is 8'000'000'000 and can be compared directly with the byte counts
// written out below.
constexpr std::int64_t GB = 1'000'000'000;

// The running state that the banner entries start from; the finished and critical ones copy it and
// change some fields. Phase and detail texts are set in both languages, since the language is
// chosen only when the banner is built.
TarnRAMOffloadLiveProgress runningProgress() {
  TarnRAMOffloadLiveProgress progress;
  progress.isRunning = true;
  progress.stepIndex = 2;
  progress.totalSteps = 4;
  progress.fractionCompleted = 0.42;
  progress.phaseTitleEN = "Freezing idle apps";
  progress.phaseTitleTR = "Boştaki uygulamalar donduruluyor";
  progress.detailEN = "Safari Web Content, Slack Helper and 3 more paused; 1.8 GB handed back so far";
  progress.detailTR = "Safari Web Content, Slack Helper ve 3 uygulama duraklatıldı; şimdiye kadar 1,8 GB geri verildi";
  // 3.4 of 8 GB is 42.5%, in line with the fraction of 0.42 above. The two are set separately, so
  // keep them in step.
  progress.allocatedBytes = 3'400'000'000;
  progress.targetBytes = 8 * GB;
  progress.livePressure = "warning";
  return progress;
}

// The compact flag sets both the banner's own form and the page width, 420 instead of 620. Cancel
// and dismiss get callbacks that do nothing, so the banner has both actions but stays unchanged
// when they are used.
std::unique_ptr<QWidget> banner(const GalleryContext& context, TarnRAMOffloadLiveProgress progress, bool compact) {
  auto* view = new TarnOffloadProgressBanner({.progress = std::move(progress),
                                              .language = context.language,
                                              .compact = compact,
                                              .onCancel = [] {},
                                              .onDismiss = [] {}});
  return onGround(view, compact ? 420 : 620);
}

// A busy machine with every kind of memory in play except RAM disks, which criticalSummary adds.
// Physical use is 27.3 of 32 GB, about 85%, and swap use 1.5 of 4 GB, or 37.5%.
TarnVirtualMemorySummary activeSummary() {
  TarnVirtualMemorySummary s;
  s.physicalTotalBytes = 32 * GB;
  s.physicalUsedBytes = 27'300'000'000;
  s.swapTotalBytes = 4 * GB;
  s.swapUsedBytes = 1'500'000'000;
  s.swapFileCount = 3;
  s.swapEncrypted = true;
  s.pressureLevel = "warning";
  s.isTarnRAMRunning = true;
  s.activeDiskPoolCount = 2;
  s.diskPoolVirtualBytes = 8 * GB;
  s.diskPoolActualDiskBytes = 2'100'000'000;
  // Two names for the pool count of 2, as the single sparse disk below has one name. Counts and
  // names are separate fields, so an edit has to change both.
  s.diskPoolNames = {"pool-fast", "pool-archive"};
  s.mountedSparseDiskCount = 1;
  s.sparseDiskVirtualBytes = 16 * GB;
  // Far less than the virtual size: 3.2 of 16 GB, or 20%, which keeps the two figures easy to tell
  // apart on the card.
  s.sparseDiskActualBytes = 3'200'000'000;
  s.sparseDiskNames = {"TarnRAM Scratch"};
  s.frozenAppCount = 4;
  s.reclaimedFromFrozenBytes = 1'200'000'000;
  return s;
}

// A quiet machine: 9.1 of 16 GB used, about 57%, under normal pressure. Fields not set here keep
// their defaults, which makes this the base for the pills that add a single feature.
TarnVirtualMemorySummary standbySummary() {
  TarnVirtualMemorySummary s;
  s.physicalTotalBytes = 16 * GB;
  s.physicalUsedBytes = 9'100'000'000;
  s.pressureLevel = "normal";
  return s;
}

// Builds on activeSummary, so swap, pools and frozen apps carry over, and a RAM disk joins them.
// Use rises to 31.6 of 32 GB, almost 99%.
TarnVirtualMemorySummary criticalSummary() {
  TarnVirtualMemorySummary s = activeSummary();
  s.pressureLevel = "critical";
  s.physicalUsedBytes = 31'600'000'000;
  s.mountedRAMDiskCount = 1;
  s.ramDiskTotalBytes = 2 * GB;
  s.ramDiskNames = {"RAMDisk"};
  return s;
}

std::unique_ptr<QWidget> strip(const GalleryContext& context, bool compact) {
  TarnVirtualMemorySummary summary = activeSummary();
  // Two digits instead of the 4 from activeSummary, so the strip is also seen with a wider count.
  summary.frozenAppCount = 12;
  auto* view = new TarnSuiteQuickActionsStrip({.currentApp = TarnSuiteApp::zivuZove,
                                               .vmSummary = summary,
                                               .killStatus = TarnKillLiveStatus{.problematicCount = 3},
                                               .language = context.language,
                                               .compact = compact,
                                               .isReachable = [](TarnSuiteApp) { return true; }});
  // As wide as every chip needs: the strip scrolls sideways, and a page shows
  // what the first screenful holds.
  return onGround(view, view->sizeHint().width() + 48);
}

// Stacks one pill for each situation, in this order: everything active, swap alone, a RAM disk
// under warning pressure, critical, and standby. The two in the middle are made from
// standbySummary, so what they show comes from the few fields changed here.
std::unique_ptr<QWidget> pills(const GalleryContext& context) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  TarnVirtualMemorySummary swapOnly = standbySummary();
  swapOnly.swapTotalBytes = 4 * GB;
  swapOnly.swapUsedBytes = 1'500'000'000;
  TarnVirtualMemorySummary warningRamDisk = standbySummary();
  warningRamDisk.pressureLevel = "warning";
  warningRamDisk.mountedRAMDiskCount = 1;
  warningRamDisk.ramDiskTotalBytes = 2 * GB;
  for (const TarnVirtualMemorySummary& summary :
       {activeSummary(), swapOnly, warningRamDisk, criticalSummary(), standbySummary()}) {
    // Leading alignment lets each pill keep its natural width, so the differences in content can
    // be seen.
    layout->addWidget(
        new TarnVirtualMemoryHeaderPill({.summary = summary, .language = context.language, .onTap = [] {}}), 0,
        Qt::AlignLeading);
  }
  return onGround(column);
}

// The width is a parameter so that the same summary can be shown on a wide and a narrow card:
// activeSummary appears at 700 and at 380. Most callers leave the availability at its default of
// both flags set.
std::unique_ptr<QWidget> gauge(const GalleryContext& context, TarnVirtualMemorySummary summary, int width,
                               TarnRAMAppAvailability ramApp = {true, true}) {
  // The availability callback holds a copy of ramApp, since the card can call it after this
  // function has returned. Card accent and ground use the same palette.
  auto* card = new TarnVirtualMemoryGaugeCard({.summary = std::move(summary),
                                               .language = context.language,
                                               .accentColor = accentColor(TarnProductPalette::deepCobalt),
                                               .sourceApp = TarnSuiteApp::zivuZove,
                                               .ramAppAvailability = [ramApp] { return ramApp; }});
  return onGround(card, width, TarnProductPalette::deepCobalt);
}

// A runtime log with a few lines of each level, in a folder that lives as long
// as the gallery.
std::shared_ptr<TarnAppLogger> sampleLogger() {
  // Declared before the logger, so it is destroyed after it and the directory outlasts this
  // reference to the logger.
  static QTemporaryDir folder;
  // The lambda runs once, on the first call. Later calls get the same logger, so the five lines
  // are not written again for each page that asks for it.
  static std::shared_ptr<TarnAppLogger> logger = [] {
    auto made = std::make_shared<TarnAppLogger>(TarnAppLoggerOptions{
        .appName = "ZivuZove",
        .directory = std::filesystem::path(folder.path().toStdString()),
        .versionProvider =
            [] {
              return TarnAppVersion{"2.4.1", "318"};
            },
    });
    made->debug("Loaded 14 workflows from the store in 3 ms", "store");
    made->info("Folder watcher started for ~/Downloads (recursive, 12 subfolders)", "watcher");
    made->warn("Webhook answered 429; retrying in 30 s", "engine");
    made->info("Workflow \"Sort screenshots\" finished: 6 steps, 1.2 s", "engine");
    made->error("AI step failed: the gateway refused the request because the daily budget is used up", "ai");
    return made;
  }();
  return logger;
}

// Two records, newest first: minor is the 2.4.1 patch and major the 2.4.0 release before it. Only
// the first has details and Turkish texts, so the Turkish page also shows how a record without a
// translation looks.
std::vector<TarnReleaseLogRecord> sampleReleases() {
  TarnReleaseLogRecord minor;
  minor.timestamp = "2026-11-30T10:12:00Z";
  minor.app = "ZivuZove";
  minor.toVersion = "2.4.1";
  minor.toBuild = 318;
  minor.bumpKind = "patch";
  minor.section = "Fixed";
  minor.summary = "Webhook steps keep their headers across redirects.";
  minor.summaryI18n = {{"tr", "Webhook adımları yönlendirmelerde başlıklarını korur."}};
  minor.details = {"Redirects to another host drop the Authorization header.", "Timeouts report the step's name."};
  // The Turkish list has two items in the same order as the details above; keep both lists the
  // same length when editing.
  minor.detailsI18n = {
      {"tr",
       {"Başka bir sunucuya yönlendirmede Authorization başlığı atılır.", "Zaman aşımları adımın adını bildirir."}}};
  TarnReleaseLogRecord major;
  major.timestamp = "2026-10-02T08:00:00Z";
  major.app = "ZivuZove";
  major.toVersion = "2.4.0";
  major.toBuild = 301;
  major.bumpKind = "minor";
  major.section = "Added";
  major.summary = "Clipboard triggers and AI steps through the credits gateway.";
  return {minor, major};
}

// Builds the view as a closable sheet or as a pane inside a page. Without withClose the callback
// is an empty std::function, which differs from one that does nothing: it tells the view that
// there is no close action. Without withReleases the fallback list is empty.
std::unique_ptr<QWidget> versionLogs(const GalleryContext& context, bool withClose, bool withReleases) {
  auto view = std::make_unique<TarnVersionAndLogsView>(TarnVersionAndLogsViewOptions{
      .appName = "ZivuZove",
      .version = {"2.4.1", "318"},
      .logger = sampleLogger(),
      .palette = TarnProductPalette::deepViolet,
      .language = context.language,
      .fallbackReleases = withReleases ? sampleReleases() : std::vector<TarnReleaseLogRecord>{},
      .onClose = withClose ? std::function<void()>([] {}) : std::function<void()>(),
      .bundle = std::make_shared<platform::Bundle>(platform::BundleInfo{}, std::nullopt),
      .openFeedbackPage = [](const TarnFeedbackPageRequest&) {},
  });
  // The sheet is returned as it is at its own size. The pane is released from its unique_ptr and
  // handed to onGround, so from there on only the page is held here.
  if (withClose) {
    view->resize(720, 900);
    return view;
  }
  // A pane takes the size its host gives it.
  auto page = onGround(view.release(), 720);
  // onGround was given only a width, so the height is set here.
  page->resize(720, 700);
  return page;
}

// Shows the same version with the badge's flag on and off, then the button form. The button gets
// the logger that the logs pages use, so it has the same sample lines behind it.
std::unique_ptr<QWidget> badges(const GalleryContext& context) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(new TarnVersionBadge({"2.4.1", "318"}, true), 0, Qt::AlignLeading);
  layout->addWidget(new TarnVersionBadge({"2.4.1", "318"}, false), 0, Qt::AlignLeading);
  layout->addWidget(new TarnVersionBadgeButton({.appName = "ZivuZove",
                                                .version = {"2.4.1", "318"},
                                                .logger = sampleLogger(),
                                                .language = context.language,
                                                .showBuild = true,
                                                .showFeedbackButton = true}),
                    0, Qt::AlignLeading);
  return onGround(column);
}

// Most entries call one of the builders above with different arguments; the finished and critical
// banners first adjust a copy of the running state. Nothing is built until an entry's make is
// called.
const kitgallery::GalleryRegistration suiteStatusRegistration({
    {.name = "suite-offload-banner-running",
     .make = [](const GalleryContext& c) { return banner(c, runningProgress(), false); }},
    {.name = "suite-offload-banner-compact",
     .make = [](const GalleryContext& c) { return banner(c, runningProgress(), true); }},
    {.name = "suite-offload-banner-done",
     .make =
         [](const GalleryContext& c) {
           // The finished state needs several fields changed together: running off, the summary
           // flag on, step 4 of the 4 total steps and a full fraction. Byte counts and pressure
           // stay as in the running state.
           TarnRAMOffloadLiveProgress done = runningProgress();
           done.isRunning = false;
           done.isCompletedSummary = true;
           done.stepIndex = 4;
           done.fractionCompleted = 1;
           done.phaseTitleEN = "Offload complete";
           done.phaseTitleTR = "Rahatlatma tamamlandı";
           done.detailEN = "6.2 GB handed back; 5 apps stay frozen until you open them";
           done.detailTR = "6,2 GB geri verildi; 5 uygulama açılana kadar donuk kalır";
           return banner(c, done, false);
         }},
    {.name = "suite-offload-banner-critical",
     .make =
         [](const GalleryContext& c) {
           // Still a running state, moved to step 3 of 4. The fraction of 0.004 is 0.4%, less than
           // one whole percent, which shows how the banner draws a bar that has barely begun.
           TarnRAMOffloadLiveProgress critical = runningProgress();
           critical.livePressure = "critical";
           critical.stepIndex = 3;
           critical.fractionCompleted = 0.004;
           critical.phaseTitleEN = "Swap wave";
           critical.phaseTitleTR = "Swap dalgası";
           critical.detailEN = "";
           critical.detailTR = "";
           return banner(c, critical, false);
         }},
    {.name = "suite-quick-actions-regular", .make = [](const GalleryContext& c) { return strip(c, false); }},
    {.name = "suite-quick-actions-compact", .make = [](const GalleryContext& c) { return strip(c, true); }},
    {.name = "suite-vm-pills", .make = pills},
    {.name = "suite-vm-gauge-active", .make = [](const GalleryContext& c) { return gauge(c, activeSummary(), 700); }},
    {.name = "suite-vm-gauge-standby",
     .make =
         [](const GalleryContext& c) {
           // The one gauge with both availability flags off, so the card is seen in that state
           // together with the quiet summary.
           return gauge(c, standbySummary(), 700, {false, false});
         }},
    {.name = "suite-vm-gauge-critical",
     .make = [](const GalleryContext& c) { return gauge(c, criticalSummary(), 700); }},
    {.name = "suite-vm-gauge-compact", .make = [](const GalleryContext& c) { return gauge(c, activeSummary(), 380); }},
    {.name = "suite-version-badges", .make = badges},
    {.name = "suite-version-logs-sheet", .make = [](const GalleryContext& c) { return versionLogs(c, true, true); }},
    {.name = "suite-version-logs-pane-empty",
     .make = [](const GalleryContext& c) { return versionLogs(c, false, false); }},
});

}  // namespace
