/*
 * Covers the triggers that can start a workflow: their JSON form, the text and symbols displayed
 * for them, and their use in hashed containers. A trigger is written as an object with one known
 * case key whose value is the payload, and decoding is strict about both. The display tests are
 * tables run in English and Turkish, with rows chosen where the wording changes. The last test
 * ties hashing to equality for triggers and for the workflows that contain them.
 */
#include "ZivuZoveCore/Models/FlowModelHashing.hpp"
#include "ZivuZoveCore/Models/FlowTrigger.hpp"

#include "ModelTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zivuzove {
namespace {

using tarnkit::TarnLanguage;
using testing::json;
using testing::kKeyCountMessage;
using testing::rejection;

class FlowTriggerTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
};

TEST_F(FlowTriggerTest, EveryKindRoundTripsThroughItsJSONForm) {
  // A schedule may carry a daily time and an interval together, or just its weekdays. 4294967295
  // is the largest unsigned 32-bit value and marks the upper limit of a key code; one more is
  // refused in the payload test below.
  const std::vector<std::string> documents = {
      R"({"folderWatcher":{"events":["created","renamed"],"path":"~/Downloads","recursive":true}})",
      R"({"schedule":{"dailyTime":"18:00","intervalMinutes":15,"weekdays":[2,3]}})",
      R"({"schedule":{"weekdays":[]}})",
      R"({"appLifecycle":{"appIdentifierOrName":"com.example.App","event":"terminated"}})",
      R"({"clipboardPattern":{"caseInsensitive":false,"regexPattern":"^https?:"}})",
      R"({"globalHotkey":{"carbonModifiers":6144,"displayLabel":"⌃⌥1","keyCode":4294967295}})",
      R"({"manual":{}})",
  };
  for (const auto& text : documents) {
    const auto trigger = FlowTrigger::fromJSON(json(text));
    EXPECT_EQ(platform::writeJson(trigger.toJSON()), platform::writeJson(json(text))) << text;
  }
}

TEST_F(FlowTriggerTest, CaseKeysMustBeExactlyOne) {
  // Two known keys are ambiguous, while an unknown key, an empty object and a key in the wrong
  // letter case each leave no known key. All four lead to the same key-count message.
  EXPECT_TRUE(rejection([] {
                FlowTrigger::fromJSON(json(R"({"manual":{},"schedule":{"weekdays":[]}})"));
              }).starts_with(kKeyCountMessage));
  EXPECT_TRUE(rejection([] { FlowTrigger::fromJSON(json(R"({"hourly":{}})")); }).starts_with(kKeyCountMessage));
  EXPECT_TRUE(rejection([] { FlowTrigger::fromJSON(json(R"({})")); }).starts_with(kKeyCountMessage));
  EXPECT_TRUE(rejection([] { FlowTrigger::fromJSON(json(R"({"Manual":{}})")); }).starts_with(kKeyCountMessage));
  // A stray key beside one case key is ignored.
  EXPECT_TRUE(FlowTrigger::fromJSON(json(R"({"manual":{"x":1},"note":"hi"})")).as<FlowTrigger::Manual>());
}

TEST_F(FlowTriggerTest, PayloadRulesRejectWhatTheFormForbids) {
  // Each document breaks one rule, among them a payload that is not an object, a missing required
  // key, an unknown event, a key code outside 0 to 4294967295, and a value of the wrong type.
  // Keeping one fault per row means that no rule can hide behind another.
  const std::vector<std::string> rejected = {
      R"({"manual":true})",
      R"({"schedule":{"dailyTime":"18:00"}})",
      R"({"folderWatcher":{"path":"/x","recursive":true,"events":["deleted"]}})",
      R"({"folderWatcher":{"path":"/x","events":[]}})",
      R"({"globalHotkey":{"keyCode":4294967296,"carbonModifiers":0,"displayLabel":""}})",
      R"({"globalHotkey":{"keyCode":-1,"carbonModifiers":0,"displayLabel":""}})",
      R"({"appLifecycle":{"appIdentifierOrName":"Mail","event":"Launched"}})",
      R"({"clipboardPattern":{"regexPattern":1,"caseInsensitive":true}})",
      R"("manual")",
  };
  for (const auto& text : rejected) {
    EXPECT_THROW(FlowTrigger::fromJSON(json(text)), platform::JsonDecodeError) << text;
  }
}

TEST_F(FlowTriggerTest, ScheduleOptionalsReadNullAsAbsentAndAreLeftOutWhenAbsent) {
  // The interval is null and the daily time is missing; both must end up unset. The null is not
  // written back, so this document does not reproduce itself exactly.
  const auto trigger = FlowTrigger::fromJSON(json(R"({"schedule":{"intervalMinutes":null,"weekdays":[1]}})"));
  const auto* schedule = trigger.as<FlowTrigger::Schedule>();
  // Stops here if the trigger holds another case, since the pointer would be null and is
  // dereferenced next.
  ASSERT_TRUE(schedule);
  EXPECT_FALSE(schedule->intervalMinutes);
  EXPECT_FALSE(schedule->dailyTime);
  EXPECT_EQ(platform::writeJson(trigger.toJSON()), R"({"schedule":{"weekdays":[1]}})");
}

TEST_F(FlowTriggerTest, FolderPropertiesOnlyForFolderWatchers) {
  const FlowTrigger watcher = FlowTrigger::FolderWatcher{.path = "~/In", .recursive = false, .events = {}};
  EXPECT_TRUE(watcher.isFolderWatcher());
  // The path comes back as entered, with the tilde not expanded.
  EXPECT_EQ(watcher.watchedFolderPath(), "~/In");
  // For other kinds the path is absent, not an empty string, so callers can tell "no folder" from
  // a folder with an empty path.
  for (const FlowTrigger& other :
       std::vector<FlowTrigger>{FlowTrigger::Manual{}, FlowTrigger::Schedule{}, FlowTrigger::ClipboardPattern{}}) {
    EXPECT_FALSE(other.isFolderWatcher());
    EXPECT_FALSE(other.watchedFolderPath());
  }
}

TEST_F(FlowTriggerTest, KindSlugSymbolAndTitles) {
  struct Row {
    FlowTrigger trigger;
    std::string slug, symbol, en, tr;
  };
  // The slugs are the same words as the case keys in the JSON form. Default payloads are enough
  // because none of these texts depends on the payload.
  const std::vector<Row> rows = {
      {FlowTrigger::FolderWatcher{}, "folderWatcher", "folder.badge.gearshape", "Folder Watcher", "Klasör İzleyici"},
      {FlowTrigger::Schedule{}, "schedule", "clock.arrow.2.circlepath", "Schedule", "Zamanlayıcı"},
      {FlowTrigger::AppLifecycle{}, "appLifecycle", "app.badge", "App Lifecycle", "Uygulama Olayı"},
      {FlowTrigger::ClipboardPattern{}, "clipboardPattern", "doc.on.clipboard", "Clipboard Pattern", "Pano Deseni"},
      {FlowTrigger::GlobalHotkey{}, "globalHotkey", "command.square", "Global Hotkey", "Genel Kısayol"},
      {FlowTrigger::Manual{}, "manual", "play.circle.fill", "Manual / URL / Suite IPC", "Manuel / URL / Suite IPC"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.trigger.kindSlug(), row.slug);
    EXPECT_EQ(row.trigger.symbolName(), row.symbol);
    EXPECT_EQ(row.trigger.localizedTitle(TarnLanguage::en), row.en);
    EXPECT_EQ(row.trigger.localizedTitle(TarnLanguage::tr), row.tr);
  }
}

TEST_F(FlowTriggerTest, SummaryTexts) {
  using S = FlowTrigger::Schedule;
  struct Row {
    FlowTrigger trigger;
    std::string en, tr;
  };
  // A non-empty daily time takes precedence, followed by the days: exactly 2 to 6 in that order
  // reads "Weekdays", the same days reversed read "5d/wk", and any seven entries read "Every day",
  // even seven times 1. An empty or unset time falls back to the interval, which defaults to 30
  // and is at least 1, so 0 and -9 both give 1. Folder events are listed as stored, duplicates
  // included, with a dash for none.
  const std::vector<Row> rows = {
      {FlowTrigger::FolderWatcher{"~/Downloads", true, {FolderWatchEvent::created, FolderWatchEvent::renamed}},
       "~/Downloads · Recursive (Created, Renamed)", "~/Downloads · Alt Klasörler (Oluşturuldu, Yeniden Adlandırıldı)"},
      {FlowTrigger::FolderWatcher{"/in", false, {FolderWatchEvent::modified, FolderWatchEvent::modified}},
       "/in (Modified, Modified)", "/in (Değiştirildi, Değiştirildi)"},
      {FlowTrigger::FolderWatcher{"/in", false, {}}, "/in (—)", "/in (—)"},
      {S{std::nullopt, "18:00", {2, 3, 4, 5, 6}}, "18:00 · Weekdays", "18:00 · Hafta içi"},
      {S{std::nullopt, "18:00", {6, 5, 4, 3, 2}}, "18:00 · 5d/wk", "18:00 · 5d/wk"},
      {S{std::nullopt, "18:00", {1, 1, 1, 1, 1, 1, 1}}, "18:00 · Every day", "18:00 · Her gün"},
      {S{std::nullopt, "18:00", {}}, "18:00 · 0d/wk", "18:00 · 0d/wk"},
      {S{std::nullopt, "", {}}, "Every 30 min", "Her 30 dk"},
      {S{45, std::nullopt, {}}, "Every 45 min", "Her 45 dk"},
      {S{0, std::nullopt, {}}, "Every 1 min", "Her 1 dk"},
      {S{-9, "", {}}, "Every 1 min", "Her 1 dk"},
      {FlowTrigger::AppLifecycle{"Safari", AppLifecycleEvent::launched}, "Safari · Launched", "Safari · Açıldığında"},
      {FlowTrigger::AppLifecycle{"Mail", AppLifecycleEvent::terminated}, "Mail · Terminated", "Mail · Kapandığında"},
      {FlowTrigger::ClipboardPattern{"^ab+c$", true}, "/^ab+c$/", "/^ab+c$/"},
      {FlowTrigger::GlobalHotkey{18, 0x1800, "⌃⌥1"}, "⌃⌥1", "⌃⌥1"},
      {FlowTrigger::GlobalHotkey{18, 0x1800, ""}, "", ""},
      {FlowTrigger::Manual{}, "Run manually, tarnflow://, or Suite IPC",
       "Manuel, tarnflow:// veya Suite IPC ile çalıştır"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.trigger.summaryText(TarnLanguage::en), row.en);
    EXPECT_EQ(row.trigger.summaryText(TarnLanguage::tr), row.tr);
  }
}

TEST_F(FlowTriggerTest, EventEnumerationsAcceptExactRawValues) {
  // A raw value must match in letter case as well; anything else yields no value instead of a
  // default.
  EXPECT_EQ(platform::fromRawValue<FolderWatchEvent>("renamed"), FolderWatchEvent::renamed);
  EXPECT_FALSE(platform::fromRawValue<FolderWatchEvent>("Renamed"));
  EXPECT_EQ(platform::fromRawValue<AppLifecycleEvent>("terminated"), AppLifecycleEvent::terminated);
  EXPECT_FALSE(platform::fromRawValue<AppLifecycleEvent>("quit"));
  const auto events = platform::allCases<FolderWatchEvent>();
  // The cases are copied into a vector so that content and order are compared together. Reordering
  // the enumeration would fail here.
  EXPECT_EQ(std::vector(events.begin(), events.end()),
            (std::vector{FolderWatchEvent::created, FolderWatchEvent::modified, FolderWatchEvent::renamed}));
}

TEST_F(FlowTriggerTest, ValuesHashConsistentlyWithEquality) {
  // The first two are built separately with equal contents, so equal hashes must come from the
  // values and not from a shared object. The third differs in one weekday.
  const FlowTrigger a = FlowTrigger::Schedule{15, std::nullopt, {2}};
  const FlowTrigger b = FlowTrigger::Schedule{15, std::nullopt, {2}};
  const FlowTrigger c = FlowTrigger::Schedule{15, std::nullopt, {3}};
  EXPECT_EQ(std::hash<FlowTrigger>{}(a), std::hash<FlowTrigger>{}(b));
  std::unordered_set<FlowTrigger> set{a, b, c};
  // Three insertions leave two elements: the equal pair collapses and the third stays. This needs
  // both hash and equality to look at the contents, as an unordered set uses the two together.
  EXPECT_EQ(set.size(), 2u);
  FlowWorkflow w1{.name = "x", .trigger = a};
  // The copy shares everything with the first workflow until the name changes, so keeping them
  // apart in the set depends on equality taking the name into account.
  FlowWorkflow w2 = w1;
  w2.name = "y";
  EXPECT_EQ((std::unordered_set<FlowWorkflow>{w1, w1, w2}).size(), 2u);
}

}  // namespace
}  // namespace zivuzove
