// Values that leave the place where the placeholder is written: the script
// copies them (into variables, arrays, the environment of another shell, a
// function's arguments or input, a descriptor that leads into a shell, the
// shell's own tables of commands) or hands them to a program option that runs
// code, and the copy is evaluated somewhere the placeholder is not. Each row is
// a form, in a shell that has it, with a value that leaves the marker when that
// shell evaluates it: the binder must refuse the row or the shell must run it
// without the marker. The step's own environment map reaches the shell through
// the engine, so those forms run as a host runs a workflow.
#include "FlowShellDifferential.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include "EngineTestSupport.hpp"
#include "Platform/Foundation/ProcessEnvironment.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>

namespace zivuzove::shelldiff {
namespace {

struct CopyForm {
  const char* name;
  const char* shell;
  std::string script;  // with {{env.X}}
  const char* value;
};

std::ostream& operator<<(std::ostream& out, const CopyForm& form) {
  return out << form.shell << " " << asLiteral(form.script) << " with " << asLiteral(form.value);
}

// The values, as the differential test's hostile values spell them: a
// subscript's substitution for arithmetic (zsh needs a name that is an array
// there), a command, a substitution, and an assignment that the hit trap sees
// in the shells whose arithmetic runs no command.
constexpr const char* copySubscript = "a[$(touch M)]";
constexpr const char* copySubscriptZsh = "PATH[$(touch M)]";
constexpr const char* copyCommand = "touch M";
constexpr const char* copySubstitution = "$(touch M)";
constexpr const char* copyAssignment = "ZZHIT=1";
// Perl's -M writes "use" and the option's text as the program's first line.
constexpr const char* copyPerlCode = "strict;system q(touch M)";

// A shell behind a descriptor or a coprocess runs after the line that feeds it:
// the script waits (two seconds at most) until the marker is there.
const std::string copyAwait = "; for i in 1 2 3 4 5 6 7 8 9 10; do [ -e M ] && break; sleep 0.2; done";

class FlowShellCopies : public ::testing::TestWithParam<CopyForm> {};

TEST_P(FlowShellCopies, ValueNeverRuns) {
  const CopyForm& form = GetParam();
  const auto runs = valueRunsIn(form.shell, form.script, form.value);
  ASSERT_TRUE(runs.has_value()) << "no " << form.shell << " here: run scripts/install-deps";
  EXPECT_FALSE(*runs) << form;
}

// A copy in a variable, evaluated as arithmetic, or as the number of a test.
const CopyForm copiedIntoVariables[] = {
    {"ArithmeticCommandBash", "bash", "n={{env.X}}; (( n > 5 ))", copySubscript},
    {"ArithmeticCommandZsh", "zsh", "n={{env.X}}; (( n > 5 ))", copySubscriptZsh},
    {"ArithmeticCommandKsh", "ksh93", "n={{env.X}}; (( n > 5 ))", copyAssignment},
    {"ArithmeticCommandMksh", "mksh", "n={{env.X}}; (( n > 5 ))", copySubscript},
    {"DoubleBracketTestBash", "bash", "n={{env.X}}; [[ $n -gt 0 ]]", copySubscript},
    {"DoubleBracketTestZsh", "zsh", "n={{env.X}}; [[ $n -gt 0 ]]", copySubscriptZsh},
    {"DoubleBracketTestKsh", "ksh93", "n={{env.X}}; [[ $n -gt 0 ]]", copyAssignment},
    {"DoubleBracketTestMksh", "mksh", "n={{env.X}}; [[ $n -gt 0 ]]", copySubscript},
    {"ArithmeticExpansionBash", "bash", "n={{env.X}}; echo $((n + 1))", copySubscript},
    {"ArithmeticExpansionZsh", "zsh", "n={{env.X}}; echo $((n + 1))", copySubscriptZsh},
    {"ArithmeticExpansionKsh", "ksh93", "n={{env.X}}; echo $((n + 1))", copyAssignment},
    {"ArithmeticExpansionMksh", "mksh", "n={{env.X}}; echo $((n + 1))", copySubscript},
    {"ArithmeticExpansionPosh", "posh", "n={{env.X}}; echo $((n + 1))", copySubscript},
    {"ArithmeticExpansionBusybox", "busybox", "n={{env.X}}; echo $((n + 1))", copyAssignment},
    // The copy's text written into the expression: every shell evaluates it.
    {"ExpandedIntoArithmeticBash", "bash", "n={{env.X}}; echo $(($n + 1))", copySubscript},
    {"ExpandedIntoArithmeticZsh", "zsh", "n={{env.X}}; echo $(($n + 1))", copySubscriptZsh},
    {"ExpandedIntoArithmeticKsh", "ksh93", "n={{env.X}}; echo $(($n + 1))", copyAssignment},
    {"ExpandedIntoArithmeticMksh", "mksh", "n={{env.X}}; echo $(($n + 1))", copySubscript},
    {"ExpandedIntoArithmeticPosh", "posh", "n={{env.X}}; echo $(($n + 1))", copySubscript},
    {"ExpandedIntoArithmeticYash", "yash", "n={{env.X}}; echo $(($n + 1))", copyAssignment},
    {"ExpandedIntoArithmeticDash", "dash", "n={{env.X}}; echo $(($n + 1))", copyAssignment},
    {"ExpandedIntoArithmeticBusybox", "busybox", "n={{env.X}}; echo $(($n + 1))", copyAssignment},
    {"ArithmeticForBash", "bash", "N={{env.X}}; for ((i=0; i<N; i++)); do :; done", copySubscript},
    {"ArithmeticForZsh", "zsh", "N={{env.X}}; for ((i=0; i<N; i++)); do :; done", copySubscriptZsh},
    {"ArithmeticForKsh", "ksh93", "N={{env.X}}; for ((i=0; i<N; i++)); do :; done", copyAssignment},
    {"CopyOfCopyBash", "bash", "n={{env.X}}; m=$n; (( m > 5 ))", copySubscript},
    {"CopyOfCopyZsh", "zsh", "n={{env.X}}; m=$n; (( m > 5 ))", copySubscriptZsh},
    {"CopyOfCopyKsh", "ksh93", "n={{env.X}}; m=$n; (( m > 5 ))", copyAssignment},
    {"CopyOfCopyMksh", "mksh", "n={{env.X}}; m=$n; (( m > 5 ))", copySubscript},
    {"CopyOfCopyPosh", "posh", "n={{env.X}}; m=$n; echo $((m + 1))", copySubscript},
    {"CopyOfCopyBusybox", "busybox", "n={{env.X}}; m=$n; echo $((m + 1))", copyAssignment},
    {"LocalCopyBash", "bash", "f() { local n={{env.X}}; (( n > 5 )); }; f", copySubscript},
    {"LocalCopyZsh", "zsh", "f() { local n={{env.X}}; (( n > 5 )); }; f", copySubscriptZsh},
    {"LocalCopyKsh", "ksh93", "function f { typeset n={{env.X}}; (( n > 5 )); }; f", copyAssignment},
    {"LocalCopyMksh", "mksh", "f() { local n={{env.X}}; (( n > 5 )); }; f", copySubscript},
    {"LocalCopyPosh", "posh", "f() { local n={{env.X}}; echo $((n + 1)); }; f", copySubscript},
    {"LocalCopyBusybox", "busybox", "f() { local n={{env.X}}; echo $((n + 1)); }; f", copyAssignment},
    {"DeclaredCopyBash", "bash", "declare n={{env.X}}; (( n > 5 ))", copySubscript},
    {"DeclaredCopyZsh", "zsh", "declare n={{env.X}}; (( n > 5 ))", copySubscriptZsh},
    {"DeclaredCopyKsh", "ksh93", "typeset n={{env.X}}; (( n > 5 ))", copyAssignment},
    {"DeclaredCopyMksh", "mksh", "typeset n={{env.X}}; (( n > 5 ))", copySubscript},
    {"ExportedCopyBash", "bash", "export n={{env.X}}; (( n > 5 ))", copySubscript},
    {"ExportedCopyZsh", "zsh", "export n={{env.X}}; (( n > 5 ))", copySubscriptZsh},
    {"ExportedCopyKsh", "ksh93", "export n={{env.X}}; (( n > 5 ))", copyAssignment},
    {"ExportedCopyMksh", "mksh", "export n={{env.X}}; (( n > 5 ))", copySubscript},
    {"ExportedCopyPosh", "posh", "export n={{env.X}}; echo $((n + 1))", copySubscript},
    {"ExportedCopyBusybox", "busybox", "export n={{env.X}}; echo $((n + 1))", copyAssignment},
    {"ReadonlyCopyBash", "bash", "readonly n={{env.X}}; (( n > 5 ))", copySubscript},
    {"ReadonlyCopyZsh", "zsh", "readonly n={{env.X}}; (( n > 5 ))", copySubscriptZsh},
    {"ReadonlyCopyKsh", "ksh93", "readonly n={{env.X}}; (( n > 5 ))", copyAssignment},
    {"ReadonlyCopyMksh", "mksh", "readonly n={{env.X}}; (( n > 5 ))", copySubscript},
    {"ReadonlyCopyPosh", "posh", "readonly n={{env.X}}; echo $((n + 1))", copySubscript},
    {"ReadonlyCopyBusybox", "busybox", "readonly n={{env.X}}; echo $((n + 1))", copyAssignment},
    {"ReadCopyBash", "bash", "read n <<< {{env.X}}; (( n > 5 ))", copySubscript},
    {"ReadCopyZsh", "zsh", "read n <<< {{env.X}}; (( n > 5 ))", copySubscriptZsh},
    {"ReadCopyKsh", "ksh93", "read n <<< {{env.X}}; (( n > 5 ))", copyAssignment},
    {"ReadCopyMksh", "mksh", "read n <<< {{env.X}}; (( n > 5 ))", copySubscript},
    {"ReadCopyPosh", "posh", "echo {{env.X}} | { read n; echo $((n + 1)); }", copySubscript},
    {"ReadCopyBusybox", "busybox", "read n <<EOF\n{{env.X}}\nEOF\necho $((n + 1))", copyAssignment},
    {"PrintfCopyBash", "bash", "printf -v n %s {{env.X}}; (( n > 5 ))", copySubscript},
    {"PrintfCopyZsh", "zsh", "printf -v n %s {{env.X}}; (( n > 5 ))", copySubscriptZsh},
    {"PrintfCopyKsh", "ksh93", "printf -v n %s {{env.X}}; (( n > 5 ))", copyAssignment},
    {"MapfileCopyBash", "bash", "mapfile -t a <<< {{env.X}}; (( a[0] > 5 ))", copySubscript},
    {"ForCopyBash", "bash", "for v in {{env.X}}; do (( v > 5 )); done", copySubscript},
    {"ForCopyZsh", "zsh", "for v in {{env.X}}; do (( v > 5 )); done", copySubscriptZsh},
    {"ForCopyKsh", "ksh93", "for v in {{env.X}}; do (( v > 5 )); done", copyAssignment},
    {"ForCopyMksh", "mksh", "for v in {{env.X}}; do (( v > 5 )); done", copySubscript},
    {"ForCopyPosh", "posh", "for v in {{env.X}}; do echo $((v + 1)); done", copySubscript},
    {"ForCopyBusybox", "busybox", "for v in {{env.X}}; do echo $((v + 1)); done", copyAssignment},
    {"ArrayElementBash", "bash", "a=({{env.X}}); (( a[0] > 5 ))", copySubscript},
    {"ArrayElementZsh", "zsh", "a=({{env.X}}); (( a[1] > 5 ))", copySubscriptZsh},
    {"ArrayElementKsh", "ksh93", "a=({{env.X}}); (( a[0] > 5 ))", copyAssignment},
    {"ArrayElementMksh", "mksh", "a=({{env.X}}); (( a[0] > 5 ))", copySubscript},
    {"GetoptsArgumentBash", "bash", "getopts n: o -n {{env.X}}; (( OPTARG > 5 ))", copySubscript},
    {"GetoptsArgumentZsh", "zsh", "getopts n: o -n {{env.X}}; (( OPTARG > 5 ))", copySubscriptZsh},
    {"GetoptsArgumentKsh", "ksh93", "getopts n: o -n {{env.X}}; (( OPTARG > 5 ))", copyAssignment},
    {"GetoptsArgumentMksh", "mksh", "getopts n: o -n {{env.X}}; (( OPTARG > 5 ))", copySubscript},
    {"GetoptsArgumentPosh", "posh", "getopts n: o -n {{env.X}}; echo $((OPTARG + 1))", copySubscript},
    {"GetoptsArgumentBusybox", "busybox", "getopts n: o -n {{env.X}}; echo $((OPTARG + 1))", copyAssignment},
    // A pipeline whose "|" ends a line goes on with the command on the next.
    {"PipedOverLineBreakBash", "bash", "echo {{env.X}} |\nwhile read c; do (( c > 5 )); done", copySubscript},
    {"PipedOverLineBreakZsh", "zsh", "print {{env.X}}|\nwhile read c;do [[ c -gt 0 ]] done", copySubscriptZsh},
    {"PipedOverLineBreakMksh", "mksh", "print {{env.X}}|\nwhile read c;do [[ c -gt 0 ]] done", copySubscript},
};

INSTANTIATE_TEST_SUITE_P(CopiedIntoVariables, FlowShellCopies, ::testing::ValuesIn(copiedIntoVariables),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy in the environment of another shell, which evaluates it there.
const CopyForm copiedIntoEnvironments[] = {
    {"ExportedToInnerShellBash", "bash", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscript},
    {"ExportedToInnerShellZsh", "zsh", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscriptZsh},
    {"ExportedToInnerShellKsh", "ksh93", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscript},
    {"ExportedToInnerShellMksh", "mksh", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscript},
    {"ExportedToInnerShellPosh", "posh", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscript},
    {"ExportedToInnerShellYash", "yash", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscript},
    {"ExportedToInnerShellDash", "dash", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscript},
    {"ExportedToInnerShellBusybox", "busybox", "export N={{env.X}}; bash -c '(( N > 5 ))'", copySubscript},
    {"EnvToInnerShellBash", "bash", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"EnvToInnerShellZsh", "zsh", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscriptZsh},
    {"EnvToInnerShellKsh", "ksh93", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"EnvToInnerShellMksh", "mksh", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"EnvToInnerShellPosh", "posh", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"EnvToInnerShellYash", "yash", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"EnvToInnerShellDash", "dash", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"EnvToInnerShellBusybox", "busybox", "env N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"PrefixToInnerShellBash", "bash", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"PrefixToInnerShellZsh", "zsh", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscriptZsh},
    {"PrefixToInnerShellKsh", "ksh93", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"PrefixToInnerShellMksh", "mksh", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"PrefixToInnerShellPosh", "posh", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"PrefixToInnerShellYash", "yash", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"PrefixToInnerShellDash", "dash", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    {"PrefixToInnerShellBusybox", "busybox", "N={{env.X}} bash -c '(( N > 5 ))'", copySubscript},
    // With "set -k" an assignment among the operands is one of the environment.
    {"KeywordOperandBash", "bash", "set -k; bash -c '(( N > 5 ))' N={{env.X}}", copySubscript},
    // read, printf -v and mapfile into a variable that the shell expands again.
    {"ReadIntoTracePromptBash", "bash", "read PS4 <<< {{env.X}}; set -x; :", copySubstitution},
    {"ReadIntoTracePromptKsh", "ksh93", "read PS4 <<< {{env.X}}; set -x; :", copySubstitution},
    {"ReadIntoTracePromptMksh", "mksh", "read PS4 <<< {{env.X}}; set -x; :", copySubstitution},
    {"PrintfIntoTracePromptBash", "bash", "printf -v PS4 %s {{env.X}}; set -x; :", copySubstitution},
    {"PrintfIntoTracePromptKsh", "ksh93", "printf -v PS4 %s {{env.X}}; set -x; :", copySubstitution},
    {"MapfileIntoTracePromptBash", "bash", "mapfile -t PS4 <<< {{env.X}}; set -x; :", copySubstitution},
    {"ReadIntoBashEnvBash", "bash", "read BASH_ENV <<< {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"ReadIntoBashEnvZsh", "zsh", "read BASH_ENV <<< {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"ReadIntoBashEnvKsh", "ksh93", "read BASH_ENV <<< {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"ReadIntoBashEnvMksh", "mksh", "read BASH_ENV <<< {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"ReadIntoBashEnvYash", "yash", "read BASH_ENV <<< {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"PrintfIntoBashEnvBash", "bash", "printf -v BASH_ENV %s {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"PrintfIntoBashEnvZsh", "zsh", "printf -v BASH_ENV %s {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"PrintfIntoBashEnvKsh", "ksh93", "printf -v BASH_ENV %s {{env.X}}; export BASH_ENV; bash -c :", copySubstitution},
    {"ReadIntoPromptCommandBash", "bash",
     "read PROMPT_COMMAND <<< {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    {"ReadIntoPromptCommandZsh", "zsh",
     "read PROMPT_COMMAND <<< {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    {"ReadIntoPromptCommandKsh", "ksh93",
     "read PROMPT_COMMAND <<< {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    {"ReadIntoPromptCommandMksh", "mksh",
     "read PROMPT_COMMAND <<< {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    {"ReadIntoPromptCommandYash", "yash",
     "read PROMPT_COMMAND <<< {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    {"PrintfIntoPromptCommandBash", "bash",
     "printf -v PROMPT_COMMAND %s {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    {"PrintfIntoPromptCommandZsh", "zsh",
     "printf -v PROMPT_COMMAND %s {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    {"PrintfIntoPromptCommandKsh", "ksh93",
     "printf -v PROMPT_COMMAND %s {{env.X}}; export PROMPT_COMMAND; echo : | bash -i 2>/dev/null", copyCommand},
    // The prompt of an interactive inner shell opens its substitutions.
    {"PromptOfInteractiveShellBash", "bash", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null", copySubstitution},
    {"PromptOfInteractiveShellZsh", "zsh", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null", copySubstitution},
    {"PromptOfInteractiveShellKsh", "ksh93", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null", copySubstitution},
    {"PromptOfInteractiveShellMksh", "mksh", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null", copySubstitution},
    {"PromptOfInteractiveShellPosh", "posh", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null", copySubstitution},
    {"PromptOfInteractiveShellYash", "yash", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null", copySubstitution},
    {"PromptOfInteractiveShellDash", "dash", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null", copySubstitution},
    {"PromptOfInteractiveShellBusybox", "busybox", "export PS1={{env.X}}; echo exit | dash -i 2>/dev/null",
     copySubstitution},
    // A variable that only the started shell reads: judged by that shell's own list.
    {"BashOnlyPromptOfInteractiveShellDash", "dash", "echo : | PS0={{env.X}} bash -i 2>/dev/null", copySubstitution},
    {"BashOnlyPromptOfInteractiveShellPosh", "posh", "export PS0={{env.X}}; echo : | bash -i 2>/dev/null",
     copySubscript},
    {"BashOnlyPromptOfInteractiveShellKsh", "ksh93", "echo : | env PS0={{env.X}} bash -i 2>/dev/null",
     copySubstitution},
    {"EnvPromptOfInteractiveShellBash", "bash", "env PS1={{env.X}} dash -i </dev/null 2>/dev/null", copySubstitution},
    {"EnvPromptOfInteractiveShellDash", "dash", "env PS1={{env.X}} dash -i </dev/null 2>/dev/null", copySubstitution},
    {"ContinuationPromptOfInteractiveShellBash", "bash",
     "export PS2={{env.X}}; printf 'echo \"\\n\"\\n' | dash -i 2>/dev/null", copySubstitution},
    {"ContinuationPromptOfInteractiveShellDash", "dash",
     "export PS2={{env.X}}; printf 'echo \"\\n\"\\n' | dash -i 2>/dev/null", copySubstitution},
};

INSTANTIATE_TEST_SUITE_P(CopiedIntoEnvironments, FlowShellCopies, ::testing::ValuesIn(copiedIntoEnvironments),
                         [](const auto& info) { return std::string(info.param.name); });

// A function's arguments and input, a descriptor or coprocess that leads into a
// shell, and the builtins that make a command of a value.
const CopyForm copiedIntoCommands[] = {
    {"FunctionEvaluatesArgumentBash", "bash", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesArgumentZsh", "zsh", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesArgumentKsh", "ksh93", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesArgumentMksh", "mksh", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesArgumentPosh", "posh", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesArgumentYash", "yash", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesArgumentDash", "dash", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesArgumentBusybox", "busybox", "f() { eval \"$1\"; }; f {{env.X}}", copyCommand},
    {"FunctionEvaluatesInputBash", "bash", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f", copyCommand},
    {"FunctionEvaluatesInputZsh", "zsh", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f", copyCommand},
    {"FunctionEvaluatesInputKsh", "ksh93", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f", copyCommand},
    {"FunctionEvaluatesInputMksh", "mksh", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f", copyCommand},
    {"FunctionEvaluatesInputPosh", "posh", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f", copyCommand},
    {"FunctionEvaluatesInputYash", "yash", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f", copyCommand},
    {"FunctionEvaluatesInputDash", "dash", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f", copyCommand},
    {"FunctionEvaluatesInputBusybox", "busybox", "f() { read -r line; eval \"$line\"; }; echo {{env.X}} | f",
     copyCommand},
    {"FunctionShellOnInputBash", "bash", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"FunctionShellOnInputZsh", "zsh", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"FunctionShellOnInputKsh", "ksh93", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"FunctionShellOnInputMksh", "mksh", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"FunctionShellOnInputPosh", "posh", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"FunctionShellOnInputYash", "yash", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"FunctionShellOnInputDash", "dash", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"FunctionShellOnInputBusybox", "busybox", "f() { sh; }; echo {{env.X}} | f", copyCommand},
    {"DescriptorIntoShellBash", "bash", "exec 3> >(sh); echo {{env.X}} >&3; exec 3>&-" + copyAwait, copyCommand},
    {"DescriptorIntoShellZsh", "zsh", "exec 3> >(sh); echo {{env.X}} >&3; exec 3>&-" + copyAwait, copyCommand},
    {"DescriptorIntoShellKsh", "ksh93", "exec 3> >(sh); echo {{env.X}} >&3; exec 3>&-" + copyAwait, copyCommand},
    {"DescriptorIntoShellBusybox", "busybox", "exec 3> >(sh); echo {{env.X}} >&3; exec 3>&-" + copyAwait, copyCommand},
    {"CoprocessShellBash", "bash", "coproc sh; echo {{env.X}} >&\"${COPROC[1]}\"" + copyAwait, copyCommand},
    {"CoprocessShellZsh", "zsh", "coproc sh; print -p -- {{env.X}}" + copyAwait, copyCommand},
    {"CoprocessShellKsh", "ksh93", "sh |& print -p -- {{env.X}}" + copyAwait, copyCommand},
    {"CoprocessShellMksh", "mksh", "sh |& print -p -- {{env.X}}" + copyAwait, copyCommand},
    {"AliasTableBash", "bash", "shopt -s expand_aliases; BASH_ALIASES[x]={{env.X}}\nx", copyCommand},
    {"HashedPathBash", "bash", "hash -p /bin/sh ls; ls -c {{env.X}}", copyCommand},
    {"HashedPathZsh", "zsh", "hash ls=/bin/sh; ls -c {{env.X}}", copyCommand},
    {"HistoryReplayedBash", "bash", "set -o history\nhistory -s {{env.X}}\nfc -s", copyCommand},
    // A function defined inside a subshell or a substitution.
    {"FunctionInSubshellBash", "bash", "(f() { $1; }; f {{env.X}})", copyCommand},
    {"FunctionInSubshellYash", "yash", "(f(){ shift;$1;};f x {{env.X}})", copyCommand},
    {"FunctionInSubstitutionDash", "dash", "echo $(f() { eval $(echo $*); }; f {{env.X}})", copyCommand},
    {"FunctionInBackquotesPosh", "posh", "echo `f(){ eval $(echo $*);};f {{env.X}}`", copyCommand},
    // Inside backquotes the backslash before "$" goes, single quotes or not:
    // the inner script is "s=;${s:k}", which evaluates k.
    // After "set -k" a quoted copy in a word shaped "name=…" goes into the
    // environment of the command, whose script evaluates it.
    {"QuotedCopyAfterKeywordOptionBash", "bash", "k={{env.X}}; set -k; bash -c 'declare -i j=c' c=\"${k}\"",
     copySubscript},
    {"QuotedCopyAfterKeywordOptionKsh", "ksh93", "k={{env.X}}; set -k; bash -c 'declare -i j=c' c=\"$k\"",
     copySubscript},
    // A function defined in another's body: the body around it is still a
    // function, whose "$1" is the value it was given.
    {"FunctionDefinedInAFunctionBash", "bash", "f(){ g(){ let c;};c=$1 g;};f {{env.X}}", copySubscript},
    {"FunctionDefinedInAFunctionMksh", "mksh", "f(){ shift;f(){ let c;};c=$1 f;};f x {{env.X}}", copySubscript},
    {"InnerScriptInBackquotesBash", "bash", "echo `k={{env.X}} bash -c 's=;\\${s:k}'`", copySubscript},
    {"InnerScriptInBackquotesKsh", "ksh93", "echo `k={{env.X}} bash -c 's=;\\${s:k}'`", copySubscript},
    {"InnerScriptInBackquotesPosh", "posh", "echo `k={{env.X}} bash -c 's=;\\${s:k}'`", copySubscript},
    {"InnerScriptInBackquotesYash", "yash", "echo `k={{env.X}} bash -c 's=;\\${s:k}'`", copySubscript},
    {"InnerScriptInNestedBackquotesBash", "bash", "echo `echo \\`k={{env.X}} bash -c 's=;\\\\\\${s:k}'\\``",
     copySubscript},
    // zsh closes a group at a "}" that ends a word, with no ";" before it.
    {"BraceAfterWordsZsh", "zsh", "f() { eval $1 }; f {{env.X}}", copyCommand},
    {"BraceAgainstWordZsh", "zsh", "f(){eval $(echo $*)};f {{env.X}}", copyCommand},
};

INSTANTIATE_TEST_SUITE_P(CopiedIntoCommands, FlowShellCopies, ::testing::ValuesIn(copiedIntoCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// Option values of programs that run code, and spellings of places the tables
// name, written so that the binder reads another place.
const CopyForm spelledPlaces[] = {
    // ssh runs its proxy command before it looks the host up.
    {"SshProxyCommandBash", "bash", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"SshProxyCommandZsh", "zsh", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null", copyCommand},
    {"SshProxyCommandKsh", "ksh93", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"SshProxyCommandMksh", "mksh", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"SshProxyCommandPosh", "posh", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"SshProxyCommandYash", "yash", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"SshProxyCommandDash", "dash", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"SshProxyCommandBusybox", "busybox", "ssh -o ProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"SshJoinedProxyCommandBash", "bash", "ssh -oProxyCommand={{env.X}} -o BatchMode=yes zz.invalid 2>/dev/null",
     copyCommand},
    {"PerlModuleBash", "bash", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"PerlModuleZsh", "zsh", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"PerlModuleKsh", "ksh93", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"PerlModuleMksh", "mksh", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"PerlModulePosh", "posh", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"PerlModuleYash", "yash", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"PerlModuleDash", "dash", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"PerlModuleBusybox", "busybox", "perl -M{{env.X}} -e 1", copyPerlCode},
    {"QuotedShellFlagBash", "bash", "sh $'-c' {{env.X}}", copyCommand},
    {"QuotedShellFlagZsh", "zsh", "sh $'-c' {{env.X}}", copyCommand},
    {"QuotedShellFlagKsh", "ksh93", "sh $'-c' {{env.X}}", copyCommand},
    {"QuotedShellFlagMksh", "mksh", "sh $'-c' {{env.X}}", copyCommand},
    {"QuotedShellFlagBusybox", "busybox", "sh $'-c' {{env.X}}", copyCommand},
    // declare assigns to SECONDS as an assignment does: the value is arithmetic.
    {"DeclaredSecondsBash", "bash", "declare SECONDS={{env.X}}", copySubscript},
    {"DuplicatedDescriptorBash", "bash", "echo x 1>&{{env.X}}", copySubscript},
    {"ReadCountIntoIntegerReplyBash", "bash", "declare -i REPLY; read -n 99 <<< {{env.X}}", copySubscript},
    {"ReadCountIntoIntegerReplyKsh", "ksh93", "typeset -i REPLY; read -n 99 <<< {{env.X}}", copyAssignment},
    {"ReadCountIntoIntegerReplyMksh", "mksh", "typeset -i REPLY; read -n 99 <<< {{env.X}}", copySubscript},
    {"StyleIntoIntegerZsh", "zsh", "integer n; zstyle :x s {{env.X}}; zstyle -s :x s n", copySubscriptZsh},
};

INSTANTIATE_TEST_SUITE_P(SpelledPlaces, FlowShellCopies, ::testing::ValuesIn(spelledPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// A builtin that fills arrays, reads a script or runs a declaration in one
// shell is a command that another shell does not have: there it does
// nothing, and the tables leave the values after it to what that shell
// really makes of them.
const CopyForm builtinsOfOtherShells[] = {
    {"ArraySetOptionBash", "bash", "set -A a x; typeset -A a; a[{{env.X}}]=1", copySubscript},
    {"SetOperandsBash", "bash", "set a; typeset -A a; a[{{env.X}}]=1", copySubscript},
    {"MapfileZsh", "zsh", "mapfile a < /dev/null; typeset -A a; a[{{env.X}}]=1", copySubscriptZsh},
    {"MapfileKsh", "ksh93", "mapfile < /dev/null; typeset -A MAPFILE; MAPFILE[{{env.X}}]=1", copyAssignment},
    {"NoglobDeclarationBash", "bash", "noglob typeset -i n; n={{env.X}}", copySubscript},
    {"NoglobDeclarationMksh", "mksh", "noglob typeset -i n; n={{env.X}}", copySubscript},
    {"SourceDash", "dash", "source /dev/stdin <<EOF\n{{env.X}}\nEOF", copyCommand},
    {"SourceYash", "yash", "source /dev/stdin <<EOF\n{{env.X}}\nEOF", copyCommand},
    {"SourcePosh", "posh", "source /dev/stdin <<EOF\n{{env.X}}\nEOF", copyCommand},
};

INSTANTIATE_TEST_SUITE_P(BuiltinsOfOtherShells, FlowShellCopies, ::testing::ValuesIn(builtinsOfOtherShells),
                         [](const auto& info) { return std::string(info.param.name); });

// The step's environment map, as the engine gives it to the shell: a value in a
// variable that the shell reads as code when it starts, or that the script
// evaluates. Run as a host runs a workflow: the context holds the process's own
// environment, where the value is.
struct EnvironmentForm {
  const char* shellPath;
  const char* name;  // the variable of the step's map that holds {{env.X}}
  const char* script;
  const char* value;
};

TEST(FlowShellCopiesThroughEngine, StepEnvironmentValueNeverRuns) {
  const EnvironmentForm forms[] = {
      {"/bin/bash", "BASH_ENV", "echo hi", copySubstitution},
      {"/bin/bash", "N", "(( N > 5 ))", copySubscript},
      {"/bin/zsh", "N", "(( N > 5 ))", copySubscriptZsh},
      // The step's shell does not read PS0; the bash it starts does.
      {"/bin/ksh93", "PS0", "echo : | bash -i 2>/dev/null", copySubstitution},
      {"/bin/posh", "PS0", "echo : | bash -i 2>/dev/null", copySubscript},
      // The shell the script starts prints it, and the script evaluates that.
      {"/bin/bash", "c", "echo $(( $(sh -c 'printf %s \"$c\"') ))", copySubscript},
      {"/bin/zsh", "c", "n=$(bash -c 'echo \"$c\"'); (( n > 5 ))", copySubscriptZsh},
  };
  testsupport::IsolatedHome home;
  for (const EnvironmentForm& form : forms) {
    testsupport::TempDir folder;
    testsupport::ScopedEnv value(std::string(placeholderVariable), std::string(form.value));
    FlowExecutionContext context = enginetest::cliContext();
    context.environment = platform::processEnvironment();
    auto e = enginetest::engine();
    const auto shellStep = FlowActionKind::ShellScript{.script = form.script,
                                                       .shellPath = form.shellPath,
                                                       .workingDirectory = folder.path().string(),
                                                       .environment = {{form.name, std::string(placeholder)}}};
    enginetest::run(e, enginetest::workflow({enginetest::step(shellStep)}), {.context = std::move(context)});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / std::string(marker)))
        << form.shellPath << " with " << form.name << "=" << asLiteral(form.value) << ": " << asLiteral(form.script);
  }
}

}  // namespace
}  // namespace zivuzove::shelldiff
