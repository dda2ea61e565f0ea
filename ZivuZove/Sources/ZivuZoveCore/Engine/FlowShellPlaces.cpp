#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"

#include <algorithm>
#include <optional>

namespace zivuzove {
namespace {

using Family = FlowShellFamily;
using Slot = FlowShellSlot;

// A set of families. A plain "sh" of unknown make is in every set: it is read
// by the strictest rules of all.
struct Families {
  unsigned bits = 0;
  bool has(Family f) const { return f == Family::sh || (bits & (1u << static_cast<unsigned>(f))) != 0; }
};
constexpr Families operator|(Families a, Families b) { return {a.bits | b.bits}; }
constexpr Families only(Family f) { return {1u << static_cast<unsigned>(f)}; }

constexpr Families bash = only(Family::bash), zsh = only(Family::zsh), ksh93 = only(Family::ksh93),
                   mksh = only(Family::mksh), posh = only(Family::posh), yash = only(Family::yash),
                   dash = only(Family::dash), ash = only(Family::ash);
constexpr Families all = bash | zsh | ksh93 | mksh | posh | yash | dash | ash;

// Which words of a builtin's arguments a rule speaks of.
enum class Argument {
  operands,  // every operand
  firstOperand,
  secondOperand,
  optionValue,        // the value of one of the rule's options
  comparison,         // either side of -eq, -ne, -lt, -le, -gt or -ge
  unaryOperand,       // the operand of a test operator such as -v: "-" and one of the rule's options
  storedValues,       // operands stored into the numeric variable named by -v
  numericConversion,  // an operand that a numeric conversion of printf's format reads
};

struct Rule {
  Families families;
  std::string_view command;
  Argument argument;
  Slot slot;
  std::string_view options = {};  // option letters, for optionValue
};

// Each row was settled by running the shells with a value such as
// "PATH[$(touch marker)]" in the place (ksh93 runs no command from such a
// value, but evaluates the arithmetic places all the same).
constexpr Rule rules[] = {
    {all, "eval", Argument::operands, Slot::code},
    {all, "trap", Argument::firstOperand, Slot::code},
    {bash, "compgen", Argument::optionValue, Slot::code, "WC"},
    {all, "alias", Argument::operands, Slot::code},
    // Shells started by the script run the script given with -c.
    {all, "sh", Argument::optionValue, Slot::code, "c"},
    {all, "bash", Argument::optionValue, Slot::code, "c"},
    {all, "dash", Argument::optionValue, Slot::code, "c"},
    {all, "zsh", Argument::optionValue, Slot::code, "c"},
    {all, "ksh", Argument::optionValue, Slot::code, "c"},
    {all, "ksh93", Argument::optionValue, Slot::code, "c"},
    {all, "mksh", Argument::optionValue, Slot::code, "c"},
    {all, "lksh", Argument::optionValue, Slot::code, "c"},
    {all, "yash", Argument::optionValue, Slot::code, "c"},
    {all, "posh", Argument::optionValue, Slot::code, "c"},
    {bash, "mapfile", Argument::optionValue, Slot::code, "C"},
    {bash, "readarray", Argument::optionValue, Slot::code, "C"},

    {bash | zsh | ksh93 | mksh | ash, "let", Argument::operands, Slot::arithmetic},
    {zsh | mksh | posh, "shift", Argument::operands, Slot::arithmetic},
    {mksh | posh, "ulimit", Argument::operands, Slot::arithmetic},
    {zsh, "exit", Argument::operands, Slot::arithmetic},
    {zsh, "return", Argument::operands, Slot::arithmetic},
    {zsh, "break", Argument::operands, Slot::arithmetic},
    {zsh, "continue", Argument::operands, Slot::arithmetic},
    {zsh, "repeat", Argument::operands, Slot::arithmetic},
    {mksh | posh, "test", Argument::comparison, Slot::arithmetic},
    {mksh | posh, "[", Argument::comparison, Slot::arithmetic},
    {bash | zsh | ksh93 | mksh, "[[", Argument::comparison, Slot::arithmetic},
    {zsh | ksh93, "printf", Argument::numericConversion, Slot::arithmetic},
    {bash | zsh, "printf", Argument::storedValues, Slot::arithmetic},
    {zsh, "print", Argument::storedValues, Slot::arithmetic},

    {all, "unset", Argument::operands, Slot::name},
    {all, "read", Argument::operands, Slot::name},
    {all, "read", Argument::optionValue, Slot::name, "aA"},
    {all, "read", Argument::optionValue, Slot::arithmetic, "tnNuk"},
    {bash | dash | ash, "read", Argument::optionValue, Slot::data, "pdiP"},
    {bash, "mapfile", Argument::operands, Slot::name},
    {bash, "readarray", Argument::operands, Slot::name},
    {bash, "mapfile", Argument::optionValue, Slot::arithmetic, "nOsuc"},
    {bash, "readarray", Argument::optionValue, Slot::arithmetic, "nOsuc"},
    {bash, "mapfile", Argument::optionValue, Slot::data, "d"},
    {bash, "readarray", Argument::optionValue, Slot::data, "d"},
    {all, "getopts", Argument::secondOperand, Slot::name},
    {bash | zsh, "printf", Argument::optionValue, Slot::name, "v"},
    {zsh, "print", Argument::optionValue, Slot::name, "v"},
    {zsh, "vared", Argument::operands, Slot::name},
    {all, "test", Argument::unaryOperand, Slot::name, "vR"},
    {all, "[", Argument::unaryOperand, Slot::name, "vR"},
    {all, "[[", Argument::unaryOperand, Slot::name, "vR"},
    {zsh, "test", Argument::unaryOperand, Slot::arithmetic, "t"},
    {zsh, "[", Argument::unaryOperand, Slot::arithmetic, "t"},
    {zsh, "[[", Argument::unaryOperand, Slot::arithmetic, "t"},
    {zsh, "set", Argument::optionValue, Slot::name, "A"},
    {zsh, "getln", Argument::operands, Slot::name},
};

// Words that run the command after them: the builtin after "command" is the
// builtin still.
struct Modifier {
  Families families;
  std::string_view word;
};
constexpr Modifier modifiers[] = {
    {all, "command"}, {all, "builtin"}, {zsh, "-"}, {zsh, "exec"}, {zsh, "noglob"}, {zsh, "nocorrect"},
};

// The shells' own variables whose assignments are evaluated as arithmetic.
struct Special {
  Families families;
  std::string_view name;
};
constexpr Special specials[] = {
    {bash | zsh | mksh | ksh93, "OPTIND"},
    {bash | zsh | mksh | ksh93, "RANDOM"},
    {bash | ksh93, "HISTCMD"},
    {bash, "SRANDOM"},
    {zsh | mksh | ksh93, "SECONDS"},
    {zsh | mksh, "COLUMNS"},
    {zsh | mksh, "LINES"},
    {zsh | ksh93, "MAILCHECK"},
    {zsh | ksh93, "SHLVL"},
    {mksh | ksh93, "TMOUT"},
    {mksh | ksh93, "PPID"},
    {zsh, "EGID"},
    {zsh, "EUID"},
    {zsh, "GID"},
    {zsh, "UID"},
    {zsh, "ERRNO"},
    {zsh, "FUNCNEST"},
    {zsh, "HISTSIZE"},
    {zsh, "SAVEHIST"},
    {zsh, "KEYTIMEOUT"},
    {zsh, "LISTMAX"},
    {zsh, "TRY_BLOCK_ERROR"},
    {zsh, "TRY_BLOCK_INTERRUPT"},
    {zsh, "ZLE_RPROMPT_INDENT"},
    {mksh, "BASHPID"},
    {mksh, "KSHEGID"},
    {mksh, "KSHGID"},
    {mksh, "KSHUID"},
    {mksh, "USER_ID"},
    {mksh, "PGRP"},
    {mksh, "PIPESTATUS"},
    {ksh93, "JOBMAX"},
    {ksh93, "LINENO"},
};

// Variables whose value a shell expands again: the trace prompt, and the start-up
// file that a bash or an interactive sh started by the script reads.
constexpr Special expanded[] = {
    {bash | ksh93 | mksh | yash | dash | ash, "PS4"},
    {all, "BASH_ENV"},
    {all, "ENV"},
};

// Whether `table` lists `name` for `family`.
template <std::size_t N>
bool listed(const Special (&table)[N], Family family, std::string_view name) {
  return std::any_of(std::begin(table), std::end(table),
                     [&](const Special& s) { return s.families.has(family) && s.name == name; });
}

// Declaration options whose value is a number the shell evaluates: a base,
// a precision or a field width ("typeset -i 16 n", "typeset -Z 3 n").
constexpr Families numberOptionFamilies = zsh | mksh | ksh93;
constexpr std::string_view numberOptions = "iEFLRZ";

bool isArithmeticOperator(std::string_view word) {
  return word == "-eq" || word == "-ne" || word == "-lt" || word == "-le" || word == "-gt" || word == "-ge";
}

bool isOption(std::string_view word) { return word.size() > 1 && (word.front() == '-' || word.front() == '+'); }

// A number, possibly signed, with blanks around it, or nothing at all: the only
// values that an arithmetic evaluation takes without running anything.
bool isPlainNumber(std::string_view value) {
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  };
  skipBlanks();
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  while (i < value.size() && ((value[i] >= '0' && value[i] <= '9') || (value[i] == '.' && !point))) {
    if (value[i] == '.') point = true;
    else ++digits;
    ++i;
  }
  skipBlanks();
  bool emptyValue = digits == 0 && !point && i == value.size();
  return i == value.size() && (digits > 0 || emptyValue);
}

// A variable's name without a subscript (or a number, which names nothing).
bool isPlainName(std::string_view value) {
  if (isPlainNumber(value)) return true;
  return flowShellIsNameStart(value.front()) && std::all_of(value.begin(), value.end(), flowShellIsNameChar);
}

// Words that no shell expands, quotes or runs anything from when it reads them
// again: letters, digits, blanks and a few marks.
bool isPlainWords(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    return flowShellIsNameChar(c) || c == ' ' || c == '\t' ||
           std::string_view("./,:@%+-").find(c) != std::string_view::npos || static_cast<unsigned char>(c) >= 0x80;
  });
}

// Whether printf's conversions read numbers, in the order they take operands
// ("*" widths and precisions take one too); none when `format` is not known.
std::optional<std::vector<bool>> numericOperands(std::string_view format) {
  if (format.find(flowShellExpansionMark) != std::string_view::npos ||
      format.find(flowShellPlaceholderMark) != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<bool> numeric;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    for (; i < format.size() && std::string_view("-+ #0123456789.*'$").find(format[i]) != std::string_view::npos; ++i) {
      if (format[i] == '*') numeric.push_back(true);
    }
    if (i < format.size())
      numeric.push_back(std::string_view("diouxXeEfFgGaA").find(format[i]) != std::string_view::npos);
  }
  return numeric;
}

}  // namespace

// A command's name after assignments, aliases and modifiers, and its finished
// arguments.
struct FlowShellPlaces::Command {
  std::string name;  // empty: the placeholder stands before the name, or in it
  std::vector<std::string> arguments;
};

FlowShellPlaces::FlowShellPlaces(FlowShellFamily family, const FlowShellDeclarations& declarations)
    : family_(family), declarations_(declarations) {}

FlowShellDialect FlowShellPlaces::dialect(FlowShellFamily f) {
  FlowShellDialect d;
  d.ansiQuotes = f != Family::dash && f != Family::posh && f != Family::yash;
  d.bareSubscripts = f == Family::zsh;
  d.parameterFlags = f == Family::zsh;
  d.bothDelimiters = f == Family::sh;
  return d;
}

bool FlowShellPlaces::inert(FlowShellSlot slot, std::string_view value) {
  switch (slot) {
    case Slot::data: return true;
    case Slot::code: return isPlainWords(value);
    case Slot::name: return isPlainName(value);
    case Slot::arithmetic: return isPlainNumber(value);
  }
  return false;
}

bool FlowShellPlaces::numeric(const std::string& name) const {
  return declarations_.numeric.contains(name) || listed(specials, family_, name);
}

FlowShellSlot FlowShellPlaces::variableSlot(const std::string& name) const {
  if (numeric(name)) return Slot::arithmetic;
  return listed(expanded, family_, name) ? Slot::code : Slot::data;
}

FlowShellSlot FlowShellPlaces::subscriptSlot(const std::string& arrayName) const {
  return declarations_.associative.contains(arrayName) ? Slot::data : Slot::arithmetic;
}

FlowShellPlaces::Command FlowShellPlaces::resolve(const std::vector<std::string>& words) const {
  Command command;
  std::size_t i = 0;
  while (i < words.size() && flowShellShapeOf(words[i]).assignment) ++i;
  bool modified = false;
  for (int aliases = 0; i < words.size(); ++i) {
    std::string word = words[i];
    if (auto alias = declarations_.aliases.find(word); alias != declarations_.aliases.end() && aliases < 8) {
      word = alias->second;
      ++aliases;
    }
    if (modified && isOption(word)) continue;  // "command -p let"
    const bool modifier = std::any_of(std::begin(modifiers), std::end(modifiers),
                                      [&](const Modifier& m) { return m.families.has(family_) && m.word == word; });
    if (modifier) {
      modified = true;
      continue;
    }
    // "/bin/sh -c …" is sh; a builtin reached by a path is at most stricter.
    const std::size_t slash = word.find_last_of('/');
    command.name = slash == std::string::npos ? word : word.substr(slash + 1);
    command.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    break;
  }
  return command;
}

FlowShellSlot FlowShellPlaces::slotOf(const FlowShellPlace& place) const {
  if (place.comment) return Slot::data;
  switch (place.context) {
    case FlowShellFrame::arithmetic: return Slot::arithmetic;
    case FlowShellFrame::hereBody: return readsIntoNumber(place.reader) ? Slot::arithmetic : Slot::data;
    case FlowShellFrame::parameter:
      switch (place.parameterPart) {
        case FlowShellParameterPart::subscript: return subscriptSlot(place.parameterName);
        case FlowShellParameterPart::word:
          // "${n:=value}" assigns the value to n.
          return place.parameterOperator == '=' ? variableSlot(place.parameterName) : Slot::data;
        default: return Slot::arithmetic;
      }
    default: break;
  }
  return place.words ? commandSlot(*place.words, place.nextWord) : Slot::data;
}

FlowShellSlot FlowShellPlaces::assignmentSlot(const std::string& word) const {
  const FlowShellWordShape shape = flowShellShapeOf(word);
  if (shape.openSubscript) return subscriptSlot(shape.name);
  return shape.assignment ? variableSlot(shape.name) : Slot::data;
}

// The place of a placeholder that stands in a word of a command.
FlowShellSlot FlowShellPlaces::commandSlot(const FlowShellWords& w, const std::string& nextWord) const {
  if (w.redirectTarget) return w.hereString && readsIntoNumber(w.done) ? Slot::arithmetic : Slot::data;
  if (w.arrayLiteral) {
    if (numeric(*w.arrayLiteral)) return Slot::arithmetic;
    if (!w.current.empty() && w.current.front() == '[' && w.current.find(']') == std::string::npos) {
      return subscriptSlot(*w.arrayLiteral);
    }
    return Slot::data;
  }
  if (w.doubleBracket) {
    auto at = std::find(w.done.rbegin(), w.done.rend(), "[[");
    Command test{"[[", {at.base(), w.done.end()}};
    return builtinSlot(test, w.current, nextWord);
  }
  const Command command = resolve(w.done);
  if (command.name.empty()) return assignmentSlot(w.current);
  if (command.name == "for" || command.name == "select") {
    // The loop's variables take the words after "in" one by one.
    const auto in = std::find(command.arguments.begin(), command.arguments.end(), "in");
    if (in == command.arguments.end()) return Slot::data;
    Slot slot = Slot::data;
    for (auto name = command.arguments.begin(); name != in; ++name) slot = std::max(slot, variableSlot(*name));
    return slot;
  }
  if (flowShellIsDeclaration(command.name)) return declarationSlot(command, w.current);
  return builtinSlot(command, w.current, nextWord);
}

FlowShellSlot FlowShellPlaces::declarationSlot(const Command& command, const std::string& word) const {
  const FlowShellWordShape shape = flowShellShapeOf(word);
  if (shape.openSubscript) return subscriptSlot(shape.name);
  const std::string previous = command.arguments.empty() ? "" : command.arguments.back();
  if (!shape.assignment && isOption(previous) && !isOption(word) && numberOptionFamilies.has(family_) &&
      numberOptions.find(previous.back()) != std::string_view::npos) {
    return Slot::arithmetic;
  }
  if (!shape.assignment) return isOption(word) ? Slot::data : Slot::name;
  // An integer's value is evaluated; a name reference's value is a name.
  FlowShellAttributes attributes(command.name);
  for (const auto& argument : command.arguments) {
    if (isOption(argument)) attributes.addOption(argument);
  }
  if (attributes.numeric()) return Slot::arithmetic;
  return std::max(attributes.reference() ? Slot::name : Slot::data, variableSlot(shape.name));
}

FlowShellSlot FlowShellPlaces::builtinSlot(const Command& command, const std::string& word,
                                           const std::string& nextWord) const {
  std::vector<const Rule*> applicable;
  std::string valueOptions;  // the option letters that take a value
  for (const Rule& rule : rules) {
    if (rule.command != command.name || !rule.families.has(family_)) continue;
    applicable.push_back(&rule);
    if (rule.argument == Argument::optionValue) valueOptions += rule.options;
  }
  if (applicable.empty()) return Slot::data;

  // The arguments read as options and operands, up to the word under way.
  std::vector<std::string> operands;
  std::string storedInto;  // the value of -v
  char pendingOption = 0;  // an option whose value is the next word
  bool optionsEnded = false;
  auto takesValue = [&](char c) { return valueOptions.find(c) != std::string::npos; };
  for (const auto& argument : command.arguments) {
    if (pendingOption) {
      if (pendingOption == 'v') storedInto = argument;
      pendingOption = 0;
      continue;
    }
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && operands.empty() && isOption(argument)) {
      for (std::size_t k = 1; k < argument.size(); ++k) {
        if (!takesValue(argument[k])) continue;
        if (k + 1 == argument.size()) pendingOption = argument[k];
        else if (argument[k] == 'v') storedInto = argument.substr(k + 1);
        break;
      }
      continue;
    }
    operands.push_back(argument);
  }
  // What the word under way is: an option's value, an option, or an operand.
  // The placeholder ends the word so far, so after an option letter that takes
  // a value it is part of that value ("-W{{x}}").
  char valueOf = pendingOption;
  bool isAnOption = false;
  if (!valueOf && !optionsEnded && operands.empty() && !word.empty() && (word.front() == '-' || word.front() == '+')) {
    isAnOption = true;
    const auto letter = std::find_if(word.begin() + 1, word.end(), takesValue);
    if (letter != word.end()) valueOf = *letter;
  }
  const bool operand = !valueOf && !isAnOption;
  const std::size_t index = operands.size() + 1;
  const std::string previous = command.arguments.empty() ? "" : command.arguments.back();

  Slot slot = Slot::data;
  for (const Rule* rule : applicable) {
    bool matches = false;
    switch (rule->argument) {
      case Argument::operands: matches = operand; break;
      case Argument::firstOperand: matches = operand && index == 1; break;
      case Argument::secondOperand: matches = operand && index == 2; break;
      case Argument::optionValue: matches = valueOf && rule->options.find(valueOf) != std::string_view::npos; break;
      case Argument::comparison: matches = isArithmeticOperator(previous) || isArithmeticOperator(nextWord); break;
      case Argument::unaryOperand:
        matches = previous.size() == 2 && previous.front() == '-' &&
                  rule->options.find(previous.back()) != std::string_view::npos;
        break;
      case Argument::storedValues:
        matches = operand && !storedInto.empty() && numeric(flowShellShapeOf(storedInto).name);
        break;
      case Argument::numericConversion:
        if (operand && index > 1) {
          const auto conversions = numericOperands(operands.front());
          matches = !conversions || (!conversions->empty() && (*conversions)[(index - 2) % conversions->size()]);
        }
        break;
    }
    if (matches) slot = std::max(slot, rule->slot);
  }
  // A name with a subscript: the subscript is evaluated.
  if (slot == Slot::name) {
    const FlowShellWordShape shape = flowShellShapeOf(word);
    if (shape.openSubscript) return std::max(slot, subscriptSlot(shape.name));
  }
  return slot;
}

// Whether `words` are a command that reads its input into a numeric variable,
// which evaluates what it reads.
bool FlowShellPlaces::readsIntoNumber(const std::vector<std::string>& words) const {
  const Command command = resolve(words);
  if (command.name != "read" && command.name != "mapfile" && command.name != "readarray") return false;
  return std::any_of(command.arguments.begin(), command.arguments.end(),
                     [&](const std::string& word) { return numeric(flowShellShapeOf(word).name); });
}

}  // namespace zivuzove
