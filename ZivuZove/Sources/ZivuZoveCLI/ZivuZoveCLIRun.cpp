// The `run` command: picks a stored workflow, runs it once through the engine
// with a command-line run context, records the run at the front of the history,
// tells the desktop app that its data changed, prints the outcome and sets the
// exit status.
#include "ZivuZoveCLI/ZivuZoveCLI.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnSuiteCLIBridge.hpp"
#include "ZivuZoveCore/Services/FlowWorkflowRun.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <stop_token>
#include <thread>

namespace zivuzove {
namespace {

struct RunOptions {
  bool dryRun = false;
  bool force = false;
  std::optional<std::string> target;
};

RunOptions readRunOptions(const std::vector<std::string>& rest) {
  RunOptions options;
  bool targetSeen = false;
  for (const auto& argument : rest) {
    if (argument == "--dry-run") options.dryRun = true;
    if (argument == "--force") options.force = true;
    if (!targetSeen && !argument.starts_with("-")) {
      targetSeen = true;
      std::string trimmed = platform::text::trimmed(argument);
      if (!trimmed.empty()) options.target = std::move(trimmed);
    }
  }
  return options;
}

std::string tagOf(const FlowStepResult& result) {
  if (result.skipped) return "skipped";
  if (result.isDryRun) return "dry-run";
  return result.succeeded ? "ok" : "failed";
}

// Turns Ctrl-C, SIGTERM and SIGHUP during a run into a cancellation of the run:
// the engine then ends the running step's process group (SIGTERM, SIGKILL after
// the process runner's grace), the run is recorded as cancelled, and the command
// exits with 128 + the signal number. The signals are blocked from construction
// on, on the calling thread and every thread started later (the steps' deadlines),
// so only the watcher takes them; children get a clean mask from the runner.
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::stop_source run) : run_(std::move(run)) {
    sigemptyset(&signals_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, s);
    // The wake-up signal is the watcher's own: the destructor sends it to the
    // watcher thread alone, so the command never waits out a polling tick.
    sigaddset(&signals_, wakeSignal());
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    watcher_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        const int s = sigwaitinfo(&signals_, nullptr);
        if (s <= 0 || s == wakeSignal()) continue;
        if (received_.exchange(s) == 0) run_.request_stop();
      }
    });
  }
  ~InterruptWatcher() {
    watcher_.request_stop();
    pthread_kill(watcher_.native_handle(), wakeSignal());
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The first signal taken, or 0.
  int received() const { return received_.load(); }

 private:
  static int wakeSignal() { return SIGRTMIN; }

  std::stop_source run_;
  sigset_t signals_{};
  sigset_t previous_{};
  std::atomic<int> received_{0};
  std::jthread watcher_;
};

// Runs the workflow on the calling (main) thread, which holds the main queue for
// the run: the clipboard, open and reveal steps, which hop to the main queue, then
// run inline, and no thread is started for the engine.
FlowRunRecord runOnMainThread(const FlowWorkflowRunRequest& request, FlowPersistenceStore& store) {
  const platform::MainQueue::OwnershipScope mainQueue;
  return runAndRecordWorkflow(request, store);
}

}  // namespace

void ZivuZoveCLI::run(FlowPersistenceStore& store, const std::vector<std::string>& rest, bool jsonMode) {
  const RunOptions options = readRunOptions(rest);

  WorkflowPicker picker(options.target);
  std::size_t stored = 0;
  if (!store.forEachWorkflow([&](const FlowWorkflow& w) {
        ++stored;
        picker.offer(w);
      })) {
    stored = 0;  // a store that does not read is no workflows, as a whole
  }
  if (stored == 0) emitError("No workflows configured in ZivuZove.", jsonMode, 1);
  if (!picker.picked()) emitError("Workflow '" + options.target.value_or("") + "' not found.", jsonMode, 1);
  const FlowWorkflow& workflow = *picker.picked();

  std::stop_source cancellation;
  InterruptWatcher interrupts(cancellation);
  // A failed save of the history changes neither output nor status.
  const FlowRunRecord record = runOnMainThread({.workflow = workflow,
                                                .triggerSource = "cli",
                                                .dryRun = options.dryRun,
                                                .bypassConditions = options.force,
                                                .cancellation = cancellation.get_token()},
                                               store);
  tarnkit::TarnSuiteCLIBridge::postDataChanged(tarnkit::TarnSuiteApp::zivuZove);

  const std::string status(platform::rawValue(record.status));
  const std::string summary = "Workflow '" + workflow.name + "' finished with status " + status + " (" +
                              std::to_string(record.durationMs) + " ms, " +
                              std::to_string(record.stepResults.size()) + " step(s)).";
  const bool ok = record.status == FlowRunStatus::succeeded || record.status == FlowRunStatus::dryRunCompleted;
  if (jsonMode) {
    printJSON({{"ok", ok},
               {"workflowName", workflow.name},
               {"status", status},
               {"durationMs", record.durationMs},
               {"stepCount", static_cast<std::int64_t>(record.stepResults.size())},
               {"summary", summary}});
  } else {
    std::string out = summary + "\n";
    for (const auto& result : record.stepResults) {
      out += "  [" + tagOf(result) + "] " + result.stepName + ": " + result.errorMessage.value_or(result.output) +
             "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  // The watcher is left running: finishing ends it with the process, and a
  // signal that comes after this point finds the run already over.
  const int signal = interrupts.received();
  finish(signal != 0 ? 128 + signal : ok ? EXIT_SUCCESS : 1);
}

}  // namespace zivuzove
