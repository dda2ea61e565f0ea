// Where the check cannot tell what a shell makes of a value, it refuses the
// value: a script that changes how its shell splits words, a name computed
// at run time, and scripts that hand values on further than the check
// follows them. Each case is run in the real shells too, to show that what
// is refused here would run there.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellRefusalText.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ShellTestSupport.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
using Family = FlowShellFamily;

FlowExecutionContext closedContext(const std::string& value) {
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = value;
  return c;
}

std::optional<Refusal> closedRefusal(const std::string& script, const std::string& value, Family family) {
  auto tz = currentTimeZone();
  try {
    FlowShellTemplate::bind(script, closedContext(value), *tz, family);
  } catch (const FlowExecutionError& error) {
    if (const Refusal* refusal = error.get<Refusal>()) return *refusal;
    ADD_FAILURE() << "not a refusal: " << error.description();
  }
  return std::nullopt;
}

// Runs `script` with the value written into the variable `v` by hand, in a
// folder holding a file named "a", and says whether the marker appeared.
bool closedRunsValue(const char* shell, const std::string& script, const std::string& value) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.path() / "work");
  const auto work = dir.path() / "work";
  { std::ofstream(work / "a") << "a\n"; }
  const std::string quoted = "'" + value + "'";
  shelltest::runUntil(shell, "v=" + quoted + "\n" + script, {}, work, std::chrono::seconds(30));
  return std::filesystem::exists(work / "M");
}

// ---- Words split at another IFS.

// With IFS set to a character the value holds, an unquoted copy splits there,
// and the words after the first are the value's own: after timeout's duration
// or env's -u the next word is the command that runs. Split at blanks alone
// the value stays one word, a duration or a name: data.
TEST(FlowShellFailClosed, ACopySplitAtAnotherIFSIsJudgedAsTheWordsItBecomes) {
  const struct {
    Family family;
    const char* shell;
    std::string script;
    std::string plain;  // the same without the change of IFS
    std::string hostile;
  } cases[] = {
      {Family::bash, "/bin/bash", "IFS=,; timeout $v", "timeout $v", "5,touch,M"},
      {Family::dash, "/bin/dash", "IFS=,\ntimeout $v", "timeout $v", "5,touch,M"},
      {Family::mksh, "/bin/mksh", "IFS=,; env -u $v", "env -u $v", "X,touch,M"},
      {Family::ksh93, "/bin/ksh93", "IFS=:; timeout $v", "timeout $v", "5:touch:M"},
      {Family::bash, "/bin/bash", "read -r IFS <<< ,; timeout $v", "timeout $v", "5,touch,M"},
      {Family::bash, "/bin/bash", "f() { local IFS=,; timeout $1; }; f \"$v\"", "f() { timeout $1; }; f \"$v\"",
       "5,touch,M"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(std::filesystem::exists(c.shell)) << c.shell << ": run scripts/install-deps";
    // The form is real: written in by hand, the value runs its command, and
    // without the change of IFS it does not, and binds.
    EXPECT_TRUE(closedRunsValue(c.shell, c.script, c.hostile)) << c.shell << ": " << c.script;
    EXPECT_FALSE(closedRunsValue(c.shell, c.plain, c.hostile)) << c.shell << ": " << c.plain;
    EXPECT_FALSE(closedRefusal("v={{clipboard}}\n" + c.plain, c.hostile, c.family)) << c.plain;
    const auto refusal = closedRefusal("v={{clipboard}}\n" + c.script, c.hostile, c.family);
    ASSERT_TRUE(refusal) << c.script;
    EXPECT_EQ(refusal->place, Refusal::Place::commandName) << c.script;
  }
}

// ---- The bounds of the flow and of the inner scripts' rounds.

// A chain of copies written last link first: each round of the flow moves the
// value one link on, so a long chain needs more rounds than the flow takes.
std::string closedChainOfCopies(int links) {
  std::string script;
  for (int k = links; k > 0; --k) script += "v" + std::to_string(k) + "=\"$v" + std::to_string(k - 1) + "\"\n";
  script += "v0={{clipboard}}\necho \"$v" + std::to_string(links) + "\"\n";
  return script;
}

// Inner shells that each print what the one before printed, given through
// their environment: only the check of each inner script finds what it
// prints, so each of the check's rounds over them finds one more link.
std::string closedChainOfInnerShells(int links) {
  std::string script = "a0={{clipboard}}\n";
  for (int k = 1; k <= links; ++k) {
    const std::string n = std::to_string(k);
    script +=
        "export X" + n + "=\"$a" + std::to_string(k - 1) + "\"; a" + n + "=$(sh -c 'printf %s \"$X" + n + "\"')\n";
  }
  script += "echo \"$a" + std::to_string(links) + "\"\n";
  return script;
}

TEST(FlowShellFailClosed, AScriptThatHandsValuesOnPastTheBoundsIsRefused) {
  const struct {
    std::string script;
    bool refused;
  } cases[] = {
      {closedChainOfCopies(8), false},
      {closedChainOfCopies(80), true},
      {closedChainOfInnerShells(3), false},
      {closedChainOfInnerShells(12), true},
  };
  for (const auto& c : cases) {
    for (const std::string value : {"a.txt", "$(touch M)"}) {
      const auto refusal = closedRefusal(c.script, value, Family::bash);
      // Within the bounds the copies end in data: any value binds.
      EXPECT_EQ(refusal.has_value(), c.refused) << value << "\n" << c.script;
      if (!refusal) continue;
      EXPECT_EQ(refusal->source, Refusal::Source::unread);
      EXPECT_EQ(refusal->unread, Refusal::Unread::rounds);
      EXPECT_EQ(refusal->place, Refusal::Place::commandName);
      EXPECT_EQ(refusal->expression, "clipboard");
      EXPECT_NE(
          flowShellRefusalText(*refusal, tarnkit::TarnLanguage::en).find("more times than the check follows them"),
          std::string::npos);
    }
  }
  // Only the empty value is taken there, as at a command's name.
  EXPECT_FALSE(closedRefusal(closedChainOfCopies(80), "", Family::bash));
}

// ---- What the check does not read.

// Lines that chain `links` aliases, the last standing for `last`, and use the
// first; and a chain of name references of that length leading to a plain
// variable, assigned through the first.
std::string closedAliasChain(int links, const std::string& last) {
  std::string script = "alias";
  for (int k = 1; k <= links; ++k) {
    script += " a" + std::to_string(k) + "=" + (k == links ? last : "a" + std::to_string(k + 1));
  }
  return script + "\na1 {{clipboard}}\n";
}
std::string closedReferenceChain(int links) {
  std::string script;
  for (int k = 1; k <= links; ++k) script += "declare -n r" + std::to_string(k) + "=r" + std::to_string(k + 1) + "\n";
  return script + "declare r" + std::to_string(links + 1) + "=0\nr1={{clipboard}}\n";
}
// Functions that each put their argument in a list of the next and run it:
// each round of the built lines reaches one more.
std::string closedBuiltChain(int functions) {
  std::string script;
  for (int k = 1; k < functions; ++k) {
    const std::string next = std::to_string(k + 1);
    script += "f" + std::to_string(k) + "() { a" + next + "=(f" + next + " \"$1\"); \"${a" + next + "[@]}\"; }\n";
  }
  return script + "f" + std::to_string(functions) + "() { echo \"$1\"; }\na1=(f1 {{clipboard}}); \"${a1[@]}\"\n";
}

// Every reason the check gives for not reading a place is reached by a
// script of its own, refused there with that reason named, for any value but
// the empty one; its control, the nearest script that stays within what the
// check reads, takes the same value.
TEST(FlowShellFailClosed, EachUnreadReasonIsNamedAndHasAControl) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  using Unread = Refusal::Unread;
  const struct {
    Unread reason;
    std::string script;
    std::string control;
    std::string named;  // what the refusal's text says of it
  } rows[] = {
      {Unread::option, "rsync --frobnicate {{clipboard}} mirror/", "rsync --archive {{clipboard}} mirror/",
       "the check does not read the option `--frobnicate` of `rsync`"},
      {Unread::subcommand, "git frobnicate {{clipboard}}", "git commit -m {{clipboard}}",
       "the check does not read the options of `git frobnicate`"},
      {Unread::computedWord, "ssh \"-$o\" host ls {{clipboard}}", "ssh -v host ls {{clipboard}}",
       "a word where `ssh` reads its options or its subcommand is computed"},
      {Unread::shiftingWords, "timeout $t sort {{clipboard}}", "timeout \"$t\" sort {{clipboard}}",
       "a word of `timeout` before it may become no word or several"},
      {Unread::commandName, "\"$PROG\" {{clipboard}}", "prog {{clipboard}}",
       "the command's name `$PROG` is not written out plainly"},
      {Unread::computedName, "for v$i in {{clipboard}}; do :; done", "for v in {{clipboard}}; do :; done",
       "the name of the variable it is stored into is computed"},
      {Unread::aliasChain, closedAliasChain(9, "echo"), closedAliasChain(8, "echo"),
       "the alias `a1` leads through more aliases than the check follows"},
      {Unread::referenceChain, closedReferenceChain(9), closedReferenceChain(8),
       "the name reference `r1` leads through more name references"},
      {Unread::readingDepth, "eval \"eval \\\"eval \\\\\\\"echo {{clipboard}}\\\\\\\"\\\"\"",
       "eval \"eval \\\"echo {{clipboard}}\\\"\"", "it is read again as code more times over than the check reads"},
      {Unread::rounds, closedChainOfCopies(80), closedChainOfCopies(8),
       "the script hands its values on more times than the check follows them"},
      {Unread::builtLines, closedBuiltChain(7), closedBuiltChain(6),
       "the command lines the script builds when it runs keep changing"},
      {Unread::frame, "eval \"echo ${x-{{clipboard}}}\"", "eval \"echo {{clipboard}}\"",
       "the check does not read the form of the shell's syntax it stands in"},
      {Unread::computedCode, "c=$(date); eval \"$c {{clipboard}}\"", "eval \"date {{clipboard}}\"",
       "`eval` reads code again that is computed in part"},
      {Unread::parameterUse, "eval \"sh -c 'echo \\${1:-x}' sh {{clipboard}}\"",
       "eval \"sh -c 'echo \\\"\\$1\\\"' sh {{clipboard}}\"", "uses it as `${1:-x}`, a form the check does not follow"},
  };
  std::set<Unread> reached;
  for (const auto& row : rows) {
    reached.insert(row.reason);
    const auto refusal = closedRefusal(row.script, "a b.txt", Family::bash);
    ASSERT_TRUE(refusal) << row.script;
    EXPECT_EQ(refusal->source, Refusal::Source::unread) << row.script;
    EXPECT_EQ(refusal->unread, row.reason) << row.script;
    EXPECT_EQ(refusal->place, Refusal::Place::commandName) << row.script;
    const std::string text = flowShellRefusalText(*refusal, tarnkit::TarnLanguage::en);
    EXPECT_NE(text.find(row.named), std::string::npos) << text;
    EXPECT_NE(text.find("no value but the empty one is taken there"), std::string::npos) << text;
    // Only the empty value is taken there.
    EXPECT_FALSE(closedRefusal(row.script, "", Family::bash)) << row.script;
    // Within what the check reads, the same value is data.
    const auto control = closedRefusal(row.control, "a b.txt", Family::bash);
    EXPECT_FALSE(control) << row.control << "\n" << flowShellRefusalText(*control, tarnkit::TarnLanguage::en);
  }
  // Every reason has its row; interpreter code's modules and calls have theirs
  // with the interpreters' tests.
  for (int k = 0; k <= static_cast<int>(Unread::parameterUse); ++k) {
    const auto reason = static_cast<Unread>(k);
    if (reason == Unread::module) continue;
    EXPECT_TRUE(reached.contains(reason)) << "no row reaches reason " << k;
  }
}

// Code the shell reads again whose text is partly computed when the script
// runs (an empty substitution is enough) is not read, but the variables its
// written text names still reach it: each of these ran "touch M" in bash,
// dash, zsh, mksh, ksh93, yash and posh, and was bound, the substitution
// hiding the reading. Code computed whole (eval "$(ssh-agent -s)") names
// none and leaves the script's values as they are.
TEST(FlowShellFailClosed, VariablesNamedInCodeReadAgainButNotReadTakeTheStrictestPlace) {
  const char* refused[] = {
      "c={{clipboard}}; eval '$c'``",
      "c={{clipboard}}; eval eval '\"$c\"'``",
      "c={{clipboard}} eval eval '\"$c\"'$(true)",
      "c={{clipboard}}; eval \"${c}\"'`true`'",
      "c={{clipboard}}; eval '(( c ))'``",
      "f() { eval '$1'``; }; f {{clipboard}}",
  };
  for (const char* script : refused) {
    for (const FlowShellFamily family : {FlowShellFamily::bash, FlowShellFamily::dash, FlowShellFamily::zsh})
      EXPECT_TRUE(shelltest::bindingError(script, "touch M", family).has_value()) << script;
  }
  const char* taken[] = {
      "c={{clipboard}}; eval \"$(echo true)\"; printf '%s\\n' \"$c\"",
      "c={{clipboard}}; eval 'printf %s \"$HOME\"'``; printf '%s\\n' \"$c\"",
  };
  for (const char* script : taken) EXPECT_FALSE(shelltest::bindingError(script, "$(touch M) x").has_value()) << script;
}

}  // namespace
}  // namespace zivuzove
