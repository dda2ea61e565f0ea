/*
 * Holds the built-in flow templates to what was settled for them, once against a fixture table and
 * once against values written in the tests themselves. The tests take templates from the catalog,
 * build workflows through builder() or instantiate(), and compare the result. Each build brings
 * new identifiers and times, so a comparison either strips these first or checks them on their
 * own. The last test carries workflows through the persistence store and then has the real
 * executable list them from the same data home.
 */
#include "ZivuZoveCore/Services/FlowTemplatesCatalog.hpp"

#include "Platform/Json/Json.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using tarnkit::TarnLanguage;

// Gathers the workflow's id, its condition group's id and those of the conditions and steps. A set
// drops duplicates, so two parts sharing an id make it smaller than the number of parts; the
// instantiation test relies on that.
std::set<std::string> identifiers(const FlowWorkflow& w) {
  std::set<std::string> ids{w.id.string(), w.conditionGroup.id.string()};
  for (const auto& c : w.conditionGroup.conditions) ids.insert(c.id.string());
  for (const auto& s : w.steps) ids.insert(s.id.string());
  return ids;
}

// A built workflow without what every build makes afresh (identifiers and
// times), leaving what the template fixes.
platform::Json withoutFreshValues(platform::Json json) {
  if (json.is_object()) {
    // The recursion below applies this at every depth, so the ids of steps and conditions go as
    // well as the workflow's own. A key with one of these names inside a step's settings would
    // vanish too, and a difference in it would go unnoticed.
    for (const char* key : {"id", "createdAt", "updatedAt"}) json.erase(key);
    for (auto& [key, value] : json.items()) value = withoutFreshValues(value);
  } else if (json.is_array()) {
    for (auto& value : json) value = withoutFreshValues(value);
  }
  // Strings, numbers, flags and nulls take neither branch and come back unchanged, which ends the
  // recursion.
  return json;
}

// The store's own form: whole doubles written as integers, as the table has them.
std::string pretty(const platform::Json& json) { return platform::writeJson(json, platform::JsonStyle::pretty); }

// Every text and flag of the six templates and the three starter workflows,
// word for word, against the table in Fixtures/templates.json.
TEST(FlowTemplatesCatalog, EveryTextAndFlagAsPublished) {
  const platform::Json table =
      platform::parseJson(testsupport::readText(fs::path(ZIVUZOVE_TEST_FIXTURES) / "templates.json"));
  const auto& all = FlowTemplatesCatalog::allTemplates();
  // Rows and templates are paired by position, so the counts must agree before the loop indexes
  // the table. Reordering the catalog without the fixture fails this test even if no text changed.
  ASSERT_EQ(all.size(), table.at("templates").size());
  std::map<std::string, platform::Json> builtByID;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& row = table.at("templates")[i];
    const auto& t = all[i];
    SCOPED_TRACE(row.at("id").get<std::string>());
    EXPECT_EQ(t.id(), row.at("id").get<std::string>());
    EXPECT_EQ(rawValue(t.category()), row.at("category").get<std::string>());
    EXPECT_EQ(t.titleEN(), row.at("titleEN").get<std::string>());
    EXPECT_EQ(t.titleTR(), row.at("titleTR").get<std::string>());
    EXPECT_EQ(t.descriptionEN(), row.at("descriptionEN").get<std::string>());
    EXPECT_EQ(t.descriptionTR(), row.at("descriptionTR").get<std::string>());
    EXPECT_EQ(t.localizedTitle(TarnLanguage::tr), row.at("titleTR").get<std::string>());
    EXPECT_EQ(t.localizedDescription(TarnLanguage::en), row.at("descriptionEN").get<std::string>());
    EXPECT_EQ(t.iconSymbol(), row.at("iconSymbol").get<std::string>());
    EXPECT_EQ(t.badges(), row.at("badges").get<std::vector<std::string>>());
    // The first call fetches the template's builder and the second runs it, giving a new workflow.
    const platform::Json built = withoutFreshValues(t.builder()().toJSON());
    EXPECT_EQ(pretty(built), pretty(row.at("workflow")));
    // Kept under the template's id because the starter rows below name their template by id and
    // carry no workflow of their own.
    builtByID[t.id()] = built;
  }
  const auto starters = FlowTemplatesCatalog::defaultStarterWorkflows();
  ASSERT_EQ(starters.size(), table.at("starters").size());
  for (std::size_t i = 0; i < starters.size(); ++i) {
    const auto& row = table.at("starters")[i];
    SCOPED_TRACE(row.at("template").get<std::string>());
    // A starter must equal its template's workflow in all but two switches. The expected value is
    // therefore the built one with the row's isEnabled and isFavorite written over it; a row
    // naming an unknown template makes at() throw.
    platform::Json expected = builtByID.at(row.at("template").get<std::string>());
    expected["isEnabled"] = row.at("isEnabled");
    expected["isFavorite"] = row.at("isFavorite");
    EXPECT_EQ(pretty(withoutFreshValues(starters[i].toJSON())), pretty(expected));
  }
}

TEST(FlowTemplatesCatalog, SixTemplatesInOrderWithTheirShapes) {
  // One row for each template in catalog order; steps and conditions are the counts a built
  // workflow must have.
  struct Expected {
    std::string id;
    FlowTemplateCategory category;
    std::string workflowName;
    std::size_t steps;
    std::size_t conditions;
  };
  const std::vector<Expected> expected{
      {"downloads-auto-sorter", FlowTemplateCategory::fileRules, "Downloads Auto-Sorter", 4, 2},
      {"screenshot-archiver", FlowTemplateCategory::fileRules, "Screenshot Archiver", 4, 2},
      {"pdf-invoice-organizer", FlowTemplateCategory::fileRules, "PDF Invoice Organizer", 6, 2},
      {"focus-mode-suite-orchestrator", FlowTemplateCategory::suiteRecipes, "Focus Mode Orchestrator", 4, 0},
      {"dev-project-quick-backup", FlowTemplateCategory::developerAndAI, "Dev Project Quick Backup", 5, 0},
      {"clipboard-webhook-ai-processor", FlowTemplateCategory::developerAndAI, "Clipboard AI & Webhook", 3, 1},
  };
  const auto& all = FlowTemplatesCatalog::allTemplates();
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(all[i].id(), expected[i].id);
    EXPECT_EQ(all[i].category(), expected[i].category);
    FlowWorkflow built = all[i].builder()();
    EXPECT_EQ(built.name, expected[i].workflowName);
    EXPECT_EQ(built.steps.size(), expected[i].steps);
    EXPECT_EQ(built.conditionGroup.conditions.size(), expected[i].conditions);
    // Expected of the templates without conditions as well, so a condition added to one of them
    // later would be joined by this mode.
    EXPECT_EQ(built.conditionGroup.matchMode, FlowMatchMode::all);
    EXPECT_TRUE(built.isEnabled);
    EXPECT_FALSE(built.isFavorite);
    for (const auto& step : built.steps) {
      const bool ai = step.kind.as<FlowActionKind::LocalAI>() != nullptr;
      // Steps that are not LocalAI get 30 seconds. A LocalAI step gets 25 in the PDF Invoice
      // Organizer and 45 in any other workflow, so that organizer's six steps mix 25 and 30.
      const double timeout = !ai ? 30 : built.name == "PDF Invoice Organizer" ? 25 : 45;
      EXPECT_EQ(step.timeoutSeconds, timeout) << step.name;
      // as<>() gives a null pointer when the step is of another kind, so it serves as the test for
      // the kind. Notifications must let the run go on when they fail.
      if (step.kind.as<FlowActionKind::SendNotification>()) {
        EXPECT_TRUE(step.continueOnError) << step.name;
      }
    }
  }
  EXPECT_EQ(FlowTemplatesCatalog::focusModeSuiteOrchestrator().builder()().iconSymbol, "sparkles.rectangle.stack.fill");
}

TEST(FlowTemplatesCatalog, TextsInEnglishAndTurkish) {
  EXPECT_EQ(localizedTitle(FlowTemplateCategory::suiteRecipes, TarnLanguage::en), "Tarnhouse Suite");
  EXPECT_EQ(localizedTitle(FlowTemplateCategory::suiteRecipes, TarnLanguage::tr), "Tarnhouse Ekosistemi");
  EXPECT_EQ(localizedTitle(FlowTemplateCategory::developerAndAI, TarnLanguage::tr), "Geliştirici & Yerel AI");
  const auto& pdf = FlowTemplatesCatalog::pdfInvoiceOrganizer();
  EXPECT_EQ(pdf.localizedTitle(TarnLanguage::tr), "PDF Fatura Düzenleyici");
  EXPECT_EQ(pdf.localizedTitle(TarnLanguage::en), "PDF Invoice Organizer");
  EXPECT_EQ(FlowTemplatesCatalog::clipboardWebhookAIProcessor().localizedDescription(TarnLanguage::tr),
            "Panodaki URL'leri algılar, Yerel AI (Ollama/BYO Key) ile özetler, yapısal JSON olarak webhook'a POST eder "
            "ve özeti panoya yazar.");
  // Two file templates must open with the same badge, so changing the first badge of one means
  // changing the other.
  EXPECT_EQ(FlowTemplatesCatalog::downloadsAutoSorter().badges()[0],
            FlowTemplatesCatalog::screenshotArchiver().badges()[0]);
}

TEST(FlowTemplatesCatalog, CategoryFromRawValueIsExact) {
  EXPECT_EQ(flowTemplateCategory("fileRules"), FlowTemplateCategory::fileRules);
  EXPECT_EQ(flowTemplateCategory("FileRules"), std::nullopt);
  EXPECT_EQ(flowTemplateCategory(""), std::nullopt);
  // Round trip over the whole list of categories: one that is added with a raw value the parser
  // does not know fails here.
  for (auto category : allFlowTemplateCategories()) EXPECT_EQ(flowTemplateCategory(rawValue(category)), category);
}

TEST(FlowTemplatesCatalog, InstantiateGivesFreshIdentifiersAndTheCallersSwitches) {
  const auto& t = FlowTemplatesCatalog::pdfInvoiceOrganizer();
  // The two clock readings enclose both builds, so the checks at the end can demand before <=
  // createdAt <= updatedAt <= after without knowing the exact time.
  const auto before = platform::now();
  FlowWorkflow a = t.instantiate({.isEnabled = false, .isFavorite = true});
  FlowWorkflow b = t.instantiate({.isEnabled = false, .isFavorite = true});
  const auto after = platform::now();
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.trigger, b.trigger);
  ASSERT_EQ(a.steps.size(), b.steps.size());
  // Only the kinds are compared, since whole steps differ in their ids.
  for (std::size_t i = 0; i < a.steps.size(); ++i) EXPECT_EQ(a.steps[i].kind, b.steps[i].kind);
  auto idsA = identifiers(a), idsB = identifiers(b);
  // Two for the workflow and its condition group, then one per condition and step. With this
  // template's two conditions and six steps that makes 10; any fewer means an id was used twice
  // within one workflow.
  EXPECT_EQ(idsA.size(), 2 + a.conditionGroup.conditions.size() + a.steps.size());
  for (const auto& id : idsA) EXPECT_FALSE(idsB.contains(id));
  // A plain build is enabled and not a favourite, so the values passed above are the reverse of
  // both defaults. These checks would fail if instantiate ignored its argument.
  EXPECT_FALSE(a.isEnabled);
  EXPECT_TRUE(a.isFavorite);
  EXPECT_FALSE(a.lastRunAt.has_value());
  EXPECT_FALSE(a.lastRunStatus.has_value());
  EXPECT_GE(a.createdAt, before);
  EXPECT_LE(a.updatedAt, after);
  EXPECT_LE(a.createdAt, a.updatedAt);
}

TEST(FlowTemplatesCatalog, BackupTemplateChainsStepOutputs) {
  FlowWorkflow w = FlowTemplatesCatalog::devProjectQuickBackup().instantiate({.isEnabled = true, .isFavorite = false});
  std::vector<std::string> keys;
  for (const auto& s : w.steps) keys.push_back(s.stepKey.value_or(""));
  // The keys are part of how the steps work together: the clipboard text below reads
  // {{step.sha.output}}, so renaming "sha" without that text would break the link.
  EXPECT_EQ(keys, (std::vector<std::string>{"mkdir", "zip", "sha", "clip", "notify"}));
  // {{prev.output}} means the step directly before, here "zip", so a step put between the two
  // would change what is hashed.
  EXPECT_EQ(w.steps[2].kind.as<FlowActionKind::ShellScript>()->script,
            "shasum -a 256 \"{{prev.output}}\" | awk '{print $1}'");
  EXPECT_EQ(w.steps[3].kind.as<FlowActionKind::CopyToClipboard>()->textTemplate,
            "Backup {{date}} SHA-256: {{step.sha.output}}");
  const auto* schedule = w.trigger.as<FlowTrigger::Schedule>();
  ASSERT_NE(schedule, nullptr);
  EXPECT_EQ(schedule->dailyTime, "18:00");
  EXPECT_EQ(schedule->weekdays, (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
  const FlowWorkflow focus = FlowTemplatesCatalog::focusModeSuiteOrchestrator().builder()();
  const auto* hotkey = focus.trigger.as<FlowTrigger::GlobalHotkey>();
  ASSERT_NE(hotkey, nullptr);
  EXPECT_EQ(hotkey->keyCode, 18u);
  EXPECT_EQ(hotkey->carbonModifiers, 6144u);
  const FlowWorkflow clipboard = FlowTemplatesCatalog::clipboardWebhookAIProcessor().builder()();
  // Matches http or https and then runs on to the next white space, so a link inside a longer
  // clipboard text is found without the words after it.
  EXPECT_EQ(clipboard.trigger.as<FlowTrigger::ClipboardPattern>()->regexPattern, "https?://[^\\s]+");
}

TEST(FlowTemplatesCatalog, StarterWorkflows) {
  auto starters = FlowTemplatesCatalog::defaultStarterWorkflows();
  ASSERT_EQ(starters.size(), 3u);
  EXPECT_EQ(starters[0].name, "Downloads Auto-Sorter");
  EXPECT_EQ(starters[1].name, "Screenshot Archiver");
  EXPECT_EQ(starters[2].name, "Focus Mode Orchestrator");
  // Compared as one vector each, so a failure shows all three switches together. The starters
  // depart from their templates here, which build every workflow enabled and not a favourite.
  EXPECT_EQ((std::vector<bool>{starters[0].isEnabled, starters[1].isEnabled, starters[2].isEnabled}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ((std::vector<bool>{starters[0].isFavorite, starters[1].isFavorite, starters[2].isFavorite}),
            (std::vector<bool>{true, false, true}));
}

// Every template's workflow survives the store's JSON and shows in `zivuzove list`.
TEST(FlowTemplatesCatalog, InstantiatedTemplatesAreStoredAndListed) {
  testsupport::IsolatedHome home;
  // The folder is not passed to the executable below, which gets just "list". It has to be the
  // folder the program works out for itself from the isolated home, or the list would lack these
  // workflows.
  const auto folder = home.dataHome() / "Tarnhouse" / "ZivuZove";
  std::vector<FlowWorkflow> workflows;
  for (const auto& t : FlowTemplatesCatalog::allTemplates()) {
    // Enabled on purpose, because the output is searched for the "[ON ]" mark.
    workflows.push_back(t.instantiate({.isEnabled = true, .isFavorite = false}));
  }
  FlowPersistenceStore store(folder);
  ASSERT_TRUE(store.saveWorkflows(workflows));
  auto loaded = store.loadWorkflows();
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->size(), workflows.size());
  for (std::size_t i = 0; i < workflows.size(); ++i) {
    EXPECT_EQ((*loaded)[i].toJSON(), workflows[i].toJSON());  // dates are stored in whole seconds
  }

  auto result = tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE,
                                                 .arguments = {"list"},
                                                 .workingDirectory = home.home(),
                                                 .captureFullStdout = true});
  EXPECT_EQ(result.exitCode, 0) << result.stderr;
  for (const auto& w : workflows) {
    // The mark before the name and the " (" after it pin the whole name, so a longer name that
    // merely begins the same way does not count.
    EXPECT_NE(result.stdout.find("[ON ] " + w.name + " ("), std::string::npos) << w.name << "\n" << result.stdout;
  }
}

}  // namespace
}  // namespace zivuzove
