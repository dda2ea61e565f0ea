/*
 * Builds the one-line text of a problem and delivers it, through the installed handler or else to
 * standard error.
 */
#include "ZivuZoveCore/Services/FlowProblem.hpp"

#include "Platform/Text/Text.hpp"

#include <cstdio>

namespace zivuzove {

std::string FlowProblem::description() const {
  // A reason that already ends in a period gets only a space, so the line never shows two periods
  // there.
  return file.string() + ": " + reason + (reason.ends_with('.') ? " " : ". ") + consequence;
}

std::string FlowProblem::warningLine() const {
  return "Warning: " + platform::text::visibleControlCharacters(description()) + "\n";
}

void reportProblem(const FlowProblemHandler& handler, const FlowProblem& problem) {
  if (handler) {
    handler(problem);
    return;
  }
  const std::string line = problem.warningLine();
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zivuzove
