// End-to-end tests of the `zivuzove` binary: each test runs the built program as
// a child process in a private home and store folder and reads its output, exit
// status and files.
#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/DistributedNotificationCenter.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using Kind = FlowActionKind;

const std::string help =
    "ZivuZove CLI (tarnflow) \u2014 Headless Workflow Automation Engine\n\nUSAGE:\n"
    "  tarnflow status [--json]\n  tarnflow list [--json]\n"
    "  tarnflow run [workflow-name|slug|id] [--dry-run] [--force] [--json]\n  tarnflow --version\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A private home with the store folder the command opens by default.
class CLI : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", home.home().string()};

  fs::path storeFolder() const { return home.dataHome() / "Tarnhouse" / "ZivuZove"; }
  FlowPersistenceStore store() const { return FlowPersistenceStore(storeFolder()); }

  void save(const std::vector<FlowWorkflow>& workflows) { ASSERT_TRUE(FlowPersistenceStore(storeFolder()).saveWorkflows(workflows)); }

  Outcome zivuzove(std::vector<std::string> arguments, std::optional<fs::path> folder = std::nullopt) {
    auto result = tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE,
                                                   .arguments = std::move(arguments),
                                                   .workingDirectory = folder.value_or(home.home()),
                                                   .captureFullStdout = true});
    return {result.exitCode, result.stdout, result.stderr};
  }
};

FlowActionStep shellStep(std::string name, std::string script, double timeout = 30) {
  return FlowActionStep::make({.name = std::move(name),
                               .kind = Kind::ShellScript{.script = std::move(script), .shellPath = "/bin/zsh"},
                               .timeoutSeconds = timeout});
}

FlowWorkflow flow(std::string name, std::vector<FlowActionStep> steps = {}, bool enabled = true) {
  FlowWorkflow w;
  w.name = std::move(name);
  w.steps = std::move(steps);
  w.isEnabled = enabled;
  w.createdAt = w.updatedAt = platform::now();
  return w;
}

std::string chosenName(const Outcome& o) {
  auto start = o.out.find("Workflow '");
  if (start == std::string::npos) return "(none) " + o.err;
  start += 10;
  return o.out.substr(start, o.out.find("' finished", start) - start);
}

TEST_F(CLI, HelpAndVersion) {
  for (auto args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"help"}, {"--HELP"}, {"--help", "--json"}}) {
    auto o = zivuzove(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, help);
    EXPECT_EQ(o.err, "");
  }
  for (auto args : std::vector<std::vector<std::string>>{{"--version"}, {"-v"}, {"version"}, {"--version", "--json"}}) {
    auto o = zivuzove(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "zivuzove v1.0.0 (100) (Tarnhouse Headless Automation CLI)\n");
  }
}

TEST_F(CLI, UnknownCommand) {
  auto plain = zivuzove({"FROB"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, "Error: Unknown command 'frob'. Run `zivuzove --help`.\n");

  auto json = zivuzove({"--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.out,
            "{\"error\":\"Unknown command '--json'. Run `zivuzove --help`.\",\"ok\":false,"
            "\"summary\":\"Unknown command '--json'. Run `zivuzove --help`.\"}\n");
  EXPECT_EQ(json.err, "");
}

TEST_F(CLI, StatusAndListWithoutFiles) {
  auto status = zivuzove({"STATUS"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "ZivuZove: 0 workflow(s) (0 enabled), 0 recorded run(s).\n");
  EXPECT_EQ(zivuzove({"status", "--json", "extra"}).out,
            "{\"enabledWorkflows\":0,\"historyCount\":0,\"ok\":true,"
            "\"summary\":\"ZivuZove: 0 workflow(s) (0 enabled), 0 recorded run(s).\",\"totalWorkflows\":0}\n");
  auto list = zivuzove({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "No workflows saved in ZivuZove.\n");
  EXPECT_EQ(zivuzove({"ls", "--json"}).out,
            "{\"count\":0,\"ok\":true,\"summary\":\"0 workflow(s) configured.\",\"workflows\":[]}\n");
  EXPECT_FALSE(fs::exists(storeFolder())) << "a read-only command created the store";
}

TEST_F(CLI, StatusAndListWithWorkflows) {
  auto off = flow("Çalışma Raporu", {shellStep("a", "true"), shellStep("b", "true")}, false);
  off.steps[1].isEnabled = false;
  auto on = flow("Web/Hook", {});
  save({off, on});
  store().recordRun(FlowRunRecord::make({.workflowName = "x", .triggerSource = "cli"}), 200);

  EXPECT_EQ(zivuzove({"status"}).out, "ZivuZove: 2 workflow(s) (1 enabled), 1 recorded run(s).\n");
  EXPECT_EQ(zivuzove({"list"}).out,
            "[OFF] Çalışma Raporu (calisma-raporu) \u2014 2 step(s)\n[ON ] Web/Hook (web-hook) \u2014 0 step(s)\n");
  auto json = zivuzove({"list", "--json"});
  EXPECT_EQ(json.out, "{\"count\":2,\"ok\":true,\"summary\":\"2 workflow(s) configured.\",\"workflows\":["
                      "{\"id\":\"" + off.id.string() + "\",\"isEnabled\":false,\"name\":\"Çalışma Raporu\","
                      "\"slug\":\"calisma-raporu\",\"stepCount\":2},"
                      "{\"id\":\"" + on.id.string() + "\",\"isEnabled\":true,\"name\":\"Web\\/Hook\","
                      "\"slug\":\"web-hook\",\"stepCount\":0}]}\n");
}

TEST_F(CLI, RunFailsWithoutWorkflowsOrMatch) {
  auto none = zivuzove({"run"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: No workflows configured in ZivuZove.\n");
  auto noneJSON = zivuzove({"run", "--json"});
  EXPECT_EQ(noneJSON.out, "{\"error\":\"No workflows configured in ZivuZove.\",\"ok\":false,"
                          "\"summary\":\"No workflows configured in ZivuZove.\"}\n");

  save({flow("Alpha", {shellStep("s", "true")})});
  auto missing = zivuzove({"run", "  zzz  "});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: Workflow 'zzz' not found.\n");
  EXPECT_FALSE(fs::exists(store().historyURL())) << "a failed choice was recorded";
}

TEST_F(CLI, ChoosingTheWorkflow) {
  auto invoices = flow("Invoices Sorter", {shellStep("s", "true")});
  auto sorter = flow("Sorter", {shellStep("s", "true")});
  auto off = flow("Disabled One", {shellStep("s", "true")}, false);
  auto japanese = flow("日本語", {shellStep("s", "true")});
  save({off, invoices, sorter, japanese});
  struct Case {
    std::vector<std::string> args;
    std::string chosen;
  } cases[] = {
      {{"run", "sorter"}, "Invoices Sorter"},  // stored order decides: contains comes first
      {{"run", "SORTER"}, "Invoices Sorter"},
      {{"run", sorter.id.string().substr(0, 8)}, "Sorter"},
      {{"run", platform::text::lowercased(sorter.id.string().substr(0, 6))}, "Sorter"},
      {{"run", "invoices-sorter"}, "Invoices Sorter"},
      {{"run", "disabled one"}, "Disabled One"},
      {{"run", "-x", "--dry-run"}, "Invoices Sorter"},  // no target: the first enabled one
      {{"run", "   ", "sorter"}, "Invoices Sorter"},
      {{"run", "日本"}, "日本語"},
  };
  for (const auto& tc : cases) EXPECT_EQ(chosenName(zivuzove(tc.args)), tc.chosen) << tc.args.back();
  // A target without any slug does not pick a workflow whose name has none.
  EXPECT_EQ(zivuzove({"run", "!!!"}).err, "Error: Workflow '!!!' not found.\n");

  save({flow("Off A", {shellStep("s", "true")}, false), flow("Off B", {}, false)});
  EXPECT_EQ(chosenName(zivuzove({"run"})), "Off A");
}

TEST_F(CLI, RealRunRecordsHistoryAndPrintsSteps) {
  auto w = flow("Echo", {shellStep("Say", "echo hello"), shellStep("Twice", "echo \"{{prev.output}} {{prev.output}}\"")});
  w.steps.push_back(shellStep("Off", "false"));
  w.steps.back().isEnabled = false;
  save({w});
  const std::string before = testsupport::readText(store().workflowsURL());

  auto o = zivuzove({"run", "echo"});
  EXPECT_EQ(o.status, 0);
  auto lineEnd = o.out.find('\n');
  std::string summary = o.out.substr(0, lineEnd);
  EXPECT_TRUE(summary.starts_with("Workflow 'Echo' finished with status succeeded (")) << summary;
  EXPECT_TRUE(summary.ends_with(" ms, 3 step(s)).")) << summary;
  EXPECT_EQ(o.out.substr(lineEnd + 1), "  [ok] Say: hello\n  [ok] Twice: hello hello\n  [skipped] Off: Skipped (disabled)\n");

  zivuzove({"run", "echo", "--dry-run"});
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(history[0].isDryRun);
  EXPECT_FALSE(history[1].isDryRun);
  EXPECT_EQ(history[1].triggerSource, "cli");
  EXPECT_EQ(history[1].status, FlowRunStatus::succeeded);
  EXPECT_EQ(testsupport::readText(store().workflowsURL()), before) << "the command wrote workflows.json";
}

TEST_F(CLI, RunJSONDocumentAndExitStatus) {
  save({flow("Broken", {shellStep("Fail", "echo nope >&2; exit 5")})});
  auto o = zivuzove({"--json", "run", "broken"}, std::nullopt);
  // "--json" in front is the command, not a flag: unknown command.
  EXPECT_EQ(o.status, 2);

  o = zivuzove({"run", "broken", "--json"});
  EXPECT_EQ(o.status, 1);
  auto doc = platform::parseJson(o.out);
  EXPECT_EQ(platform::writeJson(doc), o.out.substr(0, o.out.size() - 1)) << "not compact and sorted";
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["status"], "failed");
  EXPECT_EQ(doc["stepCount"], 1);
  EXPECT_EQ(doc["workflowName"], "Broken");
  EXPECT_TRUE(doc["durationMs"].is_number_integer());
  EXPECT_EQ(doc["summary"], "Workflow 'Broken' finished with status failed (" +
                                std::to_string(doc["durationMs"].get<std::int64_t>()) + " ms, 1 step(s)).");

  auto text = zivuzove({"run", "broken"});
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(text.out.ends_with("  [failed] Fail: nope\n")) << text.out;
}

TEST_F(CLI, DryRunTagsEveryStepAndShowsErrors) {
  auto w = flow("Mixed", {shellStep("Shell", "echo {{counter}}")});
  w.steps.push_back(FlowActionStep::make({.name = "Wait", .kind = Kind::Delay{.seconds = 2}}));
  w.steps.push_back(FlowActionStep::make({.name = "Move", .kind = Kind::FileMove{.destinationFolder = "~/x"},
                                          .continueOnError = true}));
  w.steps.push_back(FlowActionStep::make({.name = "Notify", .kind = Kind::SendNotification{.titleTemplate = "T", .bodyTemplate = "B"}}));
  save({w});
  auto o = zivuzove({"run", "--dry-run", "mixed"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("finished with status partialSuccess ("), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Shell: [DRY RUN] Would run /bin/zsh: echo 1\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Wait: [DRY RUN] Would wait 2.0s\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Move: No target file was supplied to this file action.\n"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("  [dry-run] Notify: [DRY RUN] Would notify 'T': B\n"), std::string::npos) << o.out;
}

TEST_F(CLI, ConditionsSkipUnlessForced) {
  auto w = flow("Guarded", {shellStep("s", "echo ran")});
  w.conditionGroup.conditions.push_back(
      FlowCondition{.id = platform::UUID(), .kind = FlowConditionKind::FileNameContains{"x", false}});
  save({w});
  auto skipped = zivuzove({"run", "guarded"});
  EXPECT_EQ(skipped.status, 1);
  EXPECT_NE(skipped.out.find("finished with status skippedConditions ("), std::string::npos);
  EXPECT_NE(skipped.out.find(" ms, 0 step(s)).\n"), std::string::npos);
  auto forced = zivuzove({"run", "guarded", "--force"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_TRUE(forced.out.ends_with("  [ok] s: ran\n"));
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].status, FlowRunStatus::skippedConditions);
}

TEST_F(CLI, HistoryKeepsTheNewest200) {
  save({flow("One", {shellStep("s", "true")})});
  std::vector<FlowRunRecord> old;
  for (int i = 0; i < 250; ++i) old.push_back(FlowRunRecord::make({.workflowName = "old " + std::to_string(i)}));
  ASSERT_TRUE(store().saveHistory(old, 1000));
  ASSERT_EQ(zivuzove({"run"}).status, 0);
  auto history = store().loadHistory();
  ASSERT_EQ(history.size(), 200u);
  EXPECT_EQ(history[0].workflowName, "One");
  EXPECT_EQ(history[1].workflowName, "old 0");
  EXPECT_EQ(history[199].workflowName, "old 198");
}

TEST_F(CLI, TimedOutStepEndsInAboutItsLimit) {
  save({flow("Slow", {shellStep("Sleep", "sleep 5; echo late", 2)})});
  auto started = std::chrono::steady_clock::now();
  auto o = zivuzove({"run", "slow"});
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.ends_with("  [failed] Sleep: Step timed out after 2.0s.\n")) << o.out;
  EXPECT_LT(elapsed, std::chrono::milliseconds(4000));
}

TEST_F(CLI, FileNamesFromOutsideRunNothing) {
  testsupport::TempDir work;
  testsupport::ScopedEnv name("DEMO_FILE", "$(touch pwned)`touch pwned`");
  save({flow("Show", {shellStep("Print", "echo Processing {{env.DEMO_FILE}}; ls \"{{env.DEMO_FILE}}\" || true")})});
  auto o = zivuzove({"run", "show"}, work.path());
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("[ok] Print: Processing $(touch pwned)`touch pwned`"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

// The data-changed notice reaches other processes on the session bus.
TEST(CLIDesktop, RunPostsDataChangedNotice) {
  testsupport::IsolatedHome home;
  ASSERT_TRUE(FlowPersistenceStore(home.dataHome() / "Tarnhouse" / "ZivuZove")
                  .saveWorkflows({flow("One", {shellStep("s", "true")})}));
  std::atomic<int> notices{0};
  auto token = platform::DistributedNotificationCenter::defaultCenter().addObserver(
      "com.tarnhouse.suite.datachanged.zivuzove", [&](const platform::Notification&) { ++notices; });
  std::atomic<bool> finished{false};
  std::jthread child([&] {
    tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE, .arguments = {"run", "--dry-run"}});
    // The notice may still be on its way; give it a moment before giving up.
    platform::MainQueue::postAfter(std::chrono::seconds(2), [&] { finished = true; });
  });
  platform::MainQueue::runUntil([&] { return notices > 0 || finished.load(); });
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(notices, 1);
}

// Ctrl-C (or SIGTERM, SIGHUP) while a step runs: the step's processes end, the run is recorded as
// cancelled, and the command exits with 128 + SIGINT.
TEST_F(CLI, InterruptEndsTheStepAndRecordsACancelledRun) {
  const fs::path ready = home.home() / "ready";
  const fs::path after = home.home() / "after";
  save({flow("Long", {shellStep("Wait", "sleep 30 & echo $$ $! > '" + ready.string() + ".tmp'; mv '" +
                                            ready.string() + ".tmp' '" + ready.string() + "'; wait; touch '" +
                                            after.string() + "'")})});

  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    fs::remove(ready);
    std::string program = ZIVUZOVE_EXECUTABLE, command = "run";
    char* argv[] = {program.data(), command.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(ready));
    pid_t shell = 0, sleeper = 0;
    std::ifstream(ready) >> shell >> sleeper;
    ASSERT_TRUE(testsupport::isProcessRunning(shell) && testsupport::isProcessRunning(sleeper));

    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(testsupport::isProcessRunning(shell)) << signal;
    EXPECT_FALSE(testsupport::isProcessRunning(sleeper)) << signal;
    EXPECT_FALSE(fs::exists(after));

    auto history = store().loadHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].status, FlowRunStatus::cancelled);
    ASSERT_EQ(history[0].stepResults.size(), 1u);
    EXPECT_EQ(history[0].stepResults[0].errorMessage, "Cancelled");
  }
  EXPECT_EQ(store().loadHistory().size(), 3u);
}

}  // namespace
}  // namespace zivuzove
