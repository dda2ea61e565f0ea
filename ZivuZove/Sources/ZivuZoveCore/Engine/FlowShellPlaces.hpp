// What each shell family makes of a value at a given place of a script: plain
// data, text it expands or parses again, a variable's name, an arithmetic
// expression, or a command to run. It reads each command through the tables
// of FlowShellTables (the builtins that evaluate, whatever prefix such as
// "command" reaches them, the programs that run commands with their options,
// the shells' own variables), the declarations of the script, the parameter
// flags and glob qualifiers that evaluate, and the lexer's frames (arithmetic,
// subscripts, offsets). A value is judged by every place that encloses it,
// the strictest deciding: a value inside "${x:-…}" inside "$(( ))" is
// arithmetic. Code that a builtin parses again (eval, trap, sh -c) is read
// once more to see where the value lands in it. A place that the reading
// cannot be sure of (a command whose name is not a plain word, an option its
// program's row does not describe) takes the strict reading: no value but
// the empty one.
// FlowShellTemplate's binder asks it for each placeholder.
#pragma once

#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellOptionReader.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"
#include "ZivuZoveCore/Engine/FlowShellUnread.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

// How many times over code read again is read (eval in sh -c in eval …): a
// text at this depth is not read, and what reaches it takes the strictest
// place. Each reading costs a parse, and nothing is left to tell that deep.
inline constexpr int flowShellDeepestReading = 3;

// Whether the shell `family`, reading again text of its own that holds
// outside quotes what `quoting` gave, reads it as one word that is the value
// whatever the value holds. Each was tried in the shells with quotes, line
// breaks, control characters, bytes that are no UTF-8, "!", backquotes,
// "$(…)", a lone backslash and the empty value; another shell may read the
// same text as code ("$'…'" is no quote in dash), so no other reader takes it.
bool flowShellQuotesAsOneWord(FlowShellQuoting quoting, FlowShellFamily family);

// Code that a command hands to a shell to read: the same shell (eval, trap,
// an alias's body), or a shell it starts (sh -c, su -c, ssh host …), with
// the words given to it as its positional parameters.
struct FlowShellCodeSite {
  bool sameShell = true;
  FlowShellFamily family = FlowShellFamily::sh;
  std::string code = {};  // as the command's words hold it: marks where it is computed
  bool computed() const;
  std::vector<std::size_t> arguments = {};  // words given as "$0", "$1" …, in order
  bool addsInput = false;                   // xargs adds the words of its input to the arguments
  std::vector<std::size_t> foundPaths =
      {};  // find's paths, whose names the word `found` stands for among the arguments
  std::string_view found = {};
  std::string alias = {};  // the body of this alias, which the shell reads where a command names it
};

class FlowShellPlaces {
 public:
  FlowShellPlaces(FlowShellFamily family, const FlowShellDeclarations& declarations);

  static FlowShellDialect dialect(FlowShellFamily family);

  // The strictest of what the places around a placeholder make of its value:
  // the places it reaches, up to a command whose output does not print it.
  FlowShellSlot slotOf(const FlowShellPlace& place, const FlowShellScan& scan) const;
  // What one place makes of it.
  FlowShellSlot levelSlot(const FlowShellLevel& level, const FlowShellScan& scan) const;
  // What a word that a value's blanks or patterns add right after the one at
  // `level` makes of it: the value's further words, where the shell splits it.
  FlowShellSlot splitSlot(const FlowShellLevel& level, const FlowShellScan& scan) const;
  // What a reference's own form does with the value it expands ("${!n}" takes
  // it as a name, "${n@P}" and zsh's "(e)" expand it again).
  static FlowShellSlot referenceSlot(const FlowShellReference& reference);
  // What a value stored into the variable `name` is to the shell: by the
  // shell's own variables, and where `declared`, by what the script declares.
  FlowShellSlot storedValueSlot(const std::string& name, bool declared = true) const;

  // Whether the shell reads `value` at a place of `slot` as data only.
  static bool inert(FlowShellSlot slot, std::string_view value);
  // Whether the interpreter `program` (none, or another kind of program: no)
  // is given program text that runs commands by the command line `words`,
  // whose arguments begin at `arguments`: then whatever it is given (its
  // arguments and input, and the variables of its environment that the code
  // names, `variable` where one is given) may run.
  static bool interpreterRunsCommands(const FlowShellProgram* program, const std::vector<std::string>& words,
                                      std::size_t arguments, std::string_view variable = {});

  // A command's name after assignments, aliases and the programs that run
  // the command after them.
  struct Command {
    std::string name;                           // empty: the placeholder stands before the name, or in it
    std::size_t arguments = 0;                  // index of the first argument in the command's words
    const FlowShellProgram* program = nullptr;  // the row of the program `name` stands for
    bool addsInput = false;                     // xargs runs it, with words of its input as more arguments
    std::string replace;                        // … put where this string stands in them ("-I {}")
    // The command line cannot be read for sure: a name that is not a plain
    // word, or an option that a program's row does not describe. Every value in
    // it takes the strict reading.
    bool unsure = false;
    FlowShellUnread whyUnsure;  // what the reading could not read there
    void cannotRead(FlowShellUnread what) {
      if (!unsure) whyUnsure = std::move(what);
      unsure = true;
    }
    bool splitString = false;  // env -S splits a string into the command and its arguments
    // sudo -s: the words from `lineFrom` on are joined and given to a shell.
    bool shellLine = false;
    std::size_t lineFrom = 0;
    bool startsShell = false;  // no command: the program starts a shell that reads its input (unshare, sudo -s)
    // The placeholder stands among the words of a program that runs the
    // command after them (nice's options, timeout's duration): that program's
    // row, and its words read up to the placeholder.
    const FlowShellProgram* among = nullptr;
    FlowShellOptionReading amongReading;
    // The placeholder stands among the words of an expression that runs
    // commands (find's): a word the shell splits or globs there may become
    // an operator ("-exec", ";") as well as data.
    bool inExpression = false;
    std::size_t expressionAt = 0;  // … the word that names that program
  };
  // `varies`: for each word, whether the shell may make it no word or several,
  // which moves the words a program takes for its own.
  Command resolve(const std::vector<std::string>& words, std::size_t end, std::size_t from = 0,
                  std::string_view prefix = {}, const std::vector<bool>* splits = nullptr,
                  const std::vector<bool>* varies = nullptr) const;
  // Whether the value at `level` (a word of a command, or its input where
  // `level` feeds it or reads a here-document) reaches the command's output
  // (`printsAt`), and the output of the pipeline it stands in (`printed`).
  bool printed(const FlowShellLevel& level, const FlowShellScan& scan) const;
  bool printsAt(const FlowShellLevel& level, const FlowShellScan& scan) const;
  bool printsInput(std::size_t command, const FlowShellScan& scan) const;
  // Whether the command writes to a descriptor the script opened (">&3",
  // "print -p"), which may lead to a process substitution or a coprocess.
  bool writesToDescriptor(std::size_t command, const FlowShellScan& scan) const;
  // The variables a builtin stores the word `index` into (printf -v,
  // getopts' OPTARG …), and those a command reads its input into.
  std::vector<std::string> storedInto(const std::vector<std::string>& words, std::size_t index,
                                      const std::string& prefix) const;
  std::vector<std::string> readInto(const std::vector<std::string>& words) const;
  // The variables a builtin stores the positional parameters into, where it
  // reads them without operands of its own (getopts' OPTARG).
  std::vector<std::string> positionalInto(const std::vector<std::string>& words) const;
  // The builtin that keeps the word `index` to give it back later (zstyle),
  // and the variables a command gives back what its builtin kept into.
  std::optional<std::string> keptBy(const std::vector<std::string>& words, std::size_t index,
                                    const std::string& prefix) const;
  std::vector<std::string> givenBackInto(const std::vector<std::string>& words, std::string& keeper) const;
  // The code the command `words` hands to a shell.
  std::vector<FlowShellCodeSite> codeSites(const std::vector<std::string>& words) const;
  // Whether the command stands where an alias whose body the reading cannot
  // follow may have changed how the shell reads it.
  bool readAfterAliases(std::size_t command, const FlowShellScan& scan) const;
  // The one answer to what this reading does not read: flowShellNotRead,
  // kept where a refusal is being explained.
  FlowShellSlot notRead(FlowShellUnread what) const { return flowShellNotRead(std::move(what), explaining_); }
  // What the reading did not read where `judge` (a call into this reading)
  // answers `unread`: the first thing it met that it does not read.
  template <typename Judge>
  std::optional<FlowShellUnread> explainUnread(Judge judge) const {
    std::optional<FlowShellUnread> found;
    std::optional<FlowShellUnread>* outer = explaining_;
    explaining_ = &found;
    judge();
    explaining_ = outer;
    return found;
  }
  // A nested reading for code this shell reads again.
  int depth() const { return depth_; }
  FlowShellFamily family() const { return family_; }
  static std::unique_ptr<FlowShellPlaces> nested(FlowShellFamily family, const FlowShellDeclarations& declarations,
                                                 int depth);
  // A reading whose caller follows the values that inner scripts are given
  // (their positional parameters, the variables assigned for them) by
  // checking those scripts itself: here, literal code given such values is
  // not judged by how it uses them.
  void followInnerScripts() { followsInnerScripts_ = true; }

 private:
  struct Target;
  struct Arguments;
  FlowShellPlaces(FlowShellFamily family, const FlowShellDeclarations& declarations, int depth);

  bool numeric(const std::string& name) const;
  bool mayBeNumeric(const std::string& word) const;
  FlowShellSlot variableSlot(const std::string& name) const;
  FlowShellSlot subscriptSlot(const std::string& arrayName, std::size_t sequence) const;
  FlowShellSlot parameterSlot(const FlowShellLevel& level) const;
  FlowShellSlot groupSlot(const std::string& group) const;
  FlowShellSlot commandSlot(const FlowShellLevel& level, const std::vector<std::string>& words,
                            const FlowShellScan& scan) const;
  FlowShellSlot assignmentSlot(const std::string& word, std::size_t sequence) const;
  FlowShellSlot assignedValueSlot(const std::string& name, const std::string& word) const;
  FlowShellSlot declarationSlot(const Command& command, const Target& target) const;
  FlowShellSlot builtinSlot(const Command& command, const Target& target) const;
  FlowShellSlot storedSlot(const Command& command, const Target& target, const std::string& valueOptions) const;
  bool readsScriptFromInput(const std::vector<std::string>& words, const Command& command) const;
  bool runsFileAsProgram(const std::vector<std::string>& words, const FlowShellLevel& level,
                         const std::vector<bool>* varies) const;
  FlowShellSlot inputSlotFrom(const std::vector<std::string>& words, const FlowShellScan& scan) const;
  FlowShellSlot pipedSlot(std::size_t index, const FlowShellScan& scan) const;
  FlowShellSlot substitutionsInputSlot(std::size_t index, const FlowShellScan& scan) const;
  FlowShellSlot xargsInputSlot(const std::vector<std::string>& words, const Command& command,
                               const FlowShellCommand* scanned) const;
  FlowShellSlot replacedSlot(const std::vector<std::string>& words, std::size_t first, const Command& command,
                             std::string_view replace, const std::vector<bool>* splits,
                             const std::vector<bool>* varies) const;
  FlowShellSlot expressionPathSlot(const Command& command, const Target& target) const;
  FlowShellSlot shellInputSlot(const std::vector<std::string>& words, const Command& command) const;
  FlowShellSlot shellSlot(const FlowShellProgram& shell, const Command& command, const Target& target) const;
  // A value given to a program that hands a command line to a shell (su, ssh …).
  FlowShellSlot runnerSlot(const FlowShellProgram& runner, const Command& command, const Target& target) const;
  FlowShellSlot toolSlot(const FlowShellProgram& tool, const Command& command, const Target& target) const;
  FlowShellSlot joinedLineSlot(const Target& target, std::size_t from, FlowShellFamily shell) const;
  FlowShellSlot positionalSlot(const std::string& code, FlowShellFamily shell) const;
  static bool readsPositionalImplicitly(const std::string& code, FlowShellFamily shell);
  static bool quotedAt(const std::string& code, std::size_t at, FlowShellFamily shell);
  FlowShellSlot referencesSlot(const std::string& code, FlowShellFamily shell, std::string_view name) const;
  FlowShellSlot amongSlot(const FlowShellOptionReading& r, const FlowShellProgram& program) const;
  FlowShellSlot optionsNotRead(const FlowShellOptionReading& r, std::string_view program) const;
  FlowShellSlot scriptFromInputSlot(const std::vector<std::string>& words) const;
  FlowShellSlot assignedForCodeSlot(const std::vector<std::string>& words, std::size_t from,
                                    const std::string& name) const;
  FlowShellSlot inputSlot(const std::vector<std::string>& words, const FlowShellScan& scan) const;
  std::size_t aliasesChangeReadingFrom(const FlowShellScan& scan) const;
  bool printedAfter(std::size_t command, bool fromInput, const FlowShellScan& scan) const;
  FlowShellSlot readingsSlot(const FlowShellLevel& level, const Target& target) const;
  FlowShellSlot commandSlotFrom(const FlowShellLevel& level, const Target& target, std::size_t from) const;
  // The place of the value inside `code` (the value stands at `at`), as the
  // shell `shell` reads that code again.
  // With `asText` false the value stands there as a parameter's value, not
  // as text that is read.
  FlowShellSlot reparsedSlot(const std::string& code, std::size_t at, FlowShellFamily shell, bool asText = true) const;
  FlowShellSlot rereadSlot(const Target& target, const std::string& code, std::size_t at, FlowShellFamily shell) const;

  FlowShellFamily family_;
  const FlowShellDeclarations& declarations_;
  int depth_ = 0;  // how many times the text was read again: a command name there runs the value
  bool followsInnerScripts_ = false;
  mutable std::vector<std::string> followedFunctions_;            // whose input is being followed, against recursion
  mutable std::optional<FlowShellUnread>* explaining_ = nullptr;  // where notRead keeps what it met, if anywhere
};

}  // namespace zivuzove
