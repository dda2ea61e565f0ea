/*
 * Dispatches one command and turns its result into an exit status. The first argument selects the
 * command, which writes through write(), where the first failure on the output stream is
 * remembered until finishOutput() settles the status. The status and list commands read the store
 * through callbacks while a problem handler collects unusable files. They check that collection
 * after the last read and before the first output, so a failure never follows a partial answer.
 * WorkflowPicker, fed one workflow at a time by the run command, keeps the best match so far.
 */
#include "ZivuZoveCLI/ZivuZoveCLI.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Json/JsonStringWriter.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zivuzove {

// The command has to finish before finishOutput() flushes, since buffered text may fail to be
// written only then.
int ZivuZoveCLI::main(const std::vector<std::string>& arguments) { return finishOutput(dispatch(arguments)); }

int ZivuZoveCLI::dispatch(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    printLine(helpText());
    return EXIT_SUCCESS;
  }
  // Only the command word ignores case: "STATUS" works, while options such as "--json" are
  // compared as typed.
  const std::string command = platform::text::lowercased(arguments.front());
  // "--" ends the options, as for any Unix command: what follows is a name, even
  // "--json".
  const auto optionsEnd = std::find(arguments.begin() + 1, arguments.end(), "--");
  // Without "--", optionsEnd is the end of the arguments. So "run --json -- x" gives JSON, while
  // "run -- --json" gives plain text and looks for a workflow called "--json".
  const bool jsonMode = std::find(arguments.begin(), optionsEnd, "--json") != optionsEnd;
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());

  FlowPersistenceStore store;
  // The default handler only warns. The status, list and run commands install their own while they
  // read workflows, because there an unusable file must fail the command.
  store.setProblemHandler([this](const FlowProblem& problem) { warn(problem); });
  if (command == "-h" || command == "--help" || command == "help") {
    printLine(helpText());
  } else if (command == "-v" || command == "--version" || command == "version") {
    printLine(versionLine());
  } else if (command == "status") {
    return status(store, jsonMode);
  } else if (command == "list" || command == "ls") {
    return list(store, jsonMode);
  } else if (command == "run") {
    return run(store, rest, jsonMode);
  } else {
    // Status 2 marks a command line that cannot be understood, as for bad run options; a command
    // that was understood but failed gives 1.
    return emitError("Unknown command '" + command + "'. Run `zivuzove --help`.", jsonMode, 2);
  }
  return EXIT_SUCCESS;
}

void ZivuZoveCLI::warn(const FlowProblem& problem) { write(problem.warningLine(), streams_.err); }

FlowProblemHandler ZivuZoveCLI::keepingUnusable(std::vector<FlowProblem>& problems) {
  // The vector is captured by reference, so it must outlive the last store call made with this
  // handler.
  return [this, &problems](const FlowProblem& problem) {
    if (problem.fileStillUsed) {
      warn(problem);
    } else {
      problems.push_back(problem);
    }
  };
}

void ZivuZoveCLI::write(std::string_view text, std::FILE* stream) {
  // Cleared first, so that an errno left by some earlier call is not reported as the cause. If the
  // failure sets none, EIO stands in, because 0 in outputError_ means no failure.
  errno = 0;
  // Only the output stream counts towards the exit status, and the first error is kept because
  // later ones are often just its consequences. A failed warning on the error stream is ignored.
  if (std::fwrite(text.data(), 1, text.size(), stream) < text.size() && stream == streams_.out && outputError_ == 0)
    outputError_ = errno != 0 ? errno : EIO;
}

void ZivuZoveCLI::flushOutput() {
  errno = 0;
  if (std::fflush(streams_.out) != 0 && outputError_ == 0) outputError_ = errno != 0 ? errno : EIO;
}

int ZivuZoveCLI::finishOutput(int status) {
  flushOutput();
  if (outputError_ == 0 || outputError_ == EPIPE) return status;
  write("Error: The output could not be written: " + std::string(std::strerror(outputError_)) + ".\n", streams_.err);
  // A command that had already failed keeps its own status, so a 2 for misuse stays 2.
  return status == EXIT_SUCCESS ? 1 : status;
}

void ZivuZoveCLI::printJSON(const platform::Json& value) { write(jsonLine(value), streams_.out); }

std::string ZivuZoveCLI::jsonLine(const platform::Json& value) {
  std::string line;
  try {
    line = platform::writeJson(value, platform::JsonStyle::compact);
  } catch (const std::exception&) {
    return {};  // a document that cannot be written is not printed
  }
  // Checks the finished line as a whole: one badly encoded string drops the document instead of
  // sending a reader broken JSON.
  if (!platform::text::isValidUTF8(line)) return {};
  return line + "\n";
}

int ZivuZoveCLI::emitError(const std::string& message, bool jsonMode, int exitCode) {
  if (jsonMode) {
    printJSON({{"ok", false}, {"error", message}, {"summary", message}});
  } else {
    write("Error: " + platform::text::visibleControlCharacters(message) + "\n", streams_.err);
  }
  return exitCode;
}

std::string ZivuZoveCLI::helpText() {
  return "ZivuZove CLI (tarnflow) \u2014 Headless Workflow Automation Engine\n"
         "\n"
         "USAGE:\n"
         "  tarnflow status [--json]\n"
         "  tarnflow list [--json]\n"
         "  tarnflow run [workflow-name|slug|id] [--dry-run] [--force] [--json]\n"
         "  tarnflow run [--dry-run] [--force] [--json] -- workflow-name|slug|id\n"
         "  tarnflow --version";
}

std::string ZivuZoveCLI::versionLine() {
  auto version = tarnkit::TarnAppVersion::current(platform::Bundle::main(), "1.0.0", "100");
  return "zivuzove " + version.detailedDisplay() + " (Tarnhouse Headless Automation CLI)";
}

int ZivuZoveCLI::unusableStore(const std::vector<FlowProblem>& problems, bool jsonMode) {
  std::string message;
  for (const auto& problem : problems) {
    // What the store falls back to does not happen here: the command fails.
    const FlowProblem unusable{
        .file = problem.file, .reason = problem.reason, .consequence = "The file is left unchanged."};
    message += (message.empty() ? "" : " ") + unusable.description();
  }
  // Named on the error stream in JSON mode too, for the person behind the script.
  if (jsonMode) emitError(message, false, 1);
  return emitError(message, jsonMode, 1);
}

int ZivuZoveCLI::status(FlowPersistenceStore& store, bool jsonMode) {
  std::vector<FlowProblem> problems;
  store.setProblemHandler(keepingUnusable(problems));
  std::int64_t total = 0;
  std::int64_t enabled = 0;
  store.forEachWorkflow([&](const FlowWorkflow& w) {
    ++total;
    if (w.isEnabled) ++enabled;
  });
  // Read before the problems are checked, so that an unusable history file also fails the command
  // instead of counting as zero runs.
  const auto runs = static_cast<std::int64_t>(store.historyCount());
  if (!problems.empty()) return unusableStore(problems, jsonMode);
  const std::string summary = "ZivuZove: " + std::to_string(total) + " workflow(s) (" + std::to_string(enabled) +
                              " enabled), " + std::to_string(runs) + " recorded run(s).";
  if (jsonMode) {
    printJSON({{"ok", true},
               {"totalWorkflows", total},
               {"enabledWorkflows", enabled},
               {"historyCount", runs},
               {"summary", summary}});
  } else {
    printLine(summary);
  }
  return EXIT_SUCCESS;
}

// Lists are built as text one workflow at a time: a store of many thousands is
// never held decoded, nor as one JSON tree.
int ZivuZoveCLI::list(FlowPersistenceStore& store, bool jsonMode) {
  std::vector<FlowProblem> problems;
  store.setProblemHandler(keepingUnusable(problems));
  std::size_t count = 0;
  // Holds either comma-joined JSON objects or finished text lines, kept back until the whole store
  // has been read without a problem.
  std::string items;
  store.forEachWorkflow([&](const FlowWorkflow& w) {
    const std::string slug = FlowTemplateEngine::slugify(w.name);
    if (jsonMode) {
      // {"id", "isEnabled", "name", "slug", "stepCount"}, as writeJson orders them.
      items += count > 0 ? ",{\"id\":" : "{\"id\":";
      platform::appendJsonString(items, w.id.string());
      items += w.isEnabled ? ",\"isEnabled\":true,\"name\":" : ",\"isEnabled\":false,\"name\":";
      platform::appendJsonString(items, w.name);
      items += ",\"slug\":";
      platform::appendJsonString(items, slug);
      items += ",\"stepCount\":" + std::to_string(w.steps.size()) + "}";
    } else {
      items += std::string("[") + (w.isEnabled ? "ON " : "OFF") + "] " +
               platform::text::visibleControlCharacters(w.name) + " (" + slug + ") \u2014 " +
               std::to_string(w.steps.size()) + " step(s)\n";
    }
    ++count;
  });
  if (!problems.empty()) return unusableStore(problems, jsonMode);
  const std::string summary = std::to_string(count) + " workflow(s) configured.";
  if (jsonMode) {
    // The keys in the writer's sorted order, "workflows" last.
    std::string head =
        platform::writeJson({{"count", static_cast<std::int64_t>(count)}, {"ok", true}, {"summary", summary}});
    // Reopens the finished object by replacing its closing brace. For two workflows, the end of
    // {"count":2,"ok":true,"summary":"..."} becomes a comma, then "workflows":[ and the items
    // follow, and "]}" closes both. This relies on the writer ending with the brace and no
    // newline.
    head.back() = ',';
    head += "\"workflows\":[";
    write(head, streams_.out);
    write(items, streams_.out);
    printLine("]}");
    return EXIT_SUCCESS;
  }
  if (count == 0) {
    printLine("No workflows saved in ZivuZove.");
    return EXIT_SUCCESS;
  }
  write(items, streams_.out);
  return EXIT_SUCCESS;
}

ZivuZoveCLI::WorkflowPicker::WorkflowPicker(const std::optional<std::string>& target) : target_(target) {
  // Without a target the key and slug stay empty; offer() then never calls match(), which
  // dereferences the target.
  if (!target) return;
  key_ = platform::text::lowercased(*target);
  targetSlug_ = FlowTemplateEngine::slugify(*target);
}

void ZivuZoveCLI::WorkflowPicker::offer(const FlowWorkflow& workflow) {
  if (settled_) return;
  if (!target_) {
    // The first workflow is only a fallback until an enabled one comes. With A off, B off, C on
    // and D on, A is picked, B is passed over, C replaces A and settles the choice, and D is
    // ignored.
    if (workflow.isEnabled || !picked_) picked_ = workflow;
    settled_ = workflow.isEnabled;
    return;
  }
  // The best rank so far is the floor, so match() can skip weaker comparisons. With target "back",
  // "Backup" is picked as partial, "Feedback" is noted beside it, then "Back" matches exactly,
  // replaces the pick and clears the notes.
  const Match found = match(workflow, best_ == Match::none ? Match::partial : best_);
  if (found == Match::none) return;
  if (found > best_) {
    picked_ = workflow;
    best_ = found;
    alsoMatched_.clear();
    alsoMatchedCount_ = 0;
    return;
  }
  // Reached only at a rank equal to the pick's. Names stop at namedMatches but the count goes on:
  // with eight others, five are named and three remain as a number.
  if (alsoMatched_.size() < namedMatches) alsoMatched_.push_back({.name = workflow.name, .id = workflow.id});
  ++alsoMatchedCount_;
}

// Tests run from the strongest rank down, and each floor check returns before the lower-casing or
// searching that could only find a weaker match.
ZivuZoveCLI::WorkflowPicker::Match ZivuZoveCLI::WorkflowPicker::match(const FlowWorkflow& workflow,
                                                                      Match atLeast) const {
  // An empty target would be a prefix of every id and a part of every name.
  if (target_->empty()) return Match::none;
  const std::string id = workflow.id.string();
  if (workflow.name == *target_ || id == *target_) return Match::asTyped;
  if (atLeast > Match::exact) return Match::none;
  const std::string lowerID = platform::text::lowercased(id);
  const std::string name = platform::text::lowercased(workflow.name);
  if (lowerID == key_ || name == key_) return Match::exact;
  // A target with no slug at all ("!!!") must not pick a workflow whose name has
  // none either.
  if (!targetSlug_.empty() && FlowTemplateEngine::slugify(workflow.name) == targetSlug_) return Match::exact;
  if (atLeast > Match::partial) return Match::none;
  // An id counts only from its beginning, a name anywhere within it.
  if (lowerID.starts_with(key_) || name.find(key_) != std::string::npos) return Match::partial;
  return Match::none;
}

}  // namespace zivuzove
