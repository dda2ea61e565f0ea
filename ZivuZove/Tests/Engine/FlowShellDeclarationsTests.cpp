#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"

#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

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
  EXPECT_EQ(flowShellBraceExpansion("{a,b{x,y}}z"), (Words{"az", "bxz", "byz"}));
  EXPECT_EQ(flowShellBraceExpansion("{b..a}"), (Words{"b", "a"}));
  EXPECT_EQ(flowShellBraceExpansion("plain"), (Words{"plain"}));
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
  for (const char* name : {"c", "d", "u", "l", "whole", "real", "e", "hex", "r", "s", "arg"}) {
    EXPECT_TRUE(d.numeric.contains(name)) << name;
  }
  for (const char* name : {"map", "t", "plain", "unexported", "f", "g"}) {
    EXPECT_FALSE(d.numeric.contains(name)) << name;
  }
  EXPECT_TRUE(d.associative.contains("map"));
  EXPECT_EQ(d.aliases.at("l"), "let");
  EXPECT_EQ(d.aliases.at("m"), "command");
}

}  // namespace
}  // namespace zivuzove
