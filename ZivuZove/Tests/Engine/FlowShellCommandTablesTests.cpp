#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ShellTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {
namespace {

class FlowShellCommandTables : public shelltest::InShell {};

// Commands that evaluate what they are given, and declarations that give a
// variable's values or subscripts to arithmetic: aliases whose bodies open
// arithmetic, quotes or code, zsh's modules and the functions that ship with
// zsh, set -A on an integer array, ksh93's read -C, and associative
// declarations that fail. Each script is refused, or run with the value as
// data; the marker never appears, and an ordinary value still binds.
TEST_P(FlowShellCommandTables, CommandsThatEvaluateRunNoValue) {
  auto tz = currentTimeZone();
  const std::string marker = (dir_ / "marker").string();
  const std::string touch = "touch " + marker;
  const std::string hit = "ZIVUZOVE_HIT=1";
  std::vector<std::string> payloads = {"a[$(" + touch + ")]", touch};
  if (family_ == FlowShellFamily::zsh) payloads.push_back("PATH[$(" + touch + ")]");
  if (family_ == FlowShellFamily::ksh93) payloads.push_back(hit);
  if (GetParam().variant) payloads.resize(1);
  const std::string reportHit = "trap '[ -z \"${ZIVUZOVE_HIT-}\" ] || " + touch + "' EXIT; ";

  const shelltest::Form forms[] = {
      // An alias whose body opens arithmetic, a quote or code the lexer
      // never sees, in any shell that has aliases.
      {"shopt -s expand_aliases 2>/dev/null\nalias calc='(('\ncalc {{clipboard}} ))", ""},
      {"shopt -s expand_aliases 2>/dev/null\nalias calc='(( n ='\ncalc {{clipboard}} ))", ""},
      {"shopt -s expand_aliases 2>/dev/null\nalias calc='(('\ncalc 1 +\n{{clipboard}} ))", ""},
      {"shopt -s expand_aliases 2>/dev/null\nalias calc='echo $(('\ncalc {{clipboard}} ))", ""},
      {"shopt -s expand_aliases 2>/dev/null\nalias t='time '\nalias calc='(('\nt calc {{clipboard}} ))", ""},
      {"shopt -s expand_aliases 2>/dev/null\nalias e='eval \"'\ne {{clipboard}}\"", ""},
      {"shopt -s expand_aliases 2>/dev/null\nalias e='eval'\nalias q='\"'\ne q{{clipboard}}q", ""},
      {"shopt -s expand_aliases 2>/dev/null\ndef='calc=(('\nalias \"$def\"\ncalc {{clipboard}} ))", ""},
      {"shopt -s expand_aliases 2>/dev/null\neval \"alias calc='(('\"\ncalc {{clipboard}} ))", ""},
      {"alias calc='(( '\neval 'calc {{clipboard}} ))'", ""},
      {"alias -g CALC='$(( '\neval 'echo CALC {{clipboard}} ))'", ""},
      // zsh's modules: zpty runs its words as eval does, zsystem flock, sysread
      // and sysseek evaluate numbers, zregexparse runs guards and actions, and
      // zformat compares a specification's value as a number.
      {"zmodload zsh/zpty && { zpty -b job {{clipboard}}; for i in {1..50}; do zpty -t job || break; sleep 0.02; done "
       "}",
       ""},
      {"zmodload zsh/zpty && { zpty job \"{{clipboard}}\"; for i in {1..50}; do zpty -t job || break; sleep 0.02; done "
       "}",
       ""},
      "zmodload zsh/system && sysread -t {{clipboard}} v < file",
      "zmodload zsh/system && sysseek -u 0 {{clipboard}} < file",
      "zmodload zsh/system && zsystem flock -t {{clipboard}} file",
      "zmodload zsh/system && zsystem flock -i {{clipboard}} -t 1 file",
      "zmodload zsh/system && zsystem flock -u {{clipboard}}",
      {"zmodload zsh/zutil && zregexparse p q a /a/ \"-{{clipboard}}\"", ""},
      {"zmodload zsh/zutil && zregexparse p q a /a/ {{clipboard}}", ""},
      "zmodload zsh/zutil && zregexparse p q a /a/ \"-[[ {{clipboard}} -eq 1 ]]\"",
      {"zmodload zsh/zutil && zregexparse p q a \"{ {{clipboard}} }\"", ""},
      "zmodload zsh/zutil && zformat -f v '%(a.y.n)' a:{{clipboard}}",
      {"zmodload zsh/sched && sched +1:00 {{clipboard}}", ""},
      "zmodload zsh/sched && sched +1:00 echo {{clipboard}}",
      // Functions that ship with zsh and evaluate an argument.
      "v=abc; autoload -U regexp-replace && regexp-replace v a {{clipboard}}",
      "v=abc; autoload -U regexp-replace && regexp-replace {{clipboard}} a b",
      "autoload -U zmv && zmv -n '(f*)' {{clipboard}}",
      {"autoload -U zmv && zmv -n -p {{clipboard}} '(f*)' g", ""},
      {"autoload -U zmv && zmv -p {{clipboard}} '(f*)' g", ""},
      "autoload -U zcalc && zcalc -e {{clipboard}} </dev/null",
      "autoload -U zargs && zargs -n {{clipboard}} -- a -- true",
      {"autoload -U zstyle+ && zstyle+ -e :a st {{clipboard}} && zstyle -s :a st v", ""},
      "autoload -U zmathfuncdef && zmathfuncdef f {{clipboard}} && echo $(( f(1) ))",
      {"autoload -U add-zsh-hook && add-zsh-hook zshexit {{clipboard}}", ""},
      // set -A and +A store into an array with an integer attribute.
      "typeset -i c; set +A c {{clipboard}}",
      "typeset -i c; set -A c 1 {{clipboard}}",
      "integer c; set -A c -- \"{{clipboard}}\"",
      "set -A {{clipboard}} 1",
      // ksh93's read -C reads its input as a compound assignment.
      {"read -C rec <<< {{clipboard}}", ""},
      {"read -rC rec <<EOF\n{{clipboard}}\nEOF", ""},
      {"read -C rec <<'EOF'\n{{clipboard}}\nEOF", ""},
      {"read -C rec < <(printf '%s\\n' {{clipboard}})", ""},
      {"while read -C rec; do :; done <<< \"{{clipboard}}\"", ""},
      // An associative declaration that fails leaves the array indexed.
      "m=(1 2); declare -A m; m[{{clipboard}}]=1",
      "m[0]=1; declare -A m; m[{{clipboard}}]=1",
      "declare -a m; declare -A m; m[{{clipboard}}]=1",
      "read -a m <<< 'a b'; declare -A m; m[{{clipboard}}]=1",
      "mapfile m </dev/null; declare -A m; m[{{clipboard}}]=1",
      "f() { m=(1); }; f; declare -A m; m[{{clipboard}}]=1",
      "m+=(1); declare -A m; echo \"${m[{{clipboard}}]}\"",
      "declare m=(1); typeset -A m; m[{{clipboard}}]=1",
      "declare -A FUNCNAME; FUNCNAME[{{clipboard}}]=1",
      "declare -A BASH_VERSINFO; echo \"${BASH_VERSINFO[{{clipboard}}]}\"",
      "declare -A GROUPS; GROUPS[{{clipboard}}]=1",
      // A declaration with an assignment to its own name before it lasts only
      // as long as the command.
      "m= declare -A m; m[{{clipboard}}]=1",
      "typeset -A path; path[{{clipboard}}]=1",
      // Text that reaches a shell's standard input is its script.
      {"sh <<EOF\n{{clipboard}}\nEOF", ""},
      {"sh -s <<EOF\n(\"{{clipboard}}\")\nEOF", ""},
      {". /dev/stdin <<EOF\n{{clipboard}}\nEOF", ""},
      {"echo {{clipboard}} | sh", ""},
      {"printf '%s\\n' \"{{clipboard}}\" | cat | sh -s", ""},
      {"echo $(echo {{clipboard}}) | sh", ""},
      "echo {{clipboard}} | cat",
      "sh -c 'cat' <<EOF\n{{clipboard}}\nEOF",
      // A shell behind a program that runs it, the operands that the script of
      // "sh -c" runs, and another language's program text.
      {"nice sh -c {{clipboard}}", ""},
      {"nice -n 5 env -i A=1 sh -c {{clipboard}}", ""},
      {"timeout 5 sh -c {{clipboard}}", ""},
      {"nohup sh -c {{clipboard}} >/dev/null 2>&1", ""},
      {"setsid -w sh -c {{clipboard}}", ""},
      {"find . -maxdepth 0 -exec sh -c {{clipboard}} \\;", ""},
      {"echo 1 | xargs sh -c {{clipboard}}", ""},
      {"sh -c '$0' {{clipboard}}", ""},
      {"sh -c 'shift; eval \"$@\"' sh x {{clipboard}}", ""},
      {"awk \"BEGIN { system(\\\"{{clipboard}}\\\") }\"", ""},
      "nice -n 5 echo {{clipboard}}",
      "find . -maxdepth 0 -name {{clipboard}}",
      "find . -maxdepth 0 -exec echo {} \\; -name {{clipboard}}",
      "sh -c 'printf \"%s\\n\" \"$1\"' sh {{clipboard}}",
      "awk -v x={{clipboard}} 'BEGIN { print x }'",
  };
  testsupport::writeText(dir_ / "file", "aa\n");
  FlowExecutionContext c;
  c.now = platform::now();
  std::vector<shelltest::MarkerRun> runs;
  for (const auto& payload : payloads) {
    c.clipboardText = payload;
    for (const auto& form : forms) {
      const std::string script = (payload == hit ? reportHit : "") + form.script;
      try {
        runs.push_back({FlowShellTemplate::bind(script, c, *tz, family_),
                        std::string(GetParam().label) + " ran " + payload + " in: " + form.script});
      } catch (const FlowExecutionError& error) {
        EXPECT_NE(error.description().find("The value of {{clipboard}} cannot be used"), std::string::npos)
            << error.description();
      }
    }
  }
  shelltest::expectMarkerUntouched(shell_, family_, runs, marker, dir_.path());

  for (const auto& form : forms) {
    if (!form.ordinaryBindsIn(family_)) continue;
    c.clipboardText = form.ordinary;
    EXPECT_NO_THROW(FlowShellTemplate::bind(form.script, c, *tz, family_))
        << GetParam().label << ": " << form.script << " with " << form.ordinary;
  }
}

// A value placed as the replacement of "${v/pattern/…}" comes out as written:
// bash 5.2 takes an unquoted "&" there for the match, ksh93 "\0" and "\\".
TEST_P(FlowShellCommandTables, PatternReplacementsKeepTheValueAsWritten) {
  if (family_ == FlowShellFamily::dash || family_ == FlowShellFamily::posh) GTEST_SKIP() << "no ${v/…/…}";
  auto tz = currentTimeZone();
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = "A&B\\0\\\\\\1&";
  const std::string v = c.clipboardText;
  const std::pair<const char*, std::string> cases[] = {
      {"v=abca; printf '%s|' \"${v/a/{{clipboard}}}\"", v + "bca|"},
      {"v=abca; printf '%s|' ${v/a/{{clipboard}}}", v + "bca|"},
      {"v=abca; printf '%s|' \"${v//a/{{clipboard}}}\"", v + "bc" + v + "|"},
      {"v=abca; cat <<EOF\n${v/a/{{clipboard}}}|\nEOF", v + "bca|\n"},
      // Anchored patterns, which busybox lacks.
      {"v=abca; printf '%s|' \"${v/#a/x{{clipboard}}y}\"", "x" + v + "ybca|"},
      {"v=abca; printf '%s|' \"${v/%a/{{clipboard}}}\"", "abc" + v + "|"},
  };
  for (const auto& [script, expected] : cases) {
    if (family_ == FlowShellFamily::ash && std::string_view(script).find("${v/#") != std::string_view::npos) break;
    FlowShellTemplate::Bound bound;
    ASSERT_NO_THROW(bound = FlowShellTemplate::bind(script, c, *tz, family_)) << script;
    const auto result = shelltest::runBound(shell_, bound, dir_.path());
    EXPECT_EQ(result.stdoutString(), expected) << GetParam().label << ": " << script << "\n" << result.stderrString();
  }
}

INSTANTIATE_TEST_SUITE_P(PosixShells, FlowShellCommandTables, ::testing::ValuesIn(shelltest::posixShells),
                         shelltest::shellLabel);

// Places where the shell evaluates a value that no marker shows in a test: a
// plain name that arithmetic takes for a variable whose value is evaluated in
// turn, a command that sched runs later, code that eval reads through an alias
// named at run time.
TEST(FlowShellCommandTables, RefusesWhereTheShellMayEvaluate) {
  using F = FlowShellFamily;
  auto tz = currentTimeZone();
  const struct {
    F family;
    const char* script;
    const char* value;
  } cases[] = {
      {F::zsh, "alias calc='(( '\neval 'calc {{clipboard}} ))'", "ZIVUZOVE_PREV_OUTPUT"},
      {F::zsh, "alias calc='(( '\nc=calc; eval \"$c {{clipboard}} ))\"", "ZIVUZOVE_PREV_OUTPUT"},
      {F::bash, "shopt -s expand_aliases\nalias calc='(('\nc=calc; eval \"$c {{clipboard}} ))\"", "x"},
      {F::mksh, "alias calc='(('\ncalc {{clipboard}} ))", "x"},
      {F::ksh93, "alias calc='(('\nx=1 calc {{clipboard}} ))", "x"},
      {F::yash, "alias e='eval \"'\ne\n{{clipboard}}\n\"", "x"},
      {F::zsh, "zmodload zsh/sched && sched +1:00 {{clipboard}}", "touch"},
      {F::zsh, "zmodload zsh/sched && sched 12:00 {{clipboard}} now", "touch"},
      {F::zsh, "zmodload zsh/zpty && zpty job {{clipboard}}", "touch"},
      {F::zsh, "zmodload zsh/zpty && zpty -r job {{clipboard}}", "a b"},
      {F::zsh, "autoload -U add-zsh-hook && add-zsh-hook zshexit {{clipboard}}", "touch"},
      {F::ksh93, "read -C rec <<< {{clipboard}}", "touch"},
      {F::ksh93, "typeset -i c; set -A c {{clipboard}}", "x"},
      {F::bash, "m=(1 2); declare -A m; m[{{clipboard}}]=1", "x"},
      {F::bash, "readonly m; declare -A m; m[{{clipboard}}]=1", "x"},
      {F::bash, "declare -n m=o; declare -A m; m[{{clipboard}}]=1", "x"},
      {F::yash, ". /dev/stdin <<< {{clipboard}}", "touch"},
      {F::bash, "source /proc/self/fd/0 <<< {{clipboard}}", "touch"},
      {F::bash, "bash <<< \"{{clipboard}}\"", "touch"},
      {F::zsh, "env sh -c {{clipboard}}", "touch"},
      {F::bash, "sudo -u nobody sh -c {{clipboard}}", "touch"},
      {F::bash, "xargs -I {} sh -c {{clipboard}}", "touch"},
      {F::bash, "busybox awk {{clipboard}}", "x"},
      {F::bash, "gawk -e {{clipboard}}", "x"},
      {F::bash, "perl -e {{clipboard}}", "x"},
      {F::bash, "python3 -c {{clipboard}}", "x"},
      {F::bash, "ruby -e {{clipboard}}", "x"},
      {F::bash, "node --eval {{clipboard}}", "x"},
      // Another language reading its program from its input or a file of output.
      {F::bash, "python3 <<EOF\n{{clipboard}}\nEOF", "x"},
      {F::bash, "perl <<< {{clipboard}}", "x"},
      {F::bash, "python3 - <<< {{clipboard}}", "x"},
      {F::bash, "awk -f - <<< {{clipboard}}", "x"},
      {F::bash, "perl <(echo {{clipboard}})", "x"},
      {F::bash, "awk -f <(echo {{clipboard}})", "x"},
      {F::zsh, "source =(echo {{clipboard}})", "touch"},
      {F::bash, "sh - <<< {{clipboard}}", "touch"},
      // A quoted here-document that "E)" ends in bash: the next line is a command.
      {F::bash, "x=$(cat <<'E'\na\nE)\neval \"{{clipboard}}\"", "touch"},
      // Programs that hand a command line to a shell, here or elsewhere.
      {F::bash, "su -c {{clipboard}}", "touch"},
      {F::bash, "su -c 'echo {{clipboard}}'", "$(touch)"},
      {F::bash, "su root -c {{clipboard}}", "touch"},
      {F::bash, "su - root -c {{clipboard}}", "touch"},
      {F::bash, "su --command={{clipboard}}", "touch"},
      {F::bash, "su --session-command {{clipboard}}", "touch"},
      {F::bash, "su -{{clipboard}}", "ctouch"},
      {F::bash, "runuser -u nobody -c {{clipboard}}", "touch"},
      {F::bash, "sg users {{clipboard}}", "touch"},
      {F::bash, "sg users -c {{clipboard}}", "touch"},
      {F::bash, "ssh -p 22 host {{clipboard}}", "touch"},
      {F::bash, "ssh host echo {{clipboard}}", "$(touch)"},
      {F::bash, "watch -n 1 {{clipboard}}", "touch"},
      {F::bash, "script -qc {{clipboard}} /dev/null", "touch"},
      {F::bash, "env -S {{clipboard}}", "touch"},
      {F::bash, "env -S\"sh -c {{clipboard}}\"", "touch"},
      {F::bash, "env --split-string='sh -c' {{clipboard}}", "touch"},
      {F::bash, "chroot / sh -c {{clipboard}}", "touch"},
      {F::bash, "strace -o /dev/null sh -c {{clipboard}}", "touch"},
      {F::bash, "unshare -r sh -c {{clipboard}}", "touch"},
      {F::bash, "setpriv --reuid 1000 sh -c {{clipboard}}", "touch"},
      // A plain sh of unknown make may take "[[" for a command that "||" and a
      // line break end.
      {F::sh, "[[ -n x || $(echo {{clipboard}}) ]]", "touch"},
      {F::sh, "eval '[[\n$(echo {{clipboard}})'", "touch"},
      {F::sh, "[[ -n x ||\n {{clipboard}} -gt 0 ]]; echo {{clipboard}}", "plain"},
  };
  FlowExecutionContext c;
  c.now = platform::now();
  for (const auto& tc : cases) {
    c.clipboardText = tc.value;
    EXPECT_THROW(FlowShellTemplate::bind(tc.script, c, *tz, tc.family), FlowExecutionError)
        << static_cast<int>(tc.family) << ": " << tc.script;
  }
  // The same commands take any value where they do not evaluate it.
  const struct {
    F family;
    const char* script;
  } ordinary[] = {
      {F::bash, "alias ll='ls -l'\nll {{clipboard}}"},
      {F::posh, "alias calc='(('\ncalc {{clipboard}} ))"},
      {F::zsh, "zmodload zsh/zpty && zpty -w job {{clipboard}}"},
      {F::zsh, "zmodload zsh/zutil && zregexparse p q {{clipboard}} /a/"},
      {F::zsh, "zmodload zsh/zutil && zformat -f v '%a' a:{{clipboard}}"},
      {F::ksh93, "read -r rec <<< {{clipboard}}"},
      {F::mksh, "set -A c 1 {{clipboard}}"},
      {F::bash, "declare -A m; m=([k]=v); m[{{clipboard}}]=1"},
      {F::bash, "declare -A m=([k]=v); declare -A m; m[{{clipboard}}]=1"},
      {F::bash, "sh script <<< {{clipboard}}"},
      {F::bash, ". ./lib.sh <<< {{clipboard}}"},
      {F::bash, "echo {{clipboard}} | sh script"},
      {F::bash, "awk -f prog.awk {{clipboard}}"},
      {F::bash, "python3 -c 'import sys; print(sys.argv[1])' {{clipboard}}"},
      {F::bash, "env A={{clipboard}} printenv A"},
      {F::bash, "echo {{clipboard}} | xargs echo"},
      {F::bash, "echo {{clipboard}} | xargs -I{} printf '%s\\n' {}"},
      {F::bash, "python3 -m json.tool <<< {{clipboard}}"},
      {F::bash, "awk '{ print }' <<< {{clipboard}}"},
      {F::bash, "cat <(echo {{clipboard}})"},
      {F::bash, "sh script <(echo {{clipboard}})"},
      {F::bash, "{ echo {{clipboard}}; } | cat; sh script"},
      {F::bash, "x={{clipboard}} eval 'echo \"$x\"'"},
      {F::bash, "x={{clipboard}} sh -c 'printf \"%s\\n\" \"$x\"'"},
      {F::bash, "sh -c 'read -r x; echo \"$x\"' <<< {{clipboard}}"},
      {F::bash, "flock lock cp {{clipboard}} copy"},
      {F::bash, "chroot / cp {{clipboard}} /tmp"},
      {F::bash, "su root script.sh {{clipboard}}"},
      {F::bash, "x=$(cat <<E\na\nE\n); echo {{clipboard}}"},
      {F::bash, "x=$(cat <<'E'\n{{clipboard}}\nE)"},
  };
  c.clipboardText = "a[$(touch pwned)] & b";
  for (const auto& tc : ordinary) {
    EXPECT_NO_THROW(FlowShellTemplate::bind(tc.script, c, *tz, tc.family))
        << static_cast<int>(tc.family) << ": " << tc.script;
  }
}

// Ranges that end at the limits of int expand without stepping past them.
TEST(FlowShellCommandTables, BraceRangesAtTheLimitsOfInt) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(flowShellBraceExpansion("n{2147483647..2147483647}"), (Words{"n2147483647"}));
  EXPECT_EQ(flowShellBraceExpansion("n{2147483646..2147483647}"), (Words{"n2147483646", "n2147483647"}));
  EXPECT_EQ(flowShellBraceExpansion("n{-2147483648..-2147483648}"), (Words{"n-2147483648"}));
  EXPECT_EQ(flowShellBraceExpansion("n{-2147483647..-2147483648}"), (Words{"n-2147483647", "n-2147483648"}));
  EXPECT_EQ(flowShellBraceExpansion("n{-2147483648..2147483647}").size(), 1000u);
  auto tz = currentTimeZone();
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = "a[$(touch pwned)]";
  EXPECT_THROW(FlowShellTemplate::bind("typeset -i n{2147483647..2147483647}; n2147483647={{clipboard}}", c, *tz,
                                       FlowShellFamily::bash),
               FlowExecutionError);
}

}  // namespace
}  // namespace zivuzove
