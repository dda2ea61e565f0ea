#include "ZivuZoveCore/Services/FlowWorkflowRun.hpp"

#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

// The run that the command line and the trigger handler share: the request's
// values and the process environment reach the steps, and every run, a dry one
// too, goes to the front of a history that keeps the newest 200.
TEST(FlowWorkflowRun, RequestReachesTheStepsAndTheHistoryKeepsTheNewest) {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv marker("ZZ_RUN_MARKER", "from the process");
  FlowPersistenceStore store(home.dataHome() / "store");
  std::vector<FlowRunRecord> old;
  for (int i = 0; i < 250; ++i) old.push_back(FlowRunRecord::make({.workflowName = "old " + std::to_string(i)}));
  ASSERT_TRUE(store.saveHistory(old, 1000));

  FlowWorkflow w;
  w.name = "Echo";
  w.steps.push_back(
      FlowActionStep::make({.kind = FlowActionKind::ShellScript{
                                .script = "echo \"{{clipboard}}|{{activeApp}}|{{env.ZZ_RUN_MARKER}}|{{counter}}\"",
                                .shellPath = "/bin/sh"}}));
  const FlowRunRecord real = runAndRecordWorkflow(
      {.workflow = w, .triggerSource = "app:Mail:launched", .clipboardText = "copied", .activeAppName = "Mail"}, store);
  EXPECT_EQ(real.triggerSource, "app:Mail:launched");
  ASSERT_EQ(real.stepResults.size(), 1u);
  EXPECT_EQ(real.stepResults[0].output, "copied|Mail|from the process|1");

  const FlowRunRecord dry = runAndRecordWorkflow({.workflow = w, .triggerSource = "cli", .dryRun = true}, store);
  EXPECT_EQ(dry.status, FlowRunStatus::dryRunCompleted);

  auto history = store.loadHistory();
  ASSERT_EQ(history.size(), static_cast<std::size_t>(runHistoryLimit));
  EXPECT_EQ(history[0].id, dry.id);
  EXPECT_EQ(history[1].id, real.id);
  EXPECT_EQ(history[2].workflowName, "old 0");
}

}  // namespace
}  // namespace zivuzove
