/*
 * Gives each group of the step palette a title in the asked language and the name of its SF
 * Symbols icon. Both functions are plain lookups over the same enumeration, so a new category
 * needs a case in each of them.
 */
#include "ZivuZoveCore/Models/FlowActionCategory.hpp"

#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

std::string localizedTitle(FlowActionCategory category, tarnkit::TarnLanguage language) {
  switch (category) {
    case FlowActionCategory::file: return detail::displayText("File", "Dosya", language);
    case FlowActionCategory::suiteIPC: return detail::displayText("Suite IPC", "Suite IPC", language);
    case FlowActionCategory::shell: return detail::displayText("Shell", "Kabuk", language);
    case FlowActionCategory::webhook: return detail::displayText("Webhook", "Webhook", language);
    case FlowActionCategory::localAI: return detail::displayText("Local AI", "Yerel AI", language);
    case FlowActionCategory::system: return detail::displayText("System", "Sistem", language);
  }
  return {};
}

std::string symbolName(FlowActionCategory category) {
  switch (category) {
    case FlowActionCategory::file: return "folder.fill";
    case FlowActionCategory::suiteIPC: return "point.3.connected.trianglepath.dotted";
    case FlowActionCategory::shell: return "terminal.fill";
    case FlowActionCategory::webhook: return "network";
    case FlowActionCategory::localAI: return "sparkles";
    case FlowActionCategory::system: return "macwindow.on.rectangle";
  }
  // Reached only by a value that is no enumerator. The switch has no default label, so a compiler
  // can warn about a category left without a symbol.
  return {};
}

}  // namespace zivuzove
