// Follows the values of a shell step's placeholders through the copies that a
// script makes of them: assignments and declarations, `read`, `mapfile`,
// `printf -v`, `getopts`, `for` loops, the positional parameters of the
// functions it calls and of `set --`, the environment of the commands it runs,
// the standard input of its readers, and the output of the commands and
// substitutions that print them (unless the tables know a program prints none
// of them). What it finds is which values every occurrence of a script's
// texts stands for, where each value came from, and what reaches the words,
// environment and input of each command, which FlowShellCheck judges by the
// places FlowShellPlaces knows.
//
// One flow follows one shell's reading: the script and the code that shell
// reads again (eval, trap, aliases), each read into a FlowShellScan. Built
// and read on one thread.
#pragma once

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zivuzove {

using FlowShellCarrier = FlowExecutionError::ShellPlaceholderUnsafe::Carrier;

// A placeholder's value where a script carries it, and how it got there. The
// value itself is not copied: it stays with whoever gave it (the binder).
struct FlowShellCarried {
  std::string expression;  // the placeholder's expression ("file.path")
  std::string_view value;
  std::vector<FlowShellCarrier> carriers;
};

// The values one thing stands for: one entry per expression, the first way
// found kept.
class FlowShellValues {
 public:
  // Whether anything was added.
  bool add(const FlowShellCarried& carried);
  bool add(const FlowShellValues& values, const std::optional<FlowShellCarrier>& carrier = std::nullopt);
  bool empty() const { return items_.empty(); }
  const std::vector<FlowShellCarried>& items() const { return items_; }

 private:
  std::vector<FlowShellCarried> items_;
};

// One text a shell reads: the script, or code it reads again. Its reading
// (`places`) refers to its declarations: a text does not move once made.
struct FlowShellText {
  FlowShellScan scan;
  FlowShellDeclarations declarations;
  std::unique_ptr<FlowShellPlaces> places;
  std::string_view source;          // what was read (the script template, or the code)
  std::size_t line = 1;             // the line of the step's script where it begins
  bool script = true;               // false: code read again; its lines are counted from `line`
  std::optional<std::size_t> site;  // code read again: the text and command that read it
  std::size_t siteText = 0;
  std::size_t siteCommand = 0;
  std::string alias;  // code read again: the alias whose body it is
  // What each command of `scan` runs, read once when the text is made: the
  // check, the flow and the built lines read it from here.
  std::vector<FlowShellPlaces::Command> running;
  void resolveCommands();
};

class FlowShellFlow {
 public:
  // What the shell starts with: variables already set (the step's own, in the
  // environment), its positional parameters and its standard input.
  struct Start {
    std::map<std::string, FlowShellValues> variables;
    FlowShellValues positional;
    FlowShellValues input;
    std::set<std::string> exported;
  };

  FlowShellFlow(std::deque<FlowShellText>& texts,
                const std::map<std::string, std::string, std::less<>>& placeholderValues, Start start);

  // Follows every value until nothing new is found, or for a bounded number
  // of rounds: see `settled`.
  void run();
  // Whether every run found all there is to find: false where one stopped at
  // its bound with values still moving, so that what it found is not all.
  bool settled() const { return settled_; }

  // What the occurrence stands for: a placeholder's value, or the values a
  // reference's variable holds.
  FlowShellValues valuesOf(std::size_t text, std::size_t occurrence) const;
  // What an expansion gives that takes its variable's text for the name of
  // another, or reads that text again ("${!n}", "${n@P}", zsh's "(P)" and
  // "(e)"): the values of any variable or parameter.
  FlowShellValues namedValuesOf(std::size_t text, std::size_t occurrence) const;
  // The values that reach a word of a command, its input, and its
  // environment (the variables exported, and those assigned for it alone).
  const FlowShellValues& wordValues(std::size_t text, std::size_t command, std::size_t word) const;
  const FlowShellValues& inputValues(std::size_t text, std::size_t command) const;
  // The values the positional parameters hold where a command stands.
  const FlowShellValues& positionalValues(std::size_t text, std::size_t command) const;
  std::map<std::string, FlowShellValues> environmentOf(std::size_t text, std::size_t command) const;
  // The values a variable holds anywhere in the script.
  const FlowShellValues& variable(const std::string& name) const;
  // What the script assigns to zsh's argv (none in other shells).
  const FlowShellValues& assignedArgv() const;
  // The values that arithmetic reaches through a variable: its own, and
  // those of the variables its text names ("m=n; (( m ))" evaluates n too).
  FlowShellValues arithmeticValues(const std::string& name) const;
  // What a variable holds and what the names its written text holds hold.
  FlowShellValues namedValues(const std::string& name) const;
  // What a command prints of its own, besides its words and its input: what
  // the script of a shell it starts prints (as its caller found), or a
  // function of the script. Whether anything was added.
  using CommandKey = std::tuple<std::size_t, std::size_t>;  // text, command
  bool addOutput(std::size_t text, std::size_t command, const FlowShellValues& values);
  const std::map<CommandKey, FlowShellValues>& outputs() const { return outputs_; }
  // What reaches the shell's own output: the values its script prints.
  const FlowShellValues& printed() const { return printed_; }
  // Whether the script may change how its shell splits words (IFS).
  bool splittingChanged() const { return splittingChanged_; }
  // The function of the script whose body holds the command, the innermost.
  std::optional<std::size_t> innermostFunctionOf(std::size_t text, std::size_t command) const;
  // The line of the step's script where an occurrence stands.
  std::size_t lineOf(std::size_t text, std::size_t offsetInSource) const;

 private:
  using WordKey = std::tuple<std::size_t, std::size_t, std::size_t>;  // text, command, word
  // Whose positional parameters: a function (text and index), or the shell's own.
  using PositionalKey = std::tuple<std::size_t, std::size_t>;
  static constexpr std::size_t ownParameters = static_cast<std::size_t>(-1);

  bool step();
  bool follow(std::size_t text, std::size_t occurrence, const FlowShellValues& values);
  // Through the places `levels` (innermost first) from the first on.
  bool walk(std::size_t text, const std::vector<FlowShellLevel>& levels, const FlowShellValues& start,
            std::size_t line);
  // What reaches the output of the frame the command `command` stands in: a
  // function's, code read again (the command's that reads it) or the shell's.
  bool toOutputOf(std::size_t text, std::size_t command, const FlowShellValues& values);
  bool defineInWord(std::size_t text, const FlowShellLevel& level, const FlowShellValues& values, std::size_t line);
  bool define(const std::string& name, const FlowShellValues& values, std::size_t line, bool exported = false);
  bool toInput(std::size_t text, std::size_t command, const FlowShellValues& values);
  bool readInput(std::size_t text, std::size_t command);
  bool toPositional(const PositionalKey& key, const FlowShellValues& values);
  // Through the pipeline after `command`, from a word (`route` false) or its
  // input: whether it reaches the pipeline's last output, and hands it to the
  // input of each stage it reaches.
  bool reachesEnd(std::size_t text, std::size_t command, const FlowShellLevel* level, const FlowShellValues& values,
                  bool& changed);
  PositionalKey positionalOf(std::size_t text, std::size_t command) const;
  std::vector<PositionalKey> functionsNamed(const std::string& name) const;
  static std::size_t innermostCommandOf(const std::vector<FlowShellLevel>& levels);
  std::string programOf(std::size_t text, std::size_t command) const;

  std::deque<FlowShellText>& texts_;
  const std::map<std::string, std::string, std::less<>>& placeholderValues_;
  Start start_;
  std::map<std::string, FlowShellValues> variables_;
  std::set<std::string> exported_;
  bool exportAll_ = false;
  bool splittingChanged_ = false;
  bool settled_ = true;
  std::map<PositionalKey, FlowShellValues> positional_;
  std::map<WordKey, FlowShellValues> words_;
  std::map<CommandKey, FlowShellValues> inputs_;
  std::map<CommandKey, std::map<std::string, FlowShellValues>> commandEnvironment_;
  std::map<std::string, std::vector<CommandKey>> calls_;  // the commands each name runs
  std::map<CommandKey, FlowShellValues> outputs_;
  std::map<PositionalKey, FlowShellValues> functionOutputs_;
  FlowShellValues printed_;
  FlowShellValues readersInput_;                              // input that reaches every reader of the shell
  std::map<std::string, FlowShellValues> kept_;               // builtin -> what it keeps to give back later
  std::map<std::string, std::set<std::string>> namedIn_;      // variable -> the names its written text holds
  std::map<CommandKey, std::set<std::string>> printedNames_;  // command -> the names it prints as written
};

}  // namespace zivuzove
