#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "ShellTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

// Scripts whose text the shells read otherwise than word by word as written:
// reserved words against a parenthesis, tests over several lines, "[[" and "#"
// as plain characters, lines joined by a backslash, and the escapes that
// backquotes take away. A value in each is refused or stays data, as the real
// shell shows; an ordinary value still binds.
class FlowShellReadingInShell : public shelltest::InShell {};

// A reserved word ends where "(" or "((" begins: a subshell or an arithmetic
// command follows, not a pattern group of a word.
TEST_P(FlowShellReadingInShell, ReservedWordsAgainstParentheses) {
  expectNoneRuns({
      {"for((i=0;i<{{clipboard}};i++)); do :; done", "2"},
      "for((i={{clipboard}};i<1;i++)); do :; done",
      "if(({{clipboard}})); then :; fi",
      "while(({{clipboard}})); do break; done",
      "until(({{clipboard}})); do break; done",
      "if true; then(({{clipboard}})); fi",
      "if false; then :; else(({{clipboard}})); fi",
      "if false; then :; elif(({{clipboard}})); then :; fi",
      "for i in 1; do(({{clipboard}})); done",
      "!(({{clipboard}}))",
      "{(({{clipboard}}));}",
      "time(({{clipboard}})) 2>/dev/null",
      {"if(eval {{clipboard}}); then :; fi", ""},
      {"while(eval {{clipboard}}); do break; done", ""},
      {"until(eval {{clipboard}}); do break; done", ""},
      {"if true; then(eval {{clipboard}}); fi", ""},
      {"if false; then :; else(eval {{clipboard}}); fi", ""},
      {"for i in 1; do(eval {{clipboard}}); done", ""},
      {"{(eval {{clipboard}});}", ""},
      {"time(eval {{clipboard}}) 2>/dev/null", ""},
      "case x in(x)(({{clipboard}}));; esac",
      {"case x in(x)eval {{clipboard}};; esac", ""},
      // After "]]" a command may begin with no ";" in bash, zsh and ksh.
      {"if [[ x ]] then for((i=0;i<{{clipboard}};i++))do :;done fi", "2"},
      "if [[ x ]] then while(({{clipboard}}))do break;done fi",
  });
}

// A "[[" test goes on over line breaks, and so does a list after "&&" or "||":
// a declaration there may not run. In a case branch "&&" is a list, not the
// ";&" that ends the branch.
TEST_P(FlowShellReadingInShell, TestsAndListsOverLines) {
  expectNoneRuns({
      "[[ -n x &&\n {{clipboard}} -gt 0 ]]",
      "[[ -z x ||\n {{clipboard}} -gt 0 ]]",
      "[[\n {{clipboard}} -gt 0 ]]",
      "[[ ( -n x\n && {{clipboard}} -gt 0 ) ]]",
      "[[ ! \n {{clipboard}} -gt 0 ]]",
      "[[ -n x && {{clipboard}} -gt 0\n ]]",
      "false &&\n declare -A m; m[{{clipboard}}]=1",
      "true ||\n\n declare -A m; m[{{clipboard}}]=1",
      "false &&\n typeset -A m; m[{{clipboard}}]=1",
      {"case x\nin(x)eval {{clipboard}};; esac", ""},
      "typeset -i i; for i\nin {{clipboard}}; do :; done",
      "case x in x) [[ -n x && {{clipboard}} -gt 0 ]];; esac",
      "case x in(x)[[ x&&{{clipboard}} -gt 0 ]] esac",
      {"case x in x) true && eval \"{{clipboard}}\";; esac", ""},
      {"case x in x) false || eval \"{{clipboard}}\";; esac", ""},
  });
}

// "[[" opens a test only as a command's first word, unquoted, and a quoted
// "]]" does not close one; an operator written against "]]" ends the test and
// the command, and a declaration after "]] then" declares. Where "[[" is a
// plain command, it is read as one.
TEST_P(FlowShellReadingInShell, DoubleBracketsOnlyAsKeywords) {
  expectNoneRuns({
      "echo \"[[\" | cat; (( n = {{clipboard}} ))",
      "echo [[ | cat; (( n = {{clipboard}} ))",
      "echo '[['; (( n = {{clipboard}} ))",
      "x=1 [[ 1 ; (( n = {{clipboard}} ))",
      "\\[[ 1 ; (( n = {{clipboard}} ))",
      "[[ x == \"]]\" || {{clipboard}} -gt 0 ]]",
      "[[ x == ']]' || {{clipboard}} -gt 0 ]]",
      "time [[ {{clipboard}} -gt 0 ]]",
      "if [[ x ]]; then typeset -i n; fi; n={{clipboard}}",
      "[[ -n x ]]&& typeset -i n; n={{clipboard}}",
      "if [[ x ]] then typeset -i n;fi; n={{clipboard}}",
      "case x in x)if [[ x ]] then m=();declare -A m;m[{{clipboard}}]=;fi esac",
      // dash, posh and busybox have no "[[": a plain command, which "||" and a
      // line break end.
      {"eval '[[\n$(echo {{clipboard}})'", ""},
      {"[[ -n x || $(echo {{clipboard}}) ]] 2>/dev/null", ""},
  });
}

// "#" begins a comment only where a word begins.
TEST_P(FlowShellReadingInShell, HashInsideAWordIsNoComment) {
  expectNoneRuns({
      "url=https://example.com/$(echo docs)#intro; (( n = {{clipboard}} ))",
      "echo $((1))#b; (( n = {{clipboard}} ))",
      "echo a\\ #b; (( n = {{clipboard}} ))",
      "echo a\\;#b; (( n = {{clipboard}} ))",
      "echo a\\|#b; (( n = {{clipboard}} ))",
      "a=(1)#; (( n = {{clipboard}} ))",
      "echo a\\\n#b; (( n = {{clipboard}} ))",
  });
}

// The shells join a line that ends in a backslash to the next before they read
// it, inside operators and the words of a here-document's first line too.
TEST_P(FlowShellReadingInShell, LineContinuationsJoinTokens) {
  expectNoneRuns({
      "n=$\\\n(( {{clipboard}} + 1 ))",
      "(\\\n( n = {{clipboard}} ))",
      "echo $(\\\n( {{clipboard}} ))",
      "a=(1 2); echo $\\\n{a[{{clipboard}}]}",
      "echo $\\\n[ {{clipboard}} ]",
      "cat <<EOF\na\\\nEOF\necho '$(( {{clipboard}} ))'\nEOF",
      "cat <\\\n<EOF\necho '$(( {{clipboard}} ))'\nEOF",
      "for\\\n((i={{clipboard}};i<1;i++)); do :; done",
  });
}

// Inside backquotes "\$", "\`" and "\\" lose their backslash before the text
// is read, and a comment or a quote there ends at the closing backquote.
TEST_P(FlowShellReadingInShell, BackquotesDropTheirEscapes) {
  expectNoneRuns({
      "echo `echo \\$(( {{clipboard}} ))`",
      "echo \"`echo \\$(( {{clipboard}} ))`\"",
      "echo `echo \\`echo \\\\\\$(( {{clipboard}} ))\\``",
      "a=(1 2); echo `echo \\${a[{{clipboard}}]}`",
      "echo `echo \\\\\\\\$(( {{clipboard}} ))`",
      "x=`echo a # c`; (( n = {{clipboard}} ))",
      "x=`echo \"a # c\"`; (( n = {{clipboard}} ))",
  });
}

// Before a line break too backquotes halve a run of backslashes, and an odd one
// joins the lines, inside quotes and comments as well: "\\\<line break><" in
// backquotes is "\<", which makes "<\<F" a redirection in the text eval reads.
TEST_P(FlowShellReadingInShell, BackquotesJoinLinesInsideQuotes) {
  expectNoneRuns({
      {"echo `eval \"<\\\\\\\n<F\n{{clipboard}}\"`", ""},
      {"echo `sh -c 'eval \"<\\\\\\\n<F\n{{clipboard}}\"'`", ""},
      {"echo `sh -c 'eval \"<\\\\\\\n<F\n$0\"' {{clipboard}}`", ""},
      {"echo `echo \\`eval \"<\\\\\\\\\\\\\\\n<F\n{{clipboard}}\"\\``", ""},
      "echo `: # \\\n'\necho {{clipboard}} \"'\"`",
  });
}

// The output of a substitution that stands in a command's first word is split
// into the command and its arguments: a value anywhere inside it names the
// command.
TEST_P(FlowShellReadingInShell, SubstitutionsInTheCommandsName) {
  expectNoneRuns({
      {"$(echo {{clipboard}})", ""},
      {"`echo {{clipboard}}`", ""},
      {"$(echo \"{{clipboard}}\")", ""},
      {"''$(echo {{clipboard}})", ""},
      {"$(printf '%s ' {{clipboard}}) x", ""},
      {"x=1 $(echo {{clipboard}})", ""},
      {"$(cat <<E\n{{clipboard}}\nE\n)", ""},
      {"$(echo $(echo {{clipboard}}))", ""},
      {"if $(echo {{clipboard}}); then :; fi", ""},
      {"true && `echo \"{{clipboard}}\"`", ""},
  });
}

// Inside "…" a backslash before "<" stays: the text that eval reads again holds
// "<\<F", a redirection from the file "<F", and the next line is a command.
TEST_P(FlowShellReadingInShell, EscapedOperatorsInEvalText) {
  expectNoneRuns({
      {"eval \"<\\<F\n{{clipboard}}\"", ""},
      {"eval \"echo <\\<F\n{{clipboard}}\" 2>/dev/null", ""},
  });
}

// zsh opens a group with "{" written against the first word and closes it with
// the "}" that ends a word: the words inside are a command of their own.
// Elsewhere "{let" is a command's name that is not a plain word, so the
// values in that command take only the empty value.
TEST_P(FlowShellReadingInShell, BraceGroupsWithoutBlanks) {
  using F = FlowShellFamily;
  expectNoneRuns({
      {"{return {{clipboard}}}", "7", {F::zsh}},
      {"{let n={{clipboard}}}", "7", {F::zsh}},
      {"true; {let n={{clipboard}}}", "7", {F::zsh}},
      {"if true; then {let n={{clipboard}}}; fi", "7", {F::zsh}},
      {"{echo,x} >/dev/null; {let n={{clipboard}}}", "7", {F::zsh}},
  });
}

// A here-document inside "$(…)" ends at a line that begins with its delimiter
// and goes on with ")" in bash, ksh93, mksh and posh (a subshell's too in
// ksh93 and mksh), and bash reads what follows the delimiter on that line as
// commands: the words after the substitution belong to its command, and the
// lines after it are commands, not the body.
TEST_P(FlowShellReadingInShell, HereDocumentsEndedBeforeAParenthesis) {
  expectNoneRuns({
      "[[ $(cat<<E\n{{clipboard}}\nE) -eq 1 ]]",
      "test $(cat<<E\n{{clipboard}}\nE) -eq 1",
      {"x=$(cat <<E\na\nE)\neval \"{{clipboard}}\"", ""},
      {"x=$(cat <<E\na\nE x)\neval \"{{clipboard}}\"", ""},
      {"( cat <<E\na\nE)\neval \"{{clipboard}}\"", ""},
  });
}

// The output of a compound command, and the input of a command whose output
// goes on, reach what the pipeline ends in; a file of a command's output
// ("<(…)") is a script to "." and to a shell; xargs makes its input arguments
// of the command it runs; a variable assigned before eval or "sh -c" is
// expanded in their code; "]]" may be followed by "then" with no ";". Input
// that reaches a command, not only its redirections, reaches the command
// substitutions in its words.
TEST_P(FlowShellReadingInShell, TextThatReachesAShellAnotherWay) {
  expectNoneRuns({
      {"{ echo {{clipboard}}; } | sh", ""},
      {"(echo {{clipboard}}) | sh", ""},
      {"time { echo {{clipboard}}; } | sh", ""},
      {"echo {{clipboard}} | { :; sh; }", ""},
      {"echo {{clipboard}} | eval \"$(cat)\"", ""},
      {"{ eval \"$(cat)\"; } <<EOF\n{{clipboard}}\nEOF", ""},
      {"sh -c '$(cat)' <<EOF\n{{clipboard}}\nEOF", ""},
      "echo {{clipboard}} | echo $(cat) >/dev/null",
      {"for i in 1; do echo {{clipboard}}; done | sh", ""},
      {"if true; then echo {{clipboard}}; fi 2>/dev/null | sh", ""},
      {"cat <<EOF | sh\n{{clipboard}}\nEOF", ""},
      {"{ cat <<EOF\n{{clipboard}}\nEOF\n} | sh", ""},
      {"source <(echo {{clipboard}})", ""},
      {". <(echo {{clipboard}})", ""},
      {"sh <(echo {{clipboard}})", ""},
      {"sh /dev/stdin <<EOF\n{{clipboard}}\nEOF", ""},
      {"sh -c \"$(cat)\" <<EOF\n{{clipboard}}\nEOF", ""},
      {"sh -c 'sh' <<EOF\n{{clipboard}}\nEOF", ""},
      {"xargs sh -c <<EOF\n{{clipboard}}\nEOF", ""},
      {"echo '{{clipboard}}' | xargs -I{} sh -c '{}'", ""},
      {"x={{clipboard}} eval '$x'", ""},
      {"(x={{clipboard}} eval '$x')", ""},
      {"x={{clipboard}} sh -c '$x'", ""},
      {"if [[ x ]] then . /dev/stdin<<<{{clipboard}};fi", ""},
      {"env -S 'sh -c' {{clipboard}}", ""},
      {"flock lock -c {{clipboard}}", ""},
      {"flock lock sh -c {{clipboard}}", ""},
      "echo {{clipboard}} | xargs echo >/dev/null",
      "echo {{clipboard}} | xargs -I{} printf '%s\\n' {} >/dev/null",
      "{ echo {{clipboard}}; } | cat >/dev/null",
      "cat <(echo {{clipboard}}) >/dev/null",
      "x={{clipboard}} eval 'echo \"$x\"' >/dev/null",
      "sh -c 'read -r x; echo \"$x\"' <<EOF >/dev/null\n{{clipboard}}\nEOF",
  });
}

// Ordinary values keep working in the forms above where they are numbers or
// plain words.
TEST_P(FlowShellReadingInShell, OrdinaryValuesStillRun) {
  using F = FlowShellFamily;
  expectOutputs({
      {{F::bash, F::ksh93}, "for((i=0;i<{{clipboard}};i++)); do echo $i; done", "2", "0\n1\n"},
      {{F::bash, F::mksh, F::ksh93}, "if(({{clipboard}} > 1)); then echo big; fi", "2", "big\n"},
      {{F::bash, F::mksh, F::ksh93, F::posh, F::yash, F::dash, F::ash},
       "if(eval echo {{clipboard}}); then :; fi",
       "plain words",
       "plain words\n"},
      {{}, "echo a\\ #b {{clipboard}}", "x y", "a #b x y\n"},
      {{}, "echo `echo {{clipboard}}`", "x y", "x y\n"},
      {{}, "echo \"$(echo {{clipboard}})\"", "hello", "hello\n"},
      {{}, "echo $(echo {{clipboard}}) `echo {{clipboard}}`", "hello", "hello hello\n"},
      {{F::zsh}, "{let n={{clipboard}}+1; echo $n}", "2", "3\n"},
      {{}, "echo $(( $(echo {{clipboard}}) + 1 ))", "2", "3\n"},
      {{}, "echo `echo \\$HOME` >/dev/null; echo \"{{clipboard}}\"#", "a[$(touch marker)]", "a[$(touch marker)]#\n"},
      {{}, "echo {{clipboard}} \\\n  done", "x", "x done\n"},
      {{}, "echo `printf '%s\\n' {{clipboard}} \\\n  b`", "x", "x b\n"},
      {{}, "echo `sh -c 'echo \"$1\" \\\n  b' sh {{clipboard}}`", "x y", "x y b\n"},
      {{}, "echo `sh -c 'echo \"$1\\\\\n\"' sh {{clipboard}}` end", "x", "x end\n"},
      // A line joined to the delimiter's is no end of the here-document.
      {{}, "cat <<EOF\na\\\nEOF\n{{clipboard}}\nEOF", "$(not run)", "aEOF\n$(not run)\n"},
  });
  EXPECT_FALSE(std::filesystem::exists(dir_ / "marker"));
}

// A delimiter split over two lines by a backslash ends the here-document in
// bash, zsh, ksh93, mksh and posh, not in dash, yash and busybox: the lines
// after it are commands in some shells and the body in others, and take no
// value but the empty one.
TEST(FlowShellReading, HereDocumentsEndedByAJoinedLineMakeWhatFollowsStrict) {
  auto tz = currentTimeZone();
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = "plain";
  const char* script = "cat <<EOF\nx\nEO\\\nF\necho '{{clipboard}}'\nEOF";
  for (auto family : {FlowShellFamily::bash, FlowShellFamily::dash, FlowShellFamily::yash, FlowShellFamily::sh}) {
    EXPECT_THROW(FlowShellTemplate::bind(script, c, *tz, family), FlowExecutionError) << static_cast<int>(family);
  }
  c.clipboardText = "";
  EXPECT_NO_THROW(FlowShellTemplate::bind(script, c, *tz, FlowShellFamily::bash));
}

INSTANTIATE_TEST_SUITE_P(PosixShells, FlowShellReadingInShell, ::testing::ValuesIn(shelltest::posixShells),
                         shelltest::shellLabel);

}  // namespace
}  // namespace zivuzove
