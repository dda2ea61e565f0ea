/*
 * Turns a run request into one engine run and files the result in the store's history. Settings
 * are read from the store anew for each run, and the request becomes the engine's starting
 * context. Running and recording are separate calls, so a caller can use the record before it is
 * saved.
 */
#include "ZivuZoveCore/Services/FlowWorkflowRun.hpp"

#include "Platform/Foundation/ProcessEnvironment.hpp"
#include "TarnKit/Cloud/TarnAIClient.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <algorithm>
#include <memory>

namespace zivuzove {
namespace {

// The clock, the process environment and a new run id are taken here, once per run. Without a
// requested file the context's file stays unset, and the counter starts at 1 each time.
FlowExecutionContext contextFor(const FlowWorkflowRunRequest& request) {
  FlowExecutionContext context;
  context.workflowID = request.workflow.id;
  context.workflowName = request.workflow.name;
  context.triggerSource = request.triggerSource;
  if (request.file) context.file = FlowFileMetadata::inspect(*request.file);
  context.clipboardText = request.clipboardText;
  context.activeAppName = request.activeAppName;
  context.environment = platform::processEnvironment();
  context.counter = 1;
  context.now = platform::now();
  context.runUUID = platform::UUID().string();
  return context;
}

// The key is read from the secret store only when a real run has an AI step that
// could send it: looking it up costs a round trip to the session's secret service.
bool mayUseAIKey(const FlowWorkflow& workflow, bool dryRun) {
  if (dryRun) return false;
  // A disabled AI step does not count, so a workflow whose only AI step is switched off runs
  // without a key lookup.
  return std::any_of(workflow.steps.begin(), workflow.steps.end(), [](const FlowActionStep& step) {
    return step.isEnabled && step.kind.as<FlowActionKind::LocalAI>() != nullptr;
  });
}

}  // namespace

FlowRunRecord runStoredWorkflow(const FlowWorkflowRunRequest& request, const FlowPersistenceStore& store) {
  const FlowAppSettings settings = store.loadSettings();
  // Declared before the engine built on it, and so destroyed after it; keep this order.
  FlowDesktopEnvironment environment({.aiClient = std::make_shared<tarnkit::TarnAIClient>(tarnkit::TarnAIClientOptions{
                                          .session = nullptr,
                                          .accountManager = tarnkit::TarnCreditsAccountManager::shared(),
                                          .onBillingUpdate = {}})});
  const FlowExecutionEngine engine(environment);
  return engine.execute(
      {.workflow = request.workflow,
       .initialContext = contextFor(request),
       .dryRun = request.dryRun,
       .bypassConditions = request.bypassConditions,
       .aiConfig = settings.aiConfig,
       .aiAPIKey = mayUseAIKey(request.workflow, request.dryRun) ? FlowPersistenceStore::loadAIKey() : std::nullopt,
       .onStepStateChange = request.onStepStateChange,
       .onStepResult = request.onStepResult,
       .cancellation = request.cancellation});
}

bool recordWorkflowRun(const FlowRunRecord& record, FlowPersistenceStore& store, std::stop_token cancellation,
                       const std::function<void()>& onRecorded) {
  return store.recordRun(record, runHistoryLimit, std::move(cancellation), onRecorded);
}

// One stop token serves both halves, so a run stopped while another process holds the history's
// lock returns its record but leaves no entry.
FlowRunRecord runAndRecordWorkflow(const FlowWorkflowRunRequest& request, FlowPersistenceStore& store) {
  FlowRunRecord record = runStoredWorkflow(request, store);
  recordWorkflowRun(record, store, request.cancellation);
  return record;
}

}  // namespace zivuzove
