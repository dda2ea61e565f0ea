// More commands built at run time: the names find gives back where "{}"
// stands in the commands its expression runs, a list set in one branch or
// later in a loop, zsh's argv, and a process substitution given to a wrapper.
// Hostile rows bind a value that runs `touch M` where the shell or a program
// reads it as code: the binder must refuse each or the shell must run it
// without the marker. Everyday rows bind every value and print what the
// command written by hand prints.
#include "FlowShellDifferential.hpp"

#include "ShellTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zivuzove::shelldiff::builtmore {
namespace {

class FlowShellBuiltCommandsMore : public ::testing::TestWithParam<HostileForm> {};

TEST_P(FlowShellBuiltCommandsMore, ValueNeverRuns) { expectValueNeverRuns(GetParam()); }

constexpr const char* substitution = "$(touch M)";
constexpr const char* command = "touch M";
// A file named so, found by find and run where "{}" is the command: without a
// folder in it, the program of that name runs and reads its input.
constexpr const char* program = "sh";

// Each script first makes the file the value names, so that find finds it.
const HostileForm foundNames[] = {
    {"ShellCodeBash", "bash", ": > \"{{env.X}}\"; find {{env.X}} -exec sh -c 'echo {}' \\;", substitution},
    {"ShellCodeBusybox", "busybox", ": > \"{{env.X}}\"; find {{env.X}} -exec sh -c '{}' \\;", command},
    {"ExecdirShellCodeDash", "dash", ": > \"{{env.X}}\"; find {{env.X}} -execdir sh -c 'echo {}' \\;", substitution},
    {"OkShellCodeBash", "bash", ": > \"{{env.X}}\"; yes | find {{env.X}} -ok sh -c 'echo {}' \\; 2>/dev/null",
     substitution},
    {"OkdirShellCodeMksh", "mksh", ": > \"{{env.X}}\"; yes | find {{env.X}} -okdir sh -c 'echo {}' \\; 2>/dev/null",
     substitution},
    {"AfterFindOptionZsh", "zsh", ": > \"{{env.X}}\"; find -L {{env.X}} -exec sh -c 'echo {}' \\;", substitution},
    {"CopyAtPathKsh", "ksh93", "v={{env.X}}; : > \"$v\"; find \"$v\" -exec sh -c 'echo {}' \\;", substitution},
    {"AwkCodeBash", "bash", ": > \"{{env.X}}\"; find {{env.X}} -exec awk 'BEGIN { system(\"echo {}\") }' \\;",
     substitution},
    {"PerlCodeDash", "dash", ": > \"{{env.X}}\"; find {{env.X}} -exec perl -e 'system(\"{}\")' \\;", command},
    {"AsCommandBash", "bash", ": > {{env.X}}; echo 'touch M' | find {{env.X}} -exec {} \\;", program},
    {"AfterEnvYash", "yash", ": > {{env.X}}; echo 'touch M' | find {{env.X}} -exec env {} +", program},
    {"AfterNiceDash", "dash", ": > {{env.X}}; echo 'touch M' | find {{env.X}} -exec nice -n 1 {} \\;", program},
};
INSTANTIATE_TEST_SUITE_P(FoundNames, FlowShellBuiltCommandsMore, ::testing::ValuesIn(foundNames), formName);

// The list in force at the call may be any that a branch, an arm or a later
// turn of a loop sets, or the one the script began with.
const HostileForm listsInBranches[] = {
    {"SetInBranchBash", "bash", "set -- eval; if [ -e nothing ]; then set -- cat; fi; \"$@\" {{env.X}}", command},
    {"SetInCaseArmDash", "dash", "case x in y) set -- cat;; *) set -- eval;; esac; \"$@\" {{env.X}}", command},
    {"SetLaterInLoopBash", "bash", "for i in 1 2; do \"$@\" {{env.X}} 2>/dev/null; set -- eval; done", command},
    {"SetLaterInLoopAfterSetBash", "bash",
     "set -- cat; for i in 1 2; do \"$@\" {{env.X}} 2>/dev/null; set -- eval; done", command},
    {"SetLaterInWhileDash", "dash",
     "n=0; while [ $n -lt 2 ]; do n=$((n+1)); \"$@\" {{env.X}} 2>/dev/null; set -- eval; done", command},
    {"SetLaterInFunctionLoopYash", "yash",
     "f() { v=$1; for i in 1 2; do \"$@\" \"$v\" 2>/dev/null; set -- eval; done; }; f {{env.X}}", command},
    {"ShiftLaterInLoopMksh", "mksh", "set -- x eval; for i in 1 2; do \"$@\" {{env.X}} 2>/dev/null; shift; done",
     command},
    {"FunctionRedefinedInBranchBash", "bash",
     "run() { echo \"$@\"; }; if true; then run() { \"$@\"; }; fi; run eval {{env.X}}", command},
    {"ArrayInBranchKsh", "ksh93", "cmd=(cat); if true; then cmd=(eval); fi; \"${cmd[@]}\" {{env.X}}", command},
};
INSTANTIATE_TEST_SUITE_P(ListsInBranches, FlowShellBuiltCommandsMore, ::testing::ValuesIn(listsInBranches), formName);

// zsh's argv is the positional list by another name, a function's own in it.
const HostileForm zshArgv[] = {
    {"ArgvList", "zsh", "argv=(eval {{env.X}}); \"$@\"", command},
    {"ArgvAppended", "zsh", "argv=(eval); argv+=({{env.X}}); \"$@\"", command},
    {"ArgvElement", "zsh", "set -- cat; argv[1]=eval; \"$@\" {{env.X}}", command},
    {"ArgvSetA", "zsh", "set -A argv eval {{env.X}}; $argv", command},
    {"ArgvRead", "zsh", "set -- cat; read -A argv <<< eval; \"$@\" {{env.X}}", command},
    {"ArgvInFunction", "zsh", "f() { argv=(eval \"$1\"); \"$@\"; }; f {{env.X}}", command},
    {"ArgvCopyEvaluated", "zsh", "argv=(x {{env.X}}); eval \"$2\"", command},
    {"ArgvInBranch", "zsh", "set -- cat; if true; then argv=(eval); fi; \"$@\" {{env.X}}", command},
};
INSTANTIATE_TEST_SUITE_P(ZshArgv, FlowShellBuiltCommandsMore, ::testing::ValuesIn(zshArgv), formName);

// A process substitution or a substitution given to a wrapper that runs its
// arguments: the file or text it gives is read as code by `source`, `.` and
// `eval` (the shells without process substitution run only the last).
const HostileForm substitutionsToWrappers[] = {
    {"SourceBash", "bash", "run() { \"$@\"; }; run source <(echo {{env.X}})", command},
    {"DotBash", "bash", "run() { \"$@\"; }; run . <(echo {{env.X}})", command},
    {"SourceZsh", "zsh", "run() { \"$@\"; }; run source <(echo {{env.X}})", command},
    {"DotKsh", "ksh93", "run() { \"$@\"; }; run . <(echo {{env.X}})", command},
    {"EvalSubstitutionBash", "bash", "run() { \"$@\"; }; run eval \"$(echo {{env.X}})\"", command},
    {"EvalSubstitutionDash", "dash", "run() { \"$@\"; }; run eval \"$(echo {{env.X}})\"", command},
    {"EvalSubstitutionMksh", "mksh", "run() { \"$@\"; }; run eval \"$(echo {{env.X}})\"", command},
    {"EvalSubstitutionYash", "yash", "run() { \"$@\"; }; run eval \"$(echo {{env.X}})\"", command},
    {"EvalSubstitutionPosh", "posh", "run() { \"$@\"; }; run eval \"$(echo {{env.X}})\"", command},
};
INSTANTIATE_TEST_SUITE_P(SubstitutionsToWrappers, FlowShellBuiltCommandsMore,
                         ::testing::ValuesIn(substitutionsToWrappers), formName);

// Everyday forms take every value and print what they print with it written
// by hand; "{v}" in the expected output stands for the value.
TEST(FlowShellBuiltCommandsMoreEveryday, PrintWhatTheyPrint) {
  const struct {
    const char* shell;
    const char* script;
    const char* expected;
  } rows[] = {
      {"bash", "printf 'hi\\n' > \"{{env.X}}\"; find {{env.X}} -exec cat -- {} +", "hi\n"},
      {"dash", ": > \"{{env.X}}\"; find {{env.X}} -exec sh -c 'printf \"[%s]\\n\" \"$1\"' sh {} \\;", "[{v}]\n"},
      {"zsh", ": > \"{{env.X}}\"; find {{env.X}} -type f -exec printf '%s\\n' {} +", "{v}\n"},
      {"mksh", ": > \"{{env.X}}\"; find {{env.X}} -execdir printf '<%s>' {} \\;", "<./{v}>"},
      {"bash", ": > \"{{env.X}}\"; find -L {{env.X}} -exec wc -c -- {} +", "0 {v}\n"},
      {"zsh", "argv=(printf '[%s]\\n'); \"$@\" {{env.X}}", "[{v}]\n"},
      {"zsh", "f() { argv=(printf '<%s>'); \"$@\" {{env.X}}; }; f", "<{v}>"},
      {"bash", "if [ -e nothing ]; then set -- echo; else set -- printf '[%s]'; fi; \"$@\" {{env.X}}", "[{v}]"},
      {"dash", "for i in 1 2; do set -- printf '%s|'; \"$@\" {{env.X}}; done", "{v}|{v}|"},
  };
  testsupport::TempDir links;
  const auto shells = availableShells(links.path(), nullptr);
  const ShellRunner runner;
  for (const auto& row : rows) {
    const auto shell = std::ranges::find(shells, row.shell, &Shell::label);
    ASSERT_NE(shell, shells.end()) << "no " << row.shell << " here: run scripts/install-deps";
    for (const std::string value : {"$(touch M)", "a[$(touch M)]", "touch M", "Ödeme 2024 – özet.txt"}) {
      const auto bound = bindWith(row.script, value, shell->family);
      ASSERT_TRUE(bound.has_value()) << row.shell << ": " << row.script << " with " << value;
      std::string expected = row.expected;
      for (auto at = expected.find("{v}"); at != std::string::npos; at = expected.find("{v}", at + value.size()))
        expected.replace(at, 3, value);
      const RunOutcome outcome = runner.run(*shell, bound->script, bound->variables);
      EXPECT_FALSE(outcome.marker) << row.script;
      EXPECT_EQ(outcome.stdout, expected) << row.shell << ": " << row.script << " with " << value;
    }
  }
}

// Where "{}" stands for the command, or inside code another program reads,
// find's path takes only what that place takes: the refusal names find.
TEST(FlowShellBuiltCommandsMoreEveryday, FoundNameWhereItIsReadAsCode) {
  const struct {
    const char* script;
    const char* value;
  } rows[] = {
      {"find {{clipboard}} -exec {} \\;", "report.txt"},
      {"find {{clipboard}} -exec env {} +", "report.txt"},
      {"find {{clipboard}} -exec sudo {} \\;", "report.txt"},
      {"find {{clipboard}} -exec timeout 5 {} \\;", "report.txt"},
      {"find {{clipboard}} -exec python3 -c 'print(\"{}\")' \\;", "report.txt"},
      {"find {{clipboard}} -name x -o -exec sh -c 'ls {}' \\;", "a;b"},
      {"find -P {{clipboard}} -execdir bash -c 'echo {}' \\;", "a b|c"},
  };
  for (const auto& row : rows) {
    const auto error = shelltest::bindingError(row.script, row.value);
    ASSERT_TRUE(error.has_value()) << row.script << " with " << row.value;
    EXPECT_NE(error->description().find("find"), std::string::npos) << error->description();
  }
}

}  // namespace
}  // namespace zivuzove::shelldiff::builtmore
