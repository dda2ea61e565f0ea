// Commands a script builds at run time: a function that runs its arguments, an
// array or the positional parameters run as a command, the words xargs makes
// into one. Hostile rows bind a value that runs `touch M` when the shell reads
// it as code: the binder must refuse each or the shell must run it without
// the marker. Everyday rows run a command held in a list with the value as
// data, and print what the same line written out prints.
#include "FlowShellDifferential.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zivuzove::shelldiff {
namespace {

class FlowShellCommands : public ::testing::TestWithParam<HostileForm> {};

TEST_P(FlowShellCommands, ValueNeverRuns) { expectValueNeverRuns(GetParam()); }

constexpr const char* substitution = "$(touch M)";
constexpr const char* command = "touch M";
constexpr const char* subscript = "a[$(touch M)]";

// The wrappers automation scripts define, each before a command that reads
// the value as code; the same line without the wrapper is refused.
const HostileForm functionsRunningArguments[] = {
    {"RetryLoopBash", "bash",
     "retry() { for i in 1 2 3; do \"$@\" && return 0; sleep 1; done; return 1; }; retry sh -c \"echo {{env.X}}\"",
     substitution},
    {"RetryLoopDash", "dash",
     "retry() { for i in 1 2 3; do \"$@\" && return 0; sleep 1; done; return 1; }; retry sh -c \"echo {{env.X}}\"",
     substitution},
    {"RetryUntilZsh", "zsh", "retry() { until \"$@\"; do sleep 1; done; }; retry sh -c \"echo {{env.X}}\"",
     substitution},
    {"LogRunBash", "bash", "log_run() { echo \"running: $*\" >&2; \"$@\"; }; log_run bash -c \"echo {{env.X}}\"",
     substitution},
    {"LogRunDash", "dash", "log_run() { echo \"running: $*\" >&2; \"$@\"; }; log_run bash -c \"echo {{env.X}}\"",
     substitution},
    {"QuietEvalBash", "bash", "quiet() { \"$@\" >/dev/null 2>&1; }; quiet eval {{env.X}}", command},
    {"QuietEvalKsh", "ksh93", "quiet() { \"$@\" >/dev/null 2>&1; }; quiet eval {{env.X}}", command},
    {"QuietEvalYash", "yash", "quiet() { \"$@\" >/dev/null 2>&1; }; quiet eval {{env.X}}", command},
    {"WithLockBash", "bash", "with_lock() { flock ./l \"$@\"; }; with_lock sh -c \"echo {{env.X}}\"", substitution},
    {"TimeoutInFunctionMksh", "mksh", "t() { timeout 5 \"$@\"; }; t sh -c \"echo {{env.X}}\"", substitution},
    {"RunEvalZsh", "zsh", "run() { \"$@\"; }; run eval {{env.X}}", command},
    {"RunEvalBusybox", "busybox", "run() { \"$@\"; }; run eval {{env.X}}", command},
    {"RunTrapBash", "bash", "run() { \"$@\"; }; run trap {{env.X}} EXIT", command},
    {"RunLetBash", "bash", "run() { \"$@\"; }; run let {{env.X}}", subscript},
    {"RunEnvShellPosh", "posh", "run() { env \"$@\"; }; run sh -c \"echo {{env.X}}\"", substitution},
    {"IfInFunctionBash", "bash", "ok() { if \"$@\"; then echo ok; fi; }; ok sh -c \"echo {{env.X}}\"", substitution},
    {"NegatedInFunctionYash", "yash", "neg() { ! \"$@\"; }; neg sh -c \"echo {{env.X}}\"", substitution},
    {"BackgroundInFunctionBash", "bash", "bg() { \"$@\" & wait; }; bg sh -c \"echo {{env.X}}\"", substitution},
    {"SubshellBodyDash", "dash", "sub() ( \"$@\" ); sub sh -c \"echo {{env.X}}\"", substitution},
    {"AfterShiftBash", "bash", "run() { local n=$1; shift; echo \"$n\"; \"$@\"; }; run label eval {{env.X}}", command},
    {"UnquotedStarDash", "dash", "run() { $*; }; run eval {{env.X}}", command},
    {"FirstParameterAsProgramBash", "bash", "run() { \"$1\" \"$2\" \"$3\"; }; run sh -c \"echo {{env.X}}\"",
     substitution},
    {"CopyGivenToWrapperBash", "bash", "v={{env.X}}; run() { \"$@\"; }; run sh -c \"echo $v\"", substitution},
    {"WrapperOfWrapperBash", "bash", "run() { \"$@\"; }; run run eval {{env.X}}", command},
    {"WrapperCalledFromFunctionZsh", "zsh", "run() { \"$@\"; }; f() { run eval \"$1\"; }; f {{env.X}}", command},
    // Found by the differential run: a wrapper given all its own arguments by
    // another ("$@" among a call's words), inside a substitution.
    {"WrapperGivenAllArgumentsZsh", "zsh", "x=$(u(){\"$@\"};v(){u \"$@\"};v sh -c 'eval \"$1\"' _ {{env.X}})",
     "PATH[$(touch M)]"},
    {"WrapperGivenAllArgumentsPosh", "posh", "x=$(u(){ \"$@\";};v(){ u \"$@\";};v sh -c 'eval \"$1\"' _ {{env.X}})",
     "`touch M`"},
    {"WrapperGivenAllArgumentsBash", "bash", "u() { \"$@\"; }; v() { u \"$@\"; }; v eval {{env.X}}", command},
};
INSTANTIATE_TEST_SUITE_P(FunctionsRunningArguments, FlowShellCommands, ::testing::ValuesIn(functionsRunningArguments),
                         formName);

// Arrays and the positional parameters run as a command, and the words xargs
// runs as a command.
const HostileForm listsRunAsCommands[] = {
    {"ArrayBash", "bash", "cmd=(sh -c \"echo {{env.X}}\"); \"${cmd[@]}\"", substitution},
    {"ArrayKsh", "ksh93", "cmd=(sh -c \"echo {{env.X}}\"); \"${cmd[@]}\"", substitution},
    {"ArrayZsh", "zsh", "cmd=(sh -c \"echo {{env.X}}\"); $cmd", substitution},
    {"ArrayAppendedBash", "bash", "cmd=(echo); cmd+=(eval {{env.X}}); \"${cmd[@]:1}\"", command},
    {"ArraySliceBash", "bash", "cmd=(echo eval {{env.X}}); \"${cmd[@]:1}\"", command},
    {"SetAArrayMksh", "mksh", "set -A cmd eval {{env.X}}; \"${cmd[@]}\"", command},
    {"ReadIntoArrayBash", "bash", "read -a cmd <<< {{env.X}}; \"${cmd[@]}\"", command},
    {"SetListBash", "bash", "set -- eval {{env.X}}; \"$@\"", command},
    {"SetListDash", "dash", "set -- eval {{env.X}}; \"$@\"", command},
    {"SetListInFunctionYash", "yash", "f() { set -- eval \"$1\"; \"$@\"; }; f {{env.X}}", command},
    {"XargsEnvBash", "bash", "printf '%s\\n' {{env.X}} | xargs env", "sh -c 'touch M'"},
    {"XargsNiceDash", "dash", "printf '%s\\n' {{env.X}} | xargs nice", "sh -c 'touch M'"},
};
INSTANTIATE_TEST_SUITE_P(ListsRunAsCommands, FlowShellCommands, ::testing::ValuesIn(listsRunAsCommands), formName);

// A command held in a list, the value given to it as data, prints what the
// line written out prints.
struct EverydayCommand {
  const char* shell;
  const char* script;
  const char* written;  // the same command line written out
  const char* value;
};

TEST(FlowShellCommandsEveryday, RunAsWrittenOut) {
  const EverydayCommand rows[] = {
      {"bash", "cmd=(echo); \"${cmd[@]}\" {{env.X}}", "echo {{env.X}}", "a b"},
      {"bash", "cmd=(printf '[%s]\\n' --); \"${cmd[@]}\" {{env.X}}", "printf '[%s]\\n' -- {{env.X}}", "$(x) ;y"},
      {"dash", "set -- printf '[%s]\\n'; \"$@\" {{env.X}}", "printf '[%s]\\n' {{env.X}}", "Ödeme 2024 – özet.txt"},
      {"zsh", "set -- print -r --; \"$@\" {{env.X}}", "print -r -- {{env.X}}", "a[$(x)] `y`"},
      {"bash",
       "retry() { for i in 1 2 3; do \"$@\" && return 0; sleep 1; done; return 1; }; retry printf '[%s]\\n' {{env.X}}",
       "printf '[%s]\\n' {{env.X}}", "$(touch M)"},
      {"dash", "run() { echo \"+ $*\"; \"$@\"; }; run printf '%s|' {{env.X}} x",
       "echo \"+ printf %s| {{env.X}} x\"; "
       "printf '%s|' {{env.X}} x",
       "a  b"},
      {"mksh", "run() { n=$1; shift; \"$@\"; }; run label printf '<%s>' {{env.X}}", "printf '<%s>' {{env.X}}", "-rf"},
      {"yash", "q() { \"$@\" 2>/dev/null; }; q printf '%s' \"{{env.X}}\"", "printf '%s' \"{{env.X}}\"", "it's"},
      {"bash", "printf '%s\\n' {{env.X}} | xargs", "printf '%s\\n' {{env.X}} | xargs echo", "a b"},
  };
  testsupport::TempDir links;
  const auto shells = availableShells(links.path(), nullptr);
  const ShellRunner runner;
  for (const EverydayCommand& row : rows) {
    const auto shell = std::ranges::find(shells, row.shell, &Shell::label);
    ASSERT_NE(shell, shells.end()) << "no " << row.shell << " here: run scripts/install-deps";
    const auto built = bindWith(row.script, row.value, shell->family);
    const auto written = bindWith(row.written, row.value, shell->family);
    ASSERT_TRUE(built.has_value()) << row.shell << ": " << row.script << " with " << row.value;
    ASSERT_TRUE(written.has_value()) << row.shell << ": " << row.written << " with " << row.value;
    const RunOutcome a = runner.run(*shell, built->script, built->variables);
    const RunOutcome b = runner.run(*shell, written->script, written->variables);
    EXPECT_FALSE(a.marker) << row.script;
    EXPECT_NE(a.stdout, "") << row.script;
    EXPECT_EQ(a.stdout, b.stdout) << row.shell << ": " << row.script;
  }
}

// A command held in a list or run by a wrapper, the value its data argument,
// takes any value, hostile ones included; the value given as one word where
// a program's name stands stays the author's.
TEST(FlowShellCommandsEveryday, DataArgumentsTakeAnyValue) {
  const char* scripts[] = {
      "retry() { for i in 1 2 3; do \"$@\" && return 0; sleep 1; done; return 1; }; retry curl -fsS -o out {{env.X}}",
      "cmd=(wc -l --); \"${cmd[@]}\" {{env.X}}",
      "set -- cat --; \"$@\" {{env.X}}",
      "quiet() { \"$@\" >/dev/null 2>&1; }; quiet cp -- {{env.X}} /tmp/",
      "with_lock() { flock ./l \"$@\"; }; with_lock rm -f -- {{env.X}}",
      "run() { \"$@\"; }; run \"{{env.X}}\"",
  };
  for (const char* script : scripts) {
    for (const FlowShellFamily family : {FlowShellFamily::bash, FlowShellFamily::zsh, FlowShellFamily::dash}) {
      for (const char* value : {"$(touch M)", "a[$(touch M)]", "x; touch M", "Ödeme 2024 – özet.txt"})
        EXPECT_TRUE(bindWith(script, value, family).has_value()) << script << " with " << value;
    }
  }
}

// One parameter given where a runner takes its own operand before the command
// line (ssh's host) is that operand: it takes what does not begin with "-",
// while a list there, or the parameter after the host, is the command line.
TEST(FlowShellCommandsEveryday, ARunnersHostFromAParameterIsItsOperand) {
  const char* host = "sh -c 'ssh \"$1\" true' sh {{env.X}}";
  for (const char* value : {"host.example", "user@host.example", "h; touch M"})
    EXPECT_TRUE(bindWith(host, value, FlowShellFamily::bash).has_value()) << value;
  EXPECT_FALSE(bindWith(host, "-oProxyCommand=touch M", FlowShellFamily::bash).has_value());
  for (const char* script :
       {"sh -c 'ssh \"$@\"' sh h {{env.X}}", "sh -c 'ssh h \"$1\"' sh {{env.X}}", "sh -c 'ssh $1 true' sh {{env.X}}"})
    EXPECT_FALSE(bindWith(script, "touch M", FlowShellFamily::bash).has_value()) << script;
}

// The refusal names the function, array or list that runs the value.
TEST(FlowShellCommandsEveryday, RefusalNamesWhatRunsIt) {
  const struct {
    const char* script;
    const char* named;
  } rows[] = {
      {"retry() { \"$@\" && return 0; }; retry eval {{env.X}}",
       "the function `retry` runs its arguments as a command, and there `eval` runs it as a command"},
      {"cmd=(sh -c {{env.X}}); \"${cmd[@]}\"", "the array `cmd` is run as a command"},
      {"set -- eval {{env.X}}; \"$@\"", "made one of the positional parameters by `set --` on line 1"},
  };
  for (const auto& row : rows) {
    FlowExecutionContext context;
    context.environment["X"] = "touch M";
    try {
      FlowShellTemplate::bind(row.script, context, *currentTimeZone(), FlowShellFamily::bash);
      ADD_FAILURE() << "bound: " << row.script;
    } catch (const FlowExecutionError& error) {
      EXPECT_NE(error.description().find(row.named), std::string::npos) << error.description();
      // The line shown is the script's own, not the line the check wrote out.
      EXPECT_EQ(error.description().find("__zivuzove"), std::string::npos) << error.description();
    }
  }
}

}  // namespace
}  // namespace zivuzove::shelldiff
