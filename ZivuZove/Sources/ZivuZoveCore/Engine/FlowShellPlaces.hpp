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
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

class FlowShellPlaces {
 public:
  FlowShellPlaces(FlowShellFamily family, const FlowShellDeclarations& declarations);

  static FlowShellDialect dialect(FlowShellFamily family);

  // The strictest of what the places around a placeholder make of its value.
  FlowShellSlot slotOf(const FlowShellPlace& place, const FlowShellScan& scan) const;
  // What one place makes of it.
  FlowShellSlot levelSlot(const FlowShellLevel& level, const FlowShellScan& scan) const;

  // Whether the shell reads `value` at a place of `slot` as data only.
  static bool inert(FlowShellSlot slot, std::string_view value);

 private:
  struct Command;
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
  bool readsScriptFromInput(const std::vector<std::string>& words) const;
  bool runsFileAsProgram(const std::vector<std::string>& words, const FlowShellLevel& level) const;
  FlowShellSlot inputSlotFrom(const std::vector<std::string>& words, const FlowShellScan& scan) const;
  FlowShellSlot pipedSlot(std::size_t index, const FlowShellScan& scan) const;
  FlowShellSlot substitutionsInputSlot(std::size_t index, const FlowShellScan& scan) const;
  FlowShellSlot xargsInputSlot(const std::vector<std::string>& words, const Command& command) const;
  FlowShellSlot shellInputSlot(const std::vector<std::string>& words, const Command& command) const;
  FlowShellSlot shellSlot(const FlowShellProgram& shell, const Command& command, const Target& target) const;
  // A value given to a program that hands a command line to a shell (su, ssh …).
  FlowShellSlot runnerSlot(const FlowShellProgram& runner, const Command& command, const Target& target) const;
  FlowShellSlot joinedLineSlot(const Target& target, std::size_t from, FlowShellFamily shell) const;
  FlowShellSlot positionalSlot(const std::string& code, FlowShellFamily shell) const;
  static bool readsPositionalImplicitly(const std::string& code, FlowShellFamily shell);
  static bool quotedAt(const std::string& code, std::size_t at, FlowShellFamily shell);
  FlowShellSlot referencesSlot(const std::string& code, FlowShellFamily shell, std::string_view name) const;
  FlowShellSlot assignedForCodeSlot(const std::vector<std::string>& words, std::size_t from,
                                    const std::string& name) const;
  FlowShellSlot inputSlot(const std::vector<std::string>& words, const FlowShellScan& scan) const;
  std::size_t aliasesChangeReadingFrom(const FlowShellScan& scan) const;
  Command resolve(const std::vector<std::string>& words, std::size_t end, std::size_t from = 0,
                  std::string_view prefix = {}, const std::vector<bool>* splits = nullptr) const;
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
};

}  // namespace zivuzove
