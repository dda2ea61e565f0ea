// Programs whose standard output holds none of some of the text they are
// given, or that write it to another descriptor: a value given there does not reach what a substitution of the
// command gives on ("$(stat -c %s -- "$f")" is a number, whatever the file's
// name). Every other program's output is taken to hold everything it is
// given. FlowShellPlaces reads it when it follows a value out of a command.
#pragma once

#include <string_view>

namespace zivuzove {

struct FlowShellQuietProgram {
  std::string_view names = {};          // blank-separated: every name the row stands for
  bool quietInput = false;              // prints nothing of its standard input (a count, a digest)
  bool quietOperands = false;           // prints none of its operands …
  std::string_view formatOptions = {};  // … or, where one of these options gives it a format, none unless the format
  std::string_view printing = {};       // … holds one of these directives, which print an operand
  std::string_view printedPrefix = {};  // operands that begin so are printed (date's "+format")
  std::string_view valueOptions = {};   // options whose values it prints none of (date -d)
  // Options with which it writes to a coprocess or another descriptor
  // instead (print -p, print -u3).
  std::string_view descriptorOptions = {};
  std::string_view quietWith = {};  // it prints nothing at all with one of these options
  std::string_view loudWith = {};   // options with which it prints its operands after all (-v)
};

// The row of the program `name` (without its folder), if it has one.
const FlowShellQuietProgram* flowShellQuietProgram(std::string_view name);

}  // namespace zivuzove
