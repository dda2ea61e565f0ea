// A value is judged wherever the script carries it: the copies it makes in
// variables, the environment, input, the scripts and functions it runs and the
// output of the commands that print it. Hostile values never run there in the
// real shells; ordinary values reach the same places as data and give the
// same output as when written in by hand; the refusal names the way the value
// went.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ShellTestSupport.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
using Carrier = Refusal::Carrier;
using Family = FlowShellFamily;

FlowExecutionContext copyContext(std::string value) {
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = std::move(value);
  c.file = FlowFileMetadata::make({.path = "/home/ana/" + c.clipboardText, .name = c.clipboardText, .sizeBytes = 1});
  return c;
}

std::optional<Refusal> copyRefusal(const std::string& script, const std::string& value, Family family,
                                   const std::map<std::string, std::string>& environment = {}) {
  auto tz = currentTimeZone();
  try {
    FlowShellTemplate::bind(script, copyContext(value), *tz, family, environment);
  } catch (const FlowExecutionError& error) {
    if (const Refusal* refusal = error.get<Refusal>()) return *refusal;
    ADD_FAILURE() << "not a refusal: " << error.description();
  }
  return std::nullopt;
}

const std::string copyHostile = "a[$(touch M)]";
const std::string copyEveryday = "Ödeme 2024 – özet.txt";

// Each form copies the value and then evaluates the copy.
TEST(FlowShellFlow, CopiesThatAreEvaluatedAreRefused) {
  struct Case {
    Family family;
    std::string script;
  } cases[] = {
      {Family::bash, "n={{clipboard}}; (( n > 5 ))"},
      {Family::bash, "n={{clipboard}}\n[[ $n -gt 0 ]]"},
      {Family::bash, "n={{clipboard}}\n[[ n -gt 0 ]]"},
      {Family::bash, "N={{clipboard}}\necho $((N + 1))"},
      {Family::bash, "N={{clipboard}}\nfor ((i=0; i<N; i++)); do :; done"},
      {Family::bash, "m={{clipboard}}\nn=$m\nlet n+1"},
      {Family::bash, "read -r n <<< {{clipboard}}\n(( n ))"},
      {Family::bash, "printf -v n '%s' {{clipboard}}\necho $(( n ))"},
      {Family::bash, "for v in {{clipboard}}; do echo $(( v )); done"},
      {Family::bash, "local_copy() { local x=$1; (( x > 1 )); }\nlocal_copy {{clipboard}}"},
      {Family::bash, "export N={{clipboard}}\nbash -c '(( N > 1 ))'"},
      {Family::bash, "N={{clipboard}} bash -c 'echo $(( N ))'"},
      {Family::bash, "env N={{clipboard}} bash -c 'echo $(( N ))'"},
      {Family::bash, "sh -c 'n=$1; echo $(( n ))' sh {{clipboard}}"},
      {Family::bash, "echo {{clipboard}} | { read -r n; echo $(( n )); }"},
      {Family::bash, "x=$(echo {{clipboard}})\necho $(( x ))"},
      {Family::bash, "(( ZIVUZOVE_CLIPBOARD > 0 ))"},
      {Family::zsh, "n={{clipboard}}; (( n > 5 ))"},
      {Family::dash, "n={{clipboard}}; echo $((n + 1))"},
      {Family::ksh93, "typeset n={{clipboard}}; (( n > 5 ))"},
      // Arithmetic evaluates a name a variable's text holds in turn.
      {Family::bash, "m=n\nn={{clipboard}}\n(( m > 5 ))"},
      {Family::bash, "m='n + 1'\nn={{clipboard}}\nlet m"},
      // What a shell the script starts or a function of it prints is its
      // command's output.
      {Family::bash, "export N={{clipboard}}\nn=$(sh -c 'printf \"%s\" \"$N\"')\necho $(( n ))"},
      {Family::bash, "c={{clipboard}}\nf() { printf '%s' \"$c\"; }\necho $(( $(f) ))"},
      {Family::dash, "c={{clipboard}}\nf() { printf '%s' \"$c\"; }\nn=$(f)\necho $((n))"},
      {Family::bash, "f() { printf '%s' \"$1\"; }\necho $(( $(f {{clipboard}}) ))"},
      {Family::bash, "n=$(sh -c 'printf \"%s\" \"$1\"' sh {{clipboard}})\necho $(( n ))"},
      // A function's arguments count as printed: the call may run something
      // else (a program of that name, a definition the script makes or
      // removes elsewhere), and the body may reach them in ways no copy shows.
      {Family::bash, "echo $(( $(size {{clipboard}}) ))\nsize() { :; }"},
      {Family::bash, "printf() { :; }\necho $(( $(command printf %s {{clipboard}}) ))"},
      {Family::bash, "size() { :; } | true\necho $(( $(size {{clipboard}}) ))"},
      {Family::bash, "size() { x=(); echo \"$1\"; }\necho $(( $(size {{clipboard}}) ))"},
      {Family::bash, "size() { . ./lib; }\necho $(( $(size {{clipboard}}) ))"},
      {Family::bash, "n=$(BASH_ENV=./rc bash -c : sh {{clipboard}})\necho $(( n ))"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(copyRefusal(c.script, copyHostile, c.family).has_value()) << c.script;
    // A number is data wherever it goes.
    EXPECT_FALSE(copyRefusal(c.script, "42", c.family).has_value()) << c.script;
  }
  // "${!i}" may give any variable, those the shell starts with included, so
  // what it prints is taken strictly whatever the value.
  EXPECT_TRUE(
      copyRefusal("size() { i=1; echo \"${!i}\"; }\necho $(( $(size {{clipboard}}) ))", copyHostile, Family::bash)
          .has_value());
}

// Code that runs a copy as code takes no value but plain words there.
TEST(FlowShellFlow, CopiesRunAsCodeAreRefused) {
  const std::string cases[] = {
      "f() { eval \"$1\"; }\nf {{clipboard}}",
      "v={{clipboard}}\ntrap \"$v\" EXIT",
      "v={{clipboard}}\neval 'x=$v; $x'",
      "sh -c 'eval \"$1\"' sh {{clipboard}}",
      "sh -c '$1' sh {{clipboard}}",
      "printf '%s\\0' {{clipboard}} | xargs -0 sh -c 'eval \"$1\"' sh",
      "find . -maxdepth 0 -exec sh -c 'eval \"$1\"' sh {{clipboard}} \\;",
      "echo {{clipboard}} | while read -r line; do eval \"$line\"; done",
  };
  for (const std::string& script : cases) {
    EXPECT_TRUE(copyRefusal(script, "touch M", Family::bash).has_value()) << script;
    EXPECT_TRUE(copyRefusal(script, "$(touch M)", Family::bash).has_value()) << script;
  }
}

// Code read again takes a copy as plain words at most.
TEST(FlowShellFlow, CopiesInCodeReadAgainTakePlainWords) {
  const std::string cases[] = {
      "v={{clipboard}}\neval \"echo $v\"",
      "v={{clipboard}}\neval 'echo '$v",
  };
  for (const std::string& script : cases) {
    EXPECT_FALSE(copyRefusal(script, "touch M", Family::bash).has_value()) << script;
    EXPECT_TRUE(copyRefusal(script, "$(touch M)", Family::bash).has_value()) << script;
    EXPECT_TRUE(copyRefusal(script, "a; touch M", Family::bash).has_value()) << script;
  }
}

// Idioms that carry a copy only as data take any text.
TEST(FlowShellFlow, CopiesUsedAsDataTakeAnyValue) {
  const std::string cases[] = {
      "f={{file.path}}; cp -- \"$f\" \"$f.bak\"",
      "name={{file.name}}; echo \"${name%.*}\"",
      "sh -c 'f=$1; echo \"file is $f\"' sh {{file.path}}",
      "sh -c 'cp -- \"$1\" \"${1%.*}.bak\"' sh {{file.path}}",
      "printf '%s\\0' {{file.path}} | xargs -0 sh -c 'for f; do echo \"$f\"; done' sh",
      "echo \"$(( $(stat -c %s -- {{file.path}}) / 1024 )) KiB\"",
      "if (( $(wc -c < {{file.path}}) > 5 )); then echo big; fi",
      "[[ $(wc -l < {{file.path}}) -gt 0 ]] && echo lines",
      "declare -i total=0\ntotal+=$(wc -c < {{file.path}})",
      "f() { printf '%s\\n' \"$1\"; }\nf {{clipboard}}",
      "g() { local x=$1; printf '%s\\n' \"$x\"; }\ng {{clipboard}}",
      "export NAME={{clipboard}}\nbash -c 'printf \"%s\\n\" \"$NAME\"'",
      "NAME={{clipboard}} bash -c 'printf \"%s\\n\" \"$NAME\"'",
      "while IFS= read -r line; do printf '%s\\n' \"$line\"; done <<< {{clipboard}}",
      "v={{clipboard}}\ntrap 'rm -f -- \"$v\"' EXIT",
      "n=$(printf '%s' {{clipboard}} | wc -c)\necho $(( n + 1 ))",
      "s=$(date -d \"{{date}}\" +%s)\necho $(( s / 60 ))",
      // Functions and inner shells that print none of the value they read.
      "export F={{file.path}}\nn=$(sh -c 'wc -c < \"$F\"')\necho $(( n / 1024 ))",
      "F={{file.path}}\nsize() { stat -c %s -- \"$F\"; }\necho $(( $(size) / 1024 ))",
      "c={{clipboard}}\nf() { printf '%s\\n' \"$c\"; }\nn=$(f | wc -l)\necho $(( n ))",
  };
  const Family families[] = {Family::bash, Family::zsh, Family::ksh93, Family::dash, Family::sh};
  for (const std::string& script : cases) {
    for (Family family : families) {
      if (family != Family::bash && family != Family::zsh && family != Family::ksh93 &&
          (script.find("<<<") != std::string::npos || script.find("((") != std::string::npos ||
           script.find("[[") != std::string::npos || script.find("local ") != std::string::npos ||
           script.find("declare") != std::string::npos)) {
        continue;
      }
      for (const std::string& value : {copyEveryday, copyHostile, std::string("$(touch M); `x` \"'\n*")}) {
        const auto refusal = copyRefusal(script, value, family);
        EXPECT_FALSE(refusal.has_value()) << script << " (family " << static_cast<int>(family) << ")";
      }
    }
  }
}

// The refusal says where the copy was made and what evaluates it.
TEST(FlowShellFlow, RefusalNamesTheWayTheValueWent) {
  const auto copied = copyRefusal("n={{clipboard}}\necho ok\n(( n > 5 ))", copyHostile, Family::bash);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->line, 3u);
  EXPECT_EQ(copied->lineText, "(( n > 5 ))");
  EXPECT_EQ(copied->place, Refusal::Place::arithmetic);
  EXPECT_EQ(copied->source, Refusal::Source::arithmetic);
  ASSERT_EQ(copied->carriers.size(), 1u);
  EXPECT_EQ(copied->carriers[0], (Carrier{.kind = Carrier::Kind::variable, .name = "n", .line = 1}));

  const auto printed = copyRefusal("echo $(( $(echo {{clipboard}}) + 1 ))", copyHostile, Family::bash);
  ASSERT_TRUE(printed);
  ASSERT_FALSE(printed->carriers.empty());
  EXPECT_EQ(printed->carriers.back().kind, Carrier::Kind::output);
  EXPECT_EQ(printed->carriers.back().name, "echo");

  const auto inner = copyRefusal("echo start\nsh -c 'eval \"$1\"' sh {{clipboard}}", "touch M", Family::bash);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->line, 2u);
  ASSERT_FALSE(inner->carriers.empty());
  EXPECT_EQ(inner->carriers.front().kind, Carrier::Kind::argument);
  EXPECT_EQ(inner->carriers.front().name, "sh -c");

  const auto started = copyRefusal("export N={{clipboard}}\nn=$(sh -c 'printf \"%s\" \"$N\"')\necho $(( n ))",
                                   copyHostile, Family::bash);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->line, 3u);
  EXPECT_EQ(started->carriers, (std::vector<Carrier>{{.kind = Carrier::Kind::variable, .name = "N", .line = 1},
                                                     {.kind = Carrier::Kind::output, .name = "sh", .line = 0},
                                                     {.kind = Carrier::Kind::variable, .name = "n", .line = 2}}));

  // Down a pipeline, what is run is the output of the function.
  const auto piped = copyRefusal("c={{clipboard}}\nf() { printf %s \"$c\"; }\nf | sh", "touch M", Family::bash);
  ASSERT_TRUE(piped);
  EXPECT_EQ(piped->line, 3u);
  EXPECT_EQ(piped->source, Refusal::Source::pipeline);
  EXPECT_EQ(piped->command, "f | sh");
  EXPECT_EQ(piped->carriers, (std::vector<Carrier>{{.kind = Carrier::Kind::variable, .name = "c", .line = 1},
                                                   {.kind = Carrier::Kind::output, .name = "f", .line = 0}}));
}

// The step's own variables start the shell with the values they hold.
TEST(FlowShellFlow, StepVariablesAreFollowed) {
  const auto startup = copyRefusal("echo hi", "$(touch M)", Family::bash, {{"BASH_ENV", "{{clipboard}}"}});
  ASSERT_TRUE(startup);
  EXPECT_EQ(startup->expression, "clipboard");
  EXPECT_EQ(startup->source, Refusal::Source::startup);
  ASSERT_FALSE(startup->carriers.empty());
  EXPECT_EQ(startup->carriers.front(), (Carrier{.kind = Carrier::Kind::stepVariable, .name = "BASH_ENV", .line = 0}));
  EXPECT_TRUE(copyRefusal("(( N > 5 ))", copyHostile, Family::bash, {{"N", "{{clipboard}}"}}));
  // A file the shell runs at start is the value's choice, however plain its
  // name: it is judged as "BASH_ENV=… bash" is.
  for (const char* name : {"BASH_ENV", "ENV", "HOME", "PATH"}) {
    EXPECT_TRUE(copyRefusal("echo hi", "/tmp/payload.sh", Family::bash, {{name, "{{clipboard}}"}})) << name;
  }
  EXPECT_TRUE(copyRefusal("BASH_ENV={{clipboard}} bash -c :", "/tmp/payload.sh", Family::bash));
  EXPECT_FALSE(copyRefusal("echo hi", "/tmp/notes.txt", Family::bash, {{"NOTES", "{{clipboard}}"}}));
  EXPECT_FALSE(copyRefusal("printf '%s\\n' \"$N\"", copyHostile, Family::bash, {{"N", "{{clipboard}}"}}));
  // A variable the step writes out itself holds no value of a placeholder.
  EXPECT_FALSE(copyRefusal("(( N > 5 ))", copyHostile, Family::bash, {{"N", "7"}}));
}

class FlowShellFlowInShell : public shelltest::InShell {};

// Hostile values never run through copies in the real shells.
TEST_P(FlowShellFlowInShell, CopiesNeverRunTheValue) {
  expectNoneRuns({
      {"n={{clipboard}}\necho $(( n + 1 ))"},
      {"n={{clipboard}}\nm=$n\necho $(( m + 1 ))"},
      {"f() { eval \"$1\"; }\nf {{clipboard}}", ""},
      {"v={{clipboard}}\neval \"echo $v\""},
      {"sh -c 'eval \"$1\"' sh {{clipboard}}", ""},
      {"sh -c 'n=$1; echo $(( n ))' sh {{clipboard}}"},
      {"export N={{clipboard}}\nsh -c 'echo $(( N ))'"},
      {"echo {{clipboard}} | { read -r n; echo $(( n )); }"},
      {"x=$(echo {{clipboard}})\necho $(( x ))"},
      {"m=n\nn={{clipboard}}\necho $(( m + 1 ))"},
      // Descriptors that lead into a shell.
      {"exec 3> >(sh)\necho {{clipboard}} >&3\nexec 3>&-\nsleep 1", ""},
      {"coproc sh\necho {{clipboard}} >&\"${COPROC[1]}\"\nsleep 1", ""},
      // bash reads the word after "1>&" once more.
      {"echo x 1>&{{clipboard}} 2>/dev/null", ""},
      // What a shell it starts or a function prints.
      {"export N={{clipboard}}\nn=$(sh -c 'printf \"%s\" \"$N\"')\necho $(( n ))"},
      {"c={{clipboard}}\nf() { printf '%s' \"$c\"; }\nn=$(f)\necho $(( n ))"},
  });
}

// Ordinary values through copies print what they print written in by hand.
TEST_P(FlowShellFlowInShell, CopiesOfOrdinaryValuesAreData) {
  expectOutputs({
      {{}, "f={{clipboard}}\nprintf '%s\\n' \"$f\"", "a b;$(x)", "a b;$(x)\n"},
      {{}, "sh -c 'f=$1; printf \"%s\\n\" \"file is $f\"' sh {{clipboard}}", "Q3 'x'", "file is Q3 'x'\n"},
      {{}, "sh -c 'printf \"%s\\n\" \"${1%.*}.bak\"' sh {{clipboard}}", "a.b c.txt", "a.b c.bak\n"},
      {{}, "f() { printf '%s\\n' \"$1\"; }\nf {{clipboard}}", "`x` $y", "`x` $y\n"},
      {{}, "n={{clipboard}}\necho $(( n + 1 ))", "41", "42\n"},
      {{}, "export N={{clipboard}}\nsh -c 'printf \"%s\\n\" \"$N\"'", "a;b", "a;b\n"},
  });
}

INSTANTIATE_TEST_SUITE_P(Shells, FlowShellFlowInShell, ::testing::ValuesIn(shelltest::posixShells),
                         shelltest::shellLabel);

}  // namespace
}  // namespace zivuzove
