// The page on writing workflows.json by hand is the only way to author a
// workflow here, so every example on it must read as what it claims to be, and
// the whole-file example must run.
#include "Platform/Json/Json.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;

struct Example {
  std::string type;  // the word after "json" on the opening fence
  std::string text;
  int line = 0;
};

std::vector<Example> jsonExamples(const std::string& markdown) {
  std::vector<Example> out;
  std::istringstream in(markdown);
  std::string line;
  int number = 0;
  Example* open = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (open == nullptr && line.starts_with("```json")) {
      out.push_back({.type = line.size() > 8 ? line.substr(8) : "", .text = {}, .line = number});
      open = &out.back();
    } else if (open != nullptr && line.starts_with("```")) {
      open = nullptr;
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
  }
  return out;
}

TEST(WorkflowFormatDoc, EveryExampleReadsAndEveryStepKindHasOne) {
  const fs::path page = fs::path(ZIVUZOVE_SOURCE_ROOT) / "docs" / "workflow-format.md";
  const auto examples = jsonExamples(testsupport::readText(page));
  ASSERT_FALSE(examples.empty());

  std::set<std::string> stepKinds;
  std::string wholeFile;
  for (const auto& example : examples) {
    SCOPED_TRACE("workflow-format.md line " + std::to_string(example.line) + " (" + example.type + ")");
    try {
      const platform::Json json = platform::parseJson(example.text);
      if (example.type == "workflows") {
        EXPECT_FALSE(platform::decodeJson<std::vector<FlowWorkflow>>(json).empty());
        wholeFile = example.text;
      } else if (example.type == "trigger") {
        FlowTrigger::fromJSON(json);
      } else if (example.type == "conditionGroup") {
        FlowConditionGroup::fromJSON(json);
      } else if (example.type == "step") {
        EXPECT_TRUE(stepKinds.insert(std::string(FlowActionStep::fromJSON(json).kind.caseName())).second)
            << "a second example of one kind";
      } else {
        ADD_FAILURE() << "an example whose type the test does not know: '" << example.type << "'";
      }
    } catch (const platform::JsonDecodeError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(stepKinds.size(), std::variant_size_v<FlowActionKind::Value>);

  // The whole-file example, as the page says, runs from the command line.
  ASSERT_FALSE(wholeFile.empty());
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  const fs::path store = home.dataHome() / "Tarnhouse" / "ZivuZove";
  testsupport::writeText(store / "workflows.json", wholeFile);
  const auto result = tarnkit::TarnProcessRunner::run(
      {.executable = ZIVUZOVE_EXECUTABLE, .arguments = {"run", "tidy-reports"}, .workingDirectory = home.home()});
  EXPECT_EQ(result.exitCode, 0) << result.stdout << result.stderr;
  EXPECT_EQ(result.stderr, "");
  EXPECT_TRUE(fs::is_directory(home.home() / "Reports")) << result.stdout;
}

}  // namespace
}  // namespace zivuzove
