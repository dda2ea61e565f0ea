/*
 * Runs small workflows through the flow engine and checks the run record, the step results and the
 * step states that come back. Most tests follow one path: build steps, put them in a workflow,
 * pass it with options and a context to a helper that runs it, then compare texts and statuses.
 * Test clocks, a log of service calls and an isolated home take the place of real waiting, the
 * desktop and the user's folders. Dry runs and real runs of the same steps are often set side by
 * side, since both must refuse the same input while a dry run changes nothing. The last tests
 * check the time limit's clamping and number formatting directly.
 */
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include "EngineTestSupport.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowStepPlanner.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace zivuzove {
namespace {

using namespace enginetest;
using Kind = FlowActionKind;

// Writes to standard error only and ends with a nonzero code, so the step fails with an empty
// output. The text on standard error becomes the step's error message, which is why the tests look
// for "broken" and not for the code 4.
const char* const failing = "echo broken >&2; exit 4";

// Flattens a record to one string per step result so that a whole run can be compared at once. A
// failed step shows as "!" and its message in place of its output, so an echo followed by the
// failing script gives "first", "!broken". The mark keeps an error text from passing for an
// output.
std::vector<std::string> outputs(const FlowRunRecord& record) {
  std::vector<std::string> out;
  for (const auto& r : record.stepResults) out.push_back(r.errorMessage ? "!" + *r.errorMessage : r.output);
  return out;
}

TEST(FlowExecutionEngine, EmptyAndDisabledWorkflowsSucceed) {
  testsupport::IsolatedHome home;
  auto e = engine();
  EXPECT_EQ(run(e, workflow({})).record.status, FlowRunStatus::succeeded);
  EXPECT_EQ(run(e, workflow({}), {.dryRun = true}).record.status, FlowRunStatus::dryRunCompleted);

  // A disabled step still gets a result, marked both succeeded and skipped, and one state. It goes
  // straight to Skipped with no Running before it, so an observer must not count on a start for
  // each end.
  auto r = run(e, workflow({disabled(shell("echo never"))}), {.dryRun = true});
  EXPECT_EQ(r.record.status, FlowRunStatus::dryRunCompleted);
  ASSERT_EQ(r.record.stepResults.size(), 1u);
  const auto& result = r.record.stepResults[0];
  EXPECT_TRUE(result.succeeded);
  EXPECT_TRUE(result.skipped);
  EXPECT_TRUE(result.isDryRun);
  EXPECT_EQ(result.durationMs, 0);
  EXPECT_EQ(result.output, "Skipped (disabled)");
  EXPECT_EQ(result.actionSymbol, "terminal.fill");
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_TRUE(r.states[0].second.as<FlowStepExecutionState::Skipped>());
}

TEST(FlowExecutionEngine, UnmatchedConditionsSkipTheRunUnlessBypassed) {
  testsupport::IsolatedHome home;
  auto e = engine();
  auto w = workflow({shell("echo ran")});
  w.conditionGroup.conditions.push_back(
      FlowCondition{.id = platform::UUID(), .kind = FlowConditionKind::ActiveAppNameEquals{"Mail"}});

  // The conditions are judged before any step. When they do not match, the record keeps the one
  // check that was made, but there are neither step results nor states.
  auto skipped = run(e, w);
  EXPECT_EQ(skipped.record.status, FlowRunStatus::skippedConditions);
  EXPECT_FALSE(skipped.record.conditionEvaluation.matched);
  EXPECT_EQ(skipped.record.conditionEvaluation.checks.size(), 1u);
  EXPECT_TRUE(skipped.record.stepResults.empty());
  EXPECT_TRUE(skipped.states.empty());

  // A bypass does not judge the conditions and ignore the answer: the evaluation reports a match
  // with an empty list of checks, so a record with no checks can come from a run whose workflow
  // has conditions.
  auto forced = run(e, w, {.bypassConditions = true});
  EXPECT_EQ(forced.record.status, FlowRunStatus::succeeded);
  EXPECT_TRUE(forced.record.conditionEvaluation.matched);
  EXPECT_TRUE(forced.record.conditionEvaluation.checks.empty());
  EXPECT_EQ(outputs(forced.record), std::vector<std::string>{"ran"});
}

// A failure stops a real run unless its step is marked to continue, and the final status weighs
// failures against steps that really ran. A skipped step does not count as a success here, though
// its result says succeeded: a continued failure followed by a disabled step is failed, while the
// same failure followed by a working echo is partialSuccess.
TEST(FlowExecutionEngine, StatusRules) {
  testsupport::IsolatedHome home;
  auto e = engine();
  struct Case {
    const char* name;
    std::vector<FlowActionStep> steps;
    bool dryRun;
    FlowRunStatus status;
    // How many step results the record must hold. A disabled step adds one, but the steps after a
    // stopping failure add none: three steps whose second fails leave 2, and two steps whose first
    // fails leave 1.
    std::size_t results;
  } cases[] = {
      {"ok then stop", {shell("echo a"), shell(failing), shell("echo c")}, false, FlowRunStatus::partialSuccess, 2},
      {"fail continue then ok", {continuing(shell(failing)), shell("echo b")}, false, FlowRunStatus::partialSuccess, 2},
      {"fail continue then disabled",
       {continuing(shell(failing)), disabled(shell("echo b"))},
       false,
       FlowRunStatus::failed,
       2},
      {"first fails", {shell(failing), shell("echo b")}, false, FlowRunStatus::failed, 1},
      {"continue on last step", {shell("echo a"), continuing(shell(failing))}, false, FlowRunStatus::partialSuccess, 2},
      {"dry run with a failure",
       {step(Kind::HttpWebhook{}), step(Kind::FileMoveToTrash{})},
       true,
       FlowRunStatus::partialSuccess,
       2},
      {"all ok", {shell("echo a"), shell("echo b")}, false, FlowRunStatus::succeeded, 2},
  };
  // One engine serves all rows, so a row's failure must leave nothing behind that changes the
  // status of the next.
  for (auto& tc : cases) {
    auto r = run(e, workflow(tc.steps), {.dryRun = tc.dryRun});
    EXPECT_EQ(r.record.status, tc.status) << tc.name;
    EXPECT_EQ(r.record.stepResults.size(), tc.results) << tc.name;
  }
}

TEST(FlowExecutionEngine, FailedStepRecordsItsMessageAndObserverSequence) {
  testsupport::IsolatedHome home;
  auto e = engine();
  // The last step reads the previous output after a failure. It gets "first" and not an empty
  // text, because a failed step does not replace the output handed on.
  auto w = workflow({shell("echo first"), continuing(shell(failing)), shell("echo \"{{prev.output}}\"")});
  auto r = run(e, w);
  EXPECT_EQ(outputs(r.record), (std::vector<std::string>{"first", "!broken", "first"}));
  const auto& failed = r.record.stepResults[1];
  EXPECT_FALSE(failed.succeeded);
  EXPECT_EQ(failed.output, "");
  // Three steps give two states each, Running and then how the step ended, in step order. Indexes
  // 0 and 1 belong to the first step, 2 and 3 to the failing one, so index 3 must be Failed and
  // carry that step's id.
  ASSERT_EQ(r.states.size(), 6u);
  EXPECT_TRUE(r.states[0].second.as<FlowStepExecutionState::Running>());
  EXPECT_TRUE(r.states[1].second.as<FlowStepExecutionState::Succeeded>());
  auto* f = r.states[3].second.as<FlowStepExecutionState::Failed>();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->errorMessage, "broken");
  EXPECT_EQ(r.states[3].first, w.steps[1].id);
}

TEST(FlowExecutionEngine, OutputsPassOnByIdAndTrimmedKey) {
  testsupport::IsolatedHome home;
  auto e = engine();
  // The output key is trimmed and found without regard to case: "  Summary \n" answers to
  // step.summary.output. The second key is blank after trimming and so names nothing; that step
  // can still be reached by its id. The placeholder with a blank key renders empty, which leaves
  // the two bars side by side in "one|two||two".
  auto first = shell("echo one", std::string("  Summary \n"));
  auto second = shell("echo two", std::string("   "));
  auto w = workflow({first, second,
                     shell("echo \"{{step.summary.output}}|{{step." + second.id.string() +
                           ".output}}|{{step.   .output}}|{{prev.output}}\"")});
  auto r = run(e, w);
  EXPECT_EQ(outputs(r.record).back(), "one|two||two");
}

TEST(FlowExecutionEngine, CancelledBeforeTheFirstStep) {
  testsupport::IsolatedHome home;
  auto e = engine();
  std::stop_source stop;
  // The stop is requested before the run begins, so the engine must look at the token before it
  // starts the first step and not only between steps.
  stop.request_stop();
  auto r = run(e, workflow({shell("echo a")}), {.cancellation = stop.get_token()});
  EXPECT_EQ(r.record.status, FlowRunStatus::cancelled);
  EXPECT_TRUE(r.record.stepResults.empty());
  // With no step to hold back, a token that is already stopped changes nothing: an empty workflow
  // still ends as succeeded.
  EXPECT_EQ(run(e, workflow({}), {.cancellation = stop.get_token()}).record.status, FlowRunStatus::succeeded);
}

TEST(FlowExecutionEngine, CancellationDuringAStepEndsTheRunCancelled) {
  testsupport::IsolatedHome home;
  auto clock = std::make_shared<TestClock>();
  auto e = engine({.clock = clock});
  std::stop_source stop;
  // The delay of 20 seconds lies under its limit of 60, and nobody advances the test clock, so
  // neither the delay's end nor the limit can finish the step. Only the stop request can.
  auto pending = runInBackground(e, workflow({step(Kind::Delay{.seconds = 20}, std::nullopt, 60), shell("echo after")}),
                                 {.cancellation = stop.get_token()});
  // The answer is kept and asserted only after the stop request. An assert that left the test here
  // would leave the background run waiting on a clock that does not move.
  const bool waiting = clock->waitForSleepers();
  stop.request_stop();
  ASSERT_TRUE(waiting);
  auto r = pending.get();
  EXPECT_EQ(r.record.status, FlowRunStatus::cancelled);
  // The interrupted step keeps a result with the error "Cancelled", while the echo after it never
  // starts and has none. The run as a whole is cancelled, not failed.
  ASSERT_EQ(r.record.stepResults.size(), 1u);
  EXPECT_EQ(r.record.stepResults[0].errorMessage, "Cancelled");
}

TEST(FlowExecutionEngine, PreviewIsCutButResultKeepsAll) {
  testsupport::IsolatedHome home;
  auto e = engine();
  // printf repeats its format for each argument, and %.0s prints none of the argument's
  // characters, so 500 numbers from seq give 500 times "x" and nothing else.
  auto r = run(e, workflow({shell("printf 'x%.0s' $(seq 500)")}));
  ASSERT_EQ(r.record.stepResults.size(), 1u);
  EXPECT_EQ(r.record.stepResults[0].output.size(), 500u);
  // State 0 is Running, state 1 the end of the only step. The observer gets a preview of 160
  // characters, while the record above holds the full 500, so code that needs the whole output
  // must take it from the record.
  auto* done = r.states[1].second.as<FlowStepExecutionState::Succeeded>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->outputPreview.size(), 160u);
}

TEST(FlowExecutionEngine, RecordCarriesWorkflowAndContext) {
  testsupport::IsolatedHome home;
  auto e = engine();
  auto w = workflow({shell("echo \"{{workflow.name}} {{workflow.id}}\"")}, "Named Flow");
  auto context = cliContext();
  // The name in the context is wrong on purpose. The engine must put the workflow's own name over
  // it before rendering, or the echo would print "stale".
  context.workflowName = "stale";
  context.file = FlowFileMetadata::make({.path = "/in/a.txt"});
  auto r = run(e, w, {.context = context});
  EXPECT_EQ(r.record.workflowID, w.id);
  EXPECT_EQ(r.record.workflowName, "Named Flow");
  EXPECT_EQ(r.record.triggerSource, "cli");
  EXPECT_EQ(r.record.targetFilePath, "/in/a.txt");
  EXPECT_FALSE(r.record.isDryRun);
  EXPECT_EQ(outputs(r.record)[0], "Named Flow " + w.id.string());
  // A step result has an id of its own, apart from the run's id. What links it to the workflow is
  // stepID, which equals the id of the step it came from.
  EXPECT_NE(r.record.stepResults[0].id, r.record.id);
  EXPECT_EQ(r.record.stepResults[0].stepID, w.steps[0].id);
}

// ---- dispatch ----

TEST(FlowExecutionEngine, DryRunDescriptions) {
  testsupport::IsolatedHome home;
  auto log = std::make_shared<ServiceLog>();
  auto e = engine({.log = log});
  // Both texts are longer than what a description shows: 200 characters against 180 for a script,
  // 130 against 120 for a request body or a prompt. A cut script ends in an ellipsis, while a cut
  // body or prompt just stops.
  std::string longScript(200, 'a');
  std::string longBody(130, 'b');
  // Pairs one step with the exact text its dry run must give. Values are rendered first: a bare
  // counter in a shell script appears quoted as '1', in a URL as plain 1. Targets and model names
  // are trimmed, and a blank model falls back to llama3.2. Copied text is counted in visible
  // characters, so "e" with a combining accent is 1 although it takes three bytes. A delay of 10
  // seconds under a limit of 3 is described as 3.0s.
  struct Case {
    FlowActionStep step;
    std::string expected;
  } cases[] = {
      {step(Kind::HttpWebhook{.method = FlowHTTPMethod::get, .urlTemplate = " plain words "}),
       "[DRY RUN] Would send HTTP GET plain words"},
      {step(Kind::HttpWebhook{
           .method = FlowHTTPMethod::post, .urlTemplate = "https://x.test/{{counter}}", .bodyTemplate = longBody}),
       "[DRY RUN] Would send HTTP POST https://x.test/1 body=" + longBody.substr(0, 120)},
      {step(Kind::SuiteIPC{.targetApp = tarnkit::TarnSuiteApp::tarnRAM,
                           .command = tarnkit::TarnSuiteCommandKind::ramSmartOffload,
                           .payloadTemplate = "{{clipboard}}"}),
       "[DRY RUN] Would run CLI ramSmartOffload -> TarnRAM payload=''"},
      {step(Kind::SuiteIPC{.targetApp = tarnkit::TarnSuiteApp::tarnRAM,
                           .command = tarnkit::TarnSuiteCommandKind::ramOpenDiskLab,
                           .targetName = "ignored"}),
       "[DRY RUN] Would run Suite IPC ramOpenDiskLab -> TarnRAM"},
      {step(Kind::ShellScript{.script = "echo one\necho {{counter}}\n", .shellPath = "/bin/bash"}),
       "[DRY RUN] Would run /bin/bash: echo one ; echo '1' ;"},
      // A cut script says that it is cut.
      {step(Kind::ShellScript{.script = longScript, .shellPath = ""}),
       "[DRY RUN] Would run : " + longScript.substr(0, 180) + "\u2026"},
      {step(Kind::ShellScript{.script = longScript.substr(0, 180), .shellPath = ""}),
       "[DRY RUN] Would run : " + longScript.substr(0, 180)},
      {step(Kind::ShellScript{.script = "first\nsecond", .shellPath = "/bin/sh"}),
       "[DRY RUN] Would run /bin/sh: first ; second"},
      // An interpreter that is no shell is not read: each line break shows as " ; ".
      {step(Kind::ShellScript{.script = "print(1)\nprint(2)", .shellPath = "/usr/bin/python3"}),
       "[DRY RUN] Would run /usr/bin/python3: print(1) ; print(2)"},
      {step(Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = longBody, .modelOverride = "   "}),
       "[DRY RUN] Would query ollamaLocal (llama3.2): " + longBody.substr(0, 120)},
      {step(Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = "hi", .modelOverride = " phi3 "}),
       "[DRY RUN] Would query ollamaLocal (phi3): hi"},
      {step(Kind::SendNotification{.titleTemplate = "T{{counter}}", .bodyTemplate = "B"}),
       "[DRY RUN] Would notify 'T1': B"},
      {step(Kind::CopyToClipboard{.textTemplate = "e\xCC\x81"}), "[DRY RUN] Would copy 1 chars to Clipboard"},
      {step(Kind::OpenURLOrApp{.targetTemplate = "  https://example.test  "}),
       "[DRY RUN] Would open 'https://example.test'"},
      {step(Kind::Delay{.seconds = 10}, std::nullopt, 3), "[DRY RUN] Would wait 3.0s"},
      {step(Kind::Delay{.seconds = 2.5}), "[DRY RUN] Would wait 2.5s"},
  };
  // Each row runs as a workflow of its own, so the counter is 1 in each row that uses it, wherever
  // the row stands in the table.
  for (auto& tc : cases) {
    auto r = run(e, workflow({tc.step}), {.dryRun = true});
    ASSERT_EQ(r.record.stepResults.size(), 1u);
    EXPECT_EQ(outputs(r.record)[0], tc.expected);
    EXPECT_EQ(r.record.status, FlowRunStatus::dryRunCompleted);
  }
  // The log is shared by all rows, so this one check after the loop covers the whole table.
  EXPECT_TRUE(log->calls.empty()) << "a dry run reached a service";
}

TEST(FlowExecutionEngine, RealRunsOfTheSimpleSteps) {
  testsupport::IsolatedHome home;
  auto log = std::make_shared<ServiceLog>();
  auto e = engine({.log = log});
  // The target is trimmed before it is opened, and the delay of -5 is taken as zero, so the step
  // succeeds with "Waited 0.0s" instead of failing. The notification step reports "T: B" even
  // though nothing is posted.
  auto r = run(e, workflow({step(Kind::SendNotification{.titleTemplate = "T", .bodyTemplate = "B"}),
                            step(Kind::CopyToClipboard{.textTemplate = "copy {{counter}}"}),
                            step(Kind::OpenURLOrApp{.targetTemplate = " https://example.test \n"}),
                            step(Kind::Delay{.seconds = -5})}));
  EXPECT_EQ(r.record.status, FlowRunStatus::succeeded);
  EXPECT_EQ(outputs(r.record),
            (std::vector<std::string>{"T: B", "copy 1", "Opened https://example.test", "Waited 0.0s"}));
  // Notifications are off for this run: nothing was posted.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"copy:copy 1", "open:https://example.test"}));

  // From here the logged opener reports failure. The step must turn that into an error that quotes
  // its target, and not report "Opened".
  log->openResult = false;
  auto failed = run(e, workflow({step(Kind::OpenURLOrApp{.targetTemplate = "nowhere"})}));
  EXPECT_EQ(outputs(failed.record)[0], "!Could not open URL or application: 'nowhere'");
}

// The open step holds a local path or a "file:" URL (decoded first) to the folder
// its template names, as the file steps hold theirs: a value refused there is
// refused before anything opens.
TEST(FlowExecutionEngine, OpenKeepsValuesInsideTheFolderTheTemplateNames) {
  testsupport::IsolatedHome home;
  const std::filesystem::path reports = home.home() / "Reports";
  const std::filesystem::path secret = home.home() / "outside" / "secret.txt";
  // The target of the climbing paths and the file behind the link both exist, so a refusal cannot
  // come from a missing file. The link lies inside Reports but leads to a file outside it.
  testsupport::writeText(reports / "q3.txt", "q3");
  testsupport::writeText(secret, "secret");
  std::filesystem::create_symlink(secret, reports / "link.txt");
  auto log = std::make_shared<ServiceLog>();
  auto e = engine({.log = log});
  // Hands the value to the run as the environment variable P, so that the template's own text and
  // the value it takes in stay apart. The step's check depends on knowing which part came from
  // which.
  auto openWith = [&](const std::string& targetTemplate, const std::string& value, bool dryRun = false) {
    auto context = cliContext();
    context.environment["P"] = value;
    return run(e, workflow({step(Kind::OpenURLOrApp{.targetTemplate = targetTemplate})}),
               {.dryRun = dryRun, .context = context});
  };
  const std::string inReports = "file://" + reports.string() + "/{{env.P}}";
  const std::string climbs =
      "!A placeholder's value is \".\" or \"..\" or leads out of the folder the template names: ";
  const std::string linkOut =
      "!A symbolic link leads out of the folder the template names: " + (reports / "link.txt").string();
  // Values that must not open. The file URLs carry the same climb in encoded form: %2e is "." and
  // %2F is "/", so "%2e%2e/outside/secret.txt" leads from Reports to the outside folder next to
  // it, and "%6cink.txt" is link.txt. An upper-case scheme, leading blanks or the host localhost
  // must not change the outcome. The flag throughLink picks the expected message, since a link is
  // reported by its path and a climb by its template.
  struct Case {
    std::string targetTemplate, value;
    bool throughLink = false;
  } refused[] = {
      {"~/Reports/{{env.P}}", "../outside/secret.txt"},
      {inReports, "%2e%2e/outside/secret.txt"},
      {inReports, "%2E%2e%2Foutside%2Fsecret.txt"},
      {inReports, ".%2e/outside/secret.txt?x#y"},
      {"  FILE://localhost" + reports.string() + "/{{env.P}}", "%2e%2e/outside/secret.txt"},
      {"~/Reports/{{env.P}}", "link.txt", true},
      {inReports, "%6cink.txt", true},
  };
  for (const auto& c : refused) {
    // The dry run comes first, and both runs must give the same error, so a dry run foretells the
    // refusal of the real one.
    for (bool dryRun : {true, false}) {
      EXPECT_EQ(outputs(openWith(c.targetTemplate, c.value, dryRun).record)[0],
                c.throughLink ? linkOut : climbs + c.targetTemplate)
          << c.targetTemplate << " " << c.value;
    }
  }
  // The message after << is evaluated only when the expectation fails, thus only when the list has
  // an entry, so front() is not called on an empty list.
  EXPECT_TRUE(log->calls.empty()) << log->calls.front();

  // Inside the folder, and where the template names none, values open as before.
  EXPECT_EQ(outputs(openWith("~/Reports/{{env.P}}", "q3.txt").record)[0], "Opened ~/Reports/q3.txt");
  // The step decodes the URL to check it, %71%33 being "q3", but its output quotes the text as it
  // was rendered.
  EXPECT_EQ(outputs(openWith(inReports, "%71%33.txt").record)[0], "Opened file://" + reports.string() + "/%71%33.txt");
  // The template is nothing but the placeholder, so it names no folder to stay in, and a full path
  // outside Reports is accepted.
  EXPECT_EQ(outputs(openWith("{{env.P}}", secret.string()).record)[0], "Opened " + secret.string());
  EXPECT_EQ(log->calls.size(), 3u);
}

// A path that placeholders were to begin, when they all render blank, would begin
// with the template's own text after them: at the root of the file system
// ("{{env.BACKUP}}/{{date}}" as "/2026-12-16") or in the current folder. Every
// step that takes such a path refuses it before doing anything, in a dry run too;
// an open step's "file:" URL as well, whose path begins after "file:" or the host.
TEST(FlowExecutionEngine, BlankValuesThatBeginAPathBeginNothing) {
  testsupport::IsolatedHome home;
  namespace fs = std::filesystem;
  const fs::path inbox = home.home() / "Inbox";
  const fs::path current = home.home() / "Current";
  testsupport::writeText(inbox / "a.txt", "a");
  // A file with no extension makes the placeholder for the extension blank although the run has a
  // file.
  testsupport::writeText(inbox / "README", "no extension");
  // Backup/tmp must exist for the later pass with a value, where the shell step takes it as its
  // working folder. With the value blank the same template reads "/tmp", a folder that usually
  // exists, so a step that failed to refuse it could run there and succeed.
  fs::create_directories(home.home() / "Backup" / "tmp");
  fs::create_directories(current);
  // A blank value with no slash after it leaves a relative path. Moving the current folder into
  // the test's home makes such a path land where strays can find it.
  testsupport::ScopedCurrentFolder inCurrent(current);
  // Names of this test alone at the root and in the current folder; whatever a
  // step wrongly makes there goes with the test.
  testsupport::StrayPaths strays({"/", current});
  const std::string sorted = "Sorted-" + strays.tag();
  auto log = std::make_shared<ServiceLog>();
  auto e = engine({.log = log});
  // Runs one step in a fresh context, so the previous output is blank. An absent backup leaves
  // ZZ_BACKUP unset, while an empty string sets it to nothing; both must count as blank. ZZ_BLANK
  // holds only white space, which counts as blank too. The file is inspected anew on each call.
  const auto runStep = [&](FlowActionKind kind, const fs::path& file, std::optional<std::string> backup, bool dryRun) {
    auto context = cliContext();
    context.file = FlowFileMetadata::inspect(file);
    if (backup) context.environment["ZZ_BACKUP"] = *backup;
    context.environment["ZZ_BLANK"] = " \n";
    return outputs(run(e, workflow({step(std::move(kind))}), {.dryRun = dryRun, .context = context}).record)[0];
  };
  const auto createFolder = [](const std::string& t) { return Kind::FileCreateSubfolder{.pathTemplate = t}; };
  const auto open = [](const std::string& t) { return Kind::OpenURLOrApp{.targetTemplate = t}; };
  const fs::path a = inbox / "a.txt";
  // Holds the template apart from the function that builds the action, since the same template is
  // also quoted in the expected error. The rows cover steps that take a path in different fields.
  struct Case {
    std::string pathTemplate;
    std::function<FlowActionKind(const std::string&)> kind;
    fs::path file;
  } cases[] = {
      {"{{env.ZZ_BACKUP}}/{{date}}-" + strays.tag(), createFolder, a},
      {"{{prev.output}}/" + sorted, createFolder, a},
      {" {{env.ZZ_BACKUP}} {{env.ZZ_BLANK}}/" + sorted, createFolder, a},
      {"{{env.ZZ_BACKUP}}" + strays.tag(), createFolder, a},
      // A file is there, but the value that was to begin the path is blank.
      {"{{file.ext}}/" + sorted, createFolder, inbox / "README"},
      {"{{prev.output}}/" + sorted, [](auto& t) { return Kind::FileCopy{.destinationFolder = t}; }, a},
      {"{{env.ZZ_BACKUP}}/{{file.stem}}-" + strays.tag(),
       [](auto& t) { return Kind::FileZipArchive{.destinationPathTemplate = t}; }, a},
      {"{{env.ZZ_BACKUP}}/tmp",
       [](auto& t) { return Kind::ShellScript{.script = "pwd", .shellPath = "/bin/sh", .workingDirectory = t}; }, a},
      {"{{env.ZZ_BACKUP}}/" + sorted + "/a.txt", open, a},
      {"file://{{env.ZZ_BACKUP}}/" + sorted + "/a.txt", open, a},
      {" File:{{env.ZZ_BACKUP}}/" + sorted + "/a.txt", open, a},
      {"file://localhost{{env.ZZ_BACKUP}}/" + sorted + "/a.txt", open, a},
      // Last: with the value given, it takes the file away.
      {"{{env.ZZ_BACKUP}}/" + sorted, [](auto& t) { return Kind::FileMove{.destinationFolder = t}; }, a},
  };
  for (const auto& c : cases) {
    for (bool dryRun : {true, false}) {
      EXPECT_EQ(runStep(c.kind(c.pathTemplate), c.file, std::nullopt, dryRun),
                "!A placeholder that begins the path has no value: " + c.pathTemplate)
          << c.pathTemplate << (dryRun ? " (dry run)" : "");
    }
  }
  // Looks in both places a wrongly built path could land: the root for templates with a slash
  // after the placeholder, the current folder for those without.
  EXPECT_EQ(strays.found(), std::vector<fs::path>{});
  EXPECT_EQ(log->calls, std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(a));

  // With the value given, each step acts where it names.
  const std::string backup = (home.home() / "Backup").string();
  for (const auto& c : cases) {
    // Keeps the rows where the variable stands right before a slash. The others cannot be used
    // here: some begin with the previous output or the extension, which stay blank, and the rest
    // would not name a place inside Backup.
    if (c.pathTemplate.find("ZZ_BACKUP}}/") == std::string::npos) continue;
    // Searching backwards from position 0 can match only at the start of the text, so npos means
    // that the output does not begin with "!" and the step did not fail.
    EXPECT_EQ(runStep(c.kind(c.pathTemplate), c.file, backup, false).rfind("!", 0), std::string::npos)
        << c.pathTemplate;
  }
  // Renders the date through the template engine itself, so the expected folder name follows the
  // same format and time zone rules as the step.
  const std::string date = FlowTemplateEngine::render("{{date}}", cliContext(), FlowTimeZone());
  EXPECT_TRUE(fs::is_directory(home.home() / "Backup" / (date + "-" + strays.tag())));
  // The copy row was left out of this pass, so the file can be here only through the move, the
  // table's last row.
  EXPECT_TRUE(fs::exists(home.home() / "Backup" / sorted / "a.txt"));
  // The four open rows, a plain path and three spellings of a file URL, must all hand the opener
  // the same plain path.
  EXPECT_EQ(log->calls, std::vector<std::string>(4, "open:" + backup + "/" + sorted + "/a.txt"));

  // A template whose own text begins the path may hold blank values, and a value
  // may begin it after a blank one.
  const std::pair<std::string, fs::path> made[] = {
      {"~/{{env.ZZ_BACKUP}}/Kept", home.home() / "Kept"},
      {home.home().string() + "{{env.ZZ_BACKUP}}/Also", home.home() / "Also"},
      {"{{env.ZZ_BACKUP}}{{file.parent}}/Beside", inbox / "Beside"},
  };
  // These use README because a.txt has been moved away by now. With the variable empty,
  // "~/{{env.ZZ_BACKUP}}/Kept" becomes "~//Kept", and the doubled slash must come out as the
  // folder Kept in the home.
  for (const auto& [pathTemplate, folder] : made) {
    EXPECT_EQ(runStep(Kind::FileCreateSubfolder{.pathTemplate = pathTemplate}, inbox / "README", "", false),
              folder.string());
  }
  // Blank throughout, the path is no path at all, as before.
  EXPECT_EQ(runStep(Kind::FileCreateSubfolder{.pathTemplate = "{{env.ZZ_BACKUP}}"}, a, "", false),
            "!Destination path is empty or invalid: {{env.ZZ_BACKUP}}");
}

// The desktop's opener takes a "?" in a "file:" URL for part of the path and
// folds the ".." after it; the step reads the URL that way and opens the path it
// checked, never the URL's text.
TEST(FlowExecutionEngine, OpenReadsAFileURLsPathAsTheOpenerDoesAndOpensThatPath) {
  testsupport::IsolatedHome home;
  const std::filesystem::path reports = home.home() / "Reports";
  testsupport::writeText(reports / "q3.txt", "q3");
  testsupport::writeText(reports / "q?.txt", "asked");
  testsupport::writeText(home.home() / "secret.txt", "secret");
  std::filesystem::create_symlink(home.home() / "secret.txt", reports / "l");
  auto log = std::make_shared<ServiceLog>();
  auto e = engine({.log = log});
  auto openWith = [&](const std::string& targetTemplate, const std::string& value, bool dryRun = false) {
    auto context = cliContext();
    context.environment["P"] = value;
    return outputs(run(e, workflow({step(Kind::OpenURLOrApp{.targetTemplate = targetTemplate})}),
                       {.dryRun = dryRun, .context = context})
                       .record)[0];
  };
  const std::string url = "file://" + reports.string();
  const std::string climbs =
      "!A placeholder's value is \".\" or \"..\" or leads out of the folder the template names: ";
  const std::string linkOut =
      "!A symbolic link leads out of the folder the template names: " + (reports / "l").string();
  // The "?" counts as a folder name. In Reports, "?/../../secret.txt" first folds back to Reports
  // and then climbs to the home, so it is refused. "?x/../l" is refused for its ".." before the
  // link matters. In the last row the ".." belongs to the template, so the plain value "l" passes
  // that check and the link itself is what stops it.
  struct Refused {
    std::string targetTemplate, value, error;
  } refused[] = {
      {url + "/{{env.P}}", "?/../../secret.txt", climbs + url + "/{{env.P}}"},
      {url + "/{{env.P}}", "?x/../l", climbs + url + "/{{env.P}}"},
      // A "?" in the template's own text reads no differently.
      {url + "/?{{env.P}}", "/../../secret.txt", climbs + url + "/?{{env.P}}"},
      {url + "/?/../{{env.P}}", "l", linkOut},
  };
  for (const auto& c : refused) {
    for (bool dryRun : {true, false}) {
      EXPECT_EQ(openWith(c.targetTemplate, c.value, dryRun), c.error) << c.targetTemplate << " " << c.value;
    }
  }
  EXPECT_TRUE(log->calls.empty()) << log->calls.front();

  // Adds the path the opener must receive, which differs from the text in the output: a fragment
  // such as "#page=2" is dropped and %71%33 is decoded, while a "?" stays part of the file name.
  struct Opened {
    std::string targetTemplate, value;
    std::filesystem::path path;
  } opened[] = {
      {url + "/{{env.P}}", "q?.txt", reports / "q?.txt"},
      {url + "/{{env.P}}", "q3.txt#page=2", reports / "q3.txt"},
      {url + "/?/../{{env.P}}", "q3.txt", reports / "q3.txt"},
      {"FILE://localhost" + reports.string() + "/{{env.P}}", "%71%33.txt", reports / "q3.txt"},
  };
  for (const auto& c : opened) {
    log->calls.clear();
    // The placeholder stands last in these templates, so the text before "{{" followed by the
    // value is the full rendering. A row with text after the placeholder would need another way to
    // build it.
    const std::string rendered = c.targetTemplate.substr(0, c.targetTemplate.find("{{")) + c.value;
    EXPECT_EQ(openWith(c.targetTemplate, c.value), "Opened " + rendered);
    EXPECT_EQ(log->calls, std::vector<std::string>{"open:" + c.path.string()}) << c.value;
  }

  // What the opener takes for no local path opens nothing.
  log->calls.clear();
  // One malformed escape, one host that is not the local one, and one URL whose path is not
  // absolute. None holds a placeholder, so the empty value has no effect, and the opener must not
  // even be asked.
  for (const std::string& target :
       std::vector<std::string>{url + "/q%zz", "file://someone@host" + reports.string() + "/q3.txt", "file:q3.txt"}) {
    EXPECT_EQ(openWith(target, ""), "!Could not open URL or application: '" + target + "'");
  }
  EXPECT_TRUE(log->calls.empty()) << log->calls.front();
}

TEST(FlowExecutionEngine, NotificationsPostOnlyWhenEnabled) {
  testsupport::IsolatedHome home;
  auto log = std::make_shared<ServiceLog>();
  auto e = engine({.log = log, .notificationsAllowed = true});
  // Calls execute directly instead of the run helper, giving just the workflow and the context, so
  // the request's other settings keep their defaults and the notification is posted.
  auto record =
      e.execute({.workflow = workflow({step(Kind::SendNotification{.titleTemplate = "T", .bodyTemplate = "B"})}),
                 .initialContext = cliContext()});
  EXPECT_EQ(record.status, FlowRunStatus::succeeded);
  EXPECT_EQ(log->calls, std::vector<std::string>{"notify:T|B"});
}

// The run waits on its environment's clock, which also times the step and stamps
// the record.
TEST(FlowExecutionEngine, DelayIsCappedByTheTimeout) {
  testsupport::IsolatedHome home;
  auto clock = std::make_shared<TestClock>();
  auto e = engine({.clock = clock});
  const platform::Date started = clock->now();
  auto pending = runInBackground(e, workflow({step(Kind::Delay{.seconds = 10}, std::nullopt, 3)}));
  // The clock may move only once the run is asleep. An advance made earlier would pass before the
  // sleep began and leave the run waiting for three more seconds that never come.
  const bool waiting = clock->waitForSleepers();
  clock->advance(std::chrono::seconds(3));
  ASSERT_TRUE(waiting);
  auto r = pending.get();
  EXPECT_EQ(outputs(r.record)[0], "Waited 3.0s");
  // The engine asks for one sleep of the smaller value, min(10, 3) = 3 seconds, and does not sleep
  // for 10 and get cut off. The step therefore succeeds, and its duration and the run's are
  // exactly 3000 ms on the test clock.
  EXPECT_EQ(clock->requestedSleeps(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
  EXPECT_EQ(r.record.stepResults[0].durationMs, 3000);
  EXPECT_EQ(r.record.startedAt, started);
  EXPECT_EQ(r.record.durationMs, 3000);
}

TEST(FlowExecutionEngine, StepsWithoutServicesFailClearlyInRealRuns) {
  testsupport::IsolatedHome home;
  auto e = engine();
  // This engine is built without service handlers, so the step must fail with a message that names
  // its kind, before anything is sent to the address.
  auto r = run(e, workflow({step(Kind::HttpWebhook{.urlTemplate = "http://127.0.0.1:9/"})}));
  EXPECT_EQ(r.record.status, FlowRunStatus::failed);
  EXPECT_EQ(outputs(r.record)[0], "!The step 'httpWebhook' cannot run: this program has no handler installed for it.");
  auto copy = run(e, workflow({step(Kind::CopyToClipboard{.textTemplate = "x"})}));
  EXPECT_EQ(copy.record.status, FlowRunStatus::failed);
}

TEST(FlowExecutionEngine, EngineWithoutClientsDescribesButDoesNotSend) {
  testsupport::IsolatedHome home;
  // Both clients are null. A dry run needs neither, since it only describes the steps; a real run
  // must turn the absence into an error for the step. The environment is declared before the
  // engine and so outlives it.
  FlowDesktopEnvironment environment({.http = nullptr, .aiClient = nullptr});
  FlowExecutionEngine e(environment);
  auto hook = step(Kind::HttpWebhook{.urlTemplate = "http://127.0.0.1:9/"});
  auto ai = step(Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = "u"});
  EXPECT_EQ(run(e, workflow({hook, ai}), {.dryRun = true}).record.status, FlowRunStatus::dryRunCompleted);
  // The web step is marked to continue so that the second step is reached as well. Otherwise the
  // run would end with one result, and the missing AI client would not be tested.
  auto r = run(e, workflow({continuing(hook), ai}));
  EXPECT_EQ(r.record.status, FlowRunStatus::failed);
  EXPECT_EQ(outputs(r.record), (std::vector<std::string>{
                                   "!The step 'httpWebhook' cannot run: this program has no handler installed for it.",
                                   "!The step 'localAI' cannot run: this program has no handler installed for it."}));
}

// The file steps update the run's context, so later steps see the file where it
// went (or, in a dry run, where it would go).
TEST(FlowExecutionEngine, LaterStepsSeeTheMovedFile) {
  testsupport::IsolatedHome home;
  auto inbox = home.home() / "Inbox";
  testsupport::writeText(inbox / "a.txt", "x");
  FlowDesktopEnvironment desktop;
  FlowExecutionEngine e(desktop);
  // The rename gives "a-1.txt": stem "a", counter 1, extension "txt". The counter is 1 in the
  // second step, so it does not number the steps. The script reads the file both ways, through a
  // placeholder and through an environment variable, and both must follow the move.
  auto w = workflow({step(Kind::FileMove{.destinationFolder = "~/Done"}),
                     step(Kind::FileRename{.template_ = "{{file.stem}}-{{counter}}.{{file.ext}}"}),
                     shell("echo \"{{file.path}}|$ZIVUZOVE_FILE_PARENT\"")});
  auto context = cliContext();
  context.file = FlowFileMetadata::inspect(inbox / "a.txt");
  const std::string done = (home.home() / "Done").string();

  // The dry run has to come first, because the real run takes a.txt out of the Inbox that both
  // start from.
  auto dry = run(e, w, {.dryRun = true, .context = context});
  EXPECT_EQ(outputs(dry.record)[1], "[DRY RUN] Would rename 'a.txt' -> 'a-1.txt'");
  // The script is shown up to its first 180 characters, as far as the home
  // folder's path (under TMPDIR) leaves room.
  const std::string shown = "echo \"" + done + "/a-1.txt|$ZIVUZOVE_FILE_PARENT\"";
  // The placeholder sits inside double quotes in the script, so the path appears without quotes of
  // its own. The variable $ZIVUZOVE_FILE_PARENT stays as written, since only the shell would
  // expand it.
  EXPECT_EQ(outputs(dry.record)[2],
            "[DRY RUN] Would run /bin/sh: " + (platform::text::graphemeCount(shown) <= 180
                                                   ? shown
                                                   : platform::text::prefixGraphemes(shown, 180) + "\u2026"));
  EXPECT_TRUE(std::filesystem::exists(inbox / "a.txt"));

  auto real = run(e, w, {.context = context});
  EXPECT_EQ(real.record.status, FlowRunStatus::succeeded);
  EXPECT_EQ(outputs(real.record)[2], done + "/a-1.txt|" + done);
  EXPECT_EQ(testsupport::readText(home.home() / "Done" / "a-1.txt"), "x");
}

// A shell step of the workflow's own that writes the run's file anew (a new
// file put in its place, as `sed -i` does) hands the file steps after it the
// file now at the path, which they take as the run's file.
TEST(FlowExecutionEngine, AFileAShellStepWroteAnewIsTheOneLaterStepsTake) {
  testsupport::IsolatedHome home;
  auto inbox = home.home() / "Inbox";
  testsupport::writeText(inbox / "a.txt", "draft");
  FlowDesktopEnvironment desktop;
  FlowExecutionEngine e(desktop);
  // Writes a second file and renames it over the first, so the path stays the same while the file
  // behind it is a different one from that inspected before the run. A later step that held on to
  // the inspected file alone would not accept what it finds there.
  auto w = workflow({shell("printf final > \"{{file.path}}.new\" && mv \"{{file.path}}.new\" \"{{file.path}}\""),
                     step(Kind::FileMove{.destinationFolder = "~/Done"})});
  auto context = cliContext();
  context.file = FlowFileMetadata::inspect(inbox / "a.txt");

  auto real = run(e, w, {.context = context});
  EXPECT_EQ(real.record.status, FlowRunStatus::succeeded) << outputs(real.record).back();
  EXPECT_EQ(testsupport::readText(home.home() / "Done" / "a.txt"), "final");
}

// An environment that refuses every change and every outside call: a dry run,
// being the stand-in that applies nothing, never reaches any of them.
class RefusingEnvironment : public TestEnvironment {
 public:
  // Throws and is marked as not returning, so the overrides below that have a result type need no
  // return statement. A changing call added to the environment needs its own override here;
  // without one it falls through to TestEnvironment, and a dry run that reaches it goes unnoticed.
  [[noreturn]] static void refuse(const std::string& what) { throw std::logic_error("a dry run called " + what); }
  platform::HttpResponse sendHTTP(const platform::HttpRequest&, std::stop_token) override { refuse("sendHTTP"); }
  std::string completeAI(const tarnkit::TarnAICompletionRequest&) override { refuse("completeAI"); }
  tarnkit::TarnSuiteCommandResult executeSuiteCommand(tarnkit::TarnSuiteCommandKind, tarnkit::TarnSuiteApp,
                                                      tarnkit::TarnSuiteApp,
                                                      const tarnkit::TarnSuiteExecuteOptions&) override {
    refuse("executeSuiteCommand");
  }
  tarnkit::TarnProcessResult runProcess(const tarnkit::TarnProcessRunOptions&) override { refuse("runProcess"); }
  void postNotification(const std::string&, const std::string&) override { refuse("postNotification"); }
  bool open(const std::string&, platform::Workspace::URLSource) override { refuse("open"); }
  void copyToClipboard(const std::string&) override { refuse("copyToClipboard"); }
  void revealInFileManager(const std::filesystem::path&) override { refuse("revealInFileManager"); }
  void createFolders(const std::filesystem::path&) override { refuse("createFolders"); }
  platform::fileops::HeldFolder createFoldersWithin(const platform::fileops::HeldFolder&,
                                                    const std::filesystem::path&) override {
    refuse("createFoldersWithin");
  }
  void removeItem(const std::filesystem::path&) override { refuse("removeItem"); }
  platform::fileops::StagingFolder createStagingFolder(const platform::fileops::HeldFolder&,
                                                       const std::string&) override {
    refuse("createStagingFolder");
  }
  platform::fileops::Landed moveItem(const platform::fileops::ItemPlace&, const platform::fileops::HeldFolder&,
                                     const std::string&, const platform::fileops::NextName&) override {
    refuse("moveItem");
  }
  platform::fileops::Landed copyItem(const platform::fileops::ItemPlace&, const platform::fileops::HeldFolder&,
                                     const std::string&, const platform::fileops::NextName&) override {
    refuse("copyItem");
  }
  // The replacing calls are separate from moveItem and copyItem, so refusing those alone would
  // leave a way to overwrite a file.
  std::vector<platform::fileops::NotKeptAttribute> moveItemReplacing(const platform::fileops::ItemPlace&,
                                                                     const platform::fileops::HeldFolder&,
                                                                     const std::string&) override {
    refuse("moveItemReplacing");
  }
  std::vector<platform::fileops::NotKeptAttribute> copyItemReplacing(const platform::fileops::ItemPlace&,
                                                                     const platform::fileops::HeldFolder&,
                                                                     const std::string&) override {
    refuse("copyItemReplacing");
  }
  std::filesystem::path moveToTrash(const platform::fileops::HeldItem&) override { refuse("moveToTrash"); }
  void writeFinderTags(const platform::fileops::HeldItem&, const std::vector<std::string>&) override {
    refuse("writeFinderTags");
  }
};

TEST(FlowExecutionEngine, DryRunOfEveryKindChangesNothing) {
  testsupport::IsolatedHome home;
  auto inbox = home.home() / "Inbox";
  testsupport::writeText(inbox / "a.txt", "x");
  auto e = engine(std::make_unique<RefusingEnvironment>());
  // The order matters: the move and the rename stand before the tag step, whose text can then show
  // that it sees the file under its planned name. The move to the trash comes after the other file
  // steps, which still need the file.
  auto w = workflow(
      {step(Kind::FileCopy{.destinationFolder = "~/Copies"}), step(Kind::FileMove{.destinationFolder = "~/Done"}),
       step(Kind::FileRename{.template_ = "b.txt"}), step(Kind::FileSetFinderTag{.tagName = "Red", .append = true}),
       step(Kind::FileCreateSubfolder{.pathTemplate = "~/New"}),
       step(Kind::FileZipArchive{.destinationPathTemplate = "~/a"}), step(Kind::FileRevealInFinder{}),
       step(Kind::FileMoveToTrash{}), shell("touch ~/touched"),
       step(Kind::HttpWebhook{.urlTemplate = "http://127.0.0.1:9/"}),
       step(Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = "u"}),
       step(Kind::SuiteIPC{.targetApp = tarnkit::TarnSuiteApp::tarnRAM,
                           .command = tarnkit::TarnSuiteCommandKind::ramSmartOffload}),
       step(Kind::SendNotification{.titleTemplate = "T", .bodyTemplate = "B"}),
       step(Kind::CopyToClipboard{.textTemplate = "c"}),
       step(Kind::OpenURLOrApp{.targetTemplate = "https://example.test"}), step(Kind::Delay{.seconds = 1})});
  auto context = cliContext();
  context.file = FlowFileMetadata::inspect(inbox / "a.txt");
  auto r = run(e, w, {.dryRun = true, .context = context});
  EXPECT_EQ(r.record.status, FlowRunStatus::dryRunCompleted) << outputs(r.record).front();
  for (const auto& result : r.record.stepResults) {
    EXPECT_TRUE(result.succeeded && result.isDryRun) << result.stepName << ": " << result.errorMessage.value_or("");
    // Searching backwards from position 0 gives 0 only when the text begins with the mark, so each
    // step must have described itself and not acted.
    EXPECT_EQ(result.output.rfind("[DRY RUN] ", 0), 0u) << result.output;
  }
  // The later file steps see the file where the earlier ones would put it.
  EXPECT_EQ(outputs(r.record)[3], "[DRY RUN] Would set Finder tag 'Red' on 'b.txt' (tags: [Red])");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.home())) {
    left.push_back(std::filesystem::relative(entry.path(), home.home()).string());
  }
  // The original must still be in place, and none of the names the steps would have made may
  // appear. "a.zip" is listed because the archive step was given "~/a" without an ending.
  EXPECT_EQ(std::count(left.begin(), left.end(), "Inbox/a.txt"), 1);
  for (const char* absent : {"Copies", "Done", "New", "a.zip", "touched"}) {
    EXPECT_EQ(std::count(left.begin(), left.end(), absent), 0) << absent;
  }
}

// TarnRAM must be neither running nor installed: another test's stand-in of it
// would take the command.
TEST(FlowExecutionEngineSiblings, SuiteCommandThatNobodyTakesIsRejected) {
  testsupport::IsolatedHome home;
  // Narrows the program search path to the empty home, so no installed command can be found
  // through it. Even with leave to launch the target, the step must then fail within its limit of
  // 2 seconds.
  testsupport::ScopedEnv path("PATH", home.home().string());
  auto e = engine();
  auto r = run(e, workflow({step(Kind::SuiteIPC{.targetApp = tarnkit::TarnSuiteApp::tarnRAM,
                                                .command = tarnkit::TarnSuiteCommandKind::ramSmartOffload,
                                                .launchIfNeeded = true,
                                                .bringToFront = true},
                                 std::nullopt, 2)}));
  EXPECT_EQ(r.record.status, FlowRunStatus::failed);
  EXPECT_EQ(outputs(r.record)[0],
            "!Suite IPC 'ramSmartOffload' could not be delivered to TarnRAM (not running or not installed).");
}

// Limits are clamped to between 1 second and 365 days, which is 31,536,000 seconds. Not-a-number
// needs care, because comparisons with it are false; it must end at the lower bound. The upper
// bound turns 1e300 and infinity into a finite time.
TEST(FlowStepPlanner, EffectiveTimeLimit) {
  EXPECT_EQ(effectiveTimeLimit(0.2), 1.0);
  EXPECT_EQ(effectiveTimeLimit(0), 1.0);
  EXPECT_EQ(effectiveTimeLimit(-5), 1.0);
  EXPECT_EQ(effectiveTimeLimit(std::nan("")), 1.0);
  EXPECT_EQ(effectiveTimeLimit(30), 30.0);
  EXPECT_EQ(effectiveTimeLimit(1e300), 365.0 * 24 * 3600);
  EXPECT_EQ(effectiveTimeLimit(std::numeric_limits<double>::infinity()), 365.0 * 24 * 3600);
}

// A host that adopts a comma locale must still read "2.5s" in the engine's texts.
TEST(FlowExecutionEngine, DecimalsIgnoreACommaLocale) {
  testsupport::IsolatedHome home;
  // The expected texts are English, so the language is fixed first; otherwise a difference in
  // wording could hide what is being tested.
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  auto tz = currentTimeZone();
  FlowExecutionContext c = cliContext();
  c.file = FlowFileMetadata::make({.path = "/in/a.txt"});
  // 36 hours are 1.5 days, a value with a decimal part, so a comma would show up in "age=1.50d".
  c.file->modifiedDate = c.now - std::chrono::hours(36);
  std::vector<std::string> texts;
  {
    // The comma locale holds only inside this block. The texts are collected here and compared
    // after it, and the test is skipped where such a locale cannot be set up, since it would then
    // pass without testing anything.
    testsupport::CommaNumericLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale can be built here";
    texts.push_back(FlowExecutionError::stepTimedOut(2.5).description());
    texts.push_back(FlowConditionEvaluator::evaluateKind(FlowConditionKind::FileAgeGreaterThanDays{1}, c, *tz).second);
    auto r = run(engine(), workflow({step(Kind::Delay{.seconds = 2.5})}), {.dryRun = true});
    texts.push_back(r.record.stepResults.at(0).output);
    // Checks reading as well as writing: 2.5 KB is 2500 bytes, counted in thousands. A reader that
    // followed the locale would stop at the point and lose the half. A failed parse shows up as
    // -1.
    texts.push_back(std::to_string(FlowConditionEvaluator::parseByteSize("2.5 KB").value_or(-1)));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Step timed out after 2.5s.", "age=1.50d > 1.00d",
                                             "[DRY RUN] Would wait 2.5s", "2500"}));
}

}  // namespace
}  // namespace zivuzove
