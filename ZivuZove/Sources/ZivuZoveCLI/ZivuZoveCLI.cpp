#include "ZivuZoveCLI/ZivuZoveCLI.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zivuzove {
namespace {

void printLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

void ZivuZoveCLI::main(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    printLine(helpText());
    return;
  }
  const std::string command = platform::text::lowercased(arguments.front());
  const bool jsonMode = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());

  FlowPersistenceStore store;
  if (command == "-h" || command == "--help" || command == "help") {
    printLine(helpText());
  } else if (command == "-v" || command == "--version" || command == "version") {
    printLine(versionLine());
  } else if (command == "status") {
    status(store, jsonMode);
  } else if (command == "list" || command == "ls") {
    list(store, jsonMode);
  } else if (command == "run") {
    run(store, rest, jsonMode);
  } else {
    emitError("Unknown command '" + command + "'. Run `zivuzove --help`.", jsonMode, 2);
  }
}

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

void ZivuZoveCLI::emitError(const std::string& message, bool jsonMode, int exitCode) {
  if (jsonMode) {
    printJSON({{"ok", false}, {"error", message}, {"summary", message}});
  } else {
    std::string text = "Error: " + message + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(exitCode);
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

void ZivuZoveCLI::status(FlowPersistenceStore& store, bool jsonMode) {
  const auto workflows = store.loadWorkflows().value_or(std::vector<FlowWorkflow>{});
  const auto history = store.loadHistory();
  const auto total = static_cast<std::int64_t>(workflows.size());
  const auto enabled = static_cast<std::int64_t>(
      std::count_if(workflows.begin(), workflows.end(), [](const FlowWorkflow& w) { return w.isEnabled; }));
  const auto runs = static_cast<std::int64_t>(history.size());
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
}

void ZivuZoveCLI::list(FlowPersistenceStore& store, bool jsonMode) {
  const auto workflows = store.loadWorkflows().value_or(std::vector<FlowWorkflow>{});
  const std::string summary = std::to_string(workflows.size()) + " workflow(s) configured.";
  if (jsonMode) {
    platform::Json items = platform::Json::array();
    for (const auto& w : workflows) {
      items.push_back({{"id", w.id.string()},
                       {"name", w.name},
                       {"slug", FlowTemplateEngine::slugify(w.name)},
                       {"isEnabled", w.isEnabled},
                       {"stepCount", static_cast<std::int64_t>(w.steps.size())}});
    }
    printJSON({{"ok", true},
               {"count", static_cast<std::int64_t>(workflows.size())},
               {"summary", summary},
               {"workflows", std::move(items)}});
    return;
  }
  if (workflows.empty()) {
    printLine("No workflows saved in ZivuZove.");
    return;
  }
  std::string out;
  for (const auto& w : workflows) {
    out += std::string("[") + (w.isEnabled ? "ON " : "OFF") + "] " + w.name + " (" +
           FlowTemplateEngine::slugify(w.name) + ") \u2014 " + std::to_string(w.steps.size()) + " step(s)\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

std::optional<std::size_t> ZivuZoveCLI::chooseWorkflow(const std::vector<FlowWorkflow>& workflows,
                                                       const std::optional<std::string>& target) {
  if (workflows.empty()) return std::nullopt;
  if (!target || target->empty()) {
    for (std::size_t i = 0; i < workflows.size(); ++i)
      if (workflows[i].isEnabled) return i;
    return 0;
  }
  const std::string key = platform::text::lowercased(*target);
  const std::string targetSlug = FlowTemplateEngine::slugify(*target);
  for (std::size_t i = 0; i < workflows.size(); ++i) {
    const auto& w = workflows[i];
    const std::string name = platform::text::lowercased(w.name);
    if (platform::text::lowercased(w.id.string()).starts_with(key)) return i;
    if (name == key) return i;
    // A target with no slug at all ("!!!") must not pick a workflow whose name has
    // none either.
    if (!targetSlug.empty() && FlowTemplateEngine::slugify(w.name) == targetSlug) return i;
    if (name.find(key) != std::string::npos) return i;
  }
  return std::nullopt;
}

}  // namespace zivuzove
