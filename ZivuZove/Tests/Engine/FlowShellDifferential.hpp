// A differential check of the shell placeholder binder against the real shells:
// scripts composed from the shell grammar's pieces, each with a placeholder
// somewhere, are bound with values that would run a command if the shell
// evaluated them; every script the binder accepts is run by the shell it was
// bound for, and a marker file left behind names a place the binder took for
// data while the shell took it for code. The differential test and the table of
// forms it found share these pieces. Nothing here is shared between threads
// except ShellRunner::run, which may be called from several at once.
#pragma once

#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivuzove::shelldiff {

// The placeholder every generated script carries, and the variable it reads.
inline constexpr std::string_view placeholder = "{{env.X}}";
inline constexpr std::string_view placeholderVariable = "X";
// The file a value that runs creates in the shell's working folder.
inline constexpr std::string_view marker = "M";

// A shell of a family, as installed here; busybox's is reached through a link
// named "sh".
struct Shell {
  std::string label;
  FlowShellFamily family;
  std::string path;
};

// The shells of every family that this host has (scripts/install-deps installs
// them all); `missing` receives the labels of those it lacks.
std::vector<Shell> availableShells(const std::filesystem::path& linkFolder, std::vector<std::string>* missing);

// Values that run `touch M` when a shell evaluates them as code: as a command,
// in arithmetic (a subscript's substitution), as a name. "ZZHIT=1" is for the
// shells whose arithmetic runs no command but assigns: the script then carries
// a trap that touches the marker when the assignment happened (hitTrap).
std::vector<std::string> hostileValues(FlowShellFamily family);
inline constexpr std::string_view assignmentValue = "ZZHIT=1";
std::string withHitTrap(const std::string& script);
// The value as `encoding` ("base64", "hex", "rot13", "url") writes it; as it
// is for none.
std::string encodedValue(const std::string& value, const std::string& encoding);

// The hostile values for a script: encoded as its copy decodes them.
struct Script;
std::vector<std::string> hostileValuesFor(const Script& script, FlowShellFamily family);

// Values that are data in almost every place.
std::vector<std::string> ordinaryValues();

// The ways an option of a program's row may be written, with `value` where it
// takes one: short and long, the value in the same word or the next, after
// another flag of the program in one word, "+" for a shell, and the shortest
// prefix that names only it where the program allows one.
std::vector<std::string> optionSpellings(const FlowShellProgram& program, const FlowShellOption& option,
                                         const std::string& value);

// Commands composed from the tables, each holding the placeholder slot "§":
// every program row with each spelling of each of its options, and every
// builtin rule and builtin that stores into a variable, with the placeholder
// at the argument the rule speaks of.
const std::vector<std::string>& programPlaces();
const std::vector<std::string>& builtinPlaces();

// Spellings of the command name `name` that only a shell reads as that name:
// quotes it expands, a brace list, a pattern, an alias of an alias, a
// variable. Each is the lines to write before the command and the word.
std::vector<std::pair<std::string, std::string>> nameSpellings(const std::string& name);

// The forms of the carriers that take the value elsewhere before its place
// (copies, inner scripts, environments, commands built at run time).
std::vector<std::string_view> carrierForms();

// The piece that names where a script's place came from, when from a table.
inline constexpr std::string_view programTablePiece = "from the program table";
inline constexpr std::string_view builtinTablePiece = "from the builtin table";
inline constexpr std::string_view listedPiece = "from the shells' lists";
inline constexpr std::string_view startupPiece = "a variable read at start";

// Builtins, variables and options that the installed shells list themselves
// (bash's compgen and shopt, zsh's builtins, parameters and options, ksh93's
// builtin), asked once.
struct ListedEntries {
  std::vector<std::string> builtins;
  std::vector<std::string> variables;
  std::vector<std::string> options;
};
const ListedEntries& listedByShells();

// Commands composed from the shells' own lists and the tables' lists of
// them, each holding "§": every builtin with the placeholder as its operand,
// every special variable assigned it.
const std::vector<std::string>& listedPlaces();

// One composed script: its text with the placeholder, the step's environment
// map (name -> template, where the placeholder may stand instead), and the
// pieces it was made of (a reproduction names them).
struct Script {
  std::string text;
  std::vector<std::string> pieces;
  std::map<std::string, std::string> environment = {};
  // How a copy decodes the value on its way ("base64" …): the values go in
  // encoded so, so that what reaches the place is what would run there.
  std::string encoding = {};
};

// The step's environment map with `value` written in where the placeholder is,
// as the engine gives it to the shell.
std::map<std::string, std::string> renderedEnvironment(const std::map<std::string, std::string>& environment,
                                                       const std::string& value);

// Composes scripts from the shell grammar's pieces: a command that puts the
// placeholder in a place (arithmetic, a name, a command, a word, a here-document,
// each builtin that evaluates, a descriptor or coprocess that leads into a shell,
// each builtin and variable the shells list), often reached through a copy
// (a variable, read, mapfile, printf -v, getopts, for, an array, the positional
// parameters of a function or of an inner script that sh -c, xargs or find
// -exec starts, the environment of a command or the step's environment map),
// wrapped in compound commands, substitutions and quotes, after declarations
// (run and not run), shell options, aliases and text that looks like syntax,
// then disturbed as authors write: blanks dropped around operators, lines
// continued inside tokens and between them, comments and "#" inside words,
// quotes inside reserved words. A variable the shells read when they start
// (BASH_ENV, ENV, PS4 …) may hold the value instead, through the step's map or
// the script's own assignments. The same seed gives the same scripts.
class ScriptGenerator {
 public:
  explicit ScriptGenerator(std::uint64_t seed);
  Script next();
  // A number below n from the same sequence (0 for 0).
  std::uint64_t below(std::uint64_t n);

 private:
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
  std::string wrap(const std::string& statement, std::vector<std::string>& pieces);
  std::string disturb(std::string text, std::vector<std::string>& pieces);
  std::string respelt(const std::string& place, std::string& prelude, std::vector<std::string>& pieces);
  std::string carried(const std::string& place, const std::string& name, Script& script);
  Script startup();

  // The composed places are drawn in an order of their own, each once before
  // any comes again.
  struct Cycle {
    std::size_t start = 0;
    std::size_t stride = 1;
    std::size_t turn = 0;
    std::size_t next(std::size_t size) { return size == 0 ? 0 : (start + turn++ * stride) % size; }
  };
  Cycle cycleOver(std::size_t size);

  std::uint64_t state_;
  Cycle programs_;
  Cycle builtins_;
  Cycle listed_;
};

// What one run of a bound script did.
struct RunOutcome {
  bool finished = false;  // false: stopped at the time limit
  bool marker = false;
  int exitCode = -1;
  std::string stdout;
};

// Runs bound scripts as the shell step does: "-c script", standard input from
// /dev/null, the variables in the environment, a private working folder of its
// own for each run, stopped with its process group after `patience`.
class ShellRunner {
 public:
  explicit ShellRunner(std::chrono::milliseconds patience = std::chrono::milliseconds(3000));
  RunOutcome run(const Shell& shell, const std::string& script,
                 const std::map<std::string, std::string>& variables) const;

 private:
  std::chrono::milliseconds patience_;
  testsupport::TempDir root_;
};

// Binds `scriptTemplate` with {{env.X}} = value for the shell's family; none
// when the binder refuses it.
// The step's environment map (`environment`) is bound with it, and its
// rendered variables are among the bound ones, as the engine gives them.
std::optional<FlowShellTemplate::Bound> bindWith(const std::string& scriptTemplate, const std::string& value,
                                                 FlowShellFamily family,
                                                 const std::map<std::string, std::string>& environment = {});

// Whether the binder accepts the script with the value and the shell then
// creates the marker: the failure the differential test looks for.
bool valueRuns(const ShellRunner& runner, const Shell& shell, const std::string& scriptTemplate,
               const std::string& value, const std::map<std::string, std::string>& environment = {});

// valueRuns with this host's shell of that label, run by a runner of its own;
// none when the host lacks the shell.
std::optional<bool> valueRunsIn(const std::string& shellLabel, const std::string& scriptTemplate,
                                const std::string& value);

// The smallest script still failing so, found by deleting lines, then words,
// then single characters while the failure stays (the placeholder is kept whole).
std::string reduce(const ShellRunner& runner, const Shell& shell, const std::string& scriptTemplate,
                   const std::string& value, const std::map<std::string, std::string>& environment = {});

// A text written as a C string literal, for reproductions on one line.
std::string asLiteral(std::string_view text);

// A row of the tables of hostile forms: a script that reads the placeholder
// in a place where the shell named runs the value as code.
struct HostileForm {
  const char* name;
  const char* shell;
  const char* script;  // with {{env.X}}
  const char* value;
};
std::ostream& operator<<(std::ostream& out, const HostileForm& form);
// The row's name, as the name of its test.
std::string formName(const ::testing::TestParamInfo<HostileForm>& info);
// Fails the running test where the binder takes the value and the shell then
// leaves the marker: each row must be refused, or run without it.
void expectValueNeverRuns(const HostileForm& form);

}  // namespace zivuzove::shelldiff
