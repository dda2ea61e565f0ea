// The `run` command: picks a stored workflow, runs it once through the engine
// with a command-line run context, records the run at the front of the history,
// prints the outcome, tells the desktop app that its data changed and sets the
// exit status. A signal cancels the run; the command then ends by that signal
// once the run is recorded and printed, and within the process runner's grace
// and two seconds whatever its threads are blocked in.
#include "ZivuZoveCLI/ZivuZoveCLI.hpp"

#include "ZivuZoveCLI/InterruptWatcher.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TarnKit/System/TarnSuiteCLIBridge.hpp"
#include "ZivuZoveCore/Services/FlowWorkflowRun.hpp"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <thread>

namespace zivuzove {
namespace {

// The runs that end the command with status 0.
bool endedWell(const FlowRunRecord& record) {
  return record.status == FlowRunStatus::succeeded || record.status == FlowRunStatus::dryRunCompleted;
}

// Wider than the two blanks that begin a step line.
constexpr std::string_view continuationIndent = "    ";

std::string tagOf(const FlowStepResult& result) {
  if (result.skipped) return "skipped";
  if (result.isDryRun) return "dry-run";
  return result.succeeded ? "ok" : "failed";
}

// After the first signal, the main thread has the process runner's grace (in
// which the engine ends the running step's processes) and a little more to record
// and print the cancelled run; then the watcher ends the run in its place.
constexpr auto mainThreadPatience = tarnkit::TarnProcessRunner::cancellationGrace + std::chrono::milliseconds(500);
// How long the watcher then waits for a main thread that is recording or printing.
constexpr auto endingPatience = std::chrono::milliseconds(400);
// When the process ends by the signal whatever it is doing: grace + 2 s after it.
constexpr auto endingDeadline = mainThreadPatience + std::chrono::milliseconds(1500);

// Runs the workflow on the calling (main) thread, which holds the main queue for
// the run: the clipboard, open and reveal steps, which hop to the main queue, then
// run inline, and no thread is started for the engine.
FlowRunRecord runOnMainThread(const FlowWorkflowRunRequest& request, const FlowPersistenceStore& store) {
  const platform::MainQueue::OwnershipScope mainQueue;
  return runStoredWorkflow(request, store);
}

// A step's output or error as its line shows it: control characters as text,
// its own line breaks kept, and each line after the first indented by four
// blanks. A report line begins with "Workflow '" (the summary) or with exactly
// two blanks and "[" (a step), so no line of what a step printed, however it
// begins, can pass for one of them.
std::string underItsStep(std::string_view text) {
  const std::string shown = platform::text::visibleControlCharacters(text, true);
  std::string out;
  out.reserve(shown.size());
  for (const char c : shown) {
    out.push_back(c);
    if (c == '\n') out += continuationIndent;
  }
  return out;
}

// Writes `text` to `fd` with write(2) alone: the signal watcher must not wait for
// a stream's lock, which the main thread may hold while it is blocked.
void writeDirectly(int fd, std::string_view text) {
  while (fd >= 0 && !text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing more can be said
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// What the main thread and the signal watcher share to agree on who ends a run:
// whichever claims the ending first records and prints the run's end, and the
// other records and prints nothing. `mutex` guards the claim and what the
// watcher would record, and is held for moments only: never across recording,
// printing or posting, each of which can wait on something else (a stuck file
// system, an output nobody reads, a silent bus).
struct ZivuZoveCLI::RunEnding {
  enum class Ender { none, mainThread, watcher };

  RunEnding(std::filesystem::path folder, bool json, Streams streams)
      : storeFolder(std::move(folder)), jsonMode(json), outFd(fileno(streams.out)), errFd(fileno(streams.err)) {}

  platform::TimedMutex mutex;
  const std::filesystem::path storeFolder;
  const bool jsonMode;
  // The streams' descriptors, taken before the watcher starts: it writes to them
  // directly.
  const int outFd;
  const int errFd;
  // Once chosen; what the watcher records for a run it ends.
  std::optional<FlowWorkflow> workflow GUARDED_BY(mutex);
  bool dryRun GUARDED_BY(mutex) = false;
  platform::Date startedAt GUARDED_BY(mutex){};
  // The results of the steps that have ended, and the one under way.
  std::vector<FlowStepResult> finishedSteps GUARDED_BY(mutex);
  std::optional<platform::UUID> runningStep GUARDED_BY(mutex);
  std::chrono::steady_clock::time_point runningSince GUARDED_BY(mutex){};
  Ender ender GUARDED_BY(mutex) = Ender::none;  // who records and prints the run's end
  std::atomic<bool> recorded{false};            // the run's record is in the history file
  // The main thread has recorded the run's end (or said it could not) and
  // printed it; only the data-changed notice may be left.
  std::atomic<bool> ended{false};
  // The status the main thread printed, which the exit status follows.
  std::optional<FlowRunStatus> printed GUARDED_BY(mutex);
  // Stops the wait for the bus to take the data-changed notice: after a signal,
  // the command ends without it rather than wait.
  std::stop_source announcing;

  // Whether `who` is the one to end the run: the first to ask.
  bool claim(Ender who) {
    const platform::TimedMutexLock lock(mutex);
    if (ender == Ender::none) ender = who;
    return ender == who;
  }

  // Whether the main thread has ended the run, waiting for it up to `limit`.
  bool awaitEnded(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ended && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ended;
  }

  void stepChanged(const platform::UUID& step, const FlowStepExecutionState& state) {
    if (!state.as<FlowStepExecutionState::Running>()) return;
    const platform::TimedMutexLock lock(mutex);
    runningStep = step;
    runningSince = std::chrono::steady_clock::now();
  }

  void stepEnded(const FlowStepResult& result) {
    const platform::TimedMutexLock lock(mutex);
    finishedSteps.push_back(result);
    runningStep.reset();
  }

  // The run as far as it went, cancelled: the steps that ended as they ended,
  // the one under way as cancelled.
  FlowRunRecord cancelledRun() const REQUIRES(mutex) {
    std::vector<FlowStepResult> results = finishedSteps;
    const auto& steps = workflow->steps;
    const auto step = std::find_if(steps.begin(), steps.end(),
                                   [running = runningStep](const FlowActionStep& s) { return s.id == running; });
    if (step != steps.end()) {
      const auto ran = std::chrono::steady_clock::now() - runningSince;
      results.push_back(
          FlowStepResult::make({.stepID = step->id,
                                .stepName = step->name,
                                .actionSymbol = step->kind.symbolName(),
                                .succeeded = false,
                                .isDryRun = dryRun,
                                .durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(ran).count(),
                                .errorMessage = "Cancelled"}));
    }
    return FlowRunRecord::make({.workflowID = workflow->id,
                                .workflowName = workflow->name,
                                .triggerSource = "cli",
                                .isDryRun = dryRun,
                                .startedAt = startedAt,
                                .finishedAt = platform::now(),
                                .status = FlowRunStatus::cancelled,
                                .stepResults = std::move(results)});
  }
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
// after the command has to be one the command knows. After "--" every argument
// is a name, so that a workflow whose name begins with "-" can be run by it.
ZivuZoveCLI::RunOptions ZivuZoveCLI::readRunOptions(const std::vector<std::string>& rest) {
  RunOptions options;
  auto refuse = [&](std::string message) {
    if (options.misuse.empty()) options.misuse = std::move(message) + " Run `zivuzove --help`.";
  };
  bool optionsEnded = false;
  for (const auto& argument : rest) {
    const bool option = !optionsEnded && argument.starts_with("-");
    if (!option) {
      if (!options.target) {
        options.target = platform::text::trimmed(argument);
      } else {
        refuse("Unexpected argument '" + argument + "': run takes one workflow name, slug or id, and '" +
               *options.target + "' was given first.");
      }
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--dry-run") {
      options.dryRun = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument != "--json") {  // "--json" is read by the front end
      refuse("Unknown option '" + argument + "' for run; a name that begins with '-' follows '--'.");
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
  RunEnding ending(store.baseDirectory(), jsonMode, streams_);
  InterruptWatcher interrupts({.onFirstSignal = [&](int) { cancellation.request_stop(); },
                               .patience = mainThreadPatience,
                               .onOverdue = [&](int signal) { endOverdueRun(ending, signal); },
                               .deadline = endingDeadline});
  const int status = runWorkflow(store, options, ending, cancellation.get_token());
  const int signal = interrupts.stop();
  // The exit status says what the summary said: 128 + the signal for a run it
  // cancelled, and then the command ends by that signal; the run's own status
  // for one that had ended before it came.
  const platform::TimedMutexLock lock(ending.mutex);
  if (signal == 0 || (ending.printed && *ending.printed != FlowRunStatus::cancelled)) return status;
  endingSignal_ = signal;
  return 128 + signal;
}

int ZivuZoveCLI::runWorkflow(FlowPersistenceStore& store, const RunOptions& options, RunEnding& ending,
                             std::stop_token cancellation) {
  const bool jsonMode = ending.jsonMode;
  WorkflowPicker picker(options.target);
  std::size_t stored = 0;
  // A workflows file that is there but cannot be used is no empty store: the
  // command fails naming it, in its error document too.
  std::vector<FlowProblem> problems;
  store.setProblemHandler(keepingUnusable(problems));
  const bool read = store.forEachWorkflow([&](const FlowWorkflow& w) {
    ++stored;
    picker.offer(w);
  });
  store.setProblemHandler([this](const FlowProblem& problem) { warn(problem); });
  if (!problems.empty()) return unusableStore(problems, jsonMode);
  if (!read || stored == 0) return emitError("No workflows configured in ZivuZove.", jsonMode, 1);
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
    const platform::TimedMutexLock lock(ending.mutex);
    ending.workflow = workflow;
    ending.dryRun = options.dryRun;
    ending.startedAt = platform::now();
  }

  FlowRunRecord record = runOnMainThread(
      {.workflow = workflow,
       .triggerSource = "cli",
       .dryRun = options.dryRun,
       .bypassConditions = options.force,
       .cancellation = cancellation,
       .onStepStateChange = [&](const platform::UUID& step,
                                const FlowStepExecutionState& state) { ending.stepChanged(step, state); },
       .onStepResult = [&](const FlowStepResult& result) { ending.stepEnded(result); }},
      store);

  // A watcher that took the ending over records and prints the run as far as it
  // went, and ends the process; nothing is left for this thread to do.
  if (!ending.claim(RunEnding::Ender::mainThread)) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  // A failed save changes neither output nor status; the store says on standard
  // error which file could not be written and why. After a signal the record is
  // written only if that needs no wait for another process's lock. The watcher
  // learns that the record is in the file as soon as it is, before it is durable.
  const bool recorded = recordWorkflowRun(record, store, cancellation, [&] { ending.recorded = true; });
  // A signal that stopped the wait to record the run cancelled the command: the
  // summary says so, as the exit status does.
  if (!recorded && cancellation.stop_requested()) record.status = FlowRunStatus::cancelled;
  printOutcome(record, jsonMode);
  flushOutput();
  {
    const platform::TimedMutexLock lock(ending.mutex);
    ending.printed = record.status;
  }
  ending.ended = true;
  // Announced once the outcome is out: a bus that does not answer holds up its
  // own notice only, for platform::busAnswerLimit at most, or until a signal's
  // watcher finds the run ended.
  tarnkit::TarnSuiteCLIBridge::postDataChanged(tarnkit::TarnSuiteApp::zivuZove, ending.announcing.get_token());
  return endedWell(record) ? EXIT_SUCCESS : 1;
}

void ZivuZoveCLI::warnAlsoMatched(const WorkflowPicker& picker, const std::string& target) {
  // Names come from the workflows file and the target from the command line:
  // shown as every other line shows them, never sent to the terminal as they are.
  using platform::text::visibleControlCharacters;
  const FlowWorkflow& picked = *picker.picked();
  std::string others;
  bool sharedID = false;  // the id reaches the pick alone: another is reached by its name
  for (const auto& other : picker.alsoMatched()) {
    others += (others.empty() ? "'" : ", '") + visibleControlCharacters(other.name) + "'";
    // A name the pick shares byte for byte is reached by its id alone.
    if (other.id == picked.id) {
      others += " (the same id)";
      sharedID = true;
    } else if (other.name == picked.name) {
      others += " (id " + other.id.string() + ")";
    }
  }
  if (const std::size_t unnamed = picker.alsoMatchedCount() - picker.alsoMatched().size(); unnamed > 0)
    others += " and " + std::to_string(unnamed) + " more";
  std::string another;
  switch (picker.pickedMatch()) {
    case WorkflowPicker::Match::asTyped:
    case WorkflowPicker::Match::exact:
      another = sharedID ? "Give the name exactly as it is written to run another."
                : picker.pickedMatch() == WorkflowPicker::Match::asTyped
                    ? "Give the id to run another."
                    : "Give the name exactly as it is written, or the id, to run another.";
      break;
    default: another = "Give the whole name, slug or id to run another."; break;
  }
  write("Warning: '" + visibleControlCharacters(target) + "' matches more than one workflow; running the first, '" +
            visibleControlCharacters(picked.name) + "'. It also matches " + others + ". " + another + "\n",
        streams_.err);
}

void ZivuZoveCLI::printOutcome(const FlowRunRecord& record, bool jsonMode) {
  writeOutcome(record, jsonMode, [this](std::string_view piece) { write(piece, streams_.out); });
  // What a step reported beside its output (an attribute a move could not
  // keep) goes to the error stream in either mode, leaving the output as it is.
  for (const FlowStepResult& result : record.stepResults) {
    if (!result.notice) continue;
    std::string_view rest = *result.notice;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      write("Warning: " + platform::text::visibleControlCharacters(rest.substr(0, end)) + "\n", streams_.err);
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
}

void ZivuZoveCLI::writeOutcome(const FlowRunRecord& record, bool jsonMode,
                               const std::function<void(std::string_view)>& out) {
  const std::string status(platform::rawValue(record.status));
  auto summaryFor = [&](const std::string& name) {
    return "Workflow '" + name + "' finished with status " + status + " (" + std::to_string(record.durationMs) +
           " ms, " + std::to_string(record.stepResults.size()) + " step(s)).";
  };
  if (jsonMode) {
    out(jsonLine({{"ok", endedWell(record)},
                  {"workflowName", record.workflowName},
                  {"status", status},
                  {"durationMs", record.durationMs},
                  {"stepCount", static_cast<std::int64_t>(record.stepResults.size())},
                  {"summary", summaryFor(record.workflowName)}}));
    return;
  }
  // Names, outputs and errors come from workflows, scripts and servers: what a
  // terminal would take for a command is shown, not sent. An output keeps its
  // own lines, indented under its step. Each step is written as it is made: a run of many steps with
  // long outputs needs no copy of all of them at once.
  using platform::text::visibleControlCharacters;
  out(summaryFor(visibleControlCharacters(record.workflowName)) + "\n");
  for (const auto& result : record.stepResults) {
    const std::string& text = result.errorMessage ? *result.errorMessage : result.output;
    out("  [" + tagOf(result) + "] " + visibleControlCharacters(result.stepName) + ": " + underItsStep(text) + "\n");
  }
}

// The main thread is blocked somewhere it does not see the cancellation (in a
// write to a pipe nobody reads, say), or has not ended the run in time. When it
// has not begun to end the run, the run ends here as cancelled, recorded only if
// that needs no wait for another process's lock, and the process ends by the
// signal; the main thread records and prints nothing after that. When it has
// begun, it has a little longer to finish: once it has recorded and printed,
// only its data-changed notice may be left, whose wait is stopped; a main thread
// still recording or printing then is stuck, and the process ends by the
// signal. Everything here is written with write(2) alone, and the deadline ends
// the process should even that block. The data-changed notice is left out here:
// it waits on the bus.
void ZivuZoveCLI::endOverdueRun(RunEnding& ending, int signal) {
  bool claimed = false;
  std::optional<FlowRunRecord> cancelled;
  // Held for moments only; still, the watcher waits for it no longer than this.
  if (ending.mutex.try_lock_for(endingPatience)) {
    if (ending.ender == RunEnding::Ender::none) {
      ending.ender = RunEnding::Ender::watcher;
      claimed = true;
      if (ending.workflow) cancelled = ending.cancelledRun();
    }
    ending.mutex.unlock();
  }
  if (claimed) {
    if (cancelled) {
      FlowPersistenceStore history(ending.storeFolder);
      history.setProblemHandler(
          [&](const FlowProblem& problem) { writeDirectly(ending.errFd, problem.warningLine()); });
      std::stop_source noWait;
      noWait.request_stop();
      recordWorkflowRun(*cancelled, history, noWait.get_token());
      writeOutcome(*cancelled, ending.jsonMode, [&](std::string_view piece) { writeDirectly(ending.outFd, piece); });
    }
    InterruptWatcher::endProcessBy(signal);
  }
  if (ending.awaitEnded(endingPatience)) {
    ending.announcing.request_stop();
    return;  // the main thread ended the run, and ends the command
  }
  // The main thread is stuck recording or printing; its streams may be too.
  if (!ending.recorded) {
    writeDirectly(ending.errFd, FlowProblem{.file = ending.storeFolder / "run-history.json",
                                            .reason = "the command had to end before this run was written",
                                            .consequence = "This run was not recorded."}
                                    .warningLine());
  }
  InterruptWatcher::endProcessBy(signal);
}

}  // namespace zivuzove
