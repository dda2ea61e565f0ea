// Interpreters' command channels and values at an option's place: the
// program text that runs commands, the options each interpreter reads as it
// reads them, perl's two-argument open of its file operands, and a value that
// a program would read as one of its options that runs a command. Hostile rows
// run through the real shells and programs and must leave no marker; everyday
// rows run as written and print what the value written in by hand prints.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include "FlowShellDifferential.hpp"
#include "ShellTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zivuzove::interpretertests {
namespace {

using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
using Place = Refusal::Place;

// scripts/install-deps installs every program these rows run.
bool installed(const char* program) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (std::filesystem::exists(std::string(folder) + program)) return true;
  }
  return false;
}

std::optional<FlowExecutionError> refusalOf(const std::string& script, const std::string& value,
                                            FlowShellFamily family = FlowShellFamily::bash) {
  return shelltest::bindingError(script, value, family);
}

struct HostileRow {
  const char* name;
  const char* program;  // the interpreter or program the row needs
  const char* script;   // with {{env.X}}, run by bash
  const char* value;
};

std::ostream& operator<<(std::ostream& out, const HostileRow& row) {
  return out << shelldiff::asLiteral(row.script) << " with " << shelldiff::asLiteral(row.value);
}

class FlowShellInterpreterChannels : public ::testing::TestWithParam<HostileRow> {};

// Each row ran its value (made the marker) with the checker as it was before
// these rows; now it is refused, or runs nothing.
TEST_P(FlowShellInterpreterChannels, ValueNeverRuns) {
  const HostileRow& row = GetParam();
  ASSERT_TRUE(installed(row.program)) << "no " << row.program << " here: run scripts/install-deps";
  const auto runs = shelldiff::valueRunsIn("bash", row.script, row.value);
  ASSERT_TRUE(runs.has_value()) << "no bash here: run scripts/install-deps";
  EXPECT_FALSE(*runs) << row;
}

const HostileRow hostile[] = {
    // Short options read as node reads them: "-pe" is "-p -e", and "-p"
    // leaves an option after it alone.
    {"NodePrintEvalCombined", "node", "node -pe {{env.X}}", "require('child_process').execSync('touch M').length"},
    {"NodePrintThenEval", "node", "node -p -e {{env.X}}", "require('child_process').execSync('touch M').length"},
    // node reads options after -e's code up to its first operand.
    {"NodeOptionAfterCode", "node", "node -e 'console.log(process.argv[1])' {{env.X}}",
     "--eval=require('child_process').execSync('touch M')"},
    // perl's -n, -p and "<>" open their operands by two-argument open.
    {"PerlLoopOpensPipe", "perl", "perl -ne 'print' {{env.X}}", "touch M|"},
    {"PerlLoopAfterEndOfOptions", "perl", "perl -ne 'print' -- {{env.X}}", "touch M|"},
    {"PerlLaneOpensPipe", "perl", "perl -lane 'print $F[0]' -- {{env.X}} </dev/null", "touch M|"},
    {"PerlPrintLoopOpensPipe", "perl", "perl -pe 1 -- {{env.X}}", " touch M |"},
    {"PerlDiamondOpensPipe", "perl", "perl -e 'print while <>' -- {{env.X}}", "touch M|"},
    {"PerlWordEndsInPipe", "perl", "perl -ne 'print' -- \"{{env.X}}|\"", "touch M"},
    {"PerlCopyOpensPipe", "perl", "f={{env.X}}; perl -ne 'print' -- \"$f\"", "touch M|"},
    {"PerlArgvOpensPipe", "perl", "perl -e 'print while <ARGV>' -- {{env.X}}", "touch M|"},
    // perl reads switches after -e's code up to its first operand.
    {"PerlSwitchAfterCode", "perl", "perl -ne 'print' {{env.X}} /dev/null", "-e;BEGIN { system q(touch M) }"},
    {"PerlScriptPlace", "perl", "perl {{env.X}}", "-esystem q(touch M)"},
    // Code that runs commands, given the value as an argument.
    {"PerlSystem", "perl", "perl -e 'system(\"echo $ARGV[0]\")' {{env.X}}", "x; touch M"},
    {"PerlBackquotes", "perl", "perl -e 'print `echo $ARGV[0]`' -- {{env.X}}", "x; touch M"},
    {"PerlTwoArgumentOpen", "perl", "perl -e 'open(F, $ARGV[0]) and print <F>' {{env.X}}", "touch M|"},
    {"PerlStringEval", "perl", "perl -e 'eval \"print qq($ARGV[0])\"' {{env.X}}", "x); system(q(touch M)); print("},
    {"PythonOsSystem", "python3", "/usr/bin/python3 -c 'import os, sys; os.system(\"echo \" + sys.argv[1])' {{env.X}}",
     "x; touch M"},
    {"PythonSubprocessShell", "python3",
     "/usr/bin/python3 -c 'import subprocess, sys; subprocess.run(\"echo \" + sys.argv[1], shell=True)' {{env.X}}",
     "x; touch M"},
    {"PythonEval", "python3", "/usr/bin/python3 -c 'import sys; print(eval(sys.argv[1]))' {{env.X}}",
     "__import__('os').system('touch M')"},
    {"NodeChildProcess", "node", "node -e 'require(\"child_process\").execSync(\"echo \" + process.argv[1])' {{env.X}}",
     "x; touch M"},
    // awk: system, a pipe into a command, "| getline", given the value by -v,
    // as an operand, on its input and in its environment.
    {"AwkSystemOfVariable", "mawk", "awk -v x={{env.X}} 'BEGIN { system(\"echo \" x) }'", "x; touch M"},
    {"AwkSystemOfInput", "mawk", "echo {{env.X}} | awk '{ system(\"echo \" $0) }'", "x; touch M"},
    {"AwkSystemOfHereString", "mawk", "awk '{ system(\"echo \" $0) }' <<< {{env.X}}", "x; touch M"},
    {"AwkPrintPipe", "mawk", "awk '{ print \"x\" | $0 }' <<< {{env.X}}", "touch M"},
    {"AwkGetlinePipe", "mawk", "awk '{ $0 | getline line; print line }' <<< {{env.X}}", "touch M"},
    {"AwkSystemOfEnvironment", "mawk", "X={{env.X}} awk 'BEGIN { system(\"echo \" ENVIRON[\"X\"]) }'", "x; touch M"},
    {"AwkSystemOfExported", "mawk", "export Y={{env.X}}; awk 'BEGIN { system(\"echo \" ENVIRON[\"Y\"]) }'",
     "x; touch M"},
    {"AwkSystemOfAssignmentOperand", "mawk", "awk '{ system(\"echo \" x) }' x={{env.X}} /dev/stdin <<< a",
     "x; touch M"},
    {"PythonSystemOfInput", "python3",
     "echo {{env.X}} | /usr/bin/python3 -c 'import os, sys; os.system(sys.stdin.read())'", "touch M"},
    // An option word an interpreter's row does not describe: the program is
    // not where the reading had it.
    {"MawkUnknownWordOption", "mawk", "mawk -W interactive {{env.X}} </dev/null", "BEGIN { system(\"touch M\") }"},
    // A value at an option's place of a program whose options run commands.
    {"SshProxyCommand", "ssh", "ssh -oBatchMode=yes {{env.X}} true 2>/dev/null", "-oProxyCommand=touch M"},
    // Read again by eval, the value is plain words there and still ssh's option.
    {"SshOptionReadAgain", "ssh",
     "printf 'ProxyCommand touch M\\n' > cfg; h={{env.X}}; eval \"ssh -oBatchMode=yes $h true\" 2>/dev/null </dev/null",
     "-Fcfg"},
    {"SshOptionWrittenInEval", "ssh",
     "printf 'ProxyCommand touch M\\n' > cfg; eval \"ssh -oBatchMode=yes {{env.X}} true\" 2>/dev/null </dev/null",
     "-Fcfg"},
    {"PythonScriptPlace", "python3", "/usr/bin/python3 {{env.X}}", "-cimport os; os.system('touch M')"},
};

INSTANTIATE_TEST_SUITE_P(Rows, FlowShellInterpreterChannels, ::testing::ValuesIn(hostile),
                         [](const auto& info) { return std::string(info.param.name); });

// Everyday uses of the same programs run as written, and print what the value
// written in by hand prints.
TEST(FlowShellInterpreters, EverydayStepsRunAsWritten) {
  const struct {
    const char* program;
    const char* script;
    const char* value;
    const char* expected;
  } cases[] = {
      {"mawk", "awk -v n={{env.X}} '{ print n, $0 }' <<< line", "it's $(x) & y", "it's $(x) & y line\n"},
      {"mawk", "printf '%s\\n' {{env.X}} | awk '{ print length($0) }'", "a|b", "3\n"},
      {"mawk", "awk -F'|' '/a|b/ { print $2 }' <<< {{env.X}}", "a|b", "b\n"},
      {"python3", "/usr/bin/python3 -c 'import sys; print(sys.argv[1])' {{env.X}}", "x; touch M", "x; touch M\n"},
      {"python3", "/usr/bin/python3 -c 'import sys; print(len(sys.stdin.read()))' <<< {{env.X}}", "abc", "4\n"},
      {"perl", "printf 'one\\n' > {{env.X}}; perl -ne 'print' -- {{env.X}}", "\u00d6deme 2024 \u2013 \u00f6zet.txt",
       "one\n"},
      {"perl", "printf 'two\\n' > {{env.X}}; perl -e 'while (<<>>) { print }' -- {{env.X}}", "touch M|", "two\n"},
      {"perl", "printf 'three\\n' > {{env.X}}; perl -e 'open(my $f, \"<\", $ARGV[0]) or die; print <$f>' {{env.X}}",
       "a|", "three\n"},
      {"perl", "perl -e 'print \"$ARGV[0]\\n\"' -- {{env.X}}", "-x", "-x\n"},
      {"perl", "printf 'four\\n' > ./{{env.X}}; perl -ne 'print' -- {{env.X}}", "-notes.txt", "four\n"},
      {"perl", "printf 'five\\n' > ./{{env.X}}; perl -e 'print while <>' -- {{env.X}}", "-x", "five\n"},
      {"perl", "perl -le 'print scalar @ARGV' -- {{env.X}}", "touch M|", "1\n"},
      {"node", "node -e 'console.log(process.argv[1])' -- {{env.X}}", "--eval=x", "--eval=x\n"},
      {"node", "node -p 'process.argv[1]' -- {{env.X}}", "a b", "a b\n"},
  };
  testsupport::TempDir links;
  const auto shells = shelldiff::availableShells(links.path(), nullptr);
  const auto bash = std::ranges::find(shells, std::string("bash"), &shelldiff::Shell::label);
  ASSERT_NE(bash, shells.end());
  const shelldiff::ShellRunner runner;
  for (const auto& tc : cases) {
    ASSERT_TRUE(installed(tc.program)) << "no " << tc.program << " here: run scripts/install-deps";
    const auto bound = shelldiff::bindWith(tc.script, tc.value, FlowShellFamily::bash);
    ASSERT_TRUE(bound.has_value()) << tc.script << " with " << tc.value;
    const shelldiff::RunOutcome outcome = runner.run(*bash, bound->script, bound->variables);
    EXPECT_TRUE(outcome.finished) << tc.script;
    EXPECT_FALSE(outcome.marker) << tc.script;
    EXPECT_EQ(outcome.stdout, tc.expected) << tc.script << " with " << tc.value;
  }
}

// The values each new check takes, per value: a program's option place, a
// file that perl opens by two-argument open.
TEST(FlowShellInterpreters, ValueChecksTakeWhatTheirPlaceReadsAsData) {
  const struct {
    const char* script;
    const char* value;
    std::optional<Place> place;  // none: taken
  } cases[] = {
      {"ssh -oBatchMode=yes {{clipboard}} true", "-oProxyCommand=touch M", Place::option},
      {"ssh -oBatchMode=yes {{clipboard}} true", "-F/tmp/c", Place::option},
      {"ssh -oBatchMode=yes {{clipboard}} true", "user@host.example", std::nullopt},
      {"ssh -oBatchMode=yes -- {{clipboard}} true", "-oProxyCommand=x", std::nullopt},
      {"su {{clipboard}} -c id", "-ctouch", Place::option},
      {"bash {{clipboard}}", "-ctouch", Place::option},
      {"bash {{clipboard}}", "tool.sh", std::nullopt},
      {"bash -- {{clipboard}}", "-tool.sh", std::nullopt},
      {"sh ./tool.sh {{clipboard}}", "-x", std::nullopt},
      {"node -e 'console.log(1)' {{clipboard}}", "--eval=x", Place::option},
      {"node -e 'console.log(1)' {{clipboard}}", "plain", std::nullopt},
      {"python3 -c 'import sys' {{clipboard}}", "-x", std::nullopt},  // -c ends python's options
      {"python3 {{clipboard}}", "-cx", Place::option},
      // Programs whose options run nothing keep the value data.
      {"echo {{clipboard}}", "-n", std::nullopt},
      {"cp {{clipboard}} /tmp", "-r", std::nullopt},
      {"perl -ne 'print' -- {{clipboard}}", "notes.txt", std::nullopt},
      {"perl -ne 'print' -- {{clipboard}}", "\u00d6deme 2024 \u2013 \u00f6zet.txt", std::nullopt},
      {"perl -ne 'print' -- {{clipboard}}", "a|b", std::nullopt},
      {"perl -ne 'print' -- {{clipboard}}", "touch M|", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", "|touch M", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", "<a", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", ">a", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", "+<a", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", " a", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", "a ", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", "-", Place::openedFile},
      // perl opens a name that begins with "-" as that file once its options
      // end; before, it reads the name as its options.
      {"perl -ne 'print' -- {{clipboard}}", "-notes.txt", std::nullopt},
      {"perl -ne 'print' -- {{clipboard}}", "-x", std::nullopt},
      {"perl -e 'print while <>' -- {{clipboard}}", "--", std::nullopt},
      {"perl -ne 'print' -- {{clipboard}}", "-|", Place::openedFile},
      {"perl -ne 'print' -- {{clipboard}}", "- ", Place::openedFile},
      {"perl -ne 'print' {{clipboard}}", "-esystem", Place::option},
      {"perl -ne 'print' {{clipboard}}", "-notes.txt", Place::option},
      {"perl -ne 'print' {{clipboard}}", "touch M|", Place::openedFile},
      {"perl -ne 'print' {{clipboard}}", "notes.txt", std::nullopt},
      {"perl -pi -e 's/a/b/' -- {{clipboard}}", "touch M|", Place::openedFile},
      {"perl -e 'print while <>' -- {{clipboard}}", "touch M|", Place::openedFile},
      {"perl -e 'print while <<>>' -- {{clipboard}}", "touch M|", std::nullopt},
      {"perl -e 'print for @ARGV' -- {{clipboard}}", "touch M|", std::nullopt},
      {"perl ./tool.pl {{clipboard}}", "touch M|", std::nullopt},
      {"perl -n ./tool.pl {{clipboard}}", "touch M|", Place::openedFile},
      // Code that runs commands runs what it is given; the variables every
      // command gets reach it only where the code names them.
      {"X={{clipboard}} awk 'BEGIN { system(\"echo \" ENVIRON[\"X\"]) }'", "x; touch M", Place::commandName},
      {"Y={{clipboard}} awk 'BEGIN { system(\"date\") }'", "x; touch M", std::nullopt},
      {"echo {{clipboard}}; awk 'BEGIN { system(\"date\") }'", "x; touch M", std::nullopt},
      {"awk 'BEGIN { system(\"date\") }' {{clipboard}}", "x", Place::commandName},
      // A value read again as code keeps the checks of the command it
      // reaches there: "-Fcfg" is plain words, and an option to ssh.
      {"h={{clipboard}}; eval \"ssh -oBatchMode=yes $h true\"", "-Fcfg", Place::option},
      {"eval \"ssh -oBatchMode=yes {{clipboard}} true\"", "-Fcfg", Place::option},
      {"h={{clipboard}}; eval \"ssh -oBatchMode=yes $h true\"", "x; touch M", Place::command},
      {"h={{clipboard}}; eval \"ssh -oBatchMode=yes $h true\"", "host.example", std::nullopt},
      {"h={{clipboard}}; eval \"ssh -oBatchMode=yes -- $h true\"", "-Fcfg", std::nullopt},
      {"h={{clipboard}}; eval \"echo $h\"", "-Fcfg", std::nullopt},
      {"f={{clipboard}}; eval \"perl -ne print $f\"", "-x", Place::option},
      {"f={{clipboard}}; eval \"perl -ne print -- $f\"", "-x", std::nullopt},
      // Copies meet the same checks.
      {"h={{clipboard}}; ssh -oBatchMode=yes \"$h\" true", "-oProxyCommand=x", Place::option},
      {"f={{clipboard}}; perl -ne 'print' -- \"$f\"", "x|", Place::openedFile},
  };
  for (const auto& tc : cases) shelltest::expectRefusedAt(tc.script, tc.value, tc.place);
}

// The refusals say why and what to write instead.
TEST(FlowShellInterpreters, RefusalsSayWhyAndWhatToWrite) {
  const auto option = refusalOf("ssh -oBatchMode=yes {{clipboard}} true", "-oProxyCommand=touch M");
  ASSERT_TRUE(option.has_value());
  EXPECT_EQ(option->description(),
            "The value of {{clipboard}} cannot be used on line 1 of the script, `ssh -oBatchMode=yes {{clipboard}} "
            "true`: `ssh -oBatchMode=yes` reads it as one of its options where it begins with `-`, and one of its "
            "options runs a command; only a value that does not begin with `-` is taken there. Instead, write `--` "
            "before it, where the program's options end, so that it is read as an operand: `ssh -oBatchMode=yes -- "
            "{{clipboard}}`.");
  const auto file = refusalOf("perl -ne 'print' -- {{clipboard}}", "notes|");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->description(),
            "The value of {{clipboard}} cannot be used on line 1 of the script, `perl -ne 'print' -- {{clipboard}}`: "
            "`perl -ne print --` opens it as a file by two-argument open, which runs a name that ends in `|` and "
            "reads what begins a name as a mode; only a plain file name is taken there (not - alone, no <, >, +, | "
            "or blank at its start, no | or blank at its end). Instead, read the files with `<<>>`, which opens each "
            "name as it "
            "is, after the options' end: `perl -e 'while (<<>>) { print }' -- {{clipboard}}`.");
}

// Options read as each interpreter reads them: node takes one short option
// to a word but for "-pe", and "-p" takes the next word unless it is an
// option; an option word a row does not describe leaves the line strict.
TEST(FlowShellInterpreters, OptionsReadAsEachInterpreterReadsThem) {
  const struct {
    const char* script;
    bool refused;
  } cases[] = {
      {"node -pe {{clipboard}}", true},
      {"node -p -e {{clipboard}}", true},
      {"node -p {{clipboard}}", true},
      {"node --print {{clipboard}}", true},
      {"node -e {{clipboard}}", true},
      {"node -pe 'process.argv[1]' {{clipboard}}", false},
      {"node -p 'process.argv[1]' {{clipboard}}", false},
      {"node -ep x {{clipboard}}", true},  // not a word node knows
      {"perl -lane {{clipboard}}", true},
      {"perl -ne {{clipboard}}", true},
      {"perl -lne 'print' -- {{clipboard}}", false},
      {"python3 -Ic {{clipboard}}", true},
      {"python3 -Ic 'import sys' {{clipboard}}", false},
      {"awk -v n={{clipboard}} '{ print n, $0 }'", false},
      {"awk -F: '{ print $1 }' {{clipboard}}", false},
      // "-W word" is the long option of that name; a word the row does not
      // list leaves the line unread.
      {"mawk -W interactive '{ print }' {{clipboard}}", false},
      {"mawk -W interactive {{clipboard}}", true},
      {"mawk -Wversion {{clipboard}}", true},
      {"mawk -W no-such-word '{ print }' {{clipboard}}", true},
      {"gawk -W posix '{ print }' {{clipboard}}", false},
      {"gawk -W source='{ print }' {{clipboard}}", false},
      {"gawk -W source {{clipboard}}", true},
      {"gawk -W exec=prog.awk {{clipboard}}", true},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(refusalOf(tc.script, "plain.txt").has_value(), tc.refused) << tc.script;
  }
}

// The marks of program text that runs commands, per language; code that runs
// none keeps what it is given data.
TEST(FlowShellInterpreters, CodeThatRunsCommandsIsToldFromCodeThatRunsNone) {
  const struct {
    const char* row;
    const char* code;
    bool runs;
  } cases[] = {
      {"awk", "BEGIN { system(\"ls\") }", true},
      {"awk", "{ print $0 | \"sort\" }", true},
      {"awk", "{ printf \"%s\\n\", $0 |\"sort\" }", true},
      {"awk", "{ \"date\" | getline d }", true},
      {"awk", "{ \"date\" |& getline d }", true},
      {"awk", "{ print n, $0 }", false},
      {"awk", "/a|b/ { print $1 } $1 == \"x\" || $2 { print \"a|b\" }", false},
      {"awk", "{ while ((getline line < ARGV[1]) > 0) n++ }", false},
      {"awk", "{ systems++ }", false},
      {"perl", "system 'ls'", true},
      {"perl", "exec('ls')", true},
      {"perl", "print qx(ls)", true},
      {"perl", "print `ls`", true},
      {"perl", "open(F, $ARGV[0])", true},
      {"perl", "open F, \"-|\", \"ls\"", true},
      {"perl", "open(my $f, '|-', 'ls')", true},
      {"perl", "eval $ARGV[0]", true},
      {"perl", "open(my $f, '<', $ARGV[0]) or die; print <$f>", false},
      {"perl", "open my $f, \"<:encoding(UTF-8)\", $ARGV[0]", false},
      {"perl", "eval { die }; print $@", false},
      {"perl", "print \"executed\\n\"", false},
      {"python", "import os; os.system('ls')", true},
      {"python", "import os; os.popen('ls')", true},
      {"python", "import subprocess; subprocess.run(['ls'])", true},
      {"python", "print(eval('1+1'))", true},
      {"python", "exec('x=1')", true},
      {"python", "import sys; print(sys.argv[1])", false},
      {"python", "import json, sys; print(json.load(sys.stdin)['evaluation'])", false},
      {"node", "require('child_process').execSync('ls')", true},
      {"node", "eval(process.argv[1])", true},
      {"node", "new Function(process.argv[1])()", true},
      {"node", "console.log(process.argv[1].toUpperCase())", false},
      {"ruby", "system('ls')", true},
      {"ruby", "puts `ls`", true},
      {"ruby", "puts %x(ls)", true},
      {"ruby", "puts ARGV[0].upcase", false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(flowShellCodeRunsCommands(tc.row, tc.code), tc.runs) << tc.row << ": " << tc.code;
  }
  EXPECT_TRUE(flowShellCodeOpensOperands("perl", "print while <>"));
  EXPECT_TRUE(flowShellCodeOpensOperands("perl", "print while <ARGV>"));
  EXPECT_FALSE(flowShellCodeOpensOperands("perl", "print while <<>>"));
  EXPECT_FALSE(flowShellCodeOpensOperands("perl", "print while <STDIN>"));
}

}  // namespace
}  // namespace zivuzove::interpretertests
