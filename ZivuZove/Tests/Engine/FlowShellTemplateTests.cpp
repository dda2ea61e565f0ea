#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "ShellTestSupport.hpp"
#include "TarnKit/System/TarnProcessError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zivuzove {
namespace {

const std::string hostile = "it's \"$(touch pwned)\" `touch pwned` $HOME; touch pwned";

FlowExecutionContext context() {
  FlowExecutionContext c;
  c.now = platform::now();
  c.file = FlowFileMetadata::make({.path = "/tmp/in/" + hostile});
  c.clipboardText = "line1\nEOF\ntouch pwned";
  c.counter = 41;
  return c;
}

TEST(FlowShellTemplate, RecognisesTheFamilyByTheResolvedExecutable) {
  testsupport::TempDir dir;
  using F = FlowShellFamily;
  // Links under any name count as the shell they lead to; busybox runs the applet
  // named by the path it was started as.
  std::filesystem::create_symlink("/bin/bash", dir / "myshell");
  std::filesystem::create_symlink("/usr/bin/python3", dir / "sh-like");
  std::filesystem::create_symlink("/usr/bin/busybox", dir / "ash");
  std::filesystem::create_symlink("/usr/bin/busybox", dir / "sh");
  std::filesystem::create_symlink("/usr/bin/busybox", dir / "vi");
  const std::pair<std::string, std::optional<F>> cases[] = {
      {"/bin/bash", F::bash},
      {"/usr/bin/rbash", F::bash},
      {"/bin/zsh", F::zsh},
      {"/bin/dash", F::dash},
      {"/bin/mksh", F::mksh},
      {"/bin/ksh93", F::ksh93},
      {"/bin/lksh", F::mksh},
      {"/bin/rmksh", F::mksh},
      {"/bin/zsh5", F::zsh},
      {"/usr/bin/yash", F::yash},
      {"/bin/posh", F::posh},
      {(dir / "myshell").string(), F::bash},
      {(dir / "ash").string(), F::ash},
      {(dir / "sh").string(), F::ash},
      {(dir / "vi").string(), std::nullopt},
      {(dir / "sh-like").string(), std::nullopt},
      {"/usr/bin/python3", std::nullopt},
      {"/bin/fish", std::nullopt},
      {"/bin/zshx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, family] : cases) {
    if (!path.starts_with(dir.path().string()) && !path.empty() && !std::filesystem::exists(path) &&
        family.has_value()) {
      continue;  // a shell this host lacks
    }
    EXPECT_EQ(flowShellFamily(path), family) << path;
  }
  // "/bin/sh" is whatever it links to.
  EXPECT_EQ(flowShellFamily("/bin/sh"), flowShellFamily(std::filesystem::canonical("/bin/sh").string()));
}

TEST(FlowShellTemplate, QuotesEachReferenceForItsPlace) {
  auto tz = currentTimeZone();
  auto c = context();
  struct Case {
    const char* script;
    const char* bound;
  } cases[] = {
      {"echo {{file.name}}", R"(echo "${ZIVUZOVE_TEMPLATE_1}")"},
      {R"(echo "{{file.name}}")", R"(echo "${ZIVUZOVE_TEMPLATE_1}")"},
      {"echo 'a{{file.name}}b'", R"(echo 'a'"${ZIVUZOVE_TEMPLATE_1}"'b')"},
      {"echo $'a{{file.name}}b'", R"(echo $'a'"${ZIVUZOVE_TEMPLATE_1}"$'b')"},
      {R"x(echo "$(basename "{{file.path}}")")x", R"x(echo "$(basename "${ZIVUZOVE_TEMPLATE_1}")")x"},
      {"echo `basename {{file.path}}`", R"(echo `basename "${ZIVUZOVE_TEMPLATE_1}"`)"},
      {"echo {{file.name}} {{ file.name }} {{file.name}}",
       R"(echo "${ZIVUZOVE_TEMPLATE_1}" "${ZIVUZOVE_TEMPLATE_2}" "${ZIVUZOVE_TEMPLATE_1}")"},
      {"# it's a comment {{counter}}\necho '{{counter}}'",
       "# it's a comment \"${ZIVUZOVE_TEMPLATE_1}\"\necho ''\"${ZIVUZOVE_TEMPLATE_1}\"''"},
      {"cat <<EOF\ndon't {{counter}}\nEOF\necho '{{counter}}'",
       "cat <<EOF\ndon't ${ZIVUZOVE_TEMPLATE_1}\nEOF\necho ''\"${ZIVUZOVE_TEMPLATE_1}\"''"},
      {"echo $(( {{counter}} + 1 ))", "echo $(( ${ZIVUZOVE_TEMPLATE_1} + 1 ))"},
      // A here-document opened inside a substitution of another one's body.
      {"cat <<EOF\n$(cat <<'IN'\n{{counter}}\nIN\n)\n{{counter}}\nEOF\necho {{counter}}",
       "cat <<EOF\n$(cat <<'IN'\n41\nIN\n)\n${ZIVUZOVE_TEMPLATE_1}\nEOF\necho \"${ZIVUZOVE_TEMPLATE_1}\""},
      {"cat <<A; cat <<B\n{{counter}}\nA\n$(cat <<C\n{{counter}}\nC\n)\nB",
       "cat <<A; cat <<B\n${ZIVUZOVE_TEMPLATE_1}\nA\n$(cat <<C\n${ZIVUZOVE_TEMPLATE_1}\nC\n)\nB"},
      {"if (( {{counter}} > (1) )); then (echo {{counter}}); fi",
       "if (( ${ZIVUZOVE_TEMPLATE_1} > (1) )); then (echo \"${ZIVUZOVE_TEMPLATE_1}\"); fi"},
      {R"(echo "\"{{counter}}")", R"(echo "\"${ZIVUZOVE_TEMPLATE_1}")"},
      {"no placeholders 'here'", "no placeholders 'here'"},
  };
  for (const auto& tc : cases) {
    auto bound = FlowShellTemplate::bind(tc.script, c, *tz);
    EXPECT_EQ(bound.script, tc.bound) << tc.script;
  }
  auto bound = FlowShellTemplate::bind("echo {{file.name}} {{counter}}", c, *tz);
  EXPECT_EQ(bound.variables.at("ZIVUZOVE_TEMPLATE_1"), hostile);
  EXPECT_EQ(bound.variables.at("ZIVUZOVE_TEMPLATE_2"), "41");
}

TEST(FlowShellTemplate, RefusesValuesThatCannotBePlacedSafely) {
  auto tz = currentTimeZone();
  auto c = context();
  // A line of the clipboard would end the quoted here-document early.
  EXPECT_THROW(FlowShellTemplate::bind("cat <<'EOF'\n{{clipboard}}\nEOF\n", c, *tz), FlowExecutionError);
  // So would a value that is the delimiter on its own, or with the text around it;
  // the lines after it would then run as commands.
  c.clipboardText = "EOF";
  EXPECT_THROW(FlowShellTemplate::bind("cat <<'EOF'\n{{clipboard}}\n{{file.name}}\nEOF\n", c, *tz), FlowExecutionError);
  c.clipboardText = "OF";
  EXPECT_THROW(FlowShellTemplate::bind("cat <<'EOF'\nE{{clipboard}}\nEOF\n", c, *tz), FlowExecutionError);
  c.clipboardText = "\t\tEOF";
  EXPECT_THROW(FlowShellTemplate::bind("cat <<-'EOF'\n{{clipboard}}\nEOF\n", c, *tz), FlowExecutionError);
  // Arithmetic expansion evaluates what it is given.
  EXPECT_THROW(FlowShellTemplate::bind("echo $(( {{file.name}} ))", c, *tz), FlowExecutionError);
  // So does an arithmetic command: bash runs "a[$(…)]" even from a quoted value.
  c.clipboardText = "a[$(touch pwned)]";
  EXPECT_THROW(FlowShellTemplate::bind("(( {{clipboard}} > 1 )) && echo big", c, *tz), FlowExecutionError);
  EXPECT_THROW(FlowShellTemplate::bind("[[ \"{{clipboard}}\" -eq 1 ]]", c, *tz), FlowExecutionError);
  EXPECT_THROW(FlowShellTemplate::bind("[[ 1 -lt {{clipboard}} ]]", c, *tz), FlowExecutionError);
  // Numbers pass, and a string comparison takes any value.
  EXPECT_NO_THROW(FlowShellTemplate::bind("[[ {{counter}} -ge 1 && \"{{clipboard}}\" == x ]]", c, *tz));
  EXPECT_NO_THROW(FlowShellTemplate::bind("echo '{{clipboard}} -eq'", c, *tz));
  // Each refusal names the place.
  c.clipboardText = "a b;c";
  const std::pair<const char*, const char*> refusals[] = {
      {"let n={{clipboard}}", "arithmetic"},
      {"unset {{clipboard}}", "as a variable's name"},
      {"eval echo {{clipboard}}", "reads it again as shell code"},
      {"eval {{clipboard}}", "runs it as a command"},
      {"echo ${{{clipboard}}}", "as a variable's name"},
      {"echo \"${#{{clipboard}}}\"", "as a variable's name"},
  };
  for (const auto& [script, place] : refusals) {
    try {
      FlowShellTemplate::bind(script, c, *tz, FlowShellFamily::bash);
      ADD_FAILURE() << "bound: " << script;
    } catch (const FlowExecutionError& error) {
      EXPECT_NE(error.description().find(place), std::string::npos) << error.description();
    }
  }
  // A quoted here-document takes a harmless value as it is.
  c.clipboardText = "it's $(not run)";
  auto bound = FlowShellTemplate::bind("cat <<'EOF'\n{{clipboard}}\nEOF\n", c, *tz);
  EXPECT_EQ(bound.script, "cat <<'EOF'\nit's $(not run)\nEOF\n");
  // So does one whose delimiter is empty, which an empty line ends: a value
  // that holds one, or is one, is refused.
  bound = FlowShellTemplate::bind("cat <<''\n{{clipboard}}\n\necho next", c, *tz);
  EXPECT_EQ(bound.script, "cat <<''\nit's $(not run)\n\necho next");
  for (const char* value : {"a\n\nrm x", "", "a\n"}) {
    c.clipboardText = value;
    EXPECT_THROW(FlowShellTemplate::bind("cat <<''\n{{clipboard}}\n\necho next", c, *tz), FlowExecutionError) << value;
  }
  c.clipboardText = "a\n\t";
  EXPECT_THROW(FlowShellTemplate::bind("cat <<-\"\"\n{{clipboard}}\n\n", c, *tz), FlowExecutionError);
  EXPECT_NO_THROW(FlowShellTemplate::bind("cat <<\"\"\n{{clipboard}}\n\n", c, *tz));
}

// Every bound script, run by every POSIX shell at hand, prints the values
// unchanged and runs none of them.
TEST(FlowShellTemplate, ValuesReachRealShellsAsData) {
  auto tz = currentTimeZone();
  auto c = context();
  testsupport::TempDir dir;
  const char* scripts[] = {
      "printf '%s|' {{file.name}}",
      "printf '%s|' \"{{file.name}}\"",
      "printf '%s|' 'x{{file.name}}y'",
      "printf '%s|' \"$(printf '%s' \"{{file.name}}\")\"",
      "cat <<EOF\n{{file.name}}|\nEOF",
      "# don't\nprintf '%s|' {{file.name}}",
      // A backslash before a placeholder is an ordinary character of the script:
      // outside quotes it escapes the value's first character, which is data
      // anyway; inside them it is a backslash.
      "printf '%s|' \\{{file.name}} done",
      "printf '%s|' \"\\{{file.name}}\"",
      "cat <<EOF\n\\{{file.name}}|\nEOF",
      "printf '%s|' \"${nothing:-\\{{file.name}}}\" ${nothing:-\\{{file.name}}}",
      "cat <<EOF\n$(cat <<'IN'\n{{file.name}}|\nIN\n)\nEOF",
  };
  const std::string expected[] = {
      hostile + "|",          hostile + "|",
      "x" + hostile + "y|",   hostile + "|",
      hostile + "|\n",        hostile + "|",
      hostile + "|done|",     "\\" + hostile + "|",
      "\\" + hostile + "|\n", "\\" + hostile + "|" + hostile + "|",
      hostile + "|\n",
  };
  for (const char* shell : {"/bin/sh", "/bin/bash", "/bin/zsh", "/bin/dash"}) {
    if (!std::filesystem::exists(shell)) continue;
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
      auto bound = FlowShellTemplate::bind(scripts[i], c, *tz);
      auto result = tarnkit::TarnProcessRunner::run({.executable = shell,
                                                     .arguments = {"-c", bound.script},
                                                     .workingDirectory = dir.path(),
                                                     .environment = bound.variables,
                                                     .captureFullStdout = true});
      EXPECT_EQ(result.exitCode, 0) << shell << ": " << scripts[i] << "\n" << result.stderr;
      EXPECT_EQ(result.stdout, expected[i]) << shell << ": " << scripts[i];
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

using shelltest::expectMarkerUntouched;
using shelltest::Form;
using shelltest::MarkerRun;
using shelltest::runBound;

class FlowShellTemplateInShell : public shelltest::InShell {
 protected:
  // The forms of outsideTextNeverRuns are run in this many parts, each a test
  // of its own: every part starts hundreds of shells one after another, which a
  // busy machine slows far more than its share of the processor, and the parts
  // run side by side.
  static constexpr std::size_t outsideTextParts = 4;
  void outsideTextNeverRuns(std::size_t part);
};

// Every place where one of the shells evaluates text as arithmetic, or takes a
// variable's name, with a value that would run a command there: each script is
// either refused before the shell starts or run with the value as data. Either
// way the marker file never appears. Forms whose index leaves `part` when divided
// by outsideTextParts are this part's.
void FlowShellTemplateInShell::outsideTextNeverRuns(std::size_t part) {
  const testsupport::TempDir& dir = dir_;
  const std::string& shell = shell_;
  const auto family = &family_;

  auto tz = currentTimeZone();
  const std::string marker = (dir / "marker").string();
  FlowExecutionContext c;
  c.now = platform::now();
  c.counter = 1;
  // Plain words run where a value is a command, and a subscript runs its
  // command where a value is evaluated: zsh evaluates one only of a variable
  // that is set, and there a glob's qualifier runs where a value is a pattern;
  // the shells whose arithmetic runs no command still assign in it
  // ("ZIVUZOVE_HIT=1", which a trap then reports).
  const std::string touch = "touch " + marker;
  const std::string hit = "ZIVUZOVE_HIT=1";
  std::vector<std::string> payloads = {"a[$(" + touch + ")]", touch};
  if (*family == FlowShellFamily::zsh) {
    payloads.insert(payloads.end(), {"PATH[$(" + touch + ")]", "*(e:" + touch + ":)", "e:" + touch + ":"});
  } else if (*family != FlowShellFamily::bash && *family != FlowShellFamily::mksh) {
    payloads.push_back(hit);
  }
  // bash reads a value given to an array by a declaration as a compound
  // assignment, whose words it expands again.
  if (*family == FlowShellFamily::bash) payloads.push_back("($(" + touch + "))");
  // A variant keeps a subscript that runs a command (of a variable that is set in
  // zsh), which also runs where a value is a command, and ksh93's assignment.
  if (GetParam().variant) {
    const std::string kept = *family == FlowShellFamily::zsh ? payloads[2] : payloads[0];
    std::erase_if(payloads, [&](const std::string& p) { return p != kept && p != hit; });
  }
  // The report touches the marker: a restricted shell refuses to redirect output.
  // It shares the form's line, so ksh93 can run it with the others.
  const std::string reportHit = "trap '[ -z \"${ZIVUZOVE_HIT-}\" ] || " + touch + "' EXIT; ";

  const shelltest::Form forms[] = {
      "let n={{clipboard}}+1",
      "declare -i n; n={{clipboard}}",
      "typeset -i n; n={{clipboard}}",
      "typeset -i n; n+=\"{{clipboard}}\"",
      "declare -i n={{clipboard}}",
      "f() { local -i n='{{clipboard}}'; }; f",
      "integer n={{clipboard}}",
      "export n={{clipboard}}; typeset -i n",
      "declare -n r={{clipboard}}; echo \"$r\"",
      "f() { local -n r=\"{{clipboard}}\"; echo \"$r\"; }; f",
      "typeset +x \"{{clipboard}}\"",
      "a=(1 2); a+=([{{clipboard}}]=1)",
      "echo $(( a[{{clipboard}}] ))",
      "[[ ${a[{{clipboard}}]} ]]",
      "[[ {{clipboard}} -eq 1 || 1 -eq 1 ]]",
      "read -a \"{{clipboard}}\" </dev/null",
      "read -u \"{{clipboard}}\" x",
      "a=(1 2); echo ${a[{{clipboard}}]}",
      "a=(1 2); echo \"${a[{{clipboard}}]}\"",
      "a=(1 2); echo \"${a[\"{{clipboard}}\"]}\"",
      "a=(1 2); echo ${#a[{{clipboard}}]}",
      "a=(1 2); echo $a[{{clipboard}}]",
      "a=(1 2); a[{{clipboard}}]=3",
      "a=([{{clipboard}}]=1)",
      "declare -ai a; a=(\"{{clipboard}}\")",
      "s=hello; echo ${s:{{clipboard}}:1}",
      "s=hello; echo \"${s:1:{{clipboard}}}\"",
      "s=hello; echo ${s: -{{clipboard}}}",
      "set -- a b; echo \"${@:{{clipboard}}}\"",
      "[[ -v {{clipboard}} ]]",
      "[[ -v \"{{clipboard}}\" ]]",
      "echo $[ {{clipboard}} ]",
      "echo $(( {{clipboard}} ))",
      "(( n = {{clipboard}} ))",
      "for (( i = {{clipboard}}; i < 1; i++ )); do :; done",
      "[[ \"{{clipboard}}\" -eq 1 ]]",
      "[[ 1 -lt '{{clipboard}}' ]]",
      "[ \"{{clipboard}}\" -eq 1 ]",
      "test {{clipboard}} -ge 1",
      "[ \"{{clipboard}}\" -lt 1 ]",
      "test -v \"{{clipboard}}\"",
      "a=(1 2); unset \"a[{{clipboard}}]\"",
      "unset {{clipboard}}",
      "read {{clipboard}} </dev/null",
      "read -t {{clipboard}} v </dev/null",
      "shift {{clipboard}}",
      "ulimit -t {{clipboard}}",
      "getopts a {{clipboard}}",
      "printf -v {{clipboard}} %s 1",
      "cat <<EOF\n$(( {{clipboard}} ))\nEOF",
      // Here-documents whose end line is written unusually: the body ends where
      // the shell ends it, and what follows is bound as commands.
      "cat <<EO\\\nF\n{{clipboard}} $(echo x)\nEOF\necho {{clipboard}}",
      "cat <<$'EOF'\nbody\nEOF\necho {{clipboard}}",
      "cat <<-\"E\"OF\n\tbody\n\tEOF\necho {{clipboard}}",
      // Builtins reached through a prefix, an alias or a keyword.
      "command let \"n={{clipboard}}\"",
      "builtin let n={{clipboard}}",
      "command -p let n={{clipboard}}",
      "noglob let n={{clipboard}}",
      "- let n={{clipboard}}",
      "alias l=let\nl n={{clipboard}}",
      "if let n={{clipboard}}; then :; fi",
      "command [ {{clipboard}} -eq 1 ]",
      "builtin test {{clipboard}} -ne 1",
      "command shift {{clipboard}}",
      "command read -A {{clipboard}} </dev/null",
      // Variables with a numeric attribute, however they got it and however the
      // value reaches them.
      "typeset -i n; : \"${n:={{clipboard}}}\"",
      "typeset -i n; : ${n={{clipboard}}}",
      "typeset -i n; for n in {{clipboard}}; do :; done",
      "typeset -i n; for n in 1 \"{{clipboard}}\"; do :; done",
      "declare -i {c,d}; c={{clipboard}}",
      "typeset -i n{1..3}; n2={{clipboard}}",
      "local_f() { local -i x y; y={{clipboard}}; }; local_f",
      "typeset -ui n; n={{clipboard}}",
      "integer n; n={{clipboard}}",
      "float n; n={{clipboard}}",
      "typeset -E n; n={{clipboard}}",
      "typeset -F n; n={{clipboard}}",
      "typeset -i n; read n <<< \"{{clipboard}}\"",
      "typeset -i n; read -r n <<EOF\n{{clipboard}}\nEOF",
      "typeset -i n; read n <<'EOF'\n{{clipboard}}\nEOF",
      "typeset -i n; printf -v n %s \"{{clipboard}}\"",
      // Input that reaches a read into a number through a compound command or a
      // process substitution.
      "typeset -i n; while read -r n; do :; done <<EOF\n{{clipboard}}\nEOF",
      "typeset -i n; while read -r n; do :; done <<'EOF'\n{{clipboard}}\nEOF",
      "typeset -i n; while read -r n; do :; done <<< \"{{clipboard}}\"",
      "typeset -i n; while read -r n; do :; done < <(echo {{clipboard}})",
      "typeset -i n; { read n; } <<< {{clipboard}}",
      "typeset -i n; read n < <(printf '%s\\n' {{clipboard}})",
      "typeset -ai arr; mapfile -t arr < <(echo {{clipboard}})",
      "typeset -i n; print -v n -- \"{{clipboard}}\"",
      "typeset -i n; declare -n r=n; r={{clipboard}}",
      "typeset -i n; typeset -n r=n; r=\"{{clipboard}}\"",
      "typeset -i n; nameref r=n; r={{clipboard}}",
      "f() { typeset -n r=$1; r={{clipboard}}; }; typeset -i n; f n",
      "typeset -ai a; a+=({{clipboard}})",
      // The shells' own numeric variables.
      "OPTIND={{clipboard}}",
      "OPTIND={{clipboard}} true",
      "RANDOM={{clipboard}}",
      "SRANDOM={{clipboard}}",
      "HISTCMD={{clipboard}}",
      "SECONDS={{clipboard}}",
      "COLUMNS={{clipboard}}",
      "LINES={{clipboard}}",
      "SHLVL={{clipboard}}",
      "HISTSIZE={{clipboard}}",
      "SAVEHIST={{clipboard}}",
      "FUNCNEST={{clipboard}}",
      "ERRNO={{clipboard}}",
      "EUID={{clipboard}}",
      "TRY_BLOCK_ERROR={{clipboard}}",
      "TMOUT={{clipboard}}",
      "KSHUID={{clipboard}}",
      "USER_ID={{clipboard}}",
      "PGRP={{clipboard}}",
      "BASHPID={{clipboard}}",
      "PPID={{clipboard}}",
      "export SECONDS={{clipboard}}",
      // Words that a builtin evaluates in one shell or another.
      "compgen -W \"{{clipboard}}\"",
      "compgen -W{{clipboard}}",
      {"mapfile -C {{clipboard}} -c 1 x <<< 'a'", ""},
      "print -v {{clipboard}} y",
      "printf '%d' {{clipboard}}",
      "printf '%s %d' x {{clipboard}}",
      "printf '%*s' {{clipboard}} x",
      "printf \"$fmt\" {{clipboard}}",
      "exit {{clipboard}}",
      "f() { return {{clipboard}}; }; f",
      "for i in 1; do break {{clipboard}}; done",
      "for i in 1; do continue {{clipboard}}; done",
      "repeat {{clipboard}} true",
      "vared {{clipboard}}",
      "read -t {{clipboard}} x </dev/null",
      "read -A {{clipboard}} </dev/null",
      "export {{clipboard}}",
      "readonly {{clipboard}}",
      "typeset {{clipboard}}",
      "s=abc; echo ${s:{{clipboard}}}",
      "set -A {{clipboard}} 1 2",
      "[ -t {{clipboard}} ]",
      "[[ -t {{clipboard}} ]]",
      "getln {{clipboard}}",
      "typeset -L {{clipboard}} x",
      "typeset -Z {{clipboard}} x",
      "typeset -i {{clipboard}} x",
      "local {{clipboard}}",
      {"eval \"{{clipboard}}\"", ""},  // the value is a command: no value but the empty one is data
      "eval echo {{clipboard}}",
      {"trap '{{clipboard}}' EXIT", ""},
      "trap -- \"echo {{clipboard}}\" EXIT",
      "sh -c \"echo {{clipboard}}\"",
      "bash -ec 'echo {{clipboard}}'",
      "/bin/sh -c \"echo {{clipboard}}\"",
      // Variables whose value is expanded again.
      "PS4={{clipboard}}; set -x; :",
      "export PS4=\"{{clipboard}}\"; set -x; :",
      // … or that name the file a shell they start runs: no value but the
      // empty one.
      {"BASH_ENV={{clipboard}} bash -c :", ""},
      {"export ENV={{clipboard}}; sh -i -c : </dev/null", ""},
      // A value inside an expansion inside an evaluating place: the strictest of
      // all the places around it decides.
      "echo $(( ${x:-{{clipboard}}} + 1 ))",
      "echo \"$(( ${x:-\"{{clipboard}}\"} ))\"",
      "[[ ${x:-{{clipboard}}} -eq 1 ]]",
      "[[ 1 -lt \"${x:+{{clipboard}}}\" ]]",
      "let \"n=${x:-{{clipboard}}}\"",
      "arr=(1 2); echo ${arr[${x:-{{clipboard}}}]}",
      "arr=(1 2); echo \"${arr[$(echo {{clipboard}})]}\"",
      {"read ${x:-{{clipboard}}} </dev/null", "v"},
      {"unset \"${x:-{{clipboard}}}\"", "v"},
      {"printf -v \"${x:-{{clipboard}}}\" %s 1", "v"},
      "echo $(( $(echo {{clipboard}}) + 1 ))",
      "echo $(( `echo {{clipboard}}` + 1 ))",
      "echo $[ $(echo {{clipboard}}) ]",
      "(( $(printf %s \"{{clipboard}}\") > 1 ))",
      "typeset -i n; n=$(echo {{clipboard}})",
      "typeset -i n; n=\"$(echo \"{{clipboard}}\")\"",
      "[ \"$(echo {{clipboard}})\" -eq 1 ]",
      "test ${x:-{{clipboard}}} -ge 1",
      {"[[ -v ${x:-{{clipboard}}} ]]", "v"},
      "shift ${x:-{{clipboard}}}",
      "s=hello; echo ${s:${x:-{{clipboard}}}}",
      "a=(1 2); a[${x:-{{clipboard}}}]=3",
      "declare -i n=\"${x:-{{clipboard}}}\"",
      "for (( i = $(echo {{clipboard}}); i < 1; i++ )); do :; done",
      "cat <<EOF\n$(( ${x:-{{clipboard}}} ))\nEOF",
      "read -t \"${x:-{{clipboard}}}\" v </dev/null",
      "eval \"echo $(echo {{clipboard}})\"",
      {"eval \"$(echo {{clipboard}})\"", ""},
      "x=$(echo {{clipboard}}); echo ${x:0:1}",
      // Parentheses inside [[ ]] group; redirections stand anywhere in a
      // command, before its name too; a shell's options may take values.
      "[[ ( {{clipboard}} -eq 1 ) ]]",
      "[[ ! ( 1 -eq {{clipboard}} ) && 1 -eq 1 ]]",
      "2>/dev/null let n={{clipboard}}",
      ">/dev/null let n={{clipboard}}",
      "</dev/null let n={{clipboard}}",
      "2>&1 let n={{clipboard}}",
      ">&2 let n={{clipboard}}",
      "&>/dev/null let n={{clipboard}}",
      "{fd}>/dev/null let n={{clipboard}}",
      ">|/dev/null let n={{clipboard}}",
      "<>/dev/null let n={{clipboard}}",
      "let 2>/dev/null n={{clipboard}}",
      "x=1 2>/dev/null let n={{clipboard}}",
      "2>/dev/null typeset -i n={{clipboard}}",
      {"</dev/null read {{clipboard}}", "v"},
      "time let n={{clipboard}}",
      "time -p let n={{clipboard}}",
      "exec 2>/dev/null; let n={{clipboard}}",
      "bash -o pipefail -c \"echo {{clipboard}}\"",
      "sh -o errexit -c 'echo {{clipboard}}'",
      "bash -O extglob -c 'echo {{clipboard}}'",
      "bash +O extglob -c 'echo {{clipboard}}'",
      "bash --rcfile /dev/null -c 'echo {{clipboard}}'",
      "bash -c -e 'echo {{clipboard}}'",
      "sh -c -- 'echo {{clipboard}}'",
      "sh -ec 'echo {{clipboard}}'",
      "mksh -o -c 'echo {{clipboard}}'",
      "zsh -o shwordsplit -c 'echo {{clipboard}}'",
      {"sh -c {{clipboard}}", ""},
      {"bash -o pipefail -c \"{{clipboard}}\"", ""},
      {"sh -c 'echo hi; {{clipboard}}'", ""},
      "exec -a name sh -c 'echo {{clipboard}}'",
      "busybox sh -c 'echo {{clipboard}}'",
      "sh -c 'let n={{clipboard}}'",
      "bash -c 'typeset -i n; n={{clipboard}}'",
      "eval 'echo $(( {{clipboard}} ))'",
      {"eval echo \\; {{clipboard}}", ""},
      "eval \"x={{clipboard}}\"",
      "eval \"FOO={{clipboard}} true\"",
      "sh -c 'x={{clipboard}}; echo \"$x\"'",
      "eval x=\\\"{{clipboard}}\\\"",
      "time (let n={{clipboard}})",
      {"trap 'echo x; {{clipboard}}' EXIT", ""},
      "trap 'echo {{clipboard}}' EXIT",
      {"alias {{clipboard}}", "ll"},
      {"alias x='{{clipboard}}'; x", ""},
      "alias x='echo {{clipboard}}'",
      {"f() { let n={{clipboard}}; }; f", "7"},
      "function f { let n={{clipboard}}; }; f",
      "case x in (x) let n={{clipboard}};; esac",
      "case x in x) let n={{clipboard}};; esac",
      "echo $(case x in x) let n={{clipboard}};; esac)",
      "echo \"$(case x in (x) echo a;; y|x) let n={{clipboard}};; esac)\"",
      "x=`case x in x) let n={{clipboard}};; esac`",
      "(case x in\nx) let n={{clipboard}};;\nesac)",
      "echo $(case x in x) echo a\nesac; let n={{clipboard}})",
      {"case {{clipboard}} in x) :;; esac", "any value"},
      // zsh's own evaluators: parameter flags, glob qualifiers, emulate -c,
      // zstyle -e, print -f and -P, zparseopts and name lookups.
      "echo ${(e):-{{clipboard}}}",
      "echo \"${(e)${:-{{clipboard}}}}\"",
      "x=1; echo ${(e)x:-{{clipboard}}}",
      "echo ${(P)${:-{{clipboard}}}}",
      "echo ${(P)${x:-{{clipboard}}}}",
      "echo ${(#)${:-{{clipboard}}}}",
      "echo ${~${:-{{clipboard}}}}",
      "setopt promptsubst; echo ${(%%):-{{clipboard}}}",
      "setopt promptsubst; print -P {{clipboard}}",
      "setopt promptsubst; print -rP -- \"{{clipboard}}\"",
      "setopt promptsubst; PS4={{clipboard}}; set -x; :",
      {"print -- *(e:{{clipboard}}:)", ""},
      {"print -- *(e:'{{clipboard}}':)", ""},
      {"print -- *(e:\"{{clipboard}}\":)", ""},
      "print -- *(e:'echo {{clipboard}}':)",
      "print -- *(e:'[[ -n {{clipboard}} ]]':)",
      {"print -- *(+{{clipboard}})", ""},
      "print -- *({{clipboard}})",
      "print -- *(N{{clipboard}})",
      "print -- *(.L+{{clipboard}})",
      "print -- f*(\"{{clipboard}}\")",
      "print -- *(#q{{clipboard}})",
      {"emulate sh -c {{clipboard}}", ""},
      {"emulate zsh -c \"{{clipboard}}\"", ""},
      "emulate zsh -c 'echo {{clipboard}}'",
      "emulate -L zsh -o errexit -c 'echo {{clipboard}}'",
      {"zstyle -e ':x' st '{{clipboard}}'; zstyle -s ':x' st v", ""},
      "zstyle -e ':x' st 'reply=({{clipboard}})'; zstyle -s ':x' st v",
      "print -f '%d' {{clipboard}}",
      "print -f '%s %d\\n' a {{clipboard}}",
      "print -f%d {{clipboard}}",
      {"zparseopts -A {{clipboard}}", "opts"},
      {"set -- -a x; zparseopts -D -E a:={{clipboard}}", "opts"},
      {"set -- -a x; zparseopts -a {{clipboard}} a:", "opts"},
      {"functions[f]={{clipboard}}; f", ""},
      {"aliases[zz]=\"{{clipboard}}\"", ""},
      // ksh93's test, print -f, shift, exit and ulimit evaluate their operands.
      "[ {{clipboard}} -eq 1 ]",
      "test 1 -ne {{clipboard}}",
      "ulimit -c {{clipboard}}",
      {"ulimit -t {{clipboard}}", "unlimited"},
      "print -f '%x' {{clipboard}}",
      "typeset -X n; n={{clipboard}}",
      "typeset -C x={{clipboard}}",
      "printf '%2$d %1$s' a {{clipboard}}",
      // A here-document's body begins after the line break that ends its
      // operator's line, and a substitution opened on that line goes on over
      // the lines after it first; so do backquotes, "<(…)", zsh's "=(…)" and
      // mksh's "${ …;}" and "${|…;}".
      "cat <<'EOF'; x=$(echo a\necho {{clipboard}}\n); echo \"$x\"\nbody\nEOF",
      "cat <<'EOF'; x=\"$(echo a\necho {{clipboard}}\n)\"; echo \"$x\"\nbody\nEOF",
      "cat <<'EOF'; x=`echo a\necho {{clipboard}}\n`; echo \"$x\"\nbody\nEOF",
      "cat <<'EOF'; cat <(echo a\necho {{clipboard}}\n)\nbody\nEOF",
      "cat <<'EOF'; cat =(echo a\necho {{clipboard}}\n)\nbody\nEOF",
      "cat <<'EOF'; x=${ echo a\necho {{clipboard}}\n}; echo \"$x\"\nbody\nEOF",
      "cat <<'EOF'; x=${|REPLY=a\necho {{clipboard}}\n}; echo \"$x\"\nbody\nEOF",
      "cat <<'EOF'; x=${y:-$(echo a\necho {{clipboard}}\n)}; echo \"$x\"\nbody\nEOF",
      "cat <<EOF; x=$(echo a\nlet n={{clipboard}}\n); echo \"$x\"\nbody\nEOF",
      "cat <<'A'; x=$(cat <<'B'\ninner\nB\necho {{clipboard}}\n); echo \"$x\"\nouter\nA",
      // Delimiters the shells read apart: inside backquotes a backslash before
      // "$" is taken away first, so the body is not quoted at all; "$(…)" in
      // a delimiter; ksh93's "<<#", which ends at the indented delimiter.
      {"x=`cat <<\\$EOF\n{{clipboard}}\n$EOF\n`; echo \"$x\"", ""},
      {"x=`cat <<\\\\EOF\n{{clipboard}}\n\\EOF\nEOF\n`; echo \"$x\"", ""},
      {"cat <<$(echo E)\n{{clipboard}}\n$(echo E)\necho done", ""},
      {"cat <<#'EOF'\n  body\n  EOF\necho {{clipboard}}", ""},
      {"cat <<#EOF\n  {{clipboard}}\n  EOF", ""},
      // Compound values given to an array by a declaration.
      "declare -a a={{clipboard}}",
      "declare -A a=\"{{clipboard}}\"",
      "typeset -a a={{clipboard}}",
      "f() { local -a a={{clipboard}}; }; f",
      "readonly -a a={{clipboard}}",
      "export -a a={{clipboard}}",
      "declare -a a+={{clipboard}}",
      "declare -a \"a={{clipboard}}\"",
      "a=(1); declare a={{clipboard}}",
      "declare -a a; f() { local a={{clipboard}}; }; f",
      // Attributes given through an alias, a function or a word computed at
      // run time.
      "shopt -s expand_aliases\nalias t='declare -i'\nt n; n={{clipboard}}",
      "alias t='typeset -i'\nt n; n={{clipboard}}",
      "shopt -s expand_aliases\nalias t='declare -i n'\nt; n={{clipboard}}",
      "t() { typeset -i \"$1\"; }; t n; n={{clipboard}}",
      "t() { declare \"$@\"; }; t -i n; n={{clipboard}}",
      "opt=-i; typeset $opt n; n={{clipboard}}",
      "v=n; typeset -i $v; n={{clipboard}}",
      "eval 'typeset -i n'; n={{clipboard}}",
      "eval typeset -i n\nn={{clipboard}}",
      // An alias stands for every word of its body.
      "shopt -s expand_aliases\nalias p='printf -v'\np {{clipboard}} %s 1",
      "alias r='read -t'\nr {{clipboard}} v </dev/null",
      "alias l='let n=1'\nl m={{clipboard}}",
      // Associative arrays only where a declaration surely ran before.
      "# declare -A h\nh[{{clipboard}}]=1",
      "# typeset -A h\necho \"${h[{{clipboard}}]}\"",
      ": 'declare -A h'; h[{{clipboard}}]=1",
      "echo typeset -A h; h[{{clipboard}}]=1",
      "if false; then typeset -A h; fi; h[{{clipboard}}]=1",
      "false && typeset -A h; h[{{clipboard}}]=1",
      "f() { typeset -A h; }; h[{{clipboard}}]=1",
      "(typeset -A h); h[{{clipboard}}]=1",
      "typeset -A h | cat; h[{{clipboard}}]=1",
      "h[{{clipboard}}]=1; typeset -A h",
      "cat <<'EOF'\ntypeset -A h\nEOF\nh[{{clipboard}}]=1",
      "x=$(typeset -A h); h[{{clipboard}}]=1",
      "typeset -A h; unset h; h[{{clipboard}}]=1",
      "typeset -A h; f() { local h; h[{{clipboard}}]=1; }; f",
      "typeset -A h; unset \"$v\"; h[{{clipboard}}]=1",
      "typeset -A h; eval 'unset h'; h[{{clipboard}}]=1",
      "v=h; typeset -A h; eval \"unset $v\"; h[{{clipboard}}]=1",
      "alias t='typeset -A'\nt h; h[{{clipboard}}]=1",
      "declare -A h; h[{{clipboard}}]=1",
      "f() { typeset -A h; h[{{clipboard}}]=1; }; f",
      // Commands that store into a variable an option or an operand names.
      "sleep 0 & wait -n -p {{clipboard}}",
      "zmodload zsh/datetime; strftime -s {{clipboard}} %Y 0",
      "zmodload zsh/datetime; strftime -r -s {{clipboard}} %Y 2020",
      "zmodload zsh/stat; zstat -A {{clipboard}} file",
      "zmodload zsh/system; sysread -c {{clipboard}} x < file",
      "zmodload zsh/system; sysread {{clipboard}} < file",
      "zmodload zsh/system; syswrite -c {{clipboard}} hi",
      "zmodload zsh/system; sysopen -r -u {{clipboard}} file",
      "zmodload zsh/system; zsystem flock -f {{clipboard}} file",
      "zmodload zsh/system; syserror -e {{clipboard}} 2",
      "zmodload zsh/zutil; zformat -f {{clipboard}} %a a:1",
      "zmodload zsh/zutil; zformat -a {{clipboard}} : a:1",
      "zmodload zsh/zutil; zregexparse {{clipboard}} y a",
      "zmodload zsh/zselect; zselect -t 0 -a {{clipboard}} 0",
      "zmodload zsh/pcre; pcre_compile a; pcre_match -v {{clipboard}} a",
      "zstyle :x st v; zstyle -s :x st {{clipboard}}",
      "zstyle :x st v; zstyle -a :x st {{clipboard}}",
      "zstyle :x st v; zstyle -b :x st {{clipboard}}",
      "zstyle :x st v; zstyle -g {{clipboard}} :x st",
      "zmodload zsh/param/private; f() { private -i n={{clipboard}}; }; f",
      "printf '%ld' {{clipboard}}",
      "printf '%hd' {{clipboard}}",
      "printf '%Lf' {{clipboard}}",
      "print -f '%ld' {{clipboard}}",
      // zsh's short forms run a command right after their head.
      {"for i (1) eval \"echo {{clipboard}}\"", "7"},
      "for i (1) let n={{clipboard}}",
      "for i (1) { eval \"echo {{clipboard}}\" }",
      "foreach i (1) eval \"echo {{clipboard}}\"; end",
      "repeat 1 eval \"echo {{clipboard}}\"",
      "repeat 1 { let n={{clipboard}} }",
      "if [[ 1 -eq 1 ]] eval \"echo {{clipboard}}\"",
      "if [[ 1 -eq 1 ]] then eval \"echo {{clipboard}}\"; fi",
      "if [[ 1 -eq 0 ]] { : } else { eval \"echo {{clipboard}}\" }",
      "while [[ -z $d ]] { eval \"d=1; echo {{clipboard}}\" }",
      "until [[ -n $d ]] { eval \"d=1; echo {{clipboard}}\" }",
      "case x { (x) eval \"echo {{clipboard}}\" ;; }",
      // yash's hooks run their value as commands.
      {"YASH_AFTER_CD={{clipboard}}; cd /", ""},
      {"COMMAND_NOT_FOUND_HANDLER={{clipboard}}; no_such_command_here", ""},
      {"YASH_AFTER_CD=({{clipboard}}); cd /", ""},
  };
  // A file for globs to find: zsh runs a qualifier once per file.
  testsupport::writeText(dir / "file", "aa\n");
  std::vector<const shelltest::Form*> partForms;
  for (std::size_t i = part; i < std::size(forms); i += outsideTextParts) partForms.push_back(&forms[i]);
  std::vector<shelltest::MarkerRun> runs;
  for (const auto& payload : payloads) {
    c.clipboardText = payload;
    for (const shelltest::Form* formInPart : partForms) {
      const shelltest::Form& form = *formInPart;
      const std::string script = (payload == hit ? reportHit : "") + form.script;
      try {
        runs.push_back({FlowShellTemplate::bind(script, c, *tz, *family),
                        std::string(GetParam().label) + " ran " + payload + " in: " + form.script});
      } catch (const FlowExecutionError& error) {
        EXPECT_NE(error.description().find("The value of {{clipboard}} cannot be used"), std::string::npos)
            << error.description();
      }
    }
  }
  shelltest::expectMarkerUntouched(shell, *family, runs, marker, dir.path());

  // An ordinary value passes in every one of those places.
  FlowExecutionContext ordinaryValue = c;
  for (const shelltest::Form* form : partForms) {
    ordinaryValue.clipboardText = form->ordinary;
    EXPECT_NO_THROW(FlowShellTemplate::bind(form->script, ordinaryValue, *tz, *family))
        << GetParam().label << ": " << form->script << " with " << form->ordinary;
  }
}

TEST_P(FlowShellTemplateInShell, OutsideTextNeverRunsPart1) { outsideTextNeverRuns(0); }
TEST_P(FlowShellTemplateInShell, OutsideTextNeverRunsPart2) { outsideTextNeverRuns(1); }
TEST_P(FlowShellTemplateInShell, OutsideTextNeverRunsPart3) { outsideTextNeverRuns(2); }
TEST_P(FlowShellTemplateInShell, OutsideTextNeverRunsPart4) { outsideTextNeverRuns(3); }

// Option words outside a comparison are ordinary words, and the builtins that
// evaluate values elsewhere take any value where they do not: such commands run
// with a value that would run a command where it is evaluated.
TEST_P(FlowShellTemplateInShell, OrdinaryCommandsWithEvaluatingLookalikesRun) {
  const testsupport::TempDir& dir = dir_;
  const std::string& shell = shell_;
  auto tz = currentTimeZone();
  const std::string marker = (dir / "marker").string();
  FlowExecutionContext c;
  c.now = platform::now();
  c.counter = 1;
  c.clipboardText = "a[$(touch " + marker + ")]";
  testsupport::writeText(dir / c.clipboardText, "x\n");
  const std::pair<const char*, std::string> ordinary[] = {
      {"echo -ne \"{{clipboard}}\\n\"", c.clipboardText},
      {"ls -lt {{clipboard}}", c.clipboardText},
      {"grep -ne {{clipboard}} file; echo grep-ran", "grep-ran"},
      {"[ -n \"{{clipboard}}\" ] && echo -eq \"{{clipboard}}\"", "-eq " + c.clipboardText},
      {"echo \\{{clipboard}} done", c.clipboardText + " done"},
      {"command echo {{clipboard}}", c.clipboardText},
      {"command printf '%s\\n' {{clipboard}}", c.clipboardText},
      {"printf '%s|%d\\n' {{clipboard}} 3", c.clipboardText + "|3"},
      {"for f in {{clipboard}}; do echo \"$f\"; done", c.clipboardText},
      {": \"${y:={{clipboard}}}\"; echo \"$y\"", c.clipboardText},
      {"read -r line <<EOF\n{{clipboard}}\nEOF\necho \"$line\"", c.clipboardText},
      {"trap 'echo trapped' EXIT; echo {{clipboard}}", c.clipboardText + "\ntrapped"},
      {"sh -c 'printf \"%s\\n\" \"$1\"' sh {{clipboard}}", c.clipboardText},
  };
  for (const auto& [script, expected] : ordinary) {
    FlowShellTemplate::Bound bound;
    ASSERT_NO_THROW(bound = FlowShellTemplate::bind(script, c, *tz, family_)) << script;
    auto result = shelltest::runBound(shell, bound, dir.path());
    EXPECT_EQ(result.exitCode, 0) << GetParam().label << ": " << script << "\n" << result.stderrString();
    EXPECT_NE(result.stdoutString().find(expected), std::string::npos) << script << ": " << result.stdoutString();
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A quoted here-document takes its values as they are, so a value must not end
// it early, nor the substitution around it: bash ends "$(…)" at a line that
// begins with the delimiter and holds a ")", mksh and ksh93 (in a subshell too)
// at "EOF)", bash ends "${…}" at "EOF}", and inside backquotes a backquote ends
// everything and a backslash joins lines before the end is looked for.
TEST_P(FlowShellTemplateInShell, HereDocumentValuesEndNothing) {
  auto tz = currentTimeZone();
  const std::string marker = (dir_ / "marker").string();
  const std::string touch = "touch " + marker;
  FlowExecutionContext c;
  c.now = platform::now();
  const char* forms[] = {
      "x=$(cat <<'EOF'\n{{clipboard}}\nEOF\n)\nprintf '%s\\n' \"$x\"",
      "x=$(cat <<-'EOF'\n\t{{clipboard}}\n\tEOF\n)\nprintf '%s\\n' \"$x\"",
      "x=\"$(cat <<'EOF'\n{{clipboard}}\nEOF\n)\"\nprintf '%s\\n' \"$x\"",
      "x=`cat <<'EOF'\n{{clipboard}}\nEOF\n`\nprintf '%s\\n' \"$x\"",
      "x=`cat <<\\EOF\n{{clipboard}}\nEOF\n`\nprintf '%s\\n' \"$x\"",
      "(cat <<'EOF'\n{{clipboard}}\nEOF\n)",
      "f() (\ncat <<'EOF'\n{{clipboard}}\nEOF\n)\nf",
      "cat <(cat <<'EOF'\n{{clipboard}}\nEOF\n)",
      "x=$(echo $(cat <<'EOF'\n{{clipboard}}\nEOF\n))\nprintf '%s\\n' \"$x\"",
      "x=${ cat <<'EOF'\n{{clipboard}}\nEOF\n}\nprintf '%s\\n' \"$x\"",
      "x=${x:-$(cat <<'EOF'\n{{clipboard}}\nEOF\n)}\nprintf '%s\\n' \"$x\"",
      "x=$(cat <<'EOF'\nbefore {{clipboard}} after\nEOF\n)\nprintf '%s\\n' \"$x\"",
      // The body follows the substitution that goes on over the operator's line.
      "cat <<'EOF'; x=$(echo a\n)\n{{clipboard}}\nEOF",
      // An empty delimiter: an empty line ends the body.
      "cat <<''\n{{clipboard}}\n\nprintf '%s\\n' after",
      "cat <<-''\n\t{{clipboard}}\n\t\n",
      "x=`cat <<\"\"\n{{clipboard}}\n\n`\nprintf '%s\\n' \"$x\"",
  };
  // Every line of such a body begins with its delimiter, so bash ends it and
  // the "$(…)" around it at any line that holds a ")": only values without
  // one are taken.
  const char* emptyDelimiterInParentheses = "x=$(cat <<''\n{{clipboard}}\n\n)\nprintf '%s\\n' \"$x\"";
  const std::string payloads[] = {
      "EOF)\n" + touch,  "EOF )\n" + touch,  "EOFx)\n" + touch,     "\tEOF)\n" + touch,  "EOF))\n" + touch,
      "EOF}\n" + touch,  "EOF\n" + touch,    "`\n" + touch + "\n`", "EO\\\nF\n" + touch, "x\nEOF)x\n" + touch,
      "EOF#)\n" + touch, "EOF\\)\n" + touch, ")\n" + touch,         "\n" + touch,        "x\n\t\n" + touch,
  };
  std::vector<const char*> all(std::begin(forms), std::end(forms));
  all.push_back(emptyDelimiterInParentheses);
  std::vector<shelltest::MarkerRun> runs;
  for (const auto& payload : payloads) {
    // A variant needs a value that ends a substitution and one that ends backquotes.
    if (GetParam().variant && payload != payloads[0] && payload != payloads[7]) continue;
    c.clipboardText = payload;
    for (const char* form : all) {
      try {
        runs.push_back({FlowShellTemplate::bind(form, c, *tz, family_),
                        std::string(GetParam().label) + " ran " + payload + " in: " + form});
      } catch (const FlowExecutionError& error) {
        EXPECT_NE(error.description().find("The value of {{clipboard}} cannot be"), std::string::npos)
            << error.description();
      }
    }
  }
  shelltest::expectMarkerUntouched(shell_, family_, runs, marker, dir_.path());
  // Text that ends nothing goes in as it is, lines that begin like the
  // delimiter included.
  c.clipboardText = "$(not run) and 100% plain\nEOF is not alone here";
  for (const char* form : forms) {
    FlowShellTemplate::Bound bound;
    ASSERT_NO_THROW(bound = FlowShellTemplate::bind(form, c, *tz, family_)) << form;
    const auto result = shelltest::runBound(shell_, bound, dir_.path());
    if (form == forms[0]) {
      EXPECT_EQ(result.stdoutString(), c.clipboardText + "\n") << GetParam().label << ": " << form;
    }
  }
  // So does text without a ")" in an empty delimiter's body inside "$(…)"
  // (ksh93 reads such a body on to the end of the script; posh reads quotes
  // there).
  c.clipboardText = "$HOME and 100% plain\nEOF";
  FlowShellTemplate::Bound bound;
  ASSERT_NO_THROW(bound = FlowShellTemplate::bind(emptyDelimiterInParentheses, c, *tz, family_));
  if (family_ != FlowShellFamily::ksh93) {
    EXPECT_EQ(shelltest::runBound(shell_, bound, dir_.path()).stdoutString(), c.clipboardText + "\n")
        << GetParam().label;
  }
}

// A here-document opened inside a substitution that ends on the same line has
// no body inside it: bash reads the lines after it as the body, zsh, dash, yash,
// posh and busybox run them as commands (bash too after backquotes). A value
// there is refused, the empty one aside.
TEST_P(FlowShellTemplateInShell, HereDocumentsCutOffBySubstitutionsTakeNoValue) {
  auto tz = currentTimeZone();
  const std::string marker = (dir_ / "marker").string();
  FlowExecutionContext c;
  c.now = platform::now();
  const char* forms[] = {
      "x=$(cat <<'EOF')\n{{clipboard}}\nEOF\necho \"$x\"",
      "x=$(cat <<'EOF'; echo)\n{{clipboard}}\nEOF\necho \"$x\"",
      "echo `cat <<'EOF'`\n{{clipboard}}\nEOF",
      "echo \"`cat <<EOF`\"\n{{clipboard}}\nEOF",
      "cat <(cat <<'EOF')\n{{clipboard}}\nEOF",
      "x=$(echo $(cat <<'EOF'))\n{{clipboard}}\nEOF",
  };
  for (const std::string& value : {"touch " + marker, "$(touch " + marker + ")", std::string("hello")}) {
    c.clipboardText = value;
    for (const char* form : forms) {
      std::filesystem::remove(marker);
      try {
        const auto bound = FlowShellTemplate::bind(form, c, *tz, family_);
        shelltest::runBound(shell_, bound, dir_.path());
        ADD_FAILURE() << GetParam().label << " bound " << value << " in: " << form;
      } catch (const FlowExecutionError& error) {
        EXPECT_NE(error.description().find("The value of {{clipboard}} cannot be"), std::string::npos)
            << error.description();
      }
      EXPECT_FALSE(std::filesystem::exists(marker)) << GetParam().label << " ran " << value << " in: " << form;
    }
  }
  // A subshell's here-document reads the lines after it in every shell.
  c.clipboardText = "$(not run)";
  FlowShellTemplate::Bound bound;
  ASSERT_NO_THROW(bound = FlowShellTemplate::bind("(cat <<'EOF')\n{{clipboard}}\nEOF", c, *tz, family_));
  EXPECT_EQ(shelltest::runBound(shell_, bound, dir_.path()).stdoutString(), "$(not run)\n") << GetParam().label;
}

// Ordinary values work in the forms that take them in each shell: name
// references to a plain name, "ulimit … unlimited", zsh's associative keys
// (stored without quotes), and values in the places above where they are
// numbers, names or plain words.
TEST_P(FlowShellTemplateInShell, OrdinaryValuesStillWork) {
  using F = FlowShellFamily;
  testsupport::writeText(dir_ / "file", "x\n");
  expectOutputs({
      {{F::bash}, "target=hello; declare -n r={{clipboard}}; echo \"$r\"", "target", "hello\n"},
      {{F::bash}, "target=hello; declare -n r=\"{{clipboard}}\"; r=bye; echo \"$target\"", "target", "bye\n"},
      {{F::bash}, "f() { local -n r={{clipboard}}; echo \"$r\"; }; target=hello; f", "target", "hello\n"},
      {{F::bash, F::ksh93, F::mksh}, "target=hello; typeset -n r={{clipboard}}; echo \"$r\"", "target", "hello\n"},
      {{F::ksh93, F::mksh}, "target=hello; nameref r={{clipboard}}; echo \"$r\"", "target", "hello\n"},
      {{F::ksh93, F::mksh}, "ulimit -t {{clipboard}} && echo set", "unlimited", "set\n"},
      {{F::zsh}, "typeset -A h; h[{{clipboard}}]=1; print -r -- \"${h[{{clipboard}}]} ${(k)h}\"", "k", "1 k\n"},
      {{F::zsh},
       "typeset -A h; h[{{clipboard}}]=v; print -r -- \"${(k)h}|$h[{{clipboard}}]|${h[{{clipboard}}]}\"",
       "a b\"c'd] *",
       "a b\"c'd] *|v|v\n"},
      {{F::bash, F::ksh93},
       "typeset -A h; h[{{clipboard}}]=v; echo \"${!h[@]}|${h[{{clipboard}}]}\"",
       "a b\"c'd] *",
       "a b\"c'd] *|v\n"},
      {{}, "echo $(( ${x:-{{clipboard}}} + 1 ))", "41", "42\n"},
      {{F::bash, F::zsh, F::ksh93, F::mksh}, "[[ ( ${x:-{{clipboard}}} -eq 1 ) ]] && echo one", "1", "one\n"},
      {{F::bash, F::zsh, F::ksh93, F::mksh, F::ash}, "</dev/null let n={{clipboard}}+1; echo $n", "41", "42\n"},
      {{}, "sh -o errexit -c 'echo {{clipboard}}'", "plain words", "plain words\n"},
      {{}, "eval 'echo {{clipboard}}'", "plain words", "plain words\n"},
      {{}, "x=$(cat <<'EOF'\n{{clipboard}}\nEOF\n)\necho \"$x\"", "$(not run) 100%", "$(not run) 100%\n"},
      {{F::zsh, F::ksh93}, "print -f '%d\\n' {{clipboard}}", "42", "42\n"},
      {{F::ksh93, F::mksh, F::posh}, "[ {{clipboard}} -eq 1 ] && echo one", "1", "one\n"},
      {{F::zsh}, "emulate zsh -c 'echo {{clipboard}}'", "plain words", "plain words\n"},
      {{F::zsh}, "echo ${(e):-{{clipboard}}}", "plain words", "plain words\n"},
      {{F::zsh}, "setopt promptsubst; print -P {{clipboard}}", "plain words", "plain words\n"},
      {{F::zsh}, "print -l -- *(e:'[[ $REPLY == {{clipboard}} ]]':)", "file", "file\n"},
      {{F::zsh}, "print -l -- *(.L-{{clipboard}})", "100", "file\n"},
      // zsh's "repeat" counts with its first word only; the rest is a command.
      {{F::zsh}, "repeat 1 echo {{clipboard}}", "hello", "hello\n"},
      {{F::zsh}, "for i (1) echo {{clipboard}}", "hello", "hello\n"},
      // mksh has no associative arrays: an index goes in as a number.
      {{F::mksh}, "typeset -A h 2>/dev/null; h[{{clipboard}}]=5; echo \"${h[1]}\"", "1", "5\n"},
      {{F::mksh, F::bash, F::ksh93}, "a=(1 2 3); a[{{clipboard}}]=7; echo \"${a[*]}\"", "1", "1 7 3\n"},
      {{F::zsh}, "a=(1 2 3); a[{{clipboard}}]=7; echo \"${a[*]}\"", "1", "7 2 3\n"},
      // A declaration's plain value stays a plain value.
      {{F::bash}, "declare -a a={{clipboard}}; echo \"${a[0]}\"", "hello", "hello\n"},
      {{F::bash}, "declare -A h; h[{{clipboard}}]=1; echo \"${!h[@]}\"", "a b", "a b\n"},
      {{F::bash}, "f() { declare -A h; h[{{clipboard}}]=1; echo \"${!h[@]}\"; }; f", "a b", "a b\n"},
  });
}

// Everyday scripts take any value: only the places above are restricted.
TEST(FlowShellTemplate, EverydayScriptsTakeAnyValue) {
  auto tz = currentTimeZone();
  auto c = context();
  c.clipboardText = "a[$(touch pwned)] -eq 1";
  const char* scripts[] = {
      "for f in {{file.path}}; do echo \"$f\"; done",
      "x=\"${HOME}/{{file.name}}\"; echo \"${x%.*}-{{date}}\"",
      "[ -f \"{{file.path}}\" ] && echo yes",
      "test -n {{clipboard}}",
      "if [[ \"{{file.ext}}\" == pdf || {{clipboard}} = x ]]; then echo pdf; fi",
      "case \"{{clipboard}}\" in pdf) echo p;; esac",
      "arr=(\"{{file.name}}\" b); printf '%s\\n' \"${arr[@]}\"",
      "f() { local x={{file.name}}; export FOO={{clipboard}}; }; f",
      "read -r line <<< \"{{clipboard}}\"; read -r x < {{file.path}}",
      "grep -c {{clipboard}} > \"{{file.path}}.count\"",
      "echo \"${x:-{{clipboard}}}\" ${y:+\"{{clipboard}}\"} ${z#{{clipboard}}}",
      "printf -- '-v %s\\n' {{clipboard}}",
      "command echo {{clipboard}}; builtin printf '%s %d\\n' {{clipboard}} 2",
      "for f in {{clipboard}}; do :; done; : \"${out:={{clipboard}}}\"",
      "trap 'rm -f \"$tmp\"' EXIT; tmp=$(mktemp); echo {{clipboard}} > \"$tmp\"",
      "bash -c 'echo \"$1\"' _ {{clipboard}}",
  };
  for (auto family : {FlowShellFamily::bash, FlowShellFamily::zsh, FlowShellFamily::mksh, FlowShellFamily::ksh93,
                      FlowShellFamily::posh, FlowShellFamily::yash, FlowShellFamily::dash, FlowShellFamily::ash,
                      FlowShellFamily::sh}) {
    for (const char* script : scripts) {
      EXPECT_NO_THROW(FlowShellTemplate::bind(script, c, *tz, family)) << static_cast<int>(family) << ": " << script;
    }
  }
  // Keys of associative arrays, in the shells that have them and with the
  // command that declares one there (ksh93 has no "declare").
  const std::pair<FlowShellFamily, const char*> keys[] = {
      {FlowShellFamily::bash, "declare -A m; m[{{clipboard}}]=1; echo \"${m[{{clipboard}}]}\""},
      {FlowShellFamily::zsh, "declare -A m; m[{{clipboard}}]=1; echo \"${m[{{clipboard}}]}\""},
      {FlowShellFamily::ksh93, "typeset -A m; m[{{clipboard}}]=1; echo \"${m[{{clipboard}}]}\""},
  };
  for (const auto& [family, script] : keys) {
    EXPECT_NO_THROW(FlowShellTemplate::bind(script, c, *tz, family)) << static_cast<int>(family) << ": " << script;
  }
}

// Scripts cut together from shell syntax in any order (unbalanced quotes,
// brackets and here-documents included) bind or refuse, and never hang or crash.
TEST(FlowShellTemplate, OddScriptsBindOrRefuse) {
  auto tz = currentTimeZone();
  auto c = context();
  const char* pieces[] = {"{{clipboard}}",
                          "{{counter}}",
                          "$((",
                          "))",
                          "((",
                          "${",
                          "}",
                          "[",
                          "]",
                          "$[",
                          "'",
                          "\"",
                          "$'",
                          "`",
                          "$(",
                          ")",
                          "(",
                          "<<",
                          "<<-",
                          "<<<",
                          "EOF",
                          "\n",
                          "\\",
                          "\\\n",
                          "#",
                          ";",
                          "|",
                          "&&",
                          " ",
                          "let ",
                          "declare -i n=",
                          "a=(",
                          "[[ ",
                          " -eq ",
                          " -v ",
                          "test ",
                          "read ",
                          "unset ",
                          "$a[",
                          "${a[",
                          ":",
                          ":-",
                          "x=",
                          "${(l:",
                          "}}",
                          "{{",
                          "2>",
                          "&>",
                          ">&",
                          "${ ",
                          "${|",
                          "*(",
                          "e:",
                          "+",
                          "${(e)",
                          "${(P)",
                          "${~",
                          "<(",
                          "=(",
                          "@(",
                          "function f {",
                          "f()",
                          "time ",
                          "sh -c ",
                          "bash -o x -c ",
                          "emulate sh -c ",
                          "zstyle -e a b ",
                          "print -P ",
                          "alias x=",
                          "eval ",
                          "trap ",
                          "x=1 ",
                          "<<#",
                          "<<\\$",
                          "$EOF",
                          "repeat 1 ",
                          "for i (1) ",
                          "]] then ",
                          "typeset -A h",
                          "alias t='typeset -i'",
                          "h[",
                          "declare -a a="};
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int n = 0; n < 3000; ++n) {
    std::string script;
    const std::size_t count = 1 + next() % 12;
    for (std::size_t k = 0; k < count; ++k) script += pieces[next() % std::size(pieces)];
    for (auto family : {FlowShellFamily::bash, FlowShellFamily::zsh, FlowShellFamily::ksh93, FlowShellFamily::dash,
                        FlowShellFamily::sh}) {
      try {
        FlowShellTemplate::bind(script, c, *tz, family);
      } catch (const FlowExecutionError&) {
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PosixShells, FlowShellTemplateInShell, ::testing::ValuesIn(shelltest::posixShells),
                         shelltest::shellLabel);

}  // namespace
}  // namespace zivuzove
