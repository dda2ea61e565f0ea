// The `zivuzove` command: reads the command line, runs exactly one command (help,
// version, `status`, `list` or `run`), writes plain text or one line of JSON, and
// ends the process with exit status 0, 1 or 2. The process entry calls main() on
// the main thread; nothing else uses this type.
#pragma once

#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zivuzove {

class ZivuZoveCLI {
 public:
  // `arguments` are the process arguments without the program path. Returns
  // normally (exit status 0) when the command succeeds; every failure ends the
  // process from inside with status 1 or 2.
  static void main(const std::vector<std::string>& arguments);

  // One compact line with sorted keys on standard output.
  static void printJSON(const platform::Json& value);

  // The error document on standard output in JSON mode, else "Error: " and the
  // message on standard error; then ends the process with `exitCode`.
  [[noreturn]] static void emitError(const std::string& message, bool jsonMode, int exitCode);

  // Ends the process with `status` once its output is out. Nothing the command
  // holds needs tearing down by then (its files are written and synced), so it
  // leaves without running destructors, which would only cost time.
  [[noreturn]] static void finish(int status);

  static std::string helpText();
  static std::string versionLine();

  // Picks the workflow a `run` target names from the workflows offered one at a
  // time in stored order, so that a store is never held decoded whole: the first
  // whose id begins with the target, whose name equals it, whose slug equals its
  // slug, or whose name contains it, all without regard to case. Without a
  // target, the first enabled workflow, else the first.
  class WorkflowPicker {
   public:
    explicit WorkflowPicker(const std::optional<std::string>& target);
    void offer(const FlowWorkflow& workflow);
    const std::optional<FlowWorkflow>& picked() const { return picked_; }

   private:
    bool matches(const FlowWorkflow& workflow) const;

    std::optional<std::string> key_;  // the target, lower-cased
    std::string targetSlug_;
    std::optional<FlowWorkflow> picked_;
    bool settled_ = false;  // no later workflow can replace the pick
  };

 private:
  static void status(FlowPersistenceStore& store, bool jsonMode);
  static void list(FlowPersistenceStore& store, bool jsonMode);
  static void run(FlowPersistenceStore& store, const std::vector<std::string>& rest, bool jsonMode);
};

}  // namespace zivuzove
