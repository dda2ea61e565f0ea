// Finds the commands a script builds at run time and runs: a word of the
// positional parameters ("$@", "$*", "$1" …) or of an array ("${cmd[@]}",
// zsh's "$cmd") that stands in a command's place, directly or after the
// programs that run the command after their own words (flock, timeout, env,
// nohup …). Each way the list gets its words gives one command line, written
// out as the shell would run it: the words of each call of the function it
// stands in, of each `set` of the list (zsh's `argv=(…)` too), of each
// written list of the array. Every one that may be in force where the list
// runs counts: one set in a branch, one a loop sets after the call, and the
// list the script began with unless a `set` surely ran first.
// FlowShellCheck reads every line as code the same shell runs where the list
// stands, so that the line meets every rule the same text written by hand
// meets. A value that reaches the list in a way no line writes out (the
// script's own parameters, `read -a`, an element assigned alone, a `shift` a
// loop repeats, zsh's `argv[1]=…`) is put in a
// line whose program is not known: there it takes the strict reading.
// Called once per round of FlowShellCheck::run; reads the flow, keeps nothing.
#pragma once

#include "ZivuZoveCore/Engine/FlowShellFlow.hpp"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace zivuzove {

// One command line a list run as a command may become.
struct FlowShellBuiltLine {
  std::string code;  // the line written out, a placeholder where each value stands
  // Where it runs: the text and command whose word is the list.
  std::size_t text = 0;
  std::size_t command = 0;
  std::size_t word = 0;  // the list's word in that command
  std::size_t line = 1;  // the line of the step's script that gives its words
  FlowShellCarrier carrier;
  bool operator==(const FlowShellBuiltLine&) const = default;
};

// The lines that the commands of `texts[0, own)` build, by what `flow` found
// of the values that reach their words.
std::vector<FlowShellBuiltLine> flowShellBuiltLines(const std::deque<FlowShellText>& texts, std::size_t own,
                                                    const FlowShellFlow& flow);

}  // namespace zivuzove
