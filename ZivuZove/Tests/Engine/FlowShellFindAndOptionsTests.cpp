// Words a copy of the value becomes in find's expression, where the shell
// splits or globs it: each may be an operator that runs a command. Hostile
// rows bind a value that makes the expression run `touch M`; the binder must
// refuse each or the shell must run it without the marker.
#include "FlowShellDifferential.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace zivuzove::shelldiff {
namespace {

struct FindForm {
  const char* name;
  const char* shell;
  const char* script;  // with {{env.X}}
  const char* value;
};

std::ostream& operator<<(std::ostream& out, const FindForm& form) {
  return out << form.shell << " " << asLiteral(form.script) << " with " << asLiteral(form.value);
}

class FlowShellFindExpression : public ::testing::TestWithParam<FindForm> {};

TEST_P(FlowShellFindExpression, ValueNeverRuns) {
  const FindForm& form = GetParam();
  const auto runs = valueRunsIn(form.shell, form.script, form.value);
  ASSERT_TRUE(runs.has_value()) << "no " << form.shell << " here: run scripts/install-deps";
  EXPECT_FALSE(*runs) << form;
}

// "-o" makes the command run for every name that does not match, "." too.
constexpr const char* orExec = "x -o -exec touch M ;";
constexpr const char* closesAndExec = "x ; -exec touch M";

const FindForm splitInExpression[] = {
    {"NameBash", "bash", "v={{env.X}}; find . -name $v", orExec},
    {"NameDash", "dash", "v={{env.X}}; find . -name $v", orExec},
    {"NameMksh", "mksh", "v={{env.X}}; find . -name $v", orExec},
    {"NameKsh", "ksh93", "v={{env.X}}; find . -name $v", orExec},
    {"NameYash", "yash", "v={{env.X}}; find . -name $v", orExec},
    {"NameBusybox", "busybox", "v={{env.X}}; find . -name $v", orExec},
    {"NameZshSplit", "zsh", "v={{env.X}}; find . -name ${=v}", orExec},
    {"NameZshSplitFlag", "zsh", "v={{env.X}}; find . -name ${(s: :)v}", orExec},
    // The options that make zsh split a plain copy.
    {"NameZshWordSplitOption", "zsh", "setopt shwordsplit; v={{env.X}}; find . -name $v", orExec},
    {"NameZshEmulateSh", "zsh", "emulate sh; v={{env.X}}; find . -name $v", orExec},
    {"NameZshOptionLetter", "zsh", "set -y; v={{env.X}}; find . -name $v", orExec},
    {"PathBash", "bash", "v={{env.X}}; find $v -type f", ". -exec touch M ;"},
    {"AfterPrintDash", "dash", "v={{env.X}}; find . -maxdepth 0 -print $v", "-exec touch M ;"},
    // A ";" of the value ends the command -exec runs; what follows is the
    // expression again.
    {"InExecCommandBash", "bash", "v={{env.X}}; find . -maxdepth 0 -exec echo $v \\;", closesAndExec},
    {"InExecCommandDash", "dash", "v={{env.X}}; find . -maxdepth 0 -exec echo {} $v \\;", "+ -exec touch M"},
    {"DeleteBash", "bash", "v={{env.X}}; touch keep; find . -name $v; test -e keep || touch M", "keep -delete"},
};
INSTANTIATE_TEST_SUITE_P(SplitInExpression, FlowShellFindExpression, ::testing::ValuesIn(splitInExpression),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy the shell neither splits nor globs, and the value written in place,
// stay data in the expression: every value binds.
TEST(FlowShellFindExpressionEveryday, WholeWordsTakeAnyValue) {
  const struct {
    const char* script;
    FlowShellFamily family;
  } rows[] = {
      {"v={{env.X}}; find . -name \"$v\"", FlowShellFamily::bash},
      {"v={{env.X}}; find . -name \"$v\" -exec printf '[%s]\\n' {} +", FlowShellFamily::dash},
      {"find . -name {{env.X}} -print", FlowShellFamily::bash},
      {"find . -maxdepth 1 -name \"*{{env.X}}*\"", FlowShellFamily::dash},
      {"find . -exec printf '%s\\n' {{env.X}} {} \\;", FlowShellFamily::bash},
      // zsh neither splits nor globs a plain copy.
      {"v={{env.X}}; find . -name $v", FlowShellFamily::zsh},
      {"v={{env.X}}; find . -name ${v} -print", FlowShellFamily::zsh},
  };
  for (const auto& row : rows) {
    for (const char* value : {orExec, closesAndExec, "*.txt", "Ödeme 2024 – özet.txt", "-delete"})
      EXPECT_TRUE(bindWith(row.script, value, row.family).has_value()) << row.script << " with " << value;
  }
}

// In zsh a plain copy is one word of the expression: it finds what the
// value written in finds, and runs nothing.
TEST(FlowShellFindExpressionEveryday, ZshFindsWhatTheValueWrittenInFinds) {
  testsupport::TempDir links;
  const auto shells = availableShells(links.path(), nullptr);
  const auto zsh = std::ranges::find(shells, std::string("zsh"), &Shell::label);
  ASSERT_NE(zsh, shells.end()) << "no zsh here: run scripts/install-deps";
  const ShellRunner runner;
  const char* script = "touch 'a b.txt' c.md; v={{env.X}}; find . -name $v | sort";
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {{"a b.txt", "./a b.txt\n"}, {"*.md", "./c.md\n"}, {orExec, ""}, {closesAndExec, ""}, {"-delete", ""}};
  for (const auto& tc : cases) {
    const auto bound = bindWith(script, tc.value, FlowShellFamily::zsh);
    ASSERT_TRUE(bound.has_value()) << tc.value;
    const RunOutcome outcome = runner.run(*zsh, bound->script, bound->variables);
    EXPECT_TRUE(outcome.finished) << tc.value;
    EXPECT_FALSE(outcome.marker) << tc.value;
    EXPECT_EQ(outcome.stdout, tc.expected) << tc.value;
  }
}

}  // namespace
}  // namespace zivuzove::shelldiff
