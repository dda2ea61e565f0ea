// Where the reading of a script cannot be sure what a shell makes of a value,
// the value takes the strict reading: a command whose name is not a plain
// word, a program reached through options its row does not describe, a
// positional parameter of an inner script used other than plainly, builtins
// that store text into integer variables, characters the shells read apart,
// and scripts read from other descriptors. Each form is refused or stays
// data in the real shell; ordinary values in the places around them still
// bind.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "FlowShellDifferential.hpp"
#include "ShellTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zivuzove {
namespace {

class FlowShellStrictReadingInShell : public shelltest::InShell {};

// A command's name spelt so that only the shell knows what it runs: quotes
// the shell expands, a brace list, a pattern, an alias of an alias, a name
// computed at run time. The same spellings hide declarations and unset.
TEST_P(FlowShellStrictReadingInShell, CommandNamesThatAreNotPlainWords) {
  expectNoneRuns({
      {"$'eval' {{clipboard}}", ""},
      {"e$'v'al {{clipboard}}", ""},
      {"$\"eval\" {{clipboard}}", ""},
      {"{eval,} {{clipboard}}", ""},
      {"/bin/s[h] -c {{clipboard}}", ""},
      {"shopt -s expand_aliases 2>/dev/null\nalias e=eval\nalias x=e\nx {{clipboard}}", ""},
      {"c=eval\n$c {{clipboard}}", ""},
      {"\"$(echo eval)\" {{clipboard}}", ""},
      {"c='eval echo'\n$c {{clipboard}}", ""},
      {"$'typeset' -i n\nn={{clipboard}}"},
      {"typeset -A m 2>/dev/null\n$'unset' m\nm[{{clipboard}}]=1"},
      {"typeset -A m 2>/dev/null\n{unset,} m\nm[{{clipboard}}]=1"},
      {"c='typeset -i n'\n$c\nn={{clipboard}}"},
  });
}

// A command whose name is a plain word that no table lists takes any value
// as data, as does a program reached by a path whose folder is quoted.
TEST_P(FlowShellStrictReadingInShell, PlainNamesStillTakeAnyValue) {
  testsupport::writeText(dir_ / "mytool", "#!/bin/sh\nprintf '%s\\n' \"$@\"\n");
  std::filesystem::permissions(dir_ / "mytool", std::filesystem::perms::owner_all);
  expectOutputs({
      {{}, "printf '%s\\n' {{clipboard}}", "$(touch x) a&b", "$(touch x) a&b\n"},
      {{}, "mv {{clipboard}} b 2>/dev/null || echo no", "a[$(touch x)]", "no\n"},
  });
  if (!GetParam().restricted) {
    expectOutputs({
        {{}, "./mytool {{clipboard}}", "$(touch x) `y`", "$(touch x) `y`\n"},
        {{}, "d=.\n\"$d/mytool\" {{clipboard}}", "$(touch x); z", "$(touch x); z\n"},
    });
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
}

// Programs that run a command, reached through long options with a separate
// value, abbreviations, busybox and /usr/bin/time; an option a program's
// row does not describe leaves its command line unread.
TEST_P(FlowShellStrictReadingInShell, ProgramsReachedThroughTheirOptions) {
  expectNoneRuns({
      {"nice --adjustment 5 sh -c {{clipboard}}", ""},
      {"busybox env sh -c {{clipboard}}", ""},
      {"/usr/bin/time -p sh -c {{clipboard}} 2>/dev/null", ""},
      {"/usr/bin/time --format=%e sh -c {{clipboard}} 2>/dev/null", ""},
      {"timeout --signal KILL 5 sh -c {{clipboard}}", ""},
      {"env --chdir . sh -c {{clipboard}}", ""},
      {"stdbuf --output L sh -c {{clipboard}}", ""},
      {"xargs --max-args 1 sh -c {{clipboard}} </dev/null", ""},
      {"nice --no-such-option 2>/dev/null sh -c 'printf \"%s\\n\" \"$1\"' sh {{clipboard}}", ""},
      {"nice -n 5 sh -c 'printf \"%s\\n\" \"$1\"' sh {{clipboard}}", "a $(b) `c`"},
      {"timeout -s KILL 5 printf '%s\\n' {{clipboard}}", "a $(b) `c`"},
  });
}

// An operand of an inner script is data only where every use of it is a
// plain quoted reference: any other form may evaluate it, and so may a loop
// or getopts that reads the operands without naming them.
TEST_P(FlowShellStrictReadingInShell, PositionalParametersUsedOtherThanPlainly) {
  expectNoneRuns({
      {"bash -c 'eval \"${1:-}\"' _ {{clipboard}}", ""},
      {"bash -c 'eval \"${!1}\"' _ {{clipboard}}", ""},
      {"bash -c 'echo \"${1@P}\"' _ {{clipboard}}", ""},
      {"zsh -c 'echo ${(e)1}' _ {{clipboard}}", ""},
      {"bash -c 'eval \"${@:1}\"' _ {{clipboard}}", ""},
      {"sh -c 'for a; do eval \"$a\"; done' _ {{clipboard}}", ""},
      {"sh -c 'for a do eval \"echo $a\"; done' _ {{clipboard}}", ""},
      {"sh -c 'x=$1; eval \"$x\"' _ {{clipboard}}", ""},
      {"zsh -c 'eval $argv[1]' _ {{clipboard}}", ""},
      {"sh -c 'while getopts a: o; do eval \"$OPTARG\"; done' _ -a {{clipboard}}", ""},
      {"sh -c 'printf \"%s|\" \"$1\" \"${1}\" \"$@\" \"$*\" \"$#\"' _ {{clipboard}}", "a $(b) `c`"},
  });
}

// Builtins that store what they read or are given into a variable that may be
// an integer: read and select into REPLY, mapfile into MAPFILE, getopts into
// OPTARG, a coprocess's output read later, zsh's zformat, strftime and
// sysread, "=~" into MATCH, and the shells' own integer variables.
TEST_P(FlowShellStrictReadingInShell, BuiltinsThatStoreIntoIntegers) {
  expectNoneRuns({
      "declare -i REPLY 2>/dev/null || typeset -i REPLY 2>/dev/null; read -r <<< {{clipboard}}",
      "typeset -i REPLY 2>/dev/null; select x in a; do break; done <<< {{clipboard}} 2>/dev/null",
      "typeset -i OPTARG 2>/dev/null; getopts a: o -a {{clipboard}}",
      "declare -ai MAPFILE 2>/dev/null; mapfile <<< {{clipboard}}",
      "typeset -i n 2>/dev/null; coproc cat <<< {{clipboard}}; read -r n <&\"${COPROC[0]}\"",
      "typeset -i n 2>/dev/null; zmodload zsh/zutil 2>/dev/null && zformat -f n '%a' a:{{clipboard}}",
      "typeset -i n 2>/dev/null; zmodload zsh/datetime 2>/dev/null && strftime -s n {{clipboard}} 0",
      "typeset -i n 2>/dev/null; zmodload zsh/system 2>/dev/null && sysread n <<< {{clipboard}}",
      "typeset -i MATCH 2>/dev/null; [[ {{clipboard}} =~ .* ]] 2>/dev/null",
  });
}

// "#" and "<<" where the shells read no comment and no here-document: in an
// assignment's subscript and an array's list, a "[[ … =~ ]]" regex, a pattern
// group (a case pattern's too); and the shells that read them apart.
TEST_P(FlowShellStrictReadingInShell, CharactersTheShellsReadApart) {
  expectNoneRuns({
      "declare -A m 2>/dev/null; m[issue #1]=open; n[{{clipboard}}]=1",
      {"declare -A m 2>/dev/null; m[x #]=1; eval {{clipboard}}", ""},
      {"[[ x =~ ^(#|;) ]] || eval {{clipboard}}", ""},
      {"shopt -s extglob 2>/dev/null; [[ x == @(#|y) ]] || eval {{clipboard}}", ""},
      {"[[ x == (#i)X ]] || eval {{clipboard}}", ""},
      {"case x in (#) :;; *) eval {{clipboard}};; esac", ""},
      {"setopt extendedglob 2>/dev/null; case x in (#i)X) eval {{clipboard}};; esac", ""},
      {"a[1<<4]=1\neval {{clipboard}}\n4", ""},
      {"typeset -A m 2>/dev/null; m[x<<'E']=1\neval {{clipboard}}\nE", ""},
      {"a=(1<<E)\neval {{clipboard}}\nE", ""},
      {"a=([1<<2]=1)\neval {{clipboard}}", ""},
      {"a=([1 #]=1)\neval {{clipboard}}", ""},
  });
}

// bash expands the word after a bare ">&" once more, and reads a quoted
// "name=(…)" that a declaration gives to an array as a list again.
TEST_P(FlowShellStrictReadingInShell, WordsBashExpandsOnceMore) {
  expectNoneRuns(
      {
          {"make_log() { echo hi; }; make_log >& build-{{clipboard}}.log", "2"},
          {"echo hi >&build-{{clipboard}}.log", "x"},
          {"echo hi >&\"{{clipboard}}\"", "2"},
          {"echo hi 2>&1 >build-{{clipboard}}.log", "$(x) `y`"},
          {"declare -a \"list=({{clipboard}})\" 2>/dev/null", "a b"},
          {"typeset -a \"list=({{clipboard}})\" 2>/dev/null", "a b"},
          {"declare -a list 2>/dev/null; declare \"list=({{clipboard}})\" 2>/dev/null", "a b"},
      },
      {"$(touch {marker})"});
}

// A script read from a descriptor other than standard input, and the output
// that ">(…)" gives to a shell.
TEST_P(FlowShellStrictReadingInShell, ScriptsReadFromOtherDescriptors) {
  expectNoneRuns({
      {"sh /dev/fd/3 3<<EOF\n{{clipboard}}\nEOF", ""},
      {"sh /proc/self/fd/4 4<<EOF\n{{clipboard}}\nEOF", ""},
      {". /dev/fd/3 3<<< {{clipboard}}", ""},
      {"exec 3<<< {{clipboard}}; . /dev/fd/3", ""},
      {"echo {{clipboard}} > >(sh); wait $! 2>/dev/null", ""},
      {"echo {{clipboard}} | tee >(sh) >/dev/null; wait $! 2>/dev/null", ""},
      {"sh script 3<<< {{clipboard}} 2>/dev/null", "$(x)"},
  });
}

// Words that run commands inside "[[ … ]]": bash substitutes a process there.
TEST_P(FlowShellStrictReadingInShell, CommandsInsideTests) {
  expectNoneRuns({
      {"[[ -n <(sh <<< {{clipboard}}) ]] 2>/dev/null; wait $! 2>/dev/null", ""},
      {"[[ -n <(echo {{clipboard}} | sh) ]] 2>/dev/null; wait $! 2>/dev/null", ""},
  });
}

// A value inside a parameter's word in text that eval reads: the word's own
// escaped quotes and backquotes are read with it (mksh, posh and yash ran it).
TEST_P(FlowShellStrictReadingInShell, ParameterWordsInTextReadAgain) {
  expectNoneRuns({
      {"eval \"o \\\"${x-\\\"\\`{{clipboard}}\\`\\\"}\\\"\" 2>/dev/null", ""},
      {"eval \"echo ${x-\\`{{clipboard}}\\`}\"", ""},
      {"sh -c \"echo ${x-\\`{{clipboard}}\\`}\"", ""},
  });
}

INSTANTIATE_TEST_SUITE_P(PosixShells, FlowShellStrictReadingInShell, ::testing::ValuesIn(shelltest::posixShells),
                         shelltest::shellLabel);

// Every option of every program the reading knows, in each way it may be
// written, is read as an option: the command or program text after it is
// still found, and data after it stays data. An option that a row does not
// describe leaves the command line unread, so values there take only the
// empty value.
class FlowShellProgramTable : public ::testing::Test {
 protected:
  // Whether the binder takes `value` in `script` for the shell `family`.
  bool binds(const std::string& script, const std::string& value, FlowShellFamily family = FlowShellFamily::bash) {
    FlowExecutionContext c;
    c.now = platform::now();
    c.clipboardText = value;
    try {
      FlowShellTemplate::bind(script, c, *tz_, family);
      return true;
    } catch (const FlowExecutionError&) {
      return false;
    }
  }
  std::unique_ptr<icu::TimeZone> tz_ = currentTimeZone();
};

TEST_F(FlowShellProgramTable, EveryOptionOfEveryProgramIsRead) {
  using Role = FlowShellOptionRole;
  using Kind = FlowShellProgramKind;
  const std::string runs = "touch M";
  const std::string data = "$(touch M) `touch M` a&b;c";
  for (const FlowShellProgram& program : flowShellPrograms()) {
    const FlowShellFamily family =
        program.families.has(FlowShellFamily::bash) ? FlowShellFamily::bash : FlowShellFamily::zsh;
    std::string before;  // operands the program takes before its command
    for (std::size_t k = 0; k < program.operandsBefore; ++k) before += " 1";
    for (const FlowShellOption& option : program.options) {
      // An option whose value is a command line or program text: the value
      // runs, in every way it may be written.
      if ((option.role == Role::command || option.role == Role::code) &&
          option.value == FlowShellOptionValue::required) {
        std::vector<std::string> given;
        if (option.letter) given.push_back(std::string("-") + option.letter + " {{clipboard}}");
        if (option.letter) given.push_back(std::string("-") + option.letter + "{{clipboard}}");
        if (!option.name.empty()) given.push_back("--" + option.name + "={{clipboard}}");
        if (!option.name.empty()) given.push_back("--" + option.name + " {{clipboard}}");
        for (const std::string& spelled : given) {
          EXPECT_FALSE(binds(std::string(program.name) + " " + spelled + before, runs, family))
              << program.name << " " << spelled;
        }
        continue;
      }
      for (const std::string& spelled :
           shelldiff::optionSpellings(program, option, option.value == FlowShellOptionValue::digits ? "0" : "1")) {
        const std::string head = std::string(program.name) + " " + spelled;
        const std::string what = head + " (" + std::string(program.name) + ")";
        switch (program.kind) {
          case Kind::shell:
            if (option.ends) {
              // A "-c" after the end of the options is the script file's name.
              EXPECT_TRUE(binds(head + " -c {{clipboard}}", data, family)) << what;
              break;
            }
            EXPECT_FALSE(binds(head + " -c {{clipboard}}", runs, family)) << what;
            EXPECT_TRUE(binds(head + " -c 'printf \"%s\\n\" \"$1\"' sh {{clipboard}}", data, family)) << what;
            break;
          case Kind::modifier:
            if (option.role == Role::listOnly) {
              EXPECT_TRUE(binds(head + before + " sh -c {{clipboard}}", data, family)) << what;
            } else if (option.role == Role::split || option.role == Role::shellLine) {
              EXPECT_FALSE(binds(head + before + " printf '%s\\n' {{clipboard}}", data, family)) << what;
            } else {
              EXPECT_FALSE(binds(head + before + " sh -c {{clipboard}}", runs, family)) << what;
              EXPECT_TRUE(binds(head + before + " printf '%s\\n' {{clipboard}}", data, family)) << what;
            }
            break;
          case Kind::runner: {
            if (program.shellArguments) {
              EXPECT_FALSE(binds(head + before + " -c {{clipboard}}", runs, family)) << what;
              EXPECT_TRUE(binds(head + before + " -c 'printf \"%s\\n\" \"$1\"' sh {{clipboard}}", data, family))
                  << what;
            } else if (program.joinsOperands) {
              EXPECT_FALSE(binds(head + before + " {{clipboard}}", runs, family)) << what;
              EXPECT_TRUE(binds(head + before + " printf '%s\\n' {{clipboard}}", "plain words", family)) << what;
            } else if (program.direct) {
              EXPECT_FALSE(binds(head + before + " sh -c {{clipboard}}", runs, family)) << what;
              EXPECT_TRUE(binds(head + before + " printf '%s\\n' {{clipboard}}", data, family)) << what;
            } else {
              EXPECT_FALSE(binds(head + before + " -c {{clipboard}}", runs, family)) << what;
              EXPECT_TRUE(binds(head + before + " {{clipboard}}", data, family)) << what;
            }
            break;
          }
          case Kind::interpreter: {
            const bool programGiven =
                option.role == Role::code || option.role == Role::programFile || option.role == Role::module;
            if (option.ends) {
              EXPECT_TRUE(binds(head + " --no-such-option {{clipboard}}", data, family)) << what;
            } else if (option.role == Role::optionWord) {
              // "1" is no option word of the program: the line is not read.
              EXPECT_FALSE(binds(head + " 'BEGIN { }' {{clipboard}}", data, family)) << what;
            } else if (programGiven && option.value == FlowShellOptionValue::nextWord && !head.ends_with("1")) {
              // node's "-p" alone takes the next word as its code.
              EXPECT_FALSE(binds(head + " {{clipboard}}", runs, family)) << what;
            } else if (programGiven) {
              EXPECT_TRUE(binds(head + " {{clipboard}}", data, family)) << what;
            } else if (program.programOperand) {
              EXPECT_FALSE(binds(head + " {{clipboard}}", runs, family)) << what;
              EXPECT_TRUE(binds(head + " 'BEGIN { }' {{clipboard}}", data, family)) << what;
            } else {
              const std::string code = program.name == "perl" || program.name == "ruby" ? "-e" : "-c";
              if (program.name.starts_with("node")) {
                EXPECT_FALSE(binds(head + " -e {{clipboard}}", runs, family)) << what;
              } else {
                EXPECT_FALSE(binds(head + " " + code + " {{clipboard}}", runs, family)) << what;
              }
              EXPECT_TRUE(binds(head + " script {{clipboard}}", data, family)) << what;
            }
            break;
          }
          case Kind::tool:
            // Where its options are still read a value takes no "-"; after
            // "--" it is an operand.
            EXPECT_FALSE(binds(head + " {{clipboard}}", "--x", family)) << what;
            EXPECT_TRUE(binds(head + " {{clipboard}}", data, family)) << what;
            EXPECT_TRUE(binds(head + " -- {{clipboard}}", "--x " + data, family)) << what;
            break;
        }
      }
    }
    // The control: an option the row does not describe leaves the line
    // unread, and the data after it takes the strict reading.
    if (!program.anyLongOption) {
      EXPECT_FALSE(binds(std::string(program.name) + " --zz-no-such-option" + before + " printf '%s\\n' {{clipboard}}",
                         "plain", family))
          << program.name;
    }
    EXPECT_FALSE(binds(std::string(program.name) + " -{{clipboard}}" + before + " printf x", "x", family))
        << program.name;
  }
  EXPECT_NE(flowShellProgram("nice", FlowShellFamily::bash), nullptr);  // the walk reached the table
}

}  // namespace
}  // namespace zivuzove
