#include "ZivuZoveCore/Services/FlowProblem.hpp"

#include <cstdio>

namespace zivuzove {

std::string FlowProblem::description() const {
  return file.string() + ": " + reason + (reason.ends_with('.') ? " " : ". ") + consequence;
}

void reportProblem(const FlowProblemHandler& handler, const FlowProblem& problem) {
  if (handler) {
    handler(problem);
    return;
  }
  const std::string line = "Warning: " + problem.description() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zivuzove
