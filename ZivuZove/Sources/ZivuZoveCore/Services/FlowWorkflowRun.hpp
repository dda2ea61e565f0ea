// One run of a stored workflow, as the command line's `run` command and a host's
// trigger events make it: the desktop environment with the AI client, an engine
// on it, a run context from the request and the process, the run itself, and its
// record put at the front of the store's history. The one place that builds
// these, so both callers run workflows the same way.
//
// Blocks its thread until the run ends. The clipboard, open and reveal steps hop
// to the main queue: call it on the main thread while holding the main queue (as
// the command line does), or off the main thread while one serves it.
#pragma once

#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace zivuzove {

class FlowPersistenceStore;

// How many runs the history keeps after a run is recorded.
inline constexpr std::int64_t runHistoryLimit = 200;

struct FlowWorkflowRunRequest {
  FlowWorkflow workflow{};
  // "cli", "clipboard", "hotkey:…" and so on.
  std::string triggerSource{};
  std::string clipboardText{};
  std::string activeAppName{};
  // The file the run works on (the one a folder watch reported, say); its
  // metadata is read when the run starts. None for a run without a file.
  std::optional<std::filesystem::path> file{};
  // Plans every step and reports the plans; nothing outside changes.
  bool dryRun = false;
  bool bypassConditions = false;
  std::stop_token cancellation{};
  // Passed on to the engine: each step's state and result as the run goes on.
  FlowExecutionEngine::StepObserver onStepStateChange{};
  FlowExecutionEngine::StepResultObserver onStepResult{};
};

// Runs the workflow once with the store's AI settings (and its AI key when a real
// run has an AI step that could send it), without recording it.
FlowRunRecord runStoredWorkflow(const FlowWorkflowRunRequest& request, const FlowPersistenceStore& store);

// Puts the run at the front of the store's history, keeping runHistoryLimit runs.
// Once `cancellation` is stopped it no longer waits for another process that holds
// the history's lock, and records nothing then. Whether the run was recorded;
// `onRecorded` is told as soon as the record is in the file.
bool recordWorkflowRun(const FlowRunRecord& record, FlowPersistenceStore& store, std::stop_token cancellation = {},
                       const std::function<void()>& onRecorded = {});

// runStoredWorkflow, then recordWorkflowRun with the request's cancellation. A
// failed save of the history leaves the returned record as it is.
FlowRunRecord runAndRecordWorkflow(const FlowWorkflowRunRequest& request, FlowPersistenceStore& store);

}  // namespace zivuzove
