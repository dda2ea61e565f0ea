// What a shell step says when a value ends up as the command a line runs: a
// command name computed at run time leaves every variable possibly numeric,
// but the refusal names the command the value becomes.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include "EngineTestSupport.hpp"
#include "Platform/Text/Text.hpp"
#include "ShellTestSupport.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zivuzove {
namespace {

using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
using Place = Refusal::Place;
using Family = FlowShellFamily;

std::optional<FlowExecutionError> quotedAgainRefusalOf(const std::string& script, const std::string& value,
                                                       Family family) {
  return shelltest::bindingError(script, value, family);
}

TEST(FlowShellQuotedAgain, AValueRunAsTheCommandIsRefusedAsACommand) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  struct Case {
    Family family;
    const char* script;
  } cases[] = {
      {Family::bash, "cmd={{clipboard}}; $cmd"},  {Family::bash, "cmd={{clipboard}}\n$cmd --verbose"},
      {Family::dash, "cmd={{clipboard}}; $cmd"},  {Family::mksh, "cmd={{clipboard}}; $cmd"},
      {Family::ksh93, "cmd={{clipboard}}; $cmd"},
  };
  for (const Case& tc : cases) {
    for (const char* value : {"touch M", "a[$(touch M)]", "x; touch M"}) {
      const auto error = quotedAgainRefusalOf(tc.script, value, tc.family);
      ASSERT_TRUE(error.has_value()) << tc.script << " with " << value;
      const Refusal* refusal = error->get<Refusal>();
      ASSERT_NE(refusal, nullptr) << tc.script;
      EXPECT_TRUE(refusal->place == Place::command || refusal->place == Place::commandName)
          << tc.script << " with " << value << ": " << error->description();
      EXPECT_EQ(error->description().find("arithmetic"), std::string::npos) << error->description();
    }
  }
}

// A variable that really is numeric and is run as well: the value is refused
// either way, and the command is what is named.
TEST(FlowShellQuotedAgain, ANumericVariableRunAsTheCommandIsNamedAsTheCommand) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  const auto error = quotedAgainRefusalOf("cmd={{clipboard}}; $cmd; echo $((cmd + 1))", "touch M", Family::bash);
  ASSERT_TRUE(error.has_value());
  const Refusal* refusal = error->get<Refusal>();
  ASSERT_NE(refusal, nullptr);
  EXPECT_TRUE(refusal->place == Place::command || refusal->place == Place::commandName) << error->description();
}

// Where a value is only evaluated as a number, that is still what is named.
TEST(FlowShellQuotedAgain, ArithmeticAloneIsStillNamedAsArithmetic) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  const auto error = quotedAgainRefusalOf("n={{clipboard}}; echo $((n + 1))", "a[$(touch M)]", Family::bash);
  ASSERT_TRUE(error.has_value());
  const Refusal* refusal = error->get<Refusal>();
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->place, Place::arithmetic) << error->description();
}

}  // namespace
}  // namespace zivuzove
