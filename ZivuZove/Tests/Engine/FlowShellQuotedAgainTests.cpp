// What a shell step says when a value ends up as the command a line runs: a
// command name computed at run time leaves every variable possibly numeric,
// but the refusal names the command the value becomes. And code that the
// same shell reads again: a value quoted there as one word for that shell
// ("${v@Q}", zsh's "${(q)v}", "$(printf %q "$v")") is data, and the same
// text read by another shell, or inside "…", is not.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include "EngineTestSupport.hpp"
#include "Platform/Text/Text.hpp"
#include "ShellTestSupport.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// Values a user's text holds, and text that looks like shell code: each
// spelling must give the value back unchanged in the shells that have it.
// (Bytes that are no UTF-8 reach no step as a value: the clipboard's text is
// UTF-8.)
const char* const quotedValues[] = {
    "my file.txt",
    "it's \"q\" \\ `touch M` $(touch M) !x !!",
    "line1\nline2\tend",
    "\x01\x1b[1m\x7f",
    "",
    "\\",
    "*",
    "-n",
    "x'; touch M; '",
    "$'touch M'",
};

class FlowShellQuotedAgainInShell : public shelltest::InShell {};

TEST_P(FlowShellQuotedAgainInShell, AValueQuotedForTheSameShellIsTheValueThere) {
  using enum FlowShellFamily;
  struct Row {
    std::vector<Family> families;
    const char* script;
  } rows[] = {
      {{bash, mksh}, "v={{clipboard}}; eval \"printf '[%s]\\n' ${v@Q}\""},
      {{bash, mksh}, "v={{clipboard}}; eval \"x=${v@Q}\"; printf '[%s]\\n' \"$x\""},
      {{bash, mksh}, "v={{clipboard}}; trap \"printf '[%s]\\n' ${v@Q}\" EXIT"},
      {{bash, mksh}, "f() { eval \"printf '[%s]\\n' ${1@Q}\"; }; f {{clipboard}}"},
      {{bash, mksh}, "v={{clipboard}}; eval \"printf '[%s]\\n' \\\"\\$(printf '%s' ${v@Q})\\\"\" | cat"},
      {{zsh}, "v={{clipboard}}; eval \"printf '[%s]\\n' ${(q)v}\""},
      {{zsh}, "v={{clipboard}}; eval \"printf '[%s]\\n' ${(qq)v}\""},
      {{zsh}, "v={{clipboard}}; eval \"printf '[%s]\\n' ${(q-)v}\""},
      {{zsh}, "v={{clipboard}}; eval \"printf '[%s]\\n' ${(q+)v}\""},
      {{zsh}, "v={{clipboard}}; eval printf \"'[%s]\\n'\" ${(q)v}"},
      {{bash, ksh93, zsh, mksh}, "v={{clipboard}}; eval \"printf '[%s]\\n' $(printf %q \"$v\")\""},
      {{bash, ksh93, zsh, mksh}, "v={{clipboard}}; eval \"y=$(printf '%q' \"$v\")\"; printf '[%s]\\n' \"$y\""},
  };
  std::vector<Output> cases;
  for (const Row& row : rows) {
    for (const char* value : quotedValues) {
      cases.push_back({row.families, row.script, value, nullptr});
    }
  }
  std::vector<std::string> expected;
  for (const Output& tc : cases) expected.push_back("[" + std::string(tc.value) + "]\n");
  for (std::size_t k = 0; k < cases.size(); ++k) cases[k].expected = expected[k].c_str();
  expectOutputs(cases);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "M"));
}

// Each row runs the marker when the script is run with the value as it
// stands, and the binder refuses it: the quoted form is read by another
// shell (dash reads no "$'…'", and the stand-ins for ssh and su hand the line
// to sh), or inside "…" of the text read again, where its quotes are plain
// characters, or after a "$" there, which makes them "$'…'" with escapes of
// its own.
TEST_P(FlowShellQuotedAgainInShell, AnotherReaderOrQuotesAroundTheQuotedFormAreRefused) {
  using enum FlowShellFamily;
  shelltest::writeRemoteStandIns(dir_.path());
  const char* const control = "\x01'; touch M; #";
  struct Row {
    std::vector<Family> families;
    const char* script;
    const char* value;
  } rows[] = {
      {{bash}, "v={{clipboard}}; sh -c \"echo ${v@Q}\"", control},
      {{bash}, "v={{clipboard}}; sh -c \"echo $(printf %q \"$v\")\"", control},
      {{bash}, "v={{clipboard}}; PATH=\"$PWD/bin:$PATH\"; ssh host \"echo ${v@Q}\"", control},
      {{bash}, "v={{clipboard}}; PATH=\"$PWD/bin:$PATH\"; su -c \"echo ${v@Q}\" nobody", control},
      {{zsh}, "v={{clipboard}}; sh -c \"echo ${(q+)v}\"", control},
      {{bash, mksh}, "v={{clipboard}}; eval \"echo \\\"${v@Q}\\\"\"", "$(touch M)"},
      {{bash, mksh}, "v={{clipboard}}; eval \"x=\\\"${v@Q}\\\"\"", "$(touch M)"},
      {{zsh}, "v={{clipboard}}; eval \"echo \\\"${(q-)v}\\\"\"", "$(touch M)"},
      {{bash, ksh93, mksh}, "v={{clipboard}}; eval \"echo \\\"$(printf %q \"$v\")\\\"\"", "\x01$(touch M)"},
      {{bash, mksh}, "v={{clipboard}}; eval \"${v@Q} M\"", "touch"},
      {{bash, mksh}, "v={{clipboard}}; eval \"echo \\$${v@Q}\"", "\\'; touch M; #"},
  };
  std::size_t ran = 0;
  for (const Row& row : rows) {
    if (std::ranges::find(row.families, family_) == row.families.end()) continue;
    ++ran;
    std::string byHand = row.script;
    byHand.replace(byHand.find("{{clipboard}}"), 13, "\"$V\"");
    std::filesystem::remove(dir_ / "M");
    const auto result = shelltest::runUntil(shell_, byHand, {{"V", row.value}}, dir_.path(), std::chrono::seconds(30));
    ASSERT_TRUE(result.has_value()) << byHand;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "M")) << GetParam().label << " did not run it: " << byHand;
    const auto error = quotedAgainRefusalOf(row.script, row.value, family_);
    ASSERT_TRUE(error.has_value()) << GetParam().label << " accepted: " << row.script;
    EXPECT_NE(error->get<Refusal>(), nullptr) << error->description();
  }
  EXPECT_GT(ran, 0U);
}

const shelltest::ShellUnderTest quotingShells[] = {
    {"bash", "/bin/bash"},
    {"zsh", "/bin/zsh"},
    {"mksh", "/bin/mksh"},
    {"ksh93", "/bin/ksh93"},
};
INSTANTIATE_TEST_SUITE_P(Shells, FlowShellQuotedAgainInShell, ::testing::ValuesIn(quotingShells),
                         shelltest::shellLabel);

}  // namespace
}  // namespace zivuzove
