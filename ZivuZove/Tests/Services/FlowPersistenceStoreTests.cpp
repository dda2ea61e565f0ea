#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Services/FlowHistoryText.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"
#include "ZivuZoveCore/Services/FlowStoredRecord.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Text/Text.hpp"
#include "StoreTestSupport.hpp"
#include "TarnKit/Cloud/TarnKeychainStore.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>

extern char** environ;

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using platform::Json;

const fs::path kFixtures = ZIVUZOVE_TEST_FIXTURES;

class FlowPersistenceStoreTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  testsupport::TempDir dir;
  FlowPersistenceStore store{dir.path() / "store"};
  std::vector<FlowProblem> problems;

  void SetUp() override {
    store.setProblemHandler([this](const FlowProblem& p) { problems.push_back(p); });
  }

  static FlowRunRecord run(const std::string& name) {
    const auto start = platform::dateFromSeconds(1'700'000'000);
    return FlowRunRecord::make({.workflowName = name, .triggerSource = "cli", .startedAt = start, .finishedAt = start});
  }
  static std::vector<FlowRunRecord> runs(int count) {
    std::vector<FlowRunRecord> out;
    for (int i = 0; i < count; ++i) out.push_back(run("run " + std::to_string(i)));
    return out;
  }
  std::vector<fs::path> damagedCopies(const std::string& stem) const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(store.baseDirectory()))
      if (entry.path().filename().string().starts_with(stem + ".damaged-")) out.push_back(entry.path());
    return out;
  }
};

std::string canonical(const std::string& text) { return platform::writeJson(platform::parseJson(text)); }

TEST_F(FlowPersistenceStoreTest, DefaultFolderIsUnderApplicationSupportAndNothingIsCreated) {
  FlowPersistenceStore defaults;
  EXPECT_EQ(defaults.baseDirectory(), home.dataHome() / "Tarnhouse" / "ZivuZove");
  EXPECT_EQ(defaults.workflowsURL(), defaults.baseDirectory() / "workflows.json");
  EXPECT_EQ(defaults.settingsURL(), defaults.baseDirectory() / "settings.json");
  EXPECT_EQ(defaults.historyURL(), defaults.baseDirectory() / "run-history.json");
  EXPECT_FALSE(defaults.loadWorkflows());
  EXPECT_TRUE(defaults.loadHistory().empty());
  defaults.clearHistory();
  EXPECT_FALSE(fs::exists(home.dataHome() / "Tarnhouse"));
  EXPECT_TRUE(defaults.saveSettings(FlowAppSettings::defaults()));
  EXPECT_TRUE(fs::exists(defaults.settingsURL()));
}

TEST_F(FlowPersistenceStoreTest, FixtureWithEveryKindLoadsAndWritesBackTheSameJSON) {
  const std::string fixture = testsupport::readText(kFixtures / "workflows.json");
  testsupport::writeText(store.workflowsURL(), fixture);
  const auto workflows = store.loadWorkflows();
  ASSERT_TRUE(workflows);
  ASSERT_EQ(workflows->size(), 7u);

  std::set<std::string> triggers, steps;
  for (const auto& w : *workflows) {
    triggers.insert(w.trigger.kindSlug());
    for (const auto& s : w.steps) steps.insert(std::string(s.kind.caseName()));
  }
  EXPECT_EQ(triggers.size(), 6u);
  EXPECT_EQ(steps.size(), 16u);
  EXPECT_EQ((*workflows)[0].lastRunStatus, FlowRunStatus::partialSuccess);
  EXPECT_FALSE((*workflows)[1].lastRunAt);

  ASSERT_TRUE(store.saveWorkflows(*workflows));
  const std::string written = testsupport::readText(store.workflowsURL());
  EXPECT_EQ(canonical(written), canonical(fixture));
  EXPECT_EQ(written, platform::writeJson(platform::parseJson(fixture), platform::JsonStyle::pretty));
  EXPECT_EQ(store.loadWorkflows(), workflows);
}

TEST_F(FlowPersistenceStoreTest, OneBadWorkflowMakesTheFileReadAsNone) {
  const Json fixture = platform::parseJson(testsupport::readText(kFixtures / "workflows.json"));
  auto expectUnreadable = [&](Json broken, const std::string& why) {
    testsupport::writeText(store.workflowsURL(), platform::writeJson(broken));
    EXPECT_FALSE(store.loadWorkflows()) << why;
  };
  Json noSteps = fixture;
  noSteps[3].erase("steps");
  expectUnreadable(noSteps, "missing steps");
  Json noUpdated = fixture;
  noUpdated[0].erase("updatedAt");
  expectUnreadable(noUpdated, "missing updatedAt");
  Json twoTriggers = fixture;
  twoTriggers[6]["trigger"]["schedule"] = Json{{"weekdays", Json::array()}};
  expectUnreadable(twoTriggers, "two trigger cases");
  Json badStatus = fixture;
  badStatus[0]["lastRunStatus"] = "Succeeded";
  expectUnreadable(badStatus, "bad status");

  Json nullOptionals = fixture;
  nullOptionals[0]["lastRunAt"] = nullptr;
  nullOptionals[0]["lastRunStatus"] = nullptr;
  testsupport::writeText(store.workflowsURL(), platform::writeJson(nullOptionals));
  const auto loaded = store.loadWorkflows();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE((*loaded)[0].lastRunAt);
  EXPECT_FALSE((*loaded)[0].lastRunStatus);
}

// Workflows that share an id are all read, and named once per reading, after
// the whole file has read, whichever way it is read: the id, and the names of
// the first few of each id and of the first few ids.
TEST_F(FlowPersistenceStoreTest, WorkflowsThatShareAnIdAreReadAndNamedOnce) {
  auto named = [](std::string name, const platform::UUID& id) {
    FlowWorkflow w;
    w.name = std::move(name);
    w.id = id;
    return w;
  };
  const platform::UUID shared, other;
  std::vector<FlowWorkflow> workflows = {named("Alpha", shared), named("Solo", platform::UUID()),
                                         named("Beta", shared),  named("Gamma", other),
                                         named("Delta", other),  named("Epsilon", shared)};
  const std::string both = shared.string() + ": 'Alpha', 'Beta' and 'Epsilon'; 2 workflows with the id " +
                           other.string() + ": 'Gamma' and 'Delta'";
  // Six more of one id, and five more ids shared by two: only the first few named.
  const platform::UUID many;
  for (int i = 0; i < 7; ++i) workflows.push_back(named("Many " + std::to_string(i), many));
  for (int i = 0; i < 5; ++i) {
    const platform::UUID id;
    workflows.push_back(named("Pair " + std::to_string(i), id));
    workflows.push_back(named("Pair " + std::to_string(i) + "b", id));
  }
  ASSERT_TRUE(store.saveWorkflows(workflows));
  const std::string reason = "holds 3 workflows with the id " + both + "; 7 workflows with the id " + many.string() +
                             ": 'Many 0', 'Many 1', 'Many 2', 'Many 3', 'Many 4' and 2 more; 2 workflows with the id " +
                             workflows[13].id.string() + ": 'Pair 0' and 'Pair 0b'; 2 workflows with the id " +
                             workflows[15].id.string() +
                             ": 'Pair 1' and 'Pair 1b'; and 3 more ids borne by more than one workflow";

  const auto loaded = store.loadWorkflows();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), workflows.size());
  std::size_t visited = 0;
  EXPECT_TRUE(store.forEachWorkflow([&](const FlowWorkflow&) { ++visited; }));
  EXPECT_EQ(visited, workflows.size());
  ASSERT_EQ(problems.size(), 2u);
  for (const auto& problem : problems) {
    EXPECT_EQ(problem.file, store.workflowsURL());
    EXPECT_EQ(problem.reason, reason);
    EXPECT_EQ(problem.consequence, "All are read; an id alone picks the first workflow that bears it.");
    EXPECT_TRUE(problem.fileStillUsed);
  }

  // Unique ids say nothing; a file that does not read is named for that alone.
  problems.clear();
  ASSERT_TRUE(store.saveWorkflows({workflows[0], workflows[1]}));
  EXPECT_TRUE(store.loadWorkflows());
  EXPECT_TRUE(store.forEachWorkflow([](const FlowWorkflow&) {}));
  EXPECT_TRUE(problems.empty());
  Json broken = Json::array({workflows[0].toJSON(), workflows[2].toJSON(), Json{{"id", "not a workflow"}}});
  testsupport::writeText(store.workflowsURL(), platform::writeJson(broken));
  EXPECT_FALSE(store.loadWorkflows());
  EXPECT_FALSE(store.forEachWorkflow([](const FlowWorkflow&) {}));
  ASSERT_EQ(problems.size(), 2u);
  for (const auto& problem : problems) EXPECT_FALSE(problem.fileStillUsed) << problem.description();
}

TEST_F(FlowPersistenceStoreTest, AnUnreadableWorkflowsFileIsKeptAsideBeforeASave) {
  const std::string damaged = R"([{"id":"not a workflow"}])";
  testsupport::writeText(store.workflowsURL(), damaged);
  ASSERT_FALSE(store.loadWorkflows());
  ASSERT_TRUE(store.saveWorkflows({}));
  EXPECT_EQ(testsupport::readText(store.workflowsURL()), "[]");
  const auto copies = damagedCopies("workflows");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(testsupport::readText(copies[0]), damaged);
}

TEST_F(FlowPersistenceStoreTest, AValueJSONCannotHoldIsNotSavedAndTheOldFileStays) {
  const auto workflows = store.importWorkflowsJSON(testsupport::readText(kFixtures / "workflows.json"));
  ASSERT_TRUE(store.saveWorkflows(workflows));
  const std::string before = testsupport::readText(store.workflowsURL());

  auto broken = workflows;
  broken[0].steps.push_back(FlowActionStep::make({.kind = FlowActionKind::Delay{std::nan("")}}));
  EXPECT_FALSE(store.saveWorkflows(broken));
  EXPECT_EQ(testsupport::readText(store.workflowsURL()), before);
  EXPECT_THROW(store.exportWorkflowsJSON(broken), std::exception);

  testsupport::writeText(store.workflowsURL(), "damaged");
  EXPECT_FALSE(store.saveWorkflows(broken));
  EXPECT_EQ(testsupport::readText(store.workflowsURL()), "damaged");  // nothing moved for a save that cannot happen
  EXPECT_TRUE(damagedCopies("workflows").empty());
}

TEST_F(FlowPersistenceStoreTest, SettingsFallBackToTheDefaultsAsAWhole) {
  EXPECT_EQ(store.loadSettings(), FlowAppSettings::defaults());
  const FlowAppSettings defaults = FlowAppSettings::defaults();
  EXPECT_FALSE(defaults.globalPaused);
  EXPECT_TRUE(defaults.notificationsEnabled);
  EXPECT_EQ(defaults.maxHistoryEntries, 200);
  EXPECT_EQ(platform::writeJson(defaults.aiConfig.toJSON()),
            R"({"endpointURL":"http:\/\/127.0.0.1:11434\/api\/chat","model":"llama3.2","provider":"ollamaLocal"})");

  const std::string complete = R"({"globalPaused":true,"notificationsEnabled":false,"hideDockIcon":true,
      "startInMenuBarOnly":true,"maxHistoryEntries":5,"aiConfig":{"provider":"openAI","endpointURL":"","model":""}})";
  testsupport::writeText(store.settingsURL(), complete);
  const auto loaded = store.loadSettings();
  EXPECT_EQ(loaded.maxHistoryEntries, 5);
  EXPECT_TRUE(loaded.globalPaused);
  EXPECT_EQ(loaded.aiConfig.provider, tarnkit::TarnAIProvider::openAI);
  EXPECT_EQ(loaded.aiConfig.endpointURL, "");
  EXPECT_EQ(loaded.aiConfig.model, "");

  Json partial = platform::parseJson(complete);
  partial.erase("startInMenuBarOnly");
  testsupport::writeText(store.settingsURL(), platform::writeJson(partial));
  EXPECT_EQ(store.loadSettings(), defaults);
  Json badProvider = platform::parseJson(complete);
  badProvider["aiConfig"]["provider"] = "claude";
  testsupport::writeText(store.settingsURL(), platform::writeJson(badProvider));
  EXPECT_EQ(store.loadSettings(), defaults);

  ASSERT_TRUE(store.saveSettings(loaded));
  EXPECT_EQ(store.loadSettings(), loaded);
  EXPECT_EQ(canonical(testsupport::readText(store.settingsURL())), canonical(complete));
}

TEST_F(FlowPersistenceStoreTest, SettingsInitialiserClampsTheHistoryLimit) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> rows = {
      {20, 20}, {19, 20}, {0, 20}, {-4, 20}, {500, 500}, {1000, 1000}, {1001, 1000}, {5000, 1000}};
  for (const auto& [given, kept] : rows)
    EXPECT_EQ(FlowAppSettings::make({.maxHistoryEntries = given}).maxHistoryEntries, kept) << given;
}

TEST_F(FlowPersistenceStoreTest, SaveHistoryKeepsAtLeastTwentyOfTheFirstRecords) {
  const std::vector<std::tuple<int, std::int64_t, std::size_t>> rows = {
      {25, 10, 20}, {250, 200, 200}, {25, -1, 20}, {5, 200, 5}, {30, 25, 25}};
  for (const auto& [count, limit, kept] : rows) {
    const auto records = runs(count);
    ASSERT_TRUE(store.saveHistory(records, limit));
    const auto loaded = store.loadHistory();
    ASSERT_EQ(loaded.size(), kept) << count << "/" << limit;
    EXPECT_EQ(loaded.front(), records.front());
    EXPECT_EQ(loaded.back(), records[kept - 1]);
  }
  store.clearHistory();
  EXPECT_TRUE(store.loadHistory().empty());
  EXPECT_FALSE(fs::exists(store.historyURL()));
  store.clearHistory();  // nothing there: silently nothing
}

TEST_F(FlowPersistenceStoreTest, RecordRunPutsTheNewestFirstAndTrims) {
  ASSERT_TRUE(store.saveHistory(runs(20), 200));
  ASSERT_TRUE(store.recordRun(run("newest"), 10));
  const auto loaded = store.loadHistory();
  ASSERT_EQ(loaded.size(), 20u);
  EXPECT_EQ(loaded.front().workflowName, "newest");
  EXPECT_EQ(loaded.back().workflowName, "run 18");
}

TEST_F(FlowPersistenceStoreTest, ADamagedHistoryIsNeverOverwritten) {
  for (const std::string& damaged : {std::string("{ not json"), std::string(R"([{"status":"succeeded"}])")}) {
    testsupport::writeText(store.historyURL(), damaged);
    EXPECT_TRUE(store.loadHistory().empty());
    EXPECT_EQ(testsupport::readText(store.historyURL()), damaged);  // reading moves nothing

    ASSERT_TRUE(store.recordRun(run("after damage"), 200));
    const auto loaded = store.loadHistory();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].workflowName, "after damage");
    const auto copies = damagedCopies("run-history");
    ASSERT_FALSE(copies.empty());
    bool kept = false;
    for (const auto& copy : copies) kept = kept || testsupport::readText(copy) == damaged;
    EXPECT_TRUE(kept) << damaged;
  }
  EXPECT_EQ(damagedCopies("run-history").size(), 2u);  // two damages in one second keep two copies

  testsupport::writeText(store.historyURL(), "garbage");
  ASSERT_TRUE(store.saveHistory(runs(3), 200));
  EXPECT_EQ(store.loadHistory().size(), 3u);
  EXPECT_EQ(damagedCopies("run-history").size(), 3u);
}

// A file that holds a whole JSON value, a NUL byte and then more is damaged, as
// one with any other byte after its value is: every reader reports it and reads
// none of it, and the next save keeps it aside, so that no record after the NUL
// is lost without a word.
TEST_F(FlowPersistenceStoreTest, AFileWithANulByteAfterItsValueIsDamagedNotCutShort) {
  using namespace std::string_literals;
  ASSERT_TRUE(store.saveHistory(runs(2), 200));
  const std::string firstHalf = testsupport::readText(store.historyURL());
  ASSERT_TRUE(store.saveHistory(runs(3), 200));
  const std::string history = firstHalf + "\0"s + testsupport::readText(store.historyURL());
  ASSERT_TRUE(store.saveWorkflows({}));
  const std::string workflows = "[]\0"s + testsupport::readText(kFixtures / "workflows.json");
  ASSERT_TRUE(store.saveSettings(FlowAppSettings::defaults()));
  FlowAppSettings paused = FlowAppSettings::defaults();
  paused.globalPaused = true;
  const std::string settings = platform::writeJson(paused.toJSON()) + "\0{}"s;
  testsupport::writeText(store.historyURL(), history);
  testsupport::writeText(store.workflowsURL(), workflows);
  testsupport::writeText(store.settingsURL(), settings);

  EXPECT_TRUE(store.loadHistory().empty());
  EXPECT_EQ(store.historyCount(), 0u);
  EXPECT_FALSE(store.loadWorkflows());
  EXPECT_FALSE(store.forEachWorkflow([](const FlowWorkflow&) {}));
  EXPECT_EQ(store.loadSettings(), FlowAppSettings::defaults());
  ASSERT_EQ(problems.size(), 5u);
  for (const auto& problem : problems) {
    EXPECT_TRUE(
        problem.reason.starts_with("damaged: The given data was not valid JSON. A NUL byte follows the value "
                                   "at byte "))
        << problem.reason;
    EXPECT_TRUE(problem.consequence.ends_with("the file is left unchanged.")) << problem.consequence;
  }
  EXPECT_EQ(testsupport::readText(store.historyURL()), history);
  EXPECT_EQ(testsupport::readText(store.workflowsURL()), workflows);
  EXPECT_EQ(testsupport::readText(store.settingsURL()), settings);

  // Recording a run keeps every record of the damaged history in its copy, and
  // says so.
  problems.clear();
  ASSERT_TRUE(store.recordRun(run("after the NUL"), 200));
  const auto copies = damagedCopies("run-history");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(testsupport::readText(copies[0]), history);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].consequence,
            "It was kept as " + copies[0].filename().string() + " and a new file was written.");
  const auto loaded = store.loadHistory();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].workflowName, "after the NUL");

  // Saving the workflows keeps their damaged file aside too.
  ASSERT_TRUE(store.saveWorkflows({}));
  ASSERT_EQ(damagedCopies("workflows").size(), 1u);
  EXPECT_EQ(testsupport::readText(damagedCopies("workflows")[0]), workflows);
}

// What a damaged file's report says is what happened: on a full disk the damaged
// file is kept aside, but no new file is written, and the report says so.
TEST_F(FlowPersistenceStoreTest, ADamagedFileOnAFullDiskIsReportedAsNotReplaced) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "room enough");
    fs::remove_all(store.baseDirectory());
    problems.clear();
    fs::create_directories(store.baseDirectory());
    testsupport::writeText(store.historyURL(), "{ damaged");
    bool recorded = false;
    {
      std::optional<testing::ScopedFileSizeLimit> disk;
      if (full) disk.emplace(0);
      recorded = store.recordRun(run("after damage"), 200);
    }
    EXPECT_EQ(recorded, !full);
    ASSERT_EQ(damagedCopies("run-history").size(), 1u);
    const std::string aside = damagedCopies("run-history")[0].filename().string();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].consequence,
              full ? "It was kept as " + aside +
                         ". This run was not recorded: the new file cannot be written: File too large."
                   : "It was kept as " + aside + " and a new file was written.");
    EXPECT_EQ(fs::exists(store.historyURL()), !full);
  }
}

// A run is recorded at once when the history's lock is free; while another holder
// keeps it, a stoppable wait ends when it is stopped, and the record is not
// written, with a report that says so.
TEST_F(FlowPersistenceStoreTest, RecordingStopsWaitingForAHeldLockWhenAsked) {
  std::stop_source stopped;
  stopped.request_stop();
  ASSERT_TRUE(store.recordRun(run("free"), 200, stopped.get_token()));

  const int holder = open((store.baseDirectory() / "run-history.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(store.recordRun(run("never waits"), 200, stopped.get_token()));

  std::stop_source later;
  std::jthread stopper([&] {
    // Stopped once the store waits: it holds a second descriptor of the lock file.
    testsupport::eventually(
        [&] { return testsupport::openDescriptorsOf(store.baseDirectory() / "run-history.lock") >= 2; },
        std::chrono::seconds(20));
    later.request_stop();
  });
  EXPECT_FALSE(store.recordRun(run("waited"), 200, later.get_token()));
  close(holder);

  const auto history = store.loadHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].workflowName, "free");
  ASSERT_EQ(problems.size(), 2u);
  for (const auto& problem : problems) {
    EXPECT_EQ(problem.file, store.historyURL());
    EXPECT_EQ(problem.reason, "cannot be written: another process holds run-history.lock");
    EXPECT_EQ(problem.consequence, "This run was not recorded; the file is left unchanged.");
  }
}

TEST_F(FlowPersistenceStoreTest, ADamagedFileThatCannotBeMovedAsideIsNotWrittenOver) {
  testsupport::writeText(store.historyURL(), "garbage");
  testsupport::writeText(store.baseDirectory() / "run-history.lock", "");
  {
    const testsupport::ScopedUnwritable folder(store.baseDirectory());
    if (!folder.binds()) GTEST_SKIP() << "neither permissions nor the immutable attribute bind here";
    EXPECT_FALSE(store.recordRun(run("x"), 200));
    EXPECT_FALSE(store.saveHistory(runs(1), 200));
  }
  EXPECT_EQ(testsupport::readText(store.historyURL()), "garbage");
  EXPECT_TRUE(damagedCopies("run-history").empty());
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].consequence,
            "This run was not recorded: it could not be kept aside, so the file is left unchanged.");
  EXPECT_EQ(problems[1].consequence,
            "The history was not saved: it could not be kept aside, so the file is left unchanged.");
}

TEST_F(FlowPersistenceStoreTest, ImportAcceptsTheThreeShapes) {
  const std::string fixture = testsupport::readText(kFixtures / "workflows.json");
  const Json workflows = platform::parseJson(fixture);
  const auto all = store.importWorkflowsJSON(fixture);
  ASSERT_EQ(all.size(), 7u);

  const Json bundle = {
      {"formatVersion", 7}, {"exportedAt", "2024-01-01T00:00:00Z"}, {"appVersion", "9.9"}, {"workflows", workflows}};
  EXPECT_EQ(store.importWorkflowsJSON(platform::writeJson(bundle)), all);
  const auto single = store.importWorkflowsJSON(platform::writeJson(workflows[2]));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], all[2]);

  EXPECT_THROW(store.importWorkflowsJSON("{}"), platform::JsonDecodeError);
  EXPECT_THROW(store.importWorkflowsJSON("not json"), platform::JsonDecodeError);
  try {
    store.importWorkflowsJSON(R"({"trigger":{}})");
    FAIL() << "accepted a workflow without keys";
  } catch (const platform::JsonDecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("\"id\""), std::string::npos) << e.what();  // the single-workflow error
  }
}

TEST_F(FlowPersistenceStoreTest, ExportIsSortedIndentedAndDiffersOnlyInTheTime) {
  const auto workflows = store.importWorkflowsJSON(testsupport::readText(kFixtures / "workflows.json"));
  const std::string first = store.exportWorkflowsJSON(workflows);
  const Json document = platform::parseJson(first);
  EXPECT_EQ(document.at("formatVersion"), 1);
  EXPECT_EQ(document.at("appVersion"),
            tarnkit::TarnAppVersion::current(platform::Bundle::main(), "1.0.0", "100").shortVersion);
  EXPECT_TRUE(platform::parseISO8601(document.at("exportedAt").get<std::string>()));
  EXPECT_LT(first.find("\"appVersion\""), first.find("\"exportedAt\""));
  EXPECT_LT(first.find("\"exportedAt\""), first.find("\"formatVersion\""));
  EXPECT_LT(first.find("\"formatVersion\""), first.find("\"workflows\""));
  EXPECT_NE(first.find("\n  \"appVersion\""), std::string::npos);
  EXPECT_EQ(store.importWorkflowsJSON(first), workflows);

  Json second = platform::parseJson(store.exportWorkflowsJSON(workflows));
  second["exportedAt"] = document.at("exportedAt");
  EXPECT_EQ(second, document);

  const auto records = runs(2);
  const Json history = platform::parseJson(store.exportHistoryJSON(records));
  ASSERT_TRUE(history.is_array());
  EXPECT_EQ(history.size(), 2u);
  EXPECT_EQ(FlowRunRecord::fromJSON(history[1]), records[1]);
}

// ---- files that cannot be read, links, diagnostics ------------------------------

// Only a file that was read and failed to decode is damaged; a file that could
// not be read at all is left exactly as it is, and nothing is written over it.
TEST_F(FlowPersistenceStoreTest, AHistoryThatCannotBeReadIsLeftAloneAndNotWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "not a regular file (a folder)"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file (a FIFO)"},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file (a character device)"},
      {"loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, "Too many levels of symbolic links"},
  };
  fs::create_directories(store.baseDirectory());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(store.historyURL());
    problems.clear();
    EXPECT_TRUE(store.loadHistory().empty());
    EXPECT_FALSE(store.recordRun(run("x"), 200));
    EXPECT_FALSE(store.saveHistory(runs(1), 200));
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].file, store.historyURL());
    EXPECT_EQ(problems[0].reason, std::string("cannot be read: ") + c.reason);
    EXPECT_EQ(problems[0].consequence, "Read as an empty history; the file is left unchanged.");
    EXPECT_EQ(problems[1].consequence, "This run was not recorded; the file is left unchanged.");
    EXPECT_EQ(problems[2].consequence, "The history was not saved; the file is left unchanged.");
    EXPECT_TRUE(damagedCopies("run-history").empty());
    EXPECT_TRUE(fs::is_symlink(store.historyURL()) || fs::exists(store.historyURL()));
    fs::remove_all(store.historyURL());
  }

  // A file its owner may not read. Root reads any file, so then a child that
  // has become an ordinary user, who owns the store, tries.
  testsupport::writeText(store.historyURL(), "[]");
  fs::permissions(store.historyURL(), fs::perms::none);
  const bool root = geteuid() == 0;
  const uid_t nobody = 65534;
  if (root) {
    for (const fs::path& owned :
         {dir.path(), store.baseDirectory(), store.historyURL(), store.baseDirectory() / "run-history.lock"})
      ASSERT_EQ(lchown(owned.c_str(), nobody, nobody), 0) << owned;
  }
  const bool refused = testsupport::runInChildProcess([&] {
    if (root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
      throw std::runtime_error("cannot become an ordinary user");
    problems.clear();
    if (store.recordRun(run("x"), 200)) throw std::runtime_error("recorded");
    if (problems.size() != 1 || problems[0].reason != "cannot be read: Permission denied")
      throw std::runtime_error("not reported as unreadable");
  });
  EXPECT_TRUE(refused);
  fs::permissions(store.historyURL(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(testsupport::readText(store.historyURL()), "[]");
}

// A store file that is a link leading nowhere (to a disk not mounted, a folder
// moved away) is not an empty store: reads name it, and saves write nothing
// through it, neither the file nor the folders it names, and leave it as it is.
TEST_F(FlowPersistenceStoreTest, ALinkThatLeadsNowhereIsNamedAndNotWrittenThrough) {
  fs::create_directories(store.baseDirectory());
  const fs::path gone = dir.path() / "unmounted" / "ZivuZove";
  for (const fs::path& file : {store.workflowsURL(), store.settingsURL(), store.historyURL()})
    fs::create_symlink(gone / file.filename(), file);

  EXPECT_FALSE(store.loadWorkflows());
  EXPECT_FALSE(store.forEachWorkflow([](const FlowWorkflow&) {}));
  EXPECT_EQ(store.loadSettings(), FlowAppSettings::defaults());
  EXPECT_TRUE(store.loadHistory().empty());
  EXPECT_EQ(store.historyCount(), 0u);
  EXPECT_FALSE(store.saveWorkflows({}));
  EXPECT_FALSE(store.saveSettings(FlowAppSettings::defaults()));
  EXPECT_FALSE(store.saveHistory(runs(1), 200));
  EXPECT_FALSE(store.recordRun(run("x"), 200));

  const std::vector<std::pair<fs::path, std::string>> expected = {
      {store.workflowsURL(), "Read as no workflows; the file is left unchanged."},
      {store.workflowsURL(), "Read as no workflows; the file is left unchanged."},
      {store.settingsURL(), "Default settings are used; the file is left unchanged."},
      {store.historyURL(), "Read as an empty history; the file is left unchanged."},
      {store.historyURL(), "Read as an empty history; the file is left unchanged."},
      {store.workflowsURL(), "The workflows were not saved; the file is left unchanged."},
      {store.settingsURL(), "The settings were not saved; the file is left unchanged."},
      {store.historyURL(), "The history was not saved; the file is left unchanged."},
      {store.historyURL(), "This run was not recorded; the file is left unchanged."},
  };
  ASSERT_EQ(problems.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(problems[i].file, expected[i].first);
    EXPECT_EQ(problems[i].reason, "cannot be read: it is a symbolic link to " +
                                      (gone / expected[i].first.filename()).string() + ", which does not exist");
    EXPECT_EQ(problems[i].consequence, expected[i].second);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "unmounted"));
  for (const fs::path& file : {store.workflowsURL(), store.settingsURL(), store.historyURL()})
    EXPECT_EQ(fs::read_symlink(file), gone / file.filename());

  // Relative links through another link are named with where they end.
  fs::remove(store.workflowsURL());
  fs::create_symlink("hop.json", store.workflowsURL());
  fs::create_symlink("../unmounted/nowhere.json", store.baseDirectory() / "hop.json");
  problems.clear();
  EXPECT_FALSE(store.saveWorkflows({}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].reason, "cannot be read: it is a symbolic link to " +
                                    (dir.path() / "unmounted" / "nowhere.json").string() + ", which does not exist");
  EXPECT_FALSE(fs::exists(dir.path() / "unmounted"));
  EXPECT_TRUE(fs::is_symlink(store.workflowsURL()));

  // Once the link leads somewhere again, all is as before.
  fs::remove(store.baseDirectory() / "hop.json");
  fs::remove(store.settingsURL());
  problems.clear();
  EXPECT_TRUE(store.saveSettings(FlowAppSettings::defaults()));
  EXPECT_TRUE(problems.empty());
}

// A link to a file not made yet in a folder that is there (linked dotfiles) is
// still named by reads, which would otherwise show an empty store, but a save
// makes the file there, through the link, which stays.
TEST_F(FlowPersistenceStoreTest, ASaveWritesThroughALinkToAFileNotMadeYetInAFolderThatIsThere) {
  fs::create_directories(store.baseDirectory());
  const fs::path dotfiles = dir.path() / "dotfiles";
  fs::create_directories(dotfiles);
  for (const fs::path& file : {store.workflowsURL(), store.settingsURL(), store.historyURL()})
    fs::create_symlink(dotfiles / file.filename(), file);

  EXPECT_FALSE(store.loadWorkflows());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].reason, "cannot be read: it is a symbolic link to " + (dotfiles / "workflows.json").string() +
                                    ", which does not exist");

  problems.clear();
  EXPECT_TRUE(store.saveWorkflows({}));
  EXPECT_TRUE(store.saveSettings(FlowAppSettings::defaults()));
  EXPECT_TRUE(store.recordRun(run("x"), 200));
  EXPECT_TRUE(problems.empty());
  for (const fs::path& file : {store.workflowsURL(), store.settingsURL(), store.historyURL()}) {
    EXPECT_EQ(fs::read_symlink(file), dotfiles / file.filename());
    EXPECT_TRUE(fs::is_regular_file(dotfiles / file.filename()));
  }
  EXPECT_EQ(store.loadWorkflows(), std::vector<FlowWorkflow>{});
  EXPECT_EQ(store.loadHistory().size(), 1u);
  // No temporary file is left beside the link or the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 3);

  // The history's own save, through a link whose file is gone again.
  fs::remove(dotfiles / "run-history.json");
  EXPECT_TRUE(store.saveHistory(runs(2), 200));
  EXPECT_EQ(store.loadHistory().size(), 2u);
  EXPECT_TRUE(fs::is_symlink(store.historyURL()));
}

// The store's folder, or the folder above it, may be a link too (to a disk not
// mounted): a store file that is not there is then named with the link on its
// way, not read as an empty store. A store folder simply not made yet, and a
// file simply absent from its folder, are an empty store.
TEST_F(FlowPersistenceStoreTest, AStoreFolderThatIsALinkLeadingNowhereIsNamed) {
  struct Case {
    std::string name;
    fs::path link;  // the folder made a link to `gone`; none for a plain case
    bool named;
  };
  const fs::path base = dir.path() / "data" / "Tarnhouse" / "ZivuZove";
  const fs::path gone = dir.path() / "unmounted" / "disk";
  for (const Case& c : std::vector<Case>{{"the store folder", base, true},
                                         {"the folder above it", base.parent_path(), true},
                                         {"no store folder yet", {}, false},
                                         {"no folder above it yet either", {}, false},
                                         {"a file absent from its folder", {}, false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "data");
    if (c.name == "no store folder yet") fs::create_directories(base.parent_path());
    if (c.name == "a file absent from its folder") fs::create_directories(base);
    if (!c.link.empty()) {
      fs::create_directories(c.link.parent_path());
      fs::create_symlink(gone, c.link);
    }
    FlowPersistenceStore linked(base);
    std::vector<FlowProblem> seen;
    linked.setProblemHandler([&](const FlowProblem& p) { seen.push_back(p); });

    EXPECT_FALSE(linked.loadWorkflows());
    EXPECT_FALSE(linked.forEachWorkflow([](const FlowWorkflow&) {}));
    EXPECT_EQ(linked.historyCount(), 0u);
    EXPECT_EQ(linked.loadSettings(), FlowAppSettings::defaults());
    if (!c.named) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].file, linked.workflowsURL());
    EXPECT_EQ(seen[0].reason, "cannot be read: its folder " + c.link.string() + " is a symbolic link to " +
                                  gone.string() + ", which does not exist");
    EXPECT_EQ(seen[0].consequence, "Read as no workflows; the file is left unchanged.");
    EXPECT_EQ(seen[2].file, linked.historyURL());
    EXPECT_EQ(seen[3].file, linked.settingsURL());
    EXPECT_FALSE(linked.saveWorkflows({}));
    EXPECT_EQ(seen.back().file, base);
    EXPECT_EQ(seen.back().reason, "cannot be created: " + c.link.string() + " is a symbolic link to " + gone.string() +
                                      ", which does not exist");
    EXPECT_FALSE(fs::exists(dir.path() / "unmounted"));
    EXPECT_TRUE(fs::is_symlink(c.link));
  }
}

// A file that was read but does not decode is reported with where reading stopped
// and why; a read changes nothing.
TEST_F(FlowPersistenceStoreTest, ReadsReportDamageWithThePathAndReason) {
  Json fixture = platform::parseJson(testsupport::readText(kFixtures / "workflows.json"));
  fixture[3].erase("steps");
  const std::string damaged = platform::writeJson(fixture);
  testsupport::writeText(store.workflowsURL(), damaged);
  testsupport::writeText(store.settingsURL(), "{\"globalPaused\": tru");
  testsupport::writeText(store.historyURL(), "[{\"status\":\"succeeded\"}]");

  EXPECT_FALSE(store.loadWorkflows());
  EXPECT_EQ(store.loadSettings(), FlowAppSettings::defaults());
  EXPECT_TRUE(store.loadHistory().empty());
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].description(), store.workflowsURL().string() +
                                           ": damaged at [3]: No value associated with key \"steps\". "
                                           "Read as no workflows; the file is left unchanged.");
  EXPECT_TRUE(problems[1].reason.starts_with("damaged: The given data was not valid JSON.")) << problems[1].reason;
  EXPECT_EQ(problems[1].consequence, "Default settings are used; the file is left unchanged.");
  EXPECT_EQ(problems[2].reason, "damaged at [0]: No value associated with key \"id\".");
  EXPECT_EQ(testsupport::readText(store.workflowsURL()), damaged);

  // Text the parser quotes back is made fit for one line.
  testsupport::writeText(store.workflowsURL(), "[\"caf\xE9\n\"]");
  problems.clear();
  EXPECT_FALSE(store.loadWorkflows());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(platform::text::isValidUTF8(problems[0].description()));
  EXPECT_EQ(problems[0].description().find('\n'), std::string::npos);
}

// With no handler installed, a problem is one warning line on standard error, and
// a folder name cannot send the terminal an escape sequence through it.
TEST_F(FlowPersistenceStoreTest, WithoutAHandlerAProblemIsAWarningLineThatShowsControlCharacters) {
  const fs::path folder = dir.path() /
                          "a\x1b]0;title\x07"
                          "b";
  FlowPersistenceStore unwatched(folder);
  fs::create_directories(folder);
  testsupport::writeText(unwatched.settingsURL(), "{");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(unwatched.loadSettings(), FlowAppSettings::defaults());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("Warning: " + (dir.path() / "a\\x1b]0;title\\x07b").string())) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(FlowPersistenceStoreTest, DeeplyNestedFilesReadAsDamagedWithoutCrashing) {
  testsupport::writeText(store.workflowsURL(), testing::deeplyNestedWorkflowsJSON(100'000));
  EXPECT_FALSE(store.loadWorkflows());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].reason.find("nested more than 512 levels deep"), std::string::npos) << problems[0].reason;

  testsupport::writeText(store.workflowsURL(), testing::deeplyNestedWorkflowsJSON(200));
  const auto loaded = store.loadWorkflows();
  ASSERT_TRUE(loaded);  // a deep but reasonable tree still reads
  EXPECT_EQ((*loaded)[0].name, "Deep");
}

TEST_F(FlowPersistenceStoreTest, SavesWriteThroughSymbolicLinksInTheTargetsFolder) {
  const fs::path shared = dir.path() / "synced";
  fs::create_directories(shared);
  fs::create_directories(store.baseDirectory());
  testsupport::writeText(shared / "workflows.json", "[]");
  testsupport::writeText(shared / "run-history.json", "garbage");
  fs::create_symlink("../synced/workflows.json", store.workflowsURL());
  fs::create_symlink(shared / "run-history.json", store.historyURL());

  const auto workflows = store.importWorkflowsJSON(testsupport::readText(kFixtures / "workflows.json"));
  ASSERT_TRUE(store.saveWorkflows(workflows));
  ASSERT_TRUE(store.recordRun(run("through the link"), 200));

  EXPECT_TRUE(fs::is_symlink(store.workflowsURL()));
  EXPECT_TRUE(fs::is_symlink(store.historyURL()));
  EXPECT_EQ(store.loadWorkflows(), workflows);
  EXPECT_EQ(FlowPersistenceStore(shared).loadHistory().at(0).workflowName, "through the link");
  // The damaged target was kept beside itself, not beside the link.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(shared)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[0].starts_with("run-history.damaged-")) << names[0];
  EXPECT_EQ(testsupport::readText(shared / names[0]), "garbage");
  EXPECT_EQ(names[1], "run-history.json");
  EXPECT_EQ(names[2], "workflows.json");
}

// ---- recording a run by copying the stored records' text ------------------------

// A record whose texts hold what a careless splice would trip over: brackets and
// braces, escaped quotes, slashes, control characters, non-ASCII text.
FlowRunRecord trickyRecord(int n) {
  const auto start = platform::dateFromSeconds(1'700'000'000 + n);
  const std::string tricky = "run " + std::to_string(n) + " ]}, \"quoted\" \\ / \t\x01 T\u00fcrk\u00e7e \U0001F600";
  return FlowRunRecord::make(
      {.workflowName = tricky,
       .triggerSource = n % 2 ? "cli" : "hotkey:]",
       .isDryRun = n % 3 == 0,
       .startedAt = start,
       .finishedAt = start + std::chrono::milliseconds(1500 + n),
       .status = n % 2 ? FlowRunStatus::failed : FlowRunStatus::succeeded,
       .targetFilePath = n % 2 ? std::optional<std::string>("/tmp/a \"b\"/c].txt") : std::nullopt,
       .conditionEvaluation = {.matched = true,
                               .checks = {FlowConditionCheckResult{
                                   .summary = "name ends with \"]\"", .matched = true, .detail = "[\n]"}}},
       .stepResults = {
           FlowStepResult::make({.stepName = "step ]",
                                 .actionSymbol = "terminal",
                                 .succeeded = n % 2 == 0,
                                 .durationMs = -n,
                                 .output = n % 2 ? "" : tricky + "\n]\n",
                                 .errorMessage = n % 2 ? std::optional<std::string>("\"failed\" ]") : std::nullopt,
                                 .notice = n % 4 == 0 ? std::optional<std::string>(tricky + "\n]") : std::nullopt})}});
}

std::vector<FlowRunRecord> trickyRecords(int count) {
  std::vector<FlowRunRecord> out;
  for (int i = 0; i < count; ++i) out.push_back(trickyRecord(i));
  return out;
}

// Recording a run copies the stored records' text; the file must come out byte
// for byte as decoding them and writing the whole history again makes it.
class HistorySpliceTest : public FlowPersistenceStoreTest {
 protected:
  testsupport::TempDir otherDir;
  FlowPersistenceStore rewritten{otherDir.path() / "store"};

  // Records `record` in front of `storedText` both ways; returns the two files.
  std::pair<std::string, std::string> recordBothWays(const std::string& storedText, const FlowRunRecord& record) {
    fs::create_directories(store.baseDirectory());
    fs::create_directories(rewritten.baseDirectory());
    testsupport::writeText(store.historyURL(), storedText);
    testsupport::writeText(rewritten.historyURL(), storedText);
    EXPECT_TRUE(store.recordRun(record, 200));
    auto all = rewritten.loadHistory();
    all.insert(all.begin(), record);
    EXPECT_TRUE(rewritten.saveHistory(all, 200));
    return {testsupport::readText(store.historyURL()), testsupport::readText(rewritten.historyURL())};
  }
};

TEST_F(HistorySpliceTest, RecordRunWritesWhatAWholeRewriteWrites) {
  for (const int count : {0, 1, 199, 200, 250}) {
    ASSERT_TRUE(rewritten.saveHistory(trickyRecords(count), 1000));
    const std::string stored = testsupport::readText(rewritten.historyURL());
    // The text is the writer's own, so it is copied, not decoded again.
    const auto kept = keptHistoryText(stored, 199);
    ASSERT_TRUE(kept) << count;
    EXPECT_EQ(kept->empty(), count == 0);

    FlowRunRecord record = trickyRecord(1000 + count);
    record.stepResults[0].output = std::string(FlowPersistenceStore::maxStoredOutputBytes + 10, ']');  // cut
    const auto [spliced, whole] = recordBothWays(stored, record);
    EXPECT_EQ(spliced, whole) << count;
    const auto loaded = store.loadHistory();
    ASSERT_EQ(loaded.size(), static_cast<std::size_t>(std::min(count + 1, 200))) << count;
    EXPECT_EQ(loaded.front().workflowName, record.workflowName);
    if (count > 0) {
      EXPECT_EQ(loaded.back().workflowName, trickyRecord(std::min(count, 199) - 1).workflowName);
    }
  }
  EXPECT_TRUE(problems.empty());
}

// Text that decodes but that the writer would write otherwise is not copied: the
// records are decoded and written again, as before.
TEST_F(HistorySpliceTest, ATextOfAnotherFormIsWrittenAgainWhole) {
  ASSERT_TRUE(rewritten.saveHistory(trickyRecords(3), 200));
  const std::string canonical = testsupport::readText(rewritten.historyURL());
  const std::string id = rewritten.loadHistory()[0].id.string();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = canonical;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  std::string longOutput = canonical;
  longOutput.replace(longOutput.find("\"output\" : \"") + 12, 0,
                     std::string(FlowPersistenceStore::maxStoredOutputBytes, 'x'));
  const std::vector<std::string> variants = {
      platform::writeJson(platform::parseJson(canonical)),  // compact
      canonical + "\n",
      replaced("\"durationMs\" : ", "\"extra\" : 1,\n    \"durationMs\" : "),
      replaced(id, platform::text::lowercased(id)),
      replaced("\"triggerSource\" : \"cli\"", "\"triggerSource\" : \"\\u0063li\""),
      replaced("\\/tmp", "/tmp"),
      replaced("\"durationMs\" : 1501", "\"durationMs\" : 1501.0"),
      replaced("\"triggerSource\"", "\"targetFilePath\" : null,\n    \"triggerSource\""),
      longOutput,
  };
  for (const auto& variant : variants) {
    ASSERT_FALSE(rewritten.loadHistory().empty());
    EXPECT_FALSE(keptHistoryText(variant, 199)) << variant.substr(0, 300);
    const auto [spliced, whole] = recordBothWays(variant, trickyRecord(7));
    EXPECT_EQ(spliced, whole) << variant.substr(0, 300);
    EXPECT_EQ(store.loadHistory().size(), 4u) << variant.substr(0, 300);
  }
  EXPECT_TRUE(problems.empty());
}

// Output a step printed is kept in the history only up to a cap, cut between
// characters and marked; outputs within the cap are kept as they are.
TEST_F(FlowPersistenceStoreTest, HistoryKeepsAtMost64KiBOfEachStepsOutput) {
  const std::string accent = "e\u0301";  // three bytes, one character
  std::string huge;
  while (huge.size() < 5 * FlowPersistenceStore::maxStoredOutputBytes) huge += "ab" + accent;
  FlowRunRecord record = run("loud");
  record.stepResults = {
      FlowStepResult::make({.stepName = "huge", .succeeded = true, .output = huge}),
      FlowStepResult::make({.stepName = "small", .succeeded = true, .output = "fits \xE9"}),
      FlowStepResult::make({.stepName = "exact",
                            .succeeded = true,
                            .output = std::string(FlowPersistenceStore::maxStoredOutputBytes, 'x')}),
  };
  ASSERT_TRUE(store.recordRun(record, 200));
  ASSERT_TRUE(store.recordRun(record, 200));

  const auto loaded = store.loadHistory();
  ASSERT_EQ(loaded.size(), 2u);
  const std::string marker = "\n\u2026 [output cut: " + std::to_string(huge.size()) + " bytes in all]";
  const auto boundaries = platform::text::graphemeBoundaries(huge);
  for (const auto& stored : loaded) {  // the older one cut once, then kept again as it was
    const std::string& output = stored.stepResults[0].output;
    ASSERT_TRUE(output.ends_with(marker)) << output.substr(output.size() - 80);
    const std::size_t kept = output.size() - marker.size();
    EXPECT_EQ(output.substr(0, kept), huge.substr(0, kept));
    EXPECT_LE(output.size(), FlowPersistenceStore::maxStoredOutputBytes);
    EXPECT_GT(output.size(), FlowPersistenceStore::maxStoredOutputBytes - 5);
    EXPECT_TRUE(std::binary_search(boundaries.begin(), boundaries.end(), kept)) << "cut inside a character";
    EXPECT_EQ(stored.stepResults[1].output, "fits \uFFFD");  // written as valid UTF-8
    EXPECT_EQ(stored.stepResults[2].output, record.stepResults[2].output);
  }
  EXPECT_LT(fs::file_size(store.historyURL()), 5 * FlowPersistenceStore::maxStoredOutputBytes);
}

// The largest run a workflows file can describe, as far as the history's bounds
// go: a name of megabytes, a long file path, conditions and steps beyond the
// history's counts, each with long texts, and outputs and errors far past their
// share.
FlowRunRecord largestRun() {
  const auto start = platform::dateFromSeconds(1'700'000'000);
  FlowRunRecord record = FlowRunRecord::make({.workflowName = std::string(5'000'000, 'N'),
                                              .triggerSource = "clipboard",
                                              .startedAt = start,
                                              .finishedAt = start,
                                              .targetFilePath = "/" + std::string(5000, 'p')});
  for (int i = 0; i < 300; ++i) {
    record.conditionEvaluation.checks.push_back(
        {.summary = std::string(10'000, 's'), .matched = true, .detail = std::string(10'000, '\x01')});
  }
  const std::string output(256 * 1024, '/');  // the writer doubles every one
  for (int i = 0; i < 2000; ++i) {
    const bool loud = i < 40;
    record.stepResults.push_back(
        FlowStepResult::make({.stepName = "step " + std::to_string(i) + std::string(loud ? 10'000 : 0, 'n'),
                              .actionSymbol = "terminal",
                              .succeeded = i % 2 == 0,
                              .output = loud && i % 2 == 0 ? output : "",
                              .errorMessage = i % 2 ? std::optional<std::string>(loud ? output : "e") : std::nullopt}));
  }
  record.stepResults.back().stepName = "the last";
  return record;
}

// Every text a record holds is cut to its bound, and the record as a whole to its
// share of the history; a record kept once is kept again unchanged.
TEST_F(FlowPersistenceStoreTest, EveryTextOfARunRecordIsBoundedAndSoIsTheRecord) {
  using Limits = FlowStoredRecordLimits;
  const FlowRunRecord original = largestRun();
  const FlowRunRecord kept = storedRecord(original);
  EXPECT_LE(storedRecordBytes(kept), Limits::maxRecordBytes);
  EXPECT_GT(storedRecordBytes(kept), Limits::maxRecordBytes - 4096) << "the share left unused";
  EXPECT_TRUE(kept.workflowName.starts_with("NNN") && kept.workflowName.ends_with("\u2026")) << kept.workflowName;
  ASSERT_EQ(kept.stepResults.size(), Limits::maxStepResults);
  EXPECT_EQ(kept.stepResults.back().stepName, "the last");
  EXPECT_EQ(kept.stepResults.back().id, original.stepResults.back().id);
  EXPECT_EQ(kept.conditionEvaluation.checks.size(), Limits::maxConditionChecks);
  EXPECT_TRUE(kept.stepResults[0].output.ends_with("\n\u2026 [output cut: 262144 bytes in all]"));
  EXPECT_TRUE(kept.stepResults[1].errorMessage->ends_with("\n\u2026 [output cut: 262144 bytes in all]"));
  EXPECT_EQ(kept.stepResults[50].stepName, "step 50") << "short texts are not cut";
  EXPECT_EQ(storedRecord(kept), kept);

  // A text over its own bound is cut to it, whatever room the record has left.
  FlowRunRecord named = run(std::string(50'000'000, 'N'));
  named.stepResults.push_back(FlowStepResult::make({.stepName = "s", .succeeded = true, .output = "out"}));
  const FlowRunRecord keptNamed = storedRecord(named);
  EXPECT_EQ(keptNamed.workflowName, std::string(Limits::maxTextBytes - 3, 'N') + "\u2026");
  EXPECT_EQ(keptNamed.stepResults, named.stepResults);
  EXPECT_EQ(storedRecord(keptNamed), keptNamed);
}

// A history of the largest runs stays far within the 256 MB its reader takes,
// whether it was written whole or a run at a time, and reads back whole.
TEST_F(FlowPersistenceStoreTest, AFullHistoryOfTheLargestRunsStaysWithinWhatItsReaderTakes) {
  const FlowRunRecord largest = largestRun();
  const FlowRunRecord kept = storedRecord(largest);
  // 199 such runs as the store writes them (decoding and encoding them all as one
  // document would only make the test slow).
  std::string text = "[";
  for (int i = 0; i < 199; ++i) {
    FlowRunRecord record = kept;
    record.id = platform::UUID();
    text += (i == 0 ? "\n  " : ",\n  ") + platform::writeJson(record.toJSON(), platform::JsonStyle::pretty, 1);
  }
  testsupport::writeText(store.historyURL(), text + "\n]");
  ASSERT_TRUE(store.recordRun(largest, 200));

  const auto size = fs::file_size(store.historyURL());
  EXPECT_LE(size, 200 * FlowStoredRecordLimits::maxRecordBytes + 1024);
  EXPECT_LT(size, FlowPersistenceStore::maxFileBytes / 4);
  EXPECT_TRUE(keptHistoryText(testsupport::readText(store.historyURL()), 200)) << "not kept as the store writes it";
  EXPECT_EQ(store.historyCount(), 200u);
  EXPECT_TRUE(problems.empty());
}

// A history holds step outputs: a new one is readable by its owner alone, and
// one its owner opened up or closed keeps that mode.
TEST_F(FlowPersistenceStoreTest, TheHistoryKeepsTheModeItsOwnerGaveIt) {
  const mode_t old = umask(022);
  ASSERT_TRUE(store.recordRun(run("first"), 200));
  EXPECT_EQ(fs::status(store.historyURL()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                          fs::perms::owner_read | fs::perms::owner_write}) {
    fs::permissions(store.historyURL(), mode);
    ASSERT_TRUE(store.recordRun(run("again"), 200));           // its text copied
    ASSERT_TRUE(store.saveHistory(store.loadHistory(), 200));  // written whole
    EXPECT_EQ(fs::status(store.historyURL()).permissions(), mode);
  }
  umask(old);
  EXPECT_TRUE(problems.empty());
}

// The lock is never taken through a link: a dangling one would create its target
// wherever it points. Nothing is recorded then, and the report says why.
TEST_F(FlowPersistenceStoreTest, ALockFileThatIsALinkIsNotFollowed) {
  testsupport::TempDir elsewhere;
  fs::create_directories(store.baseDirectory());
  fs::create_symlink(elsewhere / "planted", store.baseDirectory() / "run-history.lock");
  EXPECT_FALSE(store.recordRun(run("x"), 200));
  EXPECT_FALSE(store.saveHistory(runs(1), 200));
  EXPECT_FALSE(fs::exists(elsewhere / "planted"));
  EXPECT_FALSE(fs::exists(store.historyURL()));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].file, store.baseDirectory() / "run-history.lock");
  EXPECT_EQ(problems[0].reason, "cannot be used: it is a symbolic link, which is not followed");
  EXPECT_EQ(problems[0].consequence, "This run was not recorded; run-history.json is left unchanged.");
  EXPECT_EQ(problems[1].consequence, "The history was not saved; run-history.json is left unchanged.");
}

// A damaged history behind a link is kept aside in its own folder, and the
// report names the whole path where it now is.
TEST_F(FlowPersistenceStoreTest, ADamagedFileBehindALinkIsReportedWhereItWasKept) {
  testsupport::TempDir elsewhere;
  fs::create_directories(store.baseDirectory());
  testsupport::writeText(elsewhere / "history.json", "{ damaged");
  fs::create_symlink(elsewhere / "history.json", store.historyURL());
  ASSERT_TRUE(store.recordRun(run("after damage"), 200));
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(elsewhere.path()))
    if (entry.path().filename().string().starts_with("history.damaged-")) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].consequence, "It was kept as " + aside[0].string() + " and a new file was written.");
  EXPECT_TRUE(fs::is_symlink(store.historyURL()));
  EXPECT_EQ(store.loadHistory().size(), 1u);
}

// A history that cannot be written (a full disk, a folder or file that refuses
// changes, a lock that is a folder) is left as it was, and the report names the
// file and why.
TEST_F(FlowPersistenceStoreTest, EveryFailureToRecordARunIsReported) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<testsupport::ScopedUnwritable>(FlowPersistenceStore&)> make;
    fs::path file;
    std::string reason;  // empty: the fault does not bind here
  };
  const fs::path lock = store.baseDirectory() / "run-history.lock";
  const std::vector<Case> cases = {
      {"read-only folder",
       [](FlowPersistenceStore& s) { return std::make_unique<testsupport::ScopedUnwritable>(s.baseDirectory()); },
       store.historyURL(),
       geteuid() == 0 ? "cannot be written: Operation not permitted" : "cannot be written: Permission denied"},
      {"read-only history",
       [](FlowPersistenceStore& s) { return std::make_unique<testsupport::ScopedUnwritable>(s.historyURL()); },
       store.historyURL(), geteuid() == 0 ? "cannot be written: Operation not permitted" : ""},
      {"lock that is a folder",
       [lock](FlowPersistenceStore&) {
         fs::remove(lock);
         fs::create_directories(lock);
         return nullptr;
       },
       lock, "cannot be opened: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(store.baseDirectory());
    ASSERT_TRUE(store.recordRun(run("kept"), 200));
    const std::string before = testsupport::readText(store.historyURL());
    problems.clear();
    if (c.reason.empty()) continue;  // a file its owner may not write is still replaced by a rename
    {
      const auto fault = c.make(store);
      if (fault && !fault->binds()) continue;  // root, on a file system without the immutable attribute
      EXPECT_FALSE(store.recordRun(run("lost"), 200));
    }
    EXPECT_EQ(testsupport::readText(store.historyURL()), before);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, c.file);
    EXPECT_EQ(problems[0].reason, c.reason);
    EXPECT_TRUE(problems[0].consequence.starts_with("This run was not recorded; ")) << problems[0].consequence;
  }

  // A full disk, as a file-size limit makes it for root too.
  fs::remove_all(lock);
  problems.clear();
  {
    testing::ScopedFileSizeLimit full(0);
    EXPECT_FALSE(store.recordRun(run("lost"), 200));
  }
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].file, store.historyURL());
  EXPECT_EQ(problems[0].reason, "cannot be written: File too large");
  EXPECT_EQ(problems[0].consequence, "This run was not recorded; the file is left unchanged.");
}

// ---- many processes recording at once -------------------------------------------

constexpr const char* kChildFolderVariable = "ZIVUZOVE_TEST_RECORD_RUN_FOLDER";

// The child of the test below: records one run in the folder it is given.
TESTSUPPORT_CHILD_ENTRY_POINT(RecordOneRun) {
  const char* folder = std::getenv(kChildFolderVariable);
  ASSERT_NE(folder, nullptr);
  testsupport::IsolatedHome home;
  FlowPersistenceStore store{fs::path(folder)};
  const auto now = platform::now();
  const auto record = FlowRunRecord::make({.workflowName = "child " + std::to_string(getpid()),
                                           .triggerSource = "cli",
                                           .startedAt = now,
                                           .finishedAt = now});
  ASSERT_TRUE(store.recordRun(record, 200));
}

TEST_F(FlowPersistenceStoreTest, FiftyProcessesRecordingAtOnceLoseNothing) {
  testsupport::ScopedEnv folder(kChildFolderVariable, store.baseDirectory().string());
  std::vector<std::string> arguments = testsupport::childEntryArguments("RecordOneRun");
  char* argv[] = {arguments[0].data(), arguments[1].data(), nullptr};

  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 50; ++i) {
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv, environ), 0);
    children.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&quiet);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const auto history = store.loadHistory();
  EXPECT_EQ(history.size(), 50u);
  std::set<std::string> names;
  for (const auto& r : history) names.insert(r.workflowName);
  EXPECT_EQ(names.size(), 50u);
  EXPECT_TRUE(damagedCopies("run-history").empty());
}

// ---- AI key in the keychain -----------------------------------------------------

class FlowPersistenceStoreKeychainDesktop : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  void SetUp() override { FlowPersistenceStore::deleteAIKey(); }
  void TearDown() override { FlowPersistenceStore::deleteAIKey(); }
};

TEST_F(FlowPersistenceStoreKeychainDesktop, KeyIsTrimmedAndABlankKeyDeletes) {
  EXPECT_FALSE(FlowPersistenceStore::loadAIKey());
  FlowPersistenceStore::saveAIKey("  sk-test-123\n");
  EXPECT_EQ(FlowPersistenceStore::loadAIKey(), "sk-test-123");
  EXPECT_EQ(tarnkit::TarnKeychainStore::load("com.tarnhouse.zivuzove.ai", "ai-api-key"), "sk-test-123");
  FlowPersistenceStore::saveAIKey("sk-second");
  EXPECT_EQ(FlowPersistenceStore::loadAIKey(), "sk-second");
  FlowPersistenceStore::saveAIKey(" \t\n ");
  EXPECT_FALSE(FlowPersistenceStore::loadAIKey());
  FlowPersistenceStore::saveAIKey("again");
  FlowPersistenceStore::deleteAIKey();
  EXPECT_FALSE(FlowPersistenceStore::loadAIKey());
  FlowPersistenceStore::deleteAIKey();  // a missing item is no error
}

}  // namespace
}  // namespace zivuzove
