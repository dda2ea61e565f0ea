// Shell steps as people write them (Tests/Fixtures/shell-steps.txt) bind with
// any text where their placeholders stand: the checker refuses only where a
// shell may read the value as code, and the steps that it refuses for a
// reading it cannot be sure of are listed here with the reason.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zivuzove {
namespace {

struct EverydayStep {
  std::string name;
  std::string script;
};

std::vector<EverydayStep> everydaySteps() {
  std::ifstream in(std::string(ZIVUZOVE_TEST_FIXTURES) + "/shell-steps.txt");
  std::vector<EverydayStep> steps;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("### ")) {
      steps.push_back({line.substr(4), {}});
    } else if (!steps.empty()) {
      steps.back().script += (steps.back().script.empty() ? "" : "\n") + line;
    }
  }
  return steps;
}

// A context in which every text placeholder holds `text` and every numeric
// one a number.
FlowExecutionContext everydayContext(const std::string& text) {
  FlowExecutionContext c;
  c.now = platform::now();
  c.workflowName = text;
  c.file = FlowFileMetadata::make({.path = "/home/ana/" + text, .name = text, .sizeBytes = 2048});
  c.clipboardText = text;
  c.previousOutput = text;
  c.aiOutput = text;
  c.stepOutputs["fetch"] = text;
  c.environment = {{"HOME", text}, {"USER", text}, {"NUM_LINES", "20"}, {"NUM_COUNT", "3"}};
  c.counter = 3;
  return c;
}

// Text that people's values hold: blanks, quotes, "$", backquotes, globs,
// operators, line breaks, and letters and dashes beyond ASCII.
const char* const everydayTexts[] = {
    "My Documents/Q3 report (final) & notes.pdf",
    "https://example.com/search?q=a+b&page=2#top",
    "It's \"done\": 100% of $5, see `man sh` & (maybe) *.txt; ok?",
    "first line\nsecond line",
    "Ödeme 2024 – özet.txt",
};

// Steps refused for every text above because the checker cannot be sure how a
// shell reads them, each with the reason.
const std::map<std::string, const char*> refusedSteps = {
    {"variable-command", "the command's name is computed at run time: it may be eval"},
    {"variable-command-unquoted", "the command's name is computed at run time: it may be eval"},
};

TEST(FlowShellEverydaySteps, AnyTextBindsWhereThePlaceIsData) {
  const auto steps = everydaySteps();
  ASSERT_GT(steps.size(), 100u) << "the fixture was not read";
  auto tz = currentTimeZone();
  const FlowShellFamily families[] = {FlowShellFamily::bash, FlowShellFamily::zsh,  FlowShellFamily::ksh93,
                                      FlowShellFamily::mksh, FlowShellFamily::posh, FlowShellFamily::yash,
                                      FlowShellFamily::dash, FlowShellFamily::ash,  FlowShellFamily::sh};
  // Each refused step with the number of its binds refused, and the first reason.
  std::map<std::string, std::pair<std::size_t, std::string>> refused;
  std::size_t refusals = 0;
  for (const EverydayStep& step : steps) {
    for (FlowShellFamily family : families) {
      for (const char* text : everydayTexts) {
        try {
          FlowShellTemplate::bind(step.script, everydayContext(text), *tz, family);
        } catch (const FlowExecutionError& error) {
          ++refusals;
          auto& [count, reason] = refused[step.name];
          if (count++ == 0)
            reason = "(family " + std::to_string(static_cast<int>(family)) + "): " + error.description();
        }
      }
    }
  }
  const std::size_t bindsPerStep = std::size(families) * std::size(everydayTexts);
  for (const auto& [name, refusal] : refused) {
    std::cout << "refused: " << name << ", " << refusal.first << " of " << bindsPerStep << " binds " << refusal.second
              << "\n";
  }
  std::cout << "everyday steps: " << refused.size() << " of " << steps.size() << " refused, " << refusals << " of "
            << steps.size() * bindsPerStep << " binds\n";
  std::set<std::string> listed;
  for (const auto& [name, reason] : refusedSteps) listed.insert(name);
  std::set<std::string> refusedNames;
  for (const auto& [name, refusal] : refused) refusedNames.insert(name);
  EXPECT_EQ(refusedNames, listed);
}

}  // namespace
}  // namespace zivuzove
