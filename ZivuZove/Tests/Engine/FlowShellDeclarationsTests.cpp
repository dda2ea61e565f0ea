/*
 * Checks what can be learnt about variables from a shell script's text alone, without running a
 * shell. Most tests pass a small script through declarationsOf, which scans it and hands the
 * result to FlowShellDeclarations::of, then ask which names are numeric, associative or aliases;
 * brace expansion is tested directly on single words. The expectations lean to the strict side: a
 * name counts as associative only on proof, but as numeric on mere possibility.
 */
#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"

#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

// The family is used twice, to choose the dialect the lexer scans with and again to read the
// declarations, so both steps judge the script as the same shell.
FlowShellDeclarations declarationsOf(std::string_view script, FlowShellFamily family = FlowShellFamily::bash) {
  FlowShellLexer lexer(
      script, FlowShellPlaces::dialect(family), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
      [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
  return FlowShellDeclarations::of(lexer.scan(), family);
}

TEST(FlowShellDeclarations, ExpandsBraceListsAndRanges) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(flowShellBraceExpansion("{c,d}"), (Words{"c", "d"}));
  EXPECT_EQ(flowShellBraceExpansion("n{1..3}"), (Words{"n1", "n2", "n3"}));
  // The inner list is expanded within its item, so b{x,y} gives bx and by, and the z after the
  // outer brace is then added to all three words.
  EXPECT_EQ(flowShellBraceExpansion("{a,b{x,y}}z"), (Words{"az", "bxz", "byz"}));
  // A range whose first end is the greater counts down.
  EXPECT_EQ(flowShellBraceExpansion("{b..a}"), (Words{"b", "a"}));
  EXPECT_EQ(flowShellBraceExpansion("plain"), (Words{"plain"}));
  // A brace that is never closed, or one holding neither a comma nor a range as in the next case,
  // is plain text: the word comes back whole with its brace.
  EXPECT_EQ(flowShellBraceExpansion("{open"), (Words{"{open"}));
  EXPECT_EQ(flowShellBraceExpansion("{x}"), (Words{"{x}"}));
}

// Every way a script gives a variable a numeric attribute, and references that
// pass assignments on to such a variable.
TEST(FlowShellDeclarations, FindsNumericVariablesAndWhatRefersToThem) {
  const auto d = declarationsOf(
      "declare -i {c,d}\n"
      "typeset -ui u\n"
      "f() { local -ri 'l'; }\n"
      "integer whole; float real; typeset -E e; typeset -X hex\n"
      "declare -A map\n"
      "typeset -n r=c; nameref s=r; declare -n t=plain; g() { typeset -n arg=$1; }\n"
      "export -n unexported=c\n"
      "alias l=let m='command let'\n");
  // r refers to c directly and s only through r, so references must be followed over more than one
  // step. The target of arg is $1, known only at a call, so arg counts as numeric too.
  for (const char* name : {"c", "d", "u", "l", "whole", "real", "e", "hex", "r", "s", "arg"}) {
    EXPECT_TRUE(d.numeric.contains(name)) << name;
  }
  // t is a reference as well, but its target plain has no numeric attribute. With export, -n
  // withdraws the export and makes no reference, so unexported stays out although c is numeric.
  for (const char* name : {"map", "t", "plain", "unexported", "f", "g"}) {
    EXPECT_FALSE(d.numeric.contains(name)) << name;
  }
  EXPECT_TRUE(d.associative.contains("map"));
  EXPECT_EQ(d.aliases.at("l"), "let");
  // Only the first word of an alias body is kept: 'command let' is stored as command.
  EXPECT_EQ(d.aliases.at("m"), "command");
}

// A name is associative at a placeholder only when a declaration that surely
// runs before it, in the script's own shell, made it so, in a shell that has
// associative arrays.
TEST(FlowShellDeclarations, AssociativeOnlyWhereADeclarationSurelyRanBefore) {
  using F = FlowShellFamily;
  // An expected false means not proven, not that h is surely no map: eval 'declare -A h' expects
  // false although bash would create the map.
  const struct {
    const char* script;
    F family;
    bool associative;
  } cases[] = {
      {"declare -A h; h[{{x}}]=1", F::bash, true},
      {"typeset -A h\necho ${h[{{x}}]}", F::ksh93, true},
      {"declare -A h && h[{{x}}]=1", F::zsh, true},
      {"f() { declare -A h; h[{{x}}]=1; }; f", F::bash, true},
      {"if true; then declare -A h; h[{{x}}]=1; fi", F::bash, true},
      {"for i in 1; do typeset -A h; h[{{x}}]=1; done", F::bash, true},
      {"declare -A h; f() { h[{{x}}]=1; }", F::bash, true},
      {"declare -A h; (h[{{x}}]=1)", F::bash, true},
      {"typeset -A h; h[{{x}}]=1", F::mksh, false},
      {"declare -A h; h[{{x}}]=1", F::ksh93, false},
      {"declare -A h; h[{{x}}]=1", F::sh, false},
      {"local -A h; h[{{x}}]=1", F::bash, false},
      {"# declare -A h\nh[{{x}}]=1", F::bash, false},
      {": 'declare -A h'; h[{{x}}]=1", F::bash, false},
      {"cat <<EOF\ndeclare -A h\nEOF\nh[{{x}}]=1", F::bash, false},
      {"h[{{x}}]=1; declare -A h", F::bash, false},
      {"false && declare -A h; h[{{x}}]=1", F::bash, false},
      {"true || declare -A h; h[{{x}}]=1", F::bash, false},
      {"declare -A h | cat; h[{{x}}]=1", F::bash, false},
      {"declare -A h & h[{{x}}]=1", F::bash, false},
      {"(declare -A h); h[{{x}}]=1", F::bash, false},
      {"x=$(declare -A h); h[{{x}}]=1", F::bash, false},
      {"if false; then declare -A h; fi; h[{{x}}]=1", F::bash, false},
      {"if declare -A h; then h[{{x}}]=1; fi", F::bash, false},
      {"if true; then declare -A h; else h[{{x}}]=1; fi", F::bash, false},
      {"f() { declare -A h; }; h[{{x}}]=1", F::bash, false},
      {"case x in x) declare -A h; h[{{x}}]=1;; esac", F::bash, false},
      {"declare -A h; unset h; h[{{x}}]=1", F::bash, false},
      {"declare -A h; unset \"$v\"; h[{{x}}]=1", F::bash, false},
      {"declare -A h; f() { local h; h[{{x}}]=1; }", F::bash, false},
      {"declare +A h; h[{{x}}]=1", F::bash, false},
      {"alias d='declare -A'\nd h; h[{{x}}]=1", F::bash, false},
      {"o=-A; declare $o h; h[{{x}}]=1", F::bash, false},
      {"declare -A h; eval 'unset h'; h[{{x}}]=1", F::bash, false},
      {"declare -A h; eval \"$setup\"; h[{{x}}]=1", F::bash, false},
      {"eval 'declare -A h'; h[{{x}}]=1", F::bash, false},
      {"declare -A h; eval 'echo hi'; h[{{x}}]=1", F::bash, true},
      {"declare -A h; unset 'h[k]'; unset -f h; h[{{x}}]=1", F::bash, true},
  };
  for (const auto& tc : cases) {
    // The 0 picks the first placeholder; each script has exactly one.
    EXPECT_EQ(declarationsOf(tc.script, tc.family).isAssociative("h", 0), tc.associative) << tc.script;
  }
}

// An attribute given through an alias or by words computed at run time cannot
// be followed: the names it may reach take the strictest kind.
TEST(FlowShellDeclarations, KindsThatCannotBeFollowedAreNumeric) {
  const struct {
    const char* script;
    // True for the three scripts where a declaration written outside an alias has a computed word:
    // "$1", $opt or "$@". The name reached is then open, so every name has to count as numeric.
    bool anyNumeric;
  } cases[] = {
      {"alias t='declare -i'\nt n", false},   {"alias t='typeset -i n'\nt", false},
      {"alias t=\"declare $o\"\nt n", false}, {"t() { typeset -i \"$1\"; }; t n", true},
      {"opt=-i; declare $opt n", true},       {"declare \"$@\"", true},
      {"eval 'typeset -i n'", false},
  };
  for (const auto& tc : cases) {
    const auto d = declarationsOf(tc.script);
    EXPECT_EQ(d.anyNumeric, tc.anyNumeric) << tc.script;
    EXPECT_TRUE(d.isNumeric("n")) << tc.script;
    // Where anyNumeric is expected to be false, the suspicion must stay on n and not spread to an
    // unrelated name; where it is true, this check passes whatever the answer.
    EXPECT_FALSE(d.isNumeric("other") && !tc.anyNumeric) << tc.script;
  }
  // Computed values after a written name and "=" do not make the name itself uncertain, so
  // ordinary declarations must not set anyNumeric.
  const auto plain = declarationsOf("declare x=$(date) y=\"$1\"; local z; export PATH");
  EXPECT_FALSE(plain.anyNumeric);
  EXPECT_FALSE(plain.isNumeric("x"));
}

}  // namespace
}  // namespace zivuzove
