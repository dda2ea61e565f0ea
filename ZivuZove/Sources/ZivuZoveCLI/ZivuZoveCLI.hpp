// The `zivuzove` command: reads the command line, runs exactly one command (help,
// version, `status`, `list` or `run`), writes plain text or one line of JSON, and
// returns the exit status: 0, 1 or 2, or 128 + the first signal that ended a run.
// The process entry calls main() on the main thread and ends the process with
// that status, or by that signal (endingSignal()); tests call it in-process with
// output streams of their own. One command per object; nothing else uses this type.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <cstdio>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

class ZivuZoveCLI {
 public:
  // Where the command writes: its documents and lines to `out`, errors and the
  // store's warnings to `err`.
  struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
  };

  ZivuZoveCLI() = default;  // the process's standard output and error
  explicit ZivuZoveCLI(Streams streams) : streams_(streams) {}

  // `arguments` are the process arguments without the program path. Returns the
  // exit status once all output is written.
  int main(const std::vector<std::string>& arguments);
  // The signal that ended a run, once main() has returned; 0 when none did. The
  // process then ends by it rather than with the status, as a program that does
  // not catch it would, so that a script running the command stops too.
  int endingSignal() const { return endingSignal_; }

  // One compact line with sorted keys on the output stream.
  void printJSON(const platform::Json& value);
  // That line with its newline; empty when the value cannot be written.
  static std::string jsonLine(const platform::Json& value);

  // The error document on the output stream in JSON mode, else "Error: " and the
  // message on the error stream; returns `exitCode`.
  int emitError(const std::string& message, bool jsonMode, int exitCode);

  static std::string helpText();
  static std::string versionLine();

  // Picks the workflow a `run` target names from the workflows offered one at a
  // time in stored order, so that a store is never held decoded whole. The
  // target matches a workflow at one of three ranks, the best first: its whole
  // id or its name exactly as typed, byte for byte; its whole id or its name
  // without regard to case, or the slug of its name equal to the target's; an id
  // that begins with the target or a name that contains it, without regard to
  // case. The best rank any workflow reached wins, and within it the first in
  // stored order. An empty target matches nothing. Without a target, the first
  // enabled workflow, else the first.
  class WorkflowPicker {
   public:
    enum class Match { none, partial, exact, asTyped };
    // Another workflow the target matched as well as the pick did.
    struct AlsoMatched {
      std::string name;
      platform::UUID id;
    };

    explicit WorkflowPicker(const std::optional<std::string>& target);
    void offer(const FlowWorkflow& workflow);
    const std::optional<FlowWorkflow>& picked() const { return picked_; }
    // How the target matched the pick; none without a target.
    Match pickedMatch() const { return best_; }
    // The other workflows the target matched at the pick's rank: the first few
    // of them, and how many there were.
    const std::vector<AlsoMatched>& alsoMatched() const { return alsoMatched_; }
    std::size_t alsoMatchedCount() const { return alsoMatchedCount_; }

    static constexpr std::size_t namedMatches = 5;

   private:
    // How the target matches the workflow, when at `atLeast` or better; else none.
    Match match(const FlowWorkflow& workflow, Match atLeast) const;

    std::optional<std::string> target_;  // as typed (trimmed)
    std::string key_;                    // the target, lower-cased
    std::string targetSlug_;
    std::optional<FlowWorkflow> picked_;
    Match best_ = Match::none;
    bool settled_ = false;  // without a target: no later workflow can replace the pick
    std::vector<AlsoMatched> alsoMatched_;
    std::size_t alsoMatchedCount_ = 0;
  };

 private:
  struct RunEnding;
  struct RunOptions;

  int dispatch(const std::vector<std::string>& arguments);
  int status(FlowPersistenceStore& store, bool jsonMode);
  int list(FlowPersistenceStore& store, bool jsonMode);
  // Ends `status`, `list` or `run` when a store file they read is there but
  // cannot be used: a count of none would pass for an empty store.
  int unusableStore(const std::vector<FlowProblem>& problems, bool jsonMode);
  int run(FlowPersistenceStore& store, const std::vector<std::string>& rest, bool jsonMode);
  // The run itself, on the main thread, under a signal watcher.
  int runWorkflow(FlowPersistenceStore& store, const RunOptions& options, RunEnding& ending,
                  std::stop_token cancellation);
  static RunOptions readRunOptions(const std::vector<std::string>& rest);
  // Names on the error stream the other workflows the target matched as well as
  // the one it runs.
  void warnAlsoMatched(const WorkflowPicker& picker, const std::string& target);
  // The run's summary and step lines, or its run document.
  void printOutcome(const FlowRunRecord& record, bool jsonMode);
  // Hands the outcome to `out` a piece at a time (a step's line each), so that
  // no copy of all the step outputs is made; for printOutcome, and for the
  // signal watcher, which writes without the streams.
  static void writeOutcome(const FlowRunRecord& record, bool jsonMode,
                           const std::function<void(std::string_view)>& out);
  // Ends a run in the main thread's place when it has not ended in time after a
  // signal; on the signal watcher's thread.
  void endOverdueRun(RunEnding& ending, int signal);

  // The problem's warning line on the error stream.
  void warn(const FlowProblem& problem);
  // A problem handler that keeps in `problems` what makes a store file unusable
  // for the command (unusableStore) and warns at once of what does not.
  FlowProblemHandler keepingUnusable(std::vector<FlowProblem>& problems);
  void write(std::string_view text, std::FILE* stream);
  void printLine(const std::string& text) { write(text + "\n", streams_.out); }
  // Flushes the output; when it could not all be written, says so on the error
  // stream and turns a successful `status` into 1. A reader that closed the pipe
  // (EPIPE) has stopped reading on purpose: that is not reported.
  int finishOutput(int status);
  // Hands what is buffered of the output to the stream's file, noting a failure
  // for finishOutput.
  void flushOutput();

  Streams streams_{};
  int outputError_ = 0;  // errno of the first failed write of the output
  int endingSignal_ = 0;
};

}  // namespace zivuzove
