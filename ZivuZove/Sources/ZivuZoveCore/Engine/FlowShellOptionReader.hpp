// Reads a command's words after a program's name as that program reads
// them, getopt-style, by the options its row in FlowShellTables lists: the
// options given and their values, the operands, and what the word holding a
// placeholder is among them. A word it cannot read (an option the row does
// not describe, an option word computed at run time) leaves the line
// unread, and says which. FlowShellPlaces and FlowShellBuiltCommands call it.
// Pure functions over read-only tables: any thread.
#pragma once

#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

// A command's words after a program's name, read as its options and
// operands up to the word `target` (the word that holds the placeholder,
// whose text up to it is `prefix`; words.size() when there is none).
struct FlowShellOptionReading {
  struct Given {
    const FlowShellOption* option;
    std::string value;
    std::size_t word;  // where the option stands
  };
  std::vector<Given> given;           // the options before the target, in order
  std::vector<std::size_t> operands;  // the operands before the target
  // A word reads as an option that the row does not describe, or as one
  // without a role; or a word where options are still read is computed at
  // run time ("$opt", "-$x", a placeholder), so any option may stand there.
  bool unknown = false;
  // The first word that made it so, and whether that word is computed at run
  // time (else it is an option no row describes), for the refusal to name.
  std::string unknownWord;
  bool unknownComputed = false;
  void cannotRead(std::string_view word, bool computed);
  bool ended = false;  // "--" or an option that ends them came before the target
  // The target word begins where the program still reads options: a value
  // that begins it with "-" is read as one.
  bool optionPlace = false;
  // The target: the value of an option, an option word whose option it
  // names, or an operand.
  const FlowShellOption* valueOf = nullptr;
  std::size_t valueAt = 0;  // where that value begins in the target word
  bool option = false;      // the target is an option word
  std::size_t operand = 0;  // the target's number among the operands, from 1

  bool has(FlowShellOptionRole role) const;
  const Given* find(FlowShellOptionRole role) const;
};
// `asOptions`: where a value is due, a word that looks like an option is one
// (mksh and ksh93 read "sh -o -c" so).
FlowShellOptionReading flowShellReadOptions(const FlowShellProgram& program, const std::vector<std::string>& words,
                                            std::size_t first, std::size_t target, std::string_view prefix,
                                            bool asOptions = false);

}  // namespace zivuzove
