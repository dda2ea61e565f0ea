#include "ZivuZoveCLI/ZivuZoveCLI.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Json/JsonStringWriter.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zivuzove {

int ZivuZoveCLI::main(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    printLine(helpText());
    return EXIT_SUCCESS;
  }
  const std::string command = platform::text::lowercased(arguments.front());
  const bool jsonMode = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());

  FlowPersistenceStore store;
  store.setProblemHandler([this](const FlowStoreProblem& problem) { warn(problem); });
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
    return emitError("Unknown command '" + command + "'. Run `zivuzove --help`.", jsonMode, 2);
  }
  return EXIT_SUCCESS;
}

void ZivuZoveCLI::warn(const FlowStoreProblem& problem) {
  write("Warning: " + problem.description() + "\n", streams_.err);
}

void ZivuZoveCLI::write(std::string_view text, std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); }

void ZivuZoveCLI::printJSON(const platform::Json& value) {
  std::string line;
  try {
    line = platform::writeJson(value, platform::JsonStyle::compact);
  } catch (const std::exception&) {
    return;  // a document that cannot be written is not printed
  }
  if (!platform::text::isValidUTF8(line)) return;
  printLine(line);
}

int ZivuZoveCLI::emitError(const std::string& message, bool jsonMode, int exitCode) {
  if (jsonMode) {
    printJSON({{"ok", false}, {"error", message}, {"summary", message}});
  } else {
    write("Error: " + message + "\n", streams_.err);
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
         "  tarnflow --version";
}

std::string ZivuZoveCLI::versionLine() {
  auto version = tarnkit::TarnAppVersion::current(platform::Bundle::main(), "1.0.0", "100");
  return "zivuzove " + version.detailedDisplay() + " (Tarnhouse Headless Automation CLI)";
}

int ZivuZoveCLI::status(FlowPersistenceStore& store, bool jsonMode) {
  std::int64_t total = 0;
  std::int64_t enabled = 0;
  if (!store.forEachWorkflow([&](const FlowWorkflow& w) {
        ++total;
        if (w.isEnabled) ++enabled;
      })) {
    total = enabled = 0;
  }
  const auto runs = static_cast<std::int64_t>(store.historyCount());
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
  std::size_t count = 0;
  std::string items;
  const bool read = store.forEachWorkflow([&](const FlowWorkflow& w) {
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
      items += std::string("[") + (w.isEnabled ? "ON " : "OFF") + "] " + w.name + " (" + slug + ") \u2014 " +
               std::to_string(w.steps.size()) + " step(s)\n";
    }
    ++count;
  });
  if (!read) {
    count = 0;
    items.clear();
  }
  const std::string summary = std::to_string(count) + " workflow(s) configured.";
  if (jsonMode) {
    // The keys in the writer's sorted order, "workflows" last.
    std::string head =
        platform::writeJson({{"count", static_cast<std::int64_t>(count)}, {"ok", true}, {"summary", summary}});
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

ZivuZoveCLI::WorkflowPicker::WorkflowPicker(const std::optional<std::string>& target) {
  if (!target || target->empty()) return;
  key_ = platform::text::lowercased(*target);
  targetSlug_ = FlowTemplateEngine::slugify(*target);
}

void ZivuZoveCLI::WorkflowPicker::offer(const FlowWorkflow& workflow) {
  if (settled_) return;
  if (!key_) {
    if (workflow.isEnabled || !picked_) picked_ = workflow;
    settled_ = workflow.isEnabled;
  } else if (matches(workflow)) {
    picked_ = workflow;
    settled_ = true;
  }
}

bool ZivuZoveCLI::WorkflowPicker::matches(const FlowWorkflow& workflow) const {
  if (platform::text::lowercased(workflow.id.string()).starts_with(*key_)) return true;
  const std::string name = platform::text::lowercased(workflow.name);
  if (name == *key_) return true;
  // A target with no slug at all ("!!!") must not pick a workflow whose name has
  // none either.
  if (!targetSlug_.empty() && FlowTemplateEngine::slugify(workflow.name) == targetSlug_) return true;
  return name.find(*key_) != std::string::npos;
}

}  // namespace zivuzove
