// Words a copy of the value becomes in find's expression, where the shell
// splits or globs it: each may be an operator that runs a command. Hostile
// rows bind a value that makes the expression run `touch M`; the binder must
// refuse each or the shell must run it without the marker.
// Then the programs that do their own work while some of their options run
// a command (tar, rsync, git): a value at their option places, as those
// options' values, and as tar's archive name.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include "FlowShellDifferential.hpp"
#include "ShellTestSupport.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace zivuzove::shelldiff {
namespace {

class FlowShellFindExpression : public ::testing::TestWithParam<HostileForm> {};

TEST_P(FlowShellFindExpression, ValueNeverRuns) { expectValueNeverRuns(GetParam()); }

// "-o" makes the command run for every name that does not match, "." too.
constexpr const char* orExec = "x -o -exec touch M ;";
constexpr const char* closesAndExec = "x ; -exec touch M";

const HostileForm splitInExpression[] = {
    {"NameBash", "bash", "v={{env.X}}; find . -name $v", orExec},
    {"NameDash", "dash", "v={{env.X}}; find . -name $v", orExec},
    {"NameMksh", "mksh", "v={{env.X}}; find . -name $v", orExec},
    {"NameKsh", "ksh93", "v={{env.X}}; find . -name $v", orExec},
    {"NameYash", "yash", "v={{env.X}}; find . -name $v", orExec},
    {"NameBusybox", "busybox", "v={{env.X}}; find . -name $v", orExec},
    {"NameZshSplit", "zsh", "v={{env.X}}; find . -name ${=v}", orExec},
    {"NameZshSplitFlag", "zsh", "v={{env.X}}; find . -name ${(s: :)v}", orExec},
    // The options that make zsh split a plain copy.
    {"NameZshWordSplitOption", "zsh", "setopt shwordsplit; v={{env.X}}; find . -name $v", orExec},
    {"NameZshEmulateSh", "zsh", "emulate sh; v={{env.X}}; find . -name $v", orExec},
    {"NameZshOptionLetter", "zsh", "set -y; v={{env.X}}; find . -name $v", orExec},
    {"PathBash", "bash", "v={{env.X}}; find $v -type f", ". -exec touch M ;"},
    {"AfterPrintDash", "dash", "v={{env.X}}; find . -maxdepth 0 -print $v", "-exec touch M ;"},
    // A ";" of the value ends the command -exec runs; what follows is the
    // expression again.
    {"InExecCommandBash", "bash", "v={{env.X}}; find . -maxdepth 0 -exec echo $v \\;", closesAndExec},
    {"InExecCommandDash", "dash", "v={{env.X}}; find . -maxdepth 0 -exec echo {} $v \\;", "+ -exec touch M"},
    {"DeleteBash", "bash", "v={{env.X}}; touch keep; find . -name $v; test -e keep || touch M", "keep -delete"},
};
INSTANTIATE_TEST_SUITE_P(SplitInExpression, FlowShellFindExpression, ::testing::ValuesIn(splitInExpression), formName);

// A copy the shell neither splits nor globs, and the value written in place,
// stay data in the expression: every value binds.
TEST(FlowShellFindExpressionEveryday, WholeWordsTakeAnyValue) {
  const struct {
    const char* script;
    FlowShellFamily family;
  } rows[] = {
      {"v={{env.X}}; find . -name \"$v\"", FlowShellFamily::bash},
      {"v={{env.X}}; find . -name \"$v\" -exec printf '[%s]\\n' {} +", FlowShellFamily::dash},
      {"find . -name {{env.X}} -print", FlowShellFamily::bash},
      {"find . -maxdepth 1 -name \"*{{env.X}}*\"", FlowShellFamily::dash},
      {"find . -exec printf '%s\\n' {{env.X}} {} \\;", FlowShellFamily::bash},
      // zsh neither splits nor globs a plain copy.
      {"v={{env.X}}; find . -name $v", FlowShellFamily::zsh},
      {"v={{env.X}}; find . -name ${v} -print", FlowShellFamily::zsh},
  };
  for (const auto& row : rows) {
    for (const char* value : {orExec, closesAndExec, "*.txt", "Ödeme 2024 – özet.txt", "-delete"})
      EXPECT_TRUE(bindWith(row.script, value, row.family).has_value()) << row.script << " with " << value;
  }
}

// Each made the marker in bash with the real tar or git before these
// programs had rows; the binder refuses each now.
const HostileForm toolForms[] = {
    // GNU's tar reads options among its operands, and after an old-style
    // first word too.
    {"TarOptionPlace", "bash", "mkdir d; tar -cf a.tar {{env.X}} d", "--use-compress-program=touch M"},
    {"TarOldStyleOptionPlace", "bash", "mkdir d; tar cf a.tar {{env.X}} d", "-Itouch M"},
    {"TarCompressor", "bash", "mkdir d; tar -cf a.tar -I {{env.X}} d", "touch M"},
    {"TarOldStyleCompressor", "bash", "mkdir d; tar cIf {{env.X}} a.tar d", "touch M"},
    {"TarToCommand", "bash", "mkdir d; echo a > d/a; tar -cf a.tar d; tar -xf a.tar --to-command={{env.X}}", "touch M"},
    // An archive "host:file" is opened through the remote shell.
    {"TarRemoteArchive", "bash",
     "printf '#!/bin/sh\\ntouch M\\n' > r; chmod +x r; mkdir d; tar --rsh-command=\"$PWD/r\" -cf {{env.X}} d",
     "localhost:a.tar"},
    {"TarRemoteArchiveSuffix", "bash",
     "printf '#!/bin/sh\\ntouch M\\n' > r; chmod +x r; mkdir d; tar --rsh-command=\"$PWD/r\" -czf {{env.X}}.tgz d",
     "localhost:a"},
    {"GitAliasSetting", "bash", "git -c alias.zz={{env.X}} zz", "!touch M"},
    {"GitWholeSetting", "bash", "git -c {{env.X}} zz", "alias.zz=!touch M"},
    {"GitUploadPack", "bash", "git ls-remote --upload-pack={{env.X}} . 2>/dev/null", "touch M;"},
    {"GitSubcommandOptionPlace", "bash", "git ls-remote {{env.X}} . 2>/dev/null", "--upload-pack=touch M;"},
};
INSTANTIATE_TEST_SUITE_P(ToolOptions, FlowShellFindExpression, ::testing::ValuesIn(toolForms), formName);

using Place = FlowExecutionError::ShellPlaceholderUnsafe::Place;

// What each place of these programs takes: the value of an option that runs
// a command is one, of a data option data; where options are still read no
// leading "-"; tar's archive no ":" before its first "/".
TEST(FlowShellToolOptions, EachPlaceTakesWhatTheProgramReadsAsData) {
  const struct {
    const char* script;
    const char* value;
    std::optional<Place> place;  // none: taken
  } cases[] = {
      {"tar -czf out.tgz {{clipboard}}", "--to-command=touch M", Place::option},
      {"tar -czf out.tgz {{clipboard}}", "notes.txt", std::nullopt},
      {"tar czf out.tgz {{clipboard}}", "-Itouch M", Place::option},
      {"tar -czf out.tgz -- {{clipboard}}", "-Itouch M", std::nullopt},
      {"tar -czf out.tgz dir {{clipboard}}", "--checkpoint-action=exec=x", Place::option},
      {"tar cIf {{clipboard}} out.tgz dir", "gzip", Place::commandName},
      {"tar --use-compress={{clipboard}} -cf out dir", "gzip", Place::commandName},
      {"tar {{clipboard}} out.tgz dir", "czf", Place::commandName},
      {"tar -xf a.tar --to-command='cat > {{clipboard}}'", "out.txt", std::nullopt},
      {"tar -xf a.tar --to-command='cat > {{clipboard}}'", "x; touch M", Place::command},
      {"tar -czf {{clipboard}}.tgz dir", "host:x", Place::remoteFile},
      {"tar -czf {{clipboard}}.tgz dir", "a/b:c", std::nullopt},
      {"tar -czf {{clipboard}}.tgz dir", "-x \u00d6deme 2024", std::nullopt},
      {"tar cf {{clipboard}} dir", "host:x", Place::remoteFile},
      {"tar --file={{clipboard}} -c dir", "host:x", Place::remoteFile},
      {"tar -czf {{clipboard}}.tgz dir --force-local", "host:x", std::nullopt},
      // Read again as code, the archive's check has no slot beside code's:
      // such a name takes only the empty value, while one the script begins
      // with a "/" takes plain words.
      {"v={{clipboard}}; eval \"tar -czf $v.tgz dir\"", "host:x", Place::commandName},
      {"v={{clipboard}}; eval \"tar -czf $v.tgz dir\"", "notes", Place::commandName},
      {"v={{clipboard}}; eval \"tar -czf ./$v.tgz dir\"", "host:x", std::nullopt},
      {"tar -czf ./{{clipboard}}.tgz dir", "host:x", std::nullopt},
      {"tar -C {{clipboard}} -xf a.tar", "-x host:y", std::nullopt},
      {"rsync -a {{clipboard}} dest/", "-e touch M", Place::option},
      {"rsync -a src/ {{clipboard}}", "--rsh=touch M", Place::option},
      {"rsync -a -- {{clipboard}} dest/", "-e touch M", std::nullopt},
      {"rsync -a -e {{clipboard}} src/ dest/", "ssh", Place::commandName},
      {"rsync -a --rsync-path={{clipboard}} src/ h:dest/", "x; touch M", Place::commandName},
      {"rsync -a --rsync-path='rsync --log-file={{clipboard}}' src/ h:dest/", "sync.log", std::nullopt},
      {"rsync -a --exclude={{clipboard}} src/ dest/", "-e x", std::nullopt},
      {"git -c {{clipboard}} status", "alias.status=!x", Place::commandName},
      {"git -c core.sshCommand={{clipboard}} fetch", "ssh", Place::commandName},
      {"git -c user.name={{clipboard}} commit -m x", "$(touch M) -x", std::nullopt},
      {"git -c User.Email={{clipboard}} commit -m x", "-x", std::nullopt},
      {"git {{clipboard}} status", "-p", Place::option},
      {"git -C {{clipboard}} status", "-p", std::nullopt},
      {"git commit -m {{clipboard}}", "-x $(touch M)", std::nullopt},
      // No option of git add runs a command.
      {"git add {{clipboard}}", "--pathspec-from-file=x", std::nullopt},
      {"git add -- {{clipboard}}", "--x", std::nullopt},
      {"git ls-remote {{clipboard}}", "origin", std::nullopt},
      {"git ls-remote {{clipboard}}", "--upload-pack=x", Place::option},
      {"git clone -u {{clipboard}} repo", "git-upload-pack", Place::commandName},
      {"git clone --config={{clipboard}} repo", "core.pager=x", Place::commandName},
      {"git rebase --exec {{clipboard}} main", "make test", Place::commandName},
      {"git log --oneline --grep={{clipboard}}", "-x", std::nullopt},
      // A subcommand no row reads may be an alias or a program that runs its words.
      {"git submodule foreach {{clipboard}}", "true", Place::commandName},
      {"git frobnicate {{clipboard}}", "x", Place::commandName},
      {"git log --no-such-option {{clipboard}}", "x", Place::commandName},
  };
  for (const auto& tc : cases) shelltest::expectRefusedAt(tc.script, tc.value, tc.place);
}

// The refusal of a remote archive says why and gives the option that keeps
// it local, which then takes the value and runs as written.
TEST(FlowShellToolOptions, RemoteArchiveRefusalGivesTheOptionThatKeepsItLocal) {
  const auto error = shelltest::bindingError("tar -czf {{clipboard}}.tgz dir", "host:x");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->description(),
            "The value of {{clipboard}} cannot be used on line 1 of the script, `tar -czf {{clipboard}}.tgz dir`: "
            "`tar -czf` takes it as a file on another host, reached by running a remote shell, where a `:` stands "
            "in it before any `/`; only a name with no `:` before its first `/` is taken there. Instead, give the "
            "program `--force-local`, so that it takes every such name as a local file: `tar --force-local -czf "
            "{{clipboard}}`.");
  EXPECT_FALSE(shelltest::bindingError("tar --force-local -czf {{clipboard}}.tgz dir", "host:x").has_value());
}

// Everyday lines run as written and print what the value written in by hand
// prints.
TEST(FlowShellToolOptions, EverydayLinesRunAsWritten) {
  const struct {
    const char* script;
    const char* value;
    const char* expected;
  } cases[] = {
      {"printf x > {{env.X}}; tar -czf out.tgz -- {{env.X}} && tar -tzf out.tgz",
       "\u00d6deme 2024 \u2013 \u00f6zet.txt", "\u00d6deme 2024 \u2013 \u00f6zet.txt\n"},
      {"printf x > {{env.X}}; tar -czf out.tgz -- {{env.X}} && tar -tzf out.tgz", "-Itouch M", "-Itouch M\n"},
      {"mkdir dir; tar -czf {{env.X}}.tgz dir && ls *.tgz", "backup $(date) & co", "backup $(date) & co.tgz\n"},
      {"mkdir dir; tar --force-local -czf {{env.X}}.tgz dir && ls *.tgz", "host:x", "host:x.tgz\n"},
      {"git init -q repo && git -C repo -c user.name=a -c user.email=a@b.example commit -q --allow-empty -m one && "
       "git -C repo log --format=%s -- {{env.X}}; echo end",
       "--x", "end\n"},
      {"git init -q repo && cd repo && git -c user.name=a -c user.email=a@b.example commit -q --allow-empty -m "
       "{{env.X}} && git log --format=%s",
       "-x: $(touch M) & `id`", "-x: $(touch M) & `id`\n"},
      {"git -c user.name={{env.X}} -c user.email=a@b.example var GIT_COMMITTER_IDENT | cut -d'<' -f1", "Ana \u00d6deme",
       "Ana \u00d6deme \n"},
  };
  testsupport::TempDir links;
  const auto shells = availableShells(links.path(), nullptr);
  const auto bash = std::ranges::find(shells, std::string("bash"), &Shell::label);
  ASSERT_NE(bash, shells.end());
  const ShellRunner runner;
  for (const auto& tc : cases) {
    const auto bound = bindWith(tc.script, tc.value, FlowShellFamily::bash);
    ASSERT_TRUE(bound.has_value()) << tc.script << " with " << tc.value;
    const RunOutcome outcome = runner.run(*bash, bound->script, bound->variables);
    EXPECT_TRUE(outcome.finished) << tc.script;
    EXPECT_FALSE(outcome.marker) << tc.script;
    EXPECT_EQ(outcome.stdout, tc.expected) << tc.script << " with " << tc.value;
  }
  // rsync is not installed here: its everyday line binds with every value.
  for (const char* value : {"-e touch M", "host:x", "\u00d6deme 2024 \u2013 \u00f6zet.txt"})
    EXPECT_TRUE(bindWith("rsync -a -- {{env.X}} dest/", value, FlowShellFamily::bash).has_value()) << value;
}

// In zsh a plain copy is one word of the expression: it finds what the
// value written in finds, and runs nothing.
TEST(FlowShellFindExpressionEveryday, ZshFindsWhatTheValueWrittenInFinds) {
  testsupport::TempDir links;
  const auto shells = availableShells(links.path(), nullptr);
  const auto zsh = std::ranges::find(shells, std::string("zsh"), &Shell::label);
  ASSERT_NE(zsh, shells.end()) << "no zsh here: run scripts/install-deps";
  const ShellRunner runner;
  const char* script = "touch 'a b.txt' c.md; v={{env.X}}; find . -name $v | sort";
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {{"a b.txt", "./a b.txt\n"}, {"*.md", "./c.md\n"}, {orExec, ""}, {closesAndExec, ""}, {"-delete", ""}};
  for (const auto& tc : cases) {
    const auto bound = bindWith(script, tc.value, FlowShellFamily::zsh);
    ASSERT_TRUE(bound.has_value()) << tc.value;
    const RunOutcome outcome = runner.run(*zsh, bound->script, bound->variables);
    EXPECT_TRUE(outcome.finished) << tc.value;
    EXPECT_FALSE(outcome.marker) << tc.value;
    EXPECT_EQ(outcome.stdout, tc.expected) << tc.value;
  }
}

}  // namespace
}  // namespace zivuzove::shelldiff
