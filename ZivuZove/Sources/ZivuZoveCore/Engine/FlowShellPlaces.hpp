// What each shell family makes of a value at a given place of a script: plain
// data, an arithmetic expression, a variable's name, or text it runs as
// commands. The rules are tables per family, found by running the real shells:
// the words that builtins evaluate (whatever prefix such as "command" reaches
// them), the variables with a numeric attribute (declared by the script or the
// shell's own) or whose value is expanded again, and the lexer's frames
// (arithmetic, subscripts, offsets).
// FlowShellTemplate's binder asks it for each placeholder.
#pragma once

#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

// What a place makes of a value, from harmless to strictest.
enum class FlowShellSlot {
  data,        // any value stays data
  code,        // run or expanded again: only plain words stay data
  name,        // a variable's name: only a plain name (or number) stays inert
  arithmetic,  // an arithmetic expression: only a plain number stays inert
};

class FlowShellPlaces {
 public:
  FlowShellPlaces(FlowShellFamily family, const FlowShellDeclarations& declarations);

  static FlowShellDialect dialect(FlowShellFamily family);

  FlowShellSlot slotOf(const FlowShellPlace& place) const;

  // Whether the shell reads `value` at a place of `slot` as data only.
  static bool inert(FlowShellSlot slot, std::string_view value);

 private:
  struct Command;
  bool numeric(const std::string& name) const;
  FlowShellSlot variableSlot(const std::string& name) const;
  FlowShellSlot subscriptSlot(const std::string& arrayName) const;
  FlowShellSlot commandSlot(const FlowShellWords& words, const std::string& nextWord) const;
  FlowShellSlot assignmentSlot(const std::string& word) const;
  FlowShellSlot declarationSlot(const Command& command, const std::string& word) const;
  FlowShellSlot builtinSlot(const Command& command, const std::string& word, const std::string& nextWord) const;
  bool readsIntoNumber(const std::vector<std::string>& words) const;
  Command resolve(const std::vector<std::string>& words) const;

  FlowShellFamily family_;
  const FlowShellDeclarations& declarations_;
};

}  // namespace zivuzove
