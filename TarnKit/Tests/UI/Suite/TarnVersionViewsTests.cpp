/*
 * Covers the version badge, the sheet with release history and runtime logs that it opens, and the
 * state object behind that sheet. Release records come from a JSON Lines file in the app's bundle
 * or from a fallback list, and log entries come from a logger writing into a temporary home. The
 * tests go from pure text functions to the state, then to the view driven by clicks, and last to
 * the badge button that presents the view as a dialog. The view reads the log when it is shown,
 * refreshed or filtered, so entries have to be logged before one of those steps to be seen.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"
#include "TarnKit/UI/Suite/TarnVersionAndLogsView.hpp"
#include "TarnKit/UI/Suite/TarnVersionBadge.hpp"
#include "TarnKit/UI/Suite/TarnVersionBadgeButton.hpp"
#include "TarnKit/UI/Suite/TarnVersionLogsViewState.hpp"

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <stdexcept>

using namespace tarnkit;
namespace fs = std::filesystem;

namespace {

TEST(TarnVersionBadge, TextIsTheVersionAsGiven) {
  // The text is "v" plus the version, with the build in brackets if requested, and nothing is
  // trimmed or repaired. A version that already starts with "v" therefore gives "vv2.4.1", and an
  // empty build still gets its brackets, as in "v2.4.1 ()".
  const std::tuple<TarnAppVersion, bool, std::string> cases[] = {
      {{"2.4.1", "318"}, true, "v2.4.1 (318)"}, {{"2.4.1", "318"}, false, "v2.4.1"},
      {{"", "318"}, true, "v (318)"},           {{"", "318"}, false, "v"},
      {{"2.4.1", ""}, true, "v2.4.1 ()"},       {{"v2.4.1", "7"}, false, "vv2.4.1"},
  };
  for (const auto& [version, showBuild, text] : cases) EXPECT_EQ(tarnVersionBadgeText(version, showBuild), text);
  TarnVersionBadge badge({"2.4.1", "318"}, true);
  EXPECT_EQ(badge.capsule().title, "v2.4.1 (318)");
  EXPECT_EQ(badge.capsule().foreground, TarnGlassTokens::textSecondary());
  EXPECT_EQ(badge.capsule().background.border, TarnGlassTokens::borderSubtle());
  EXPECT_DOUBLE_EQ(badge.capsule().horizontalPadding, 7);
  EXPECT_DOUBLE_EQ(badge.capsule().verticalPadding, 2.5);
}

TEST(TarnVersionLogsViewState, ClockPartAndLevelTexts) {
  // The clock part is at most eight characters, taken after the "T" or from the start if there is
  // none. "2026-03-01T09:15:02.123Z" leaves "09:15:02.123Z" and then "09:15:02". Text that is too
  // short comes back as far as it goes, so "T1" gives "1" and a bare date with a trailing "T"
  // gives an empty string.
  const std::pair<std::string, std::string> clocks[] = {
      {"2026-03-01T09:15:02.123Z", "09:15:02"},
      {"2026-03-01T", ""},
      {"09:15:02.123", "09:15:02"},
      {"short", "short"},
      {"T1", "1"},
      {"", ""},
  };
  for (const auto& [timestamp, clock] : clocks) EXPECT_EQ(tarnLogClockPart(timestamp), clock) << timestamp;
  auto options = tarnLogLevelOptions(TarnLanguage::tr);
  // The size is asserted first because the titles are then read by index. The plus sign marks a
  // minimum level: WARN+ lets warnings and errors through, while ERROR needs none because nothing
  // ranks above it here.
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0].title, "Tümü");
  EXPECT_EQ(options[1].title, "INFO+");
  EXPECT_EQ(options[2].title, "WARN+");
  EXPECT_EQ(options[3].title, "ERROR");
  EXPECT_EQ(options[2].level, TarnLogLevel::warn);
  EXPECT_EQ(tarnLogLevelOptions(TarnLanguage::en)[0].title, "All");
  EXPECT_EQ(tarnLogLevelLabel(TarnLogLevel::warn), "WARN");
}

// Gives each test its own home folder, logger and resource folder, so log files and release files
// don't carry over from one test to the next.
class TarnVersionLogsTest : public ::testing::Test {
 protected:
  // Must stay the first member. Members are initialized in declaration order, and both the
  // logger's directory and the resources path are derived from it.
  testsupport::IsolatedHome home;
  std::shared_ptr<TarnAppLogger> logger = std::make_shared<TarnAppLogger>(TarnAppLoggerOptions{
      .appName = "ZivuZove",
      .directory = home.home() / "logs",
      .versionProvider =
          [] {
            return TarnAppVersion{"2.4.1", "318"};
          },
  });
  // Just a path at this point. The release log in it appears when bundleReleases writes it, so a
  // test that skips that call sees a bundle without a release history.
  fs::path resources = home.home() / "Resources";

  // Writes one entry per level in rising severity. Shown newest first, they read ERROR, WARN,
  // INFO, DEBUG, and a minimum of WARN leaves exactly two.
  void logEachLevel() {
    logger->debug("loaded", "store");
    logger->info("started", "engine");
    logger->warn("slow webhook", "engine");
    logger->error("AI step failed", "ai");
  }
  // Builds a new bundle object on each call, but each one points to the same resource folder.
  std::shared_ptr<platform::Bundle> bundle() const {
    return std::make_shared<platform::Bundle>(platform::BundleInfo{}, resources);
  }
  static TarnReleaseLogRecord release(std::string app, std::string version, std::string timestamp) {
    TarnReleaseLogRecord record;
    record.app = std::move(app);
    record.toVersion = std::move(version);
    record.timestamp = std::move(timestamp);
    // Reads toVersion from the record because the version parameter has already been moved from.
    record.summary = "Summary of " + record.toVersion;
    return record;
  }
  // Writes one JSON object per line and replaces the real release log with a file whose records
  // the test controls.
  void bundleReleases(const std::vector<TarnReleaseLogRecord>& records) {
    std::string lines;
    for (const auto& record : records) lines += record.toJSON().dump() + "\n";
    testsupport::writeText(resources / "release-log.jsonl", lines);
  }
};

// The steps build on each other: the state keeps its filter and its toast flag from one call to
// the next, so changing their order changes what the later checks see.
TEST_F(TarnVersionLogsTest, StateLoadsReleasesFiltersCopiesAndClears) {
  logEachLevel();
  TarnVersionLogsViewState state;
  const auto fallback = std::vector{release("ZivuZove", "0.9.0", "2025-01-01T00:00:00Z")};
  // Despite its name, this bundle points to the folder that is filled further down. Using the same
  // object for both reloads shows that the release file is looked up on each reload, not just
  // once.
  const platform::Bundle empty(platform::BundleInfo{}, resources);
  state.reloadAll(*logger, "ZivuZove", empty, fallback);
  EXPECT_EQ(state.releases, fallback);  // no bundled log: the fallback
  ASSERT_EQ(state.entries.size(), 4u);
  EXPECT_EQ(state.entries.front().message, "AI step failed");  // newest first

  // The newer release is written last and its app name is in lower case. The result must still put
  // 2.4.1 first, which shows sorting by time and a name match that ignores case, while the record
  // of the other app is dropped.
  bundleReleases({release("ZivuZove", "2.4.0", "2026-10-02T08:00:00Z"), release("Other", "1.0.0", "2026-01-01"),
                  release("zivuzove", "2.4.1", "2026-11-30T10:12:00Z")});
  state.reloadAll(*logger, "ZivuZove", empty, fallback);
  ASSERT_EQ(state.releases.size(), 2u);  // the bundle wins, this app's only
  EXPECT_EQ(state.releases[0].toVersion, "2.4.1");

  // Choosing a level filters the entries at once, without a separate reload. Of the four entries,
  // the error and the warning remain, in that order.
  state.selectMinLevel(TarnLogLevel::warn, *logger);
  ASSERT_EQ(state.entries.size(), 2u);
  EXPECT_EQ(state.entries[1].level, TarnLogLevel::warn);

  std::string clipboard;
  // An exception from the writer must not leave copy. It is turned into a false result, and this
  // call comes before the successful one so that the toast flag is still unset.
  EXPECT_FALSE(state.copy(*logger, [](const std::string&) { throw std::runtime_error("no display"); }));
  EXPECT_FALSE(state.copiedToast);  // nothing was copied, so the button does not say so
  EXPECT_TRUE(state.copy(*logger, [&](const std::string& text) { clipboard = text; }));
  EXPECT_TRUE(state.copiedToast);
  // The copied text is the logger's own export at the selected level, so the clipboard and the
  // visible list follow the same filter.
  EXPECT_EQ(clipboard, logger->exportPlainText(250, TarnLogLevel::warn));
  EXPECT_NE(clipboard.find("[WARN] [v2.4.1#318] [engine] slow webhook"), std::string::npos);
  EXPECT_EQ(clipboard.find("started"), std::string::npos);

  // Clearing removes the log file itself as well as the loaded entries. It doesn't reset the toast
  // flag, which is still set from the copy before.
  state.clear(*logger);
  EXPECT_TRUE(state.entries.empty());
  EXPECT_FALSE(fs::exists(logger->currentLogFileURL()));
  EXPECT_TRUE(state.copiedToast);
}

// Replaces the clipboard and the feedback page with functions that do nothing, so the view tests
// leave the desktop alone. A writer that returns without throwing counts as a successful copy,
// which is why the button can still change to "Copied".
TarnVersionAndLogsViewOptions viewOptions(std::shared_ptr<TarnAppLogger> logger,
                                          std::shared_ptr<platform::Bundle> bundle,
                                          TarnLanguage language = TarnLanguage::en) {
  return {.appName = "ZivuZove",
          .version = {"2.4.1", "318"},
          .logger = std::move(logger),
          .language = language,
          .bundle = std::move(bundle),
          .writeToPasteboard = [](const std::string&) {},
          .openFeedbackPage = [](const TarnFeedbackPageRequest&) {}};
}

// Searches both label types, as the view uses plain labels for some texts and eliding ones for
// others. An empty list means that no label has this name, so comparing the whole list also
// catches missing and extra rows.
QStringList texts(const QWidget& view, const char* name) {
  QStringList found;
  for (auto* label : view.findChildren<QLabel*>(name)) found << label->text();
  for (auto* label : view.findChildren<TarnElidedLabel*>(name)) found << label->text();
  return found;
}

TEST_F(TarnVersionLogsTest, ViewShowsTheCardsAndActsOnTheLog) {
  logEachLevel();
  TarnReleaseLogRecord record = release("ZivuZove", "2.4.1", "2026-11");
  record.toBuild = 318;
  record.bumpKind = "patch";
  record.section = "Fixed";
  record.details = {"one", "two"};
  auto options = viewOptions(logger, bundle());
  // The resource folder holds no release log in this test, so the fallback record is the one the
  // release card shows.
  options.fallbackReleases = {record};
  TarnVersionAndLogsView view(options);
  view.resize(760, 900);
  view.show();  // coming on screen loads everything

  EXPECT_EQ(view.findChild<QWidget*>("header"), nullptr);  // no close action: the bare cards
  EXPECT_EQ(texts(view, "releaseVersion"), QStringList{"v2.4.1"});
  // The line joins three fields of the record: the build, then the bump kind and the section
  // separated by a slash.
  EXPECT_EQ(texts(view, "releaseBuild"), QStringList{"Build 318 · patch/Fixed"});
  EXPECT_EQ(texts(view, "releaseDate"), QStringList{"2026-11"});  // shorter than a date: whole
  EXPECT_EQ(texts(view, "releaseDetail"), (QStringList{"• one", "• two"}));
  EXPECT_EQ(texts(view, "logFileName"), QStringList{QString::fromStdString(logger->currentLogFileURL().filename())});
  EXPECT_EQ(view.findChild<QWidget*>("buildChip")->findChild<QLabel*>("value")->text(), "#318");
  EXPECT_EQ(texts(view, "level"), (QStringList{"ERROR", "WARN", "INFO", "DEBUG"}));
  EXPECT_EQ(texts(view, "time").size(), 4);
  EXPECT_EQ(texts(view, "category")[0], "[ai]");

  // A button has no separate selected flag to ask here, so the selection is read from the fill
  // colour it is currently drawn with.
  auto selected = [&](const char* name) {
    return view.findChild<TarnButton*>(name)->currentLook().background.fill == TarnGlassTokens::surface3();
  };
  // The lowest level is selected at the start, which is why all four entries were listed above.
  EXPECT_TRUE(selected("level-debug"));
  QTest::mouseClick(view.findChild<QAbstractButton*>("level-warn"), Qt::LeftButton);
  EXPECT_EQ(texts(view, "level"), (QStringList{"ERROR", "WARN"}));
  EXPECT_TRUE(selected("level-warn"));
  EXPECT_FALSE(selected("level-debug"));
  auto* copy = view.findChild<TarnButton*>("copy");
  EXPECT_EQ(copy->label().title, "Copy");
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(copy->label().title, "Copied");

  logger->error("another failure", "engine");
  EXPECT_EQ(texts(view, "level").size(), 2);  // the view does not watch the file
  // Refreshing keeps the chosen filter. The new error joins the earlier error and warning to make
  // three, and the info and debug entries stay hidden.
  QTest::mouseClick(view.findChild<QAbstractButton*>("refresh"), Qt::LeftButton);
  EXPECT_EQ(texts(view, "level").size(), 3);

  // The message for an empty list is the same whether the log was cleared or the filter matches
  // nothing.
  QTest::mouseClick(view.findChild<QAbstractButton*>("clear"), Qt::LeftButton);
  EXPECT_EQ(texts(view, "level").size(), 0);
  EXPECT_EQ(texts(view, "entriesEmpty"), QStringList{"No runtime log entries match the filter yet."});
}

// Setting onClose is what turns the bare cards into a sheet with a header and a close button.
TEST_F(TarnVersionLogsTest, SheetFormHasAHeaderThatClosesAndTurkishTexts) {
  int closes = 0;
  auto options = viewOptions(logger, bundle(), TarnLanguage::tr);
  // No known app has this name, so the header has to fall back to the mark of the current app.
  options.appName = "NoSuchSuiteApp";
  options.onClose = [&] { ++closes; };
  TarnVersionAndLogsView view(options);
  view.resize(760, 700);
  view.show();
  ASSERT_NE(view.findChild<QWidget*>("header"), nullptr);
  EXPECT_EQ(texts(view, "title"), QStringList{"NoSuchSuiteApp · Sürüm & Loglar"});
  auto* mark = view.findChild<TarnBrandMark*>("brandMark");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(std::holds_alternative<TarnBrandMarkStyle::CurrentApp>(mark->style().value));
  EXPECT_EQ(texts(view, "releasesEmpty"), QStringList{"Bu derleme için sürüm geçmişi kaydı bulunamadı."});
  EXPECT_EQ(texts(view, "entriesEmpty"), QStringList{"Filtreye uyan çalışma logu henüz yok."});
  EXPECT_EQ(view.findChild<TarnButton*>("copy")->label().title, "Kopyala");
  EXPECT_EQ(view.findChild<QAbstractButton*>("refresh")->toolTip(), "Logları yenile");
  EXPECT_EQ(view.findChild<TarnButton*>("level-info")->label().title, "INFO+");
  // The build number comes from the version in the options. It is shown even though there is no
  // release record to take it from.
  EXPECT_EQ(view.findChild<QWidget*>("buildChip")->findChild<QLabel*>("value")->text(), "#318");

  QTest::mouseClick(view.findChild<QAbstractButton*>("close"), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
}

// However narrow the sheet or pane, the runtime logs title keeps its whole
// line: where the filter and the buttons leave it too little room beside them,
// they go under it.
TEST_F(TarnVersionLogsTest, RuntimeLogsTitleKeepsItsWholeLine) {
  // Titles and controls differ in length between languages, so each language is tried at a wide
  // and a narrow size to cover both arrangements.
  for (const TarnLanguage language : {TarnLanguage::en, TarnLanguage::tr, TarnLanguage::de, TarnLanguage::ar}) {
    for (const int width : {720, 520}) {
      auto options = viewOptions(logger, bundle(), language);
      options.onClose = [] {};
      TarnVersionAndLogsView view(options);
      view.resize(width, 560);
      view.show();
      // Geometry is valid only once the pending layout events have been handled, so they are
      // processed before anything is measured.
      QApplication::processEvents();
      auto* title = view.findChild<QWidget*>("runtimeLogsTitle");
      auto* controls = view.findChild<QWidget*>("runtimeLogsControls");
      ASSERT_NE(title, nullptr);
      ASSERT_NE(controls, nullptr);
      EXPECT_GE(title->width(), title->sizeHint().width()) << language.rawValue() << " at " << width;
      const QRect card = view.findChild<QWidget*>("runtimeLogsCard")->rect();
      for (QWidget* part : {title, controls}) {
        // The title and the controls may sit inside nested containers, so their origin is mapped
        // into the card's coordinates before testing that the card contains them.
        const QRect placed(part->mapTo(view.findChild<QWidget*>("runtimeLogsCard"), QPoint()), part->size());
        EXPECT_TRUE(card.contains(placed)) << language.rawValue() << " at " << width;
      }
      // Controls that wrap onto more lines need more height. This catches a row that got the width
      // it needed but was squeezed vertically.
      EXPECT_GE(controls->height(), controls->heightForWidth(controls->width())) << language.rawValue();
    }
  }
}

// The view is never shown here, so the header and its mark have to exist as soon as the
// constructor is done.
TEST_F(TarnVersionLogsTest, KnownAppsShowTheirOwnMark) {
  auto options = viewOptions(logger, bundle());
  options.onClose = [] {};
  TarnVersionAndLogsView view(options);
  auto* mark = view.findChild<TarnBrandMark*>("brandMark");
  ASSERT_NE(mark, nullptr);
  // The type is asserted first because std::get throws if the variant holds another alternative.
  ASSERT_TRUE(std::holds_alternative<TarnBrandMarkStyle::App>(mark->style().value));
  EXPECT_EQ(std::get<TarnBrandMarkStyle::App>(mark->style().value).identity, TarnAppIdentity::zivuZove);
}

TEST(TarnVersionBadgeButton, TooltipAlwaysNamesTheBuild) {
  EXPECT_EQ(tarnVersionBadgeButtonTooltip({"2.4.1", "318"}, TarnLanguage::en),
            "Version v2.4.1 (318) — Click to view Release History & Logs");
  EXPECT_EQ(tarnVersionBadgeButtonTooltip({"2.4.1", "318"}, TarnLanguage::tr),
            "Sürüm v2.4.1 (318) — Sürüm Geçmişi ve Logları görmek için tıklayın");
  // With showBuild off, the visible badge drops the build number but the tooltip keeps it, so the
  // exact build can still be found.
  TarnVersionBadgeButton button({.appName = "BadgeTooltipApp", .version = {"2.4.1", "318"}, .showBuild = false});
  auto* face = button.findChild<QAbstractButton*>("badgeButton");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->toolTip(), "Version v2.4.1 (318) — Click to view Release History & Logs");
  EXPECT_EQ(button.findChild<TarnVersionBadge*>()->capsule().title, "v2.4.1");
  // The feedback button is opt-in: it is absent by default and appears when showFeedbackButton is
  // set.
  EXPECT_EQ(button.findChild<QWidget*>("feedback"), nullptr);
  TarnVersionBadgeButton withFeedback({.appName = "BadgeTooltipApp", .showFeedbackButton = true});
  EXPECT_NE(withFeedback.findChild<QWidget*>("feedback"), nullptr);
}

TEST_F(TarnVersionLogsTest, BadgeButtonOpensAndClosesTheSheet) {
  // Without a logger of its own the button takes the one shared under its name.
  TarnVersionBadgeButton first({.appName = "SharedLoggerApp"});
  TarnVersionBadgeButton second({.appName = "SharedLoggerApp"});
  // Both buttons must hold the same logger object, so that two badges for one app work on one log.
  EXPECT_EQ(first.logger(), second.logger());
  EXPECT_EQ(first.logger(), TarnAppLogger::shared("SharedLoggerApp"));

  QWidget window;
  // The window is the Qt parent and deletes the button when it goes out of scope, so the test must
  // not delete it.
  auto* button =
      new TarnVersionBadgeButton({.appName = "ZivuZove", .version = {"2.4.1", "318"}, .logger = logger}, &window);
  window.resize(300, 100);
  window.show();
  // Logged before the click because the view loads its entries as it comes on screen.
  logger->warn("disk nearly full", "engine");
  QTest::mouseClick(button->findChild<QAbstractButton*>("badgeButton"), Qt::LeftButton);
  ASSERT_TRUE(button->isPresented());
  QDialog* sheet = button->sheet();
  // The minimum size keeps the sheet from being made too small for its cards, and window modality
  // blocks the parent window but not other windows of the application.
  EXPECT_EQ(sheet->minimumSize(), QSize(720, 560));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  auto* view = sheet->findChild<TarnVersionAndLogsView*>("versionAndLogs");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->options().fallbackReleases.empty());
  ASSERT_EQ(view->state().entries.size(), 1u);
  EXPECT_EQ(view->state().entries[0].message, "disk nearly full");

  // Closing goes through the header of the view, so the button must have connected the view's
  // close action to its own dialog.
  QTest::mouseClick(view->findChild<QAbstractButton*>("close"), Qt::LeftButton);
  EXPECT_FALSE(button->isPresented());

  // Escape ends a new presentation too, with a fresh state.
  QTest::mouseClick(button->findChild<QAbstractButton*>("badgeButton"), Qt::LeftButton);
  ASSERT_TRUE(button->isPresented());
  // The dialog is fetched again because the earlier pointer belongs to a presentation that has
  // ended.
  sheet = button->sheet();
  // QDialog turns the Escape key into a call to reject, so calling it directly takes the same path
  // without needing keyboard focus.
  sheet->reject();
  EXPECT_FALSE(button->isPresented());
}

}  // namespace
