// The `run` command: picks a stored workflow, runs it once through the engine
// with a command-line run context, records the run at the front of the history,
// tells the desktop app that its data changed, prints the outcome and sets the
// exit status. A signal cancels the run, and ends the command within the process
// runner's grace and one second, whatever the main thread is blocked in.
#include "ZivuZoveCLI/ZivuZoveCLI.hpp"

#include "ZivuZoveCLI/InterruptWatcher.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TarnKit/System/TarnSuiteCLIBridge.hpp"
#include "ZivuZoveCore/Services/FlowWorkflowRun.hpp"

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>

namespace zivuzove {
namespace {

// The runs that end the command with status 0.
bool endedWell(const FlowRunRecord& record) {
  return record.status == FlowRunStatus::succeeded || record.status == FlowRunStatus::dryRunCompleted;
}

std::string tagOf(const FlowStepResult& result) {
  if (result.skipped) return "skipped";
  if (result.isDryRun) return "dry-run";
  return result.succeeded ? "ok" : "failed";
}

// After the first signal, the main thread has the process runner's grace (in
// which the engine ends the running step's processes) and a little more to record
// and print the cancelled run; then the watcher ends the run in its place. Within
// grace + 1 s the process is gone.
constexpr auto mainThreadPatience = tarnkit::TarnProcessRunner::cancellationGrace + std::chrono::milliseconds(500);
// How long the watcher then waits for a main thread that is recording or printing.
constexpr auto endingPatience = std::chrono::milliseconds(400);

// Runs the workflow on the calling (main) thread, which holds the main queue for
// the run: the clipboard, open and reveal steps, which hop to the main queue, then
// run inline, and no thread is started for the engine.
FlowRunRecord runOnMainThread(const FlowWorkflowRunRequest& request, const FlowPersistenceStore& store) {
  const platform::MainQueue::OwnershipScope mainQueue;
  return runStoredWorkflow(request, store);
}

}  // namespace

// What the main thread and the signal watcher share to agree on who ends a run:
// whichever holds `mutex` records and prints the run's end.
struct ZivuZoveCLI::RunEnding {
  std::timed_mutex mutex;
  std::filesystem::path storeFolder;
  bool jsonMode = false;
  // Once chosen; what the watcher records for a run it ends.
  std::optional<FlowWorkflow> workflow;
  bool dryRun = false;
  platform::Date startedAt{};
  std::atomic<bool> recorded{false};     // the main thread's record is in the history
  bool ended = false;                    // the run's end is recorded (or said not to be) and printed
  std::optional<FlowRunStatus> printed;  // the status the main thread printed
};

struct ZivuZoveCLI::RunOptions {
  bool dryRun = false;
  bool force = false;
  bool help = false;
  // Given as typed, trimmed, even when that leaves nothing: only a missing target
  // means the first enabled workflow.
  std::optional<std::string> target;
  // Why the arguments cannot be run as typed; empty when they can.
  std::string misuse;
};

// A typo in a flag must not turn a dry run into a real one, so every argument
// after the command has to be one the command knows.
ZivuZoveCLI::RunOptions ZivuZoveCLI::readRunOptions(const std::vector<std::string>& rest) {
  RunOptions options;
  auto refuse = [&](std::string message) {
    if (options.misuse.empty()) options.misuse = std::move(message) + " Run `zivuzove --help`.";
  };
  for (const auto& argument : rest) {
    if (argument == "--dry-run") {
      options.dryRun = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--json") {
      // read by the front end
    } else if (argument.starts_with("-")) {
      refuse("Unknown option '" + argument + "' for run.");
    } else if (!options.target) {
      options.target = platform::text::trimmed(argument);
    } else {
      refuse("Unexpected argument '" + argument + "': run takes one workflow name, slug or id, and '" +
             *options.target + "' was given first.");
    }
  }
  return options;
}

int ZivuZoveCLI::run(FlowPersistenceStore& store, const std::vector<std::string>& rest, bool jsonMode) {
  const RunOptions options = readRunOptions(rest);
  if (options.help) {
    printLine(helpText());
    return EXIT_SUCCESS;
  }
  if (!options.misuse.empty()) return emitError(options.misuse, jsonMode, 2);
  std::stop_source cancellation;
  RunEnding ending;
  ending.storeFolder = store.baseDirectory();
  ending.jsonMode = jsonMode;
  InterruptWatcher interrupts({.onFirstSignal = [&](int) { cancellation.request_stop(); },
                               .patience = mainThreadPatience,
                               .onOverdue = [&](int signal) { endOverdueRun(ending, signal); }});
  const int status = runWorkflow(store, options, ending, cancellation.get_token());
  const int signal = interrupts.stop();
  // The exit status says what the summary said: 128 + the signal for a run it
  // cancelled, the run's own status for one that had ended before it came.
  const std::lock_guard lock(ending.mutex);
  if (signal != 0 && (!ending.printed || *ending.printed == FlowRunStatus::cancelled)) return 128 + signal;
  return status;
}

int ZivuZoveCLI::runWorkflow(FlowPersistenceStore& store, const RunOptions& options, RunEnding& ending,
                             std::stop_token cancellation) {
  const bool jsonMode = ending.jsonMode;
  WorkflowPicker picker(options.target);
  std::size_t stored = 0;
  if (!store.forEachWorkflow([&](const FlowWorkflow& w) {
        ++stored;
        picker.offer(w);
      })) {
    stored = 0;  // a store that does not read is no workflows, as a whole
  }
  if (stored == 0) return emitError("No workflows configured in ZivuZove.", jsonMode, 1);
  if (!picker.picked()) {
    const std::string target = options.target.value_or("");
    return emitError("Workflow '" + target + "' not found." +
                         (target.empty() ? " An empty name matches no workflow; leave it out to run the first "
                                           "enabled one."
                                         : ""),
                     jsonMode, 1);
  }
  const FlowWorkflow& workflow = *picker.picked();
  if (picker.alsoMatchedCount() > 0) warnAlsoMatched(picker, *options.target);
  {
    const std::lock_guard lock(ending.mutex);
    ending.workflow = workflow;
    ending.dryRun = options.dryRun;
    ending.startedAt = platform::now();
  }

  const FlowRunRecord record = runOnMainThread({.workflow = workflow,
                                                .triggerSource = "cli",
                                                .dryRun = options.dryRun,
                                                .bypassConditions = options.force,
                                                .cancellation = cancellation},
                                               store);

  const std::lock_guard lock(ending.mutex);
  // A failed save changes neither output nor status; the store says on standard
  // error which file could not be written and why. After a signal the record is
  // written only if that needs no wait for another process's lock.
  ending.recorded = recordWorkflowRun(record, store, cancellation);
  tarnkit::TarnSuiteCLIBridge::postDataChanged(tarnkit::TarnSuiteApp::zivuZove);
  // A signal that stopped the wait to record the run cancelled the command: the
  // summary says so, as the exit status does.
  if (!ending.recorded && cancellation.stop_requested() && record.status != FlowRunStatus::cancelled) {
    FlowRunRecord cancelled = record;
    cancelled.status = FlowRunStatus::cancelled;
    return printedEnd(cancelled, ending);
  }
  return printedEnd(record, ending);
}

int ZivuZoveCLI::printedEnd(const FlowRunRecord& record, RunEnding& ending) {
  printOutcome(record, ending.jsonMode);
  ending.printed = record.status;
  ending.ended = true;
  return endedWell(record) ? EXIT_SUCCESS : 1;
}

void ZivuZoveCLI::warnAlsoMatched(const WorkflowPicker& picker, const std::string& target) {
  std::string others;
  for (const auto& name : picker.alsoMatched()) others += (others.empty() ? "'" : ", '") + name + "'";
  if (const std::size_t unnamed = picker.alsoMatchedCount() - picker.alsoMatched().size(); unnamed > 0)
    others += " and " + std::to_string(unnamed) + " more";
  write("Warning: '" + target + "' matches more than one workflow; running the first, '" + picker.picked()->name +
            "'. It also matches " + others + ". Give the whole name, slug or id to run another.\n",
        streams_.err);
}

void ZivuZoveCLI::printOutcome(const FlowRunRecord& record, bool jsonMode) {
  const std::string status(platform::rawValue(record.status));
  auto summaryFor = [&](const std::string& name) {
    return "Workflow '" + name + "' finished with status " + status + " (" + std::to_string(record.durationMs) +
           " ms, " + std::to_string(record.stepResults.size()) + " step(s)).";
  };
  if (jsonMode) {
    printJSON({{"ok", endedWell(record)},
               {"workflowName", record.workflowName},
               {"status", status},
               {"durationMs", record.durationMs},
               {"stepCount", static_cast<std::int64_t>(record.stepResults.size())},
               {"summary", summaryFor(record.workflowName)}});
    return;
  }
  // Names, outputs and errors come from workflows, scripts and servers: what a
  // terminal would take for a command is shown, not sent. An output keeps its
  // own lines. Each step is written as it is made: a run of many steps with
  // long outputs needs no copy of all of them at once.
  using platform::text::visibleControlCharacters;
  write(summaryFor(visibleControlCharacters(record.workflowName)) + "\n", streams_.out);
  for (const auto& result : record.stepResults) {
    const std::string& text = result.errorMessage ? *result.errorMessage : result.output;
    write("  [" + tagOf(result) + "] " + visibleControlCharacters(result.stepName) + ": " +
              visibleControlCharacters(text, true) + "\n",
          streams_.out);
  }
}

// The main thread is blocked somewhere it does not see the cancellation (opening
// a FIFO, say). The run ends here as cancelled, recorded only if that needs no
// wait for another process's lock, and the process ends with 128 + the signal
// while this thread holds the ending, so the main thread records and prints
// nothing after it. The data-changed notice is left out: it waits on the bus.
void ZivuZoveCLI::endOverdueRun(RunEnding& ending, int signal) {
  std::unique_lock lock(ending.mutex, endingPatience);
  if (!lock.owns_lock()) {
    // The main thread is stuck recording or printing; its stream may be too.
    if (!ending.recorded) {
      const std::string line = "Warning: " + (ending.storeFolder / "run-history.json").string() +
                               ": the command had to end before this run was written. This run was not recorded.\n";
      if (const int fd = fileno(streams_.err); fd >= 0 && ::write(fd, line.data(), line.size()) < 0) {
        // nothing more can be said
      }
    }
    std::_Exit(128 + signal);
  }
  if (ending.ended) return;  // the main thread ended the run, and ends the command
  if (ending.workflow) {
    const FlowRunRecord record = FlowRunRecord::make({.workflowID = ending.workflow->id,
                                                      .workflowName = ending.workflow->name,
                                                      .triggerSource = "cli",
                                                      .isDryRun = ending.dryRun,
                                                      .startedAt = ending.startedAt,
                                                      .finishedAt = platform::now(),
                                                      .status = FlowRunStatus::cancelled});
    FlowPersistenceStore history(ending.storeFolder);
    history.setProblemHandler([this](const FlowProblem& problem) { warn(problem); });
    std::stop_source noWait;
    noWait.request_stop();
    recordWorkflowRun(record, history, noWait.get_token());
    printOutcome(record, ending.jsonMode);
  }
  std::fflush(streams_.out);
  std::fflush(streams_.err);
  std::_Exit(128 + signal);
}

}  // namespace zivuzove
