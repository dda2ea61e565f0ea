#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"

#include "ZivuZoveCore/Engine/FlowShellOutputTable.hpp"
#include "ZivuZoveCore/Engine/FlowShellRefusalSite.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace zivuzove {
namespace {

using Family = FlowShellFamily;
using Slot = FlowShellSlot;
using Argument = FlowShellArgument;
using Reading = FlowShellReading;
using Role = FlowShellOptionRole;

// Declaration options whose value is a number the shell evaluates: a base,
// a precision or a field width ("typeset -i 16 n", "typeset -Z 3 n").
constexpr FlowShellFamilies numberOptionFamilies = shellfamilies::zsh | shellfamilies::mksh | shellfamilies::ksh93;
constexpr std::string_view numberOptions = "iEFLRZ";

bool isArithmeticOperator(std::string_view word) {
  return word == "-eq" || word == "-ne" || word == "-lt" || word == "-le" || word == "-gt" || word == "-ge";
}

bool isOption(std::string_view word) { return word.size() > 1 && (word.front() == '-' || word.front() == '+'); }

// The row of a builtin that, given `operands` operands, stores what it reads
// from the positional parameters (getopts without operands of its own).
const FlowShellAssigningBuiltin* positionalReader(Family family, std::string_view name, std::size_t operands) {
  for (const FlowShellAssigningBuiltin& row : flowShellAssigningBuiltins()) {
    if (row.fromPositional && row.command == name && row.families.has(family) && operands < row.storedFrom) return &row;
  }
  return nullptr;
}

// Whether the builtin `name` reads the file its first operand names as
// commands ("." and "source").
bool readsScriptFile(Family family, std::string_view name) {
  const FlowShellCommandWord* row = flowShellCommandWord(family, name);
  return row && row->use == FlowShellWordsUse::script;
}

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
bool isPlainNameOrNumber(std::string_view value) {
  if (isPlainNumber(value)) return true;
  return flowShellIsNameStart(value.front()) && std::all_of(value.begin(), value.end(), flowShellIsNameChar);
}

// The variable that a word given to env (and the like) sets: the text before
// its first "=" once the shell removed its quotes, any name env takes
// ("BASH_FUNC_f%%"); none where there is no "=" or the name is computed.
std::optional<std::string> environmentName(std::string_view word) {
  std::string name;
  char quote = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '$' || c == '`' || c == flowShellPlaceholderMark) return std::nullopt;
    if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (c == '\\' && quote != '\'' && i + 1 < word.size()) {
      name += word[++i];
    } else if (c == '=' && !name.empty()) {
      return name;
    } else {
      name += c;
    }
  }
  return std::nullopt;
}

// Words that no shell expands, quotes or runs anything from when it reads them
// again: letters, digits, blanks and a few marks.
bool isPlainWords(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    return flowShellIsNameChar(c) || c == ' ' || c == '\t' ||
           std::string_view("./,:@%+-").find(c) != std::string_view::npos || static_cast<unsigned char>(c) >= 0x80;
  });
}

// A name that two-argument open (perl's "<>") opens as the file of that
// name: it strips blanks at either end, reads "<", ">" and "+" before the
// name as a mode and "-" alone as standard input, and runs a name that begins
// or ends with "|". Another name that begins with "-" ("-notes.txt") is a
// file's, once the program reads no more options there (`operandFile`).
bool isPlainOpenedName(std::string_view value) {
  if (value.empty()) return true;
  auto space = [](char c) { return std::string_view(" \t\n\r\f\v").find(c) != std::string_view::npos; };
  return value != "-" && std::string_view("<>+|").find(value.front()) == std::string_view::npos &&
         !space(value.front()) && value.back() != '|' && !space(value.back());
}

// Whether printf's conversions read numbers, in the order they take operands
// ("*" widths and precisions take one too); none when `format` is not known or
// numbers its operands ("%2$d").
std::optional<std::vector<bool>> numericOperands(std::string_view format) {
  if (flowShellHasMark(format) || format.find('$') != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<bool> numeric;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    // Flags, width and precision, and the length modifiers ("%ld", "%hd"),
    // which zsh reads as plain "%d".
    for (; i < format.size() && std::string_view("-+ #0123456789.*'hlLqjzt").find(format[i]) != std::string_view::npos;
         ++i) {
      if (format[i] == '*') numeric.push_back(true);
    }
    if (i < format.size())
      numeric.push_back(std::string_view("diouxXeEfFgGaA").find(format[i]) != std::string_view::npos);
  }
  return numeric;
}

// Whether the operand at `index` (from 0) meets a numeric conversion of
// `format`; any of them where the index is not sure (`shifted`).
bool readsNumber(std::string_view format, std::size_t index, bool shifted) {
  const auto conversions = numericOperands(format);
  if (!conversions) return true;
  if (shifted) return std::ranges::find(*conversions, true) != conversions->end();
  return !conversions->empty() && (*conversions)[index % conversions->size()];
}

// The parameter operators that take a word; any other character after a name
// is a form this reading does not know.
bool isKnownOperator(char c) { return std::string_view("-=+?#%/^,@:|*$").find(c) != std::string_view::npos; }

// The value of a placeholder inside zsh's parameter flags' effect: "(e)"
// expands the result again, "(P)" takes it as a name, "(%%)" as a prompt,
// "(#)" as arithmetic, "~" as a pattern whose qualifiers may run code.
Slot flagsSlot(std::string_view flags) {
  Slot slot = Slot::data;
  if (flags.find('e') != std::string_view::npos || flags.find('~') != std::string_view::npos ||
      std::count(flags.begin(), flags.end(), '%') >= 2) {
    slot = Slot::code;
  }
  if (flags.find('P') != std::string_view::npos) slot = flowShellStricter(slot, Slot::name);
  if (flags.find('#') != std::string_view::npos) slot = flowShellStricter(slot, Slot::arithmetic);
  return slot;
}

// The place of a value among the words of a program that runs the command
// after them: its options, their values and the operands it reads itself.
// What a program makes of an option's value, by the option's role: data
// where the row says so, where nothing runs, or where the value names the
// file or module that holds the program (as a shell's script operand does);
// a word that the program, a shell script, evaluates again; and no value but
// the empty one for every other role, those that run it and any that this
// list does not name.
FlowShellSlot valueRoleSlot(FlowShellOptionRole role) {
  switch (role) {
    case FlowShellOptionRole::data:
    case FlowShellOptionRole::remoteFile:
    case FlowShellOptionRole::listOnly:
    case FlowShellOptionRole::programFile:
    case FlowShellOptionRole::module: return FlowShellSlot::data;
    case FlowShellOptionRole::evaluated: return FlowShellSlot::code;
    case FlowShellOptionRole::plain:
    case FlowShellOptionRole::setting:
    case FlowShellOptionRole::localFiles:
    case FlowShellOptionRole::opensOperands:
    case FlowShellOptionRole::optionWord:
    case FlowShellOptionRole::undescribed:
    case FlowShellOptionRole::script:
    case FlowShellOptionRole::input:
    case FlowShellOptionRole::command:
    case FlowShellOptionRole::code:
    case FlowShellOptionRole::split:
    case FlowShellOptionRole::replace:
    case FlowShellOptionRole::shellLine:
    case FlowShellOptionRole::program:
    case FlowShellOptionRole::environment:
    case FlowShellOptionRole::shellOption: return FlowShellSlot::command;
  }
  return FlowShellSlot::command;
}

// A value that begins a word where the program still reads options, one of
// which runs a command: "-oProxyCommand=…" would be read as that option.
FlowShellSlot optionPlaceSlot(const FlowShellProgram& program, const FlowShellOptionReading& r) {
  return r.optionPlace && program.optionRuns() ? FlowShellSlot::operand : FlowShellSlot::data;
}

// The program text an interpreter's command line gives it: every value of an
// option that gives code (perl's several -e), else its first operand where
// the program stands there (awk); none where a file or module holds it.
std::string programText(const FlowShellProgram& program, const FlowShellOptionReading& r,
                        const std::vector<std::string>& words) {
  std::string code;
  for (const FlowShellOptionReading::Given& g : r.given) {
    if (g.option->role == FlowShellOptionRole::code) code += g.value + "\n";
  }
  const bool fromFile = r.has(FlowShellOptionRole::programFile) || r.has(FlowShellOptionRole::module);
  if (code.empty() && !fromFile && program.programOperand && !r.operands.empty()) code = words[r.operands.front()];
  return code;
}

// A word shown in a refusal: what the script computes as "…".
std::string placesShown(std::string_view word) { return flowShellShownWords({std::string(word)}, 1); }

// At a "$" of `code`: where a plain reference to the variable `name` (a
// positional parameter, "$@" or "$*" when `positional`) ends ("$1", "${1}",
// "$x", "${x}"); `at` itself for text that does not use it; none for another
// use of it ("${1:-…}", "${!x}", "${#1}", zsh's "${(e)1}", "$x[1]", "$argv").
std::optional<std::size_t> plainReference(const std::string& code, std::size_t at, std::string_view name,
                                          bool positional) {
  auto isPositional = [](char c) { return (c >= '0' && c <= '9') || c == '@' || c == '*'; };
  std::size_t k = at + 1;
  if (k >= code.size()) return at;
  if (code[k] != '{') {
    if (positional) {
      if (isPositional(code[k])) return k + 1;
      if (code.compare(k, 4, "argv") == 0 || code.compare(k, 9, "BASH_ARGV") == 0) return std::nullopt;
      return at;
    }
    if (code.compare(k, name.size(), name) != 0) return at;
    const std::size_t end = k + name.size();
    if (end < code.size() && flowShellIsNameChar(code[end])) return at;
    if (end < code.size() && code[end] == '[') return std::nullopt;  // zsh's "$x[1]"
    return end;
  }
  ++k;  // inside "${"
  // The count of positional parameters, "${#}", uses none of them.
  if (positional && code.compare(k, 2, "#}") == 0) return at;
  // Flags and marks before the name: "${#x}", "${!x}", zsh's "${(e)x}", "${~x}".
  std::size_t n = k;
  while (n < code.size() && std::string_view("#!~^=+").find(code[n]) != std::string_view::npos) ++n;
  if (n < code.size() && code[n] == '(') {
    const std::size_t close = code.find(')', n);
    n = close == std::string::npos ? code.size() : close + 1;
  }
  std::size_t end = n;
  if (positional) {
    while (end < code.size() && code[end] >= '0' && code[end] <= '9') ++end;
    if (end == n && end < code.size() && (code[end] == '@' || code[end] == '*')) ++end;
    if (end == n) {
      const bool argv = code.compare(n, 4, "argv") == 0 || code.compare(n, 9, "BASH_ARGV") == 0;
      return argv ? std::nullopt : std::optional<std::size_t>(at);
    }
  } else {
    if (code.compare(n, name.size(), name) != 0) return at;
    end = n + name.size();
    if (end < code.size() && flowShellIsNameChar(code[end])) return at;
  }
  if (n == k && end < code.size() && code[end] == '}') return end + 1;
  return std::nullopt;
}

// Paths that name a shell's input or another descriptor it was given: a
// script read from one reads what a redirection of the command feeds it.
bool isInputPath(const std::string& word) {
  if (word == "-" || word == "/dev/stdin") return true;
  // A word computed at run time, or a pattern ("/dev/stdi?"), may be any of them.
  if (flowShellHasMark(word) || word.find_first_of("*?[{") != std::string::npos) return true;
  auto descriptor = [](std::string_view rest) {
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view w(word);
  if (w.starts_with("/dev/fd/")) return descriptor(w.substr(8));
  if (!w.starts_with("/proc/")) return false;
  const std::size_t fd = w.find("/fd/");
  return fd != std::string_view::npos && descriptor(w.substr(fd + 4));
}

// Whether a word of `words` from `first` to before `end` may be no word or
// several; with no `varies` known, any word with an expansion, a brace or a
// pattern may.
bool variesAmong(const std::vector<std::string>& words, const std::vector<bool>* varies, std::size_t first,
                 std::size_t end) {
  for (std::size_t k = first; k < end && k < words.size(); ++k) {
    const bool mayVary =
        varies && k < varies->size()
            ? (*varies)[k]
            : words[k].find_first_of(std::string{flowShellExpansionMark, '*', '?', '[', '{'}) != std::string::npos;
    if (mayVary) return true;
  }
  return false;
}

}  // namespace

// The word of a command that holds the placeholder.
struct FlowShellPlaces::Target {
  const std::vector<std::string>& words;  // the whole command
  std::size_t index;                      // the word's index
  const std::string& prefix;              // the word up to the placeholder
  std::size_t sequence;                   // the placeholder's index among the script's placeholders
  // For each word, whether an expansion outside quotes may split it; none
  // known: any expansion may.
  const std::vector<bool>* splits = nullptr;
  bool inParameter = false;  // the value stands inside a parameter expansion's word
  bool inArrayList = false;  // … or inside the written list of an array assignment
  // For each word, whether the shell may make it no word or several; none
  // known: any expansion, brace or pattern may.
  const std::vector<bool>* varies = nullptr;
  bool splitPiece = false;  // the word before holds the value's first piece

  std::string word() const { return index < words.size() ? words[index] : prefix; }
  std::string previous(std::size_t first) const { return index > first ? words[index - 1] : ""; }
  std::string next() const { return index + 1 < words.size() ? words[index + 1] : ""; }
  // Whether a word from `first` to the target's own (`self`) or the one
  // before may be no word or several, so that the target may stand at
  // another operand than written.
  bool shiftedFrom(std::size_t first, bool self = true) const {
    return variesAmong(words, varies, first, index + (self ? 1 : 0));
  }
  // … a word from `first` up to `last` and before the target: the options
  // and operands read there are not sure.
  bool optionsShifted(std::size_t first, std::size_t last) const {
    return variesAmong(words, varies, first, std::min(last + 1, index));
  }
};

// A command's arguments before the target read as options and operands, and
// what the target is among them.
struct FlowShellPlaces::Arguments {
  std::vector<std::size_t> operands;   // indices of the operand words
  std::string flags;                   // option letters given
  std::map<char, std::string> values;  // option letter -> its value
  char valueOf = 0;                    // the target is (or holds) the value of this option
  std::size_t valueAt = 0;             // where that value begins in the target word
  bool option = false;                 // the target is an option word
  std::size_t operand = 0;             // the target's number among the operands, from 1
  std::size_t optionsEnd = 0;          // where "--" ended the options, from 1 (0: it did not)

  // The words up to which the options are read: "--", or else the first operand.
  std::size_t optionsLast(std::size_t target) const {
    if (optionsEnd > 0) return optionsEnd - 1;
    return operands.empty() ? target : operands.front();
  }

  // The options of a builtin: `valueOptions` take a value.
  static Arguments of(const Target& t, std::size_t first, std::string_view valueOptions) {
    Arguments a;
    auto takesValue = [&](char c) { return valueOptions.find(c) != std::string_view::npos; };
    char pending = 0;  // an option whose value is the next word
    bool optionsEnded = false;
    for (std::size_t k = first; k < t.index && k < t.words.size(); ++k) {
      const std::string& word = t.words[k];
      if (pending) {
        a.values[pending] = word;
        pending = 0;
        continue;
      }
      const bool optionsOpen = !optionsEnded && a.operands.empty();
      if (optionsOpen && word == "--") {
        optionsEnded = true;
        a.optionsEnd = k + 1;
      } else if (optionsOpen && word.starts_with("--")) {
        continue;  // no builtin here takes a long option with a value
      } else if (optionsOpen && isOption(word)) {
        for (std::size_t j = 1; j < word.size(); ++j) {
          a.flags += word[j];
          if (!takesValue(word[j])) continue;
          if (j + 1 == word.size()) pending = word[j];
          else a.values[word[j]] = word.substr(j + 1);
          break;
        }
      } else {
        a.operands.push_back(k);
      }
    }
    // The placeholder ends the word so far, so after an option letter that
    // takes a value it is part of that value ("-W{{x}}").
    const std::string& word = t.prefix;
    if (pending) {
      a.valueOf = pending;
    } else if (!optionsEnded && a.operands.empty() && !word.empty() && (word.front() == '-' || word.front() == '+')) {
      a.option = true;
      for (std::size_t j = 1; j < word.size(); ++j) {
        a.flags += word[j];
        if (takesValue(word[j])) {
          a.valueOf = word[j];
          a.valueAt = j + 1;
          break;
        }
      }
    } else {
      a.operand = a.operands.size() + 1;
    }
    return a;
  }
};

FlowShellPlaces::FlowShellPlaces(FlowShellFamily family, const FlowShellDeclarations& declarations)
    : FlowShellPlaces(family, declarations, 0) {}

// Where the options of `program` around the value cannot be read: the value
// writes an option word itself, or a word no row describes, or one computed
// at run time, stands where the program reads its options.
FlowShellSlot FlowShellPlaces::optionsNotRead(const FlowShellOptionReading& r, std::string_view program) const {
  using Reason = FlowShellUnreadReason;
  if (r.unknown) {
    return notRead({.reason = r.unknownComputed ? Reason::computedWord : Reason::option,
                    .command = std::string(program),
                    .detail = placesShown(r.unknownWord)});
  }
  return notRead({.reason = Reason::computedWord, .command = std::string(program)});
}

FlowShellSlot FlowShellPlaces::amongSlot(const FlowShellOptionReading& r, const FlowShellProgram& program) const {
  if (r.unknown || r.option) return optionsNotRead(r, program.name);
  if (!r.valueOf) return Slot::data;
  return valueRoleSlot(r.valueOf->role);
}

FlowShellPlaces::FlowShellPlaces(FlowShellFamily family, const FlowShellDeclarations& declarations, int depth)
    : family_(family), declarations_(declarations), depth_(depth) {}

FlowShellDialect FlowShellPlaces::dialect(FlowShellFamily f) {
  FlowShellDialect d;
  d.ansiQuotes = f != Family::dash && f != Family::posh && f != Family::yash;
  d.bareSubscripts = f == Family::zsh;
  d.parameterFlags = f == Family::zsh;
  d.bothDelimiters = f == Family::sh;
  d.ampersandRedirect = f != Family::dash && f != Family::posh && f != Family::yash;
  d.qualifierGroups = f == Family::zsh;
  d.bareBraceGroups = f == Family::zsh;
  d.braceEndsCommand = f == Family::zsh;
  d.delimiterThenParenthesisEndsSubstitution =
      f == Family::bash || f == Family::ksh93 || f == Family::mksh || f == Family::posh || f == Family::sh;
  d.delimiterThenParenthesisEndsSubshell = f == Family::ksh93 || f == Family::mksh || f == Family::sh;
  d.delimiterBeforeParenthesisEndsSubstitution = f == Family::bash || f == Family::sh;
  d.delimiterBeforeParenthesisUnsure = f == Family::sh;
  d.doubleBrackets = f != Family::dash && f != Family::posh && f != Family::ash;
  d.doubleBracketsUnsure = f == Family::sh;
  d.subscriptWords = f == Family::bash || f == Family::ksh93 || f == Family::mksh || f == Family::posh;
  d.subscriptLines = f == Family::bash || f == Family::ksh93 || f == Family::mksh;
  d.declarationSubscriptWords = f == Family::ksh93 || f == Family::mksh;
  d.listSubscriptWords = f == Family::bash || f == Family::ksh93;
  d.hashInPatterns = f == Family::zsh;
  d.listEndsWord = f == Family::zsh || f == Family::ksh93 || f == Family::mksh || f == Family::yash;
  d.subscriptsUnsure = f == Family::sh;
  d.duplicationExpandsAgain = f == Family::bash || f == Family::sh;
  d.loneBackslashAtEndKept = f == Family::dash || f == Family::ash;
  d.loneBackslashAtEndUnsure = f == Family::bash || f == Family::sh;
  return d;
}

bool FlowShellPlaces::inert(FlowShellSlot slot, std::string_view value) {
  switch (slot) {
    case Slot::data: return true;
    case Slot::operand: return !value.starts_with('-');
    case Slot::plainFile: return isPlainOpenedName(value);
    case Slot::localFile: {
      const std::size_t colon = value.find(':');
      return colon == std::string_view::npos || value.find('/') < colon;
    }
    case Slot::operandFile: return !value.starts_with('-') && isPlainOpenedName(value);
    case Slot::code: return isPlainWords(value);
    case Slot::operandCode: return !value.starts_with('-') && isPlainWords(value);
    case Slot::name: return isPlainNameOrNumber(value);
    case Slot::limit: return isPlainNumber(value) || value == "unlimited";
    case Slot::arithmetic: return isPlainNumber(value);
    case Slot::unread:
    case Slot::command: return value.empty();
  }
  return false;
}

// Whether the variable a word names ("n", "n[1]", "n=1") may be numeric: a
// name computed at run time or spelt with quotes the shell expands may be any.
bool FlowShellPlaces::mayBeNumeric(const std::string& word) const {
  const std::string name = word.substr(0, word.find_first_of("=["));
  if (flowShellHasMark(name)) return true;
  // A name the shell spells from a brace list or a pattern ("{RANDOM,}",
  // "RAND?M", "R[A]NDOM") may be any variable's.
  const std::string spelt = word.substr(0, word.find('='));
  if (spelt.find_first_of("{}*?") != std::string::npos) return true;
  if (const std::size_t open = spelt.find('['); open != std::string::npos) {
    const std::size_t close = spelt.find(']', open);
    if (close == std::string::npos || close + 1 != spelt.size()) return true;
  }
  return numeric(flowShellShapeOf(word).name);
}

bool FlowShellPlaces::numeric(const std::string& name) const {
  return declarations_.isNumeric(name) || flowShellListed(flowShellNumericVariables(), family_, name);
}

// What a value assigned to `name` meets: arithmetic for a number, and what
// the tables say of the shells' own variables (a body of commands, a program
// to run, a change to the reading take no value but the empty one).
FlowShellSlot FlowShellPlaces::variableSlot(const std::string& name) const {
  if (numeric(name)) return Slot::arithmetic;
  if (flowShellHasMark(name)) return notRead({.reason = FlowShellUnreadReason::computedName});
  // A name reference writes the variable it refers to (PS4, BASH_ENV …); a
  // chain of them is followed as far as the shells follow one, and one
  // longer than that is not read.
  constexpr int longestChain = 8;
  std::string written = name;
  for (int hops = 0;; ++hops) {
    const auto reference = declarations_.references.find(written);
    if (reference == declarations_.references.end() || reference->second.empty()) break;
    if (hops == longestChain) return notRead({.reason = FlowShellUnreadReason::referenceChain, .command = name});
    written = reference->second;
    if (numeric(written)) return Slot::arithmetic;
    if (flowShellHasMark(written)) return notRead({.reason = FlowShellUnreadReason::computedName});
  }
  return flowShellStricter(flowShellAssignedSlot(family_, name), flowShellAssignedSlot(family_, written));
}

FlowShellSlot FlowShellPlaces::subscriptSlot(const std::string& arrayName, std::size_t sequence) const {
  return declarations_.isAssociative(arrayName, sequence) ? Slot::data : Slot::arithmetic;
}

FlowShellSlot FlowShellPlaces::slotOf(const FlowShellPlace& place, const FlowShellScan& scan) const {
  if (place.uncertain) return Slot::command;  // text that some shells run
  // After an alias the reading cannot follow, the shell may read the text
  // otherwise than the lexer did ("alias calc='(('" opens arithmetic); so it
  // may once the script sets an option that changes the reading, from the
  // command that sets it on ("shopt -s extglob", "set -k", "setopt $opts").
  // Such an option changes how words and patterns written in the text are
  // read, not what "$name" gives: a reference in double quotes keeps its
  // place, while an alias may still turn the command around it into another.
  if (!place.levels.empty() && place.levels.front().output) {
    // A command's output: where the command stands.
    const std::size_t command = place.levels.front().command;
    const std::size_t offset = command < scan.commands.size() ? scan.commands[command].begin : 0;
    if (readAfterAliases(command, scan) || offset >= declarations_.optionsChangeReadingFrom) return Slot::command;
  } else if (!place.levels.empty() && place.levels.front().sequence < scan.occurrences.size()) {
    const FlowShellScan::Occurrence& o = scan.occurrences[place.levels.front().sequence];
    // "set -k" makes a word shaped "name=…" after the command's name an
    // assignment into its environment, quotes or not.
    const bool quotedReference =
        o.reference && !o.reference->unquoted &&
        std::none_of(place.levels.begin(), place.levels.end(),
                     [](const FlowShellLevel& level) { return flowShellShapeOf(level.prefix).assignment; });
    if (o.offset >= aliasesChangeReadingFrom(scan) ||
        (!quotedReference && o.offset >= declarations_.optionsChangeReadingFrom)) {
      return Slot::command;
    }
  }
  if (place.comment) return Slot::data;
  Slot slot = Slot::data;
  for (std::size_t k = 0; k < place.levels.size(); ++k) {
    // What a command prints of it is all that reaches a substitution of its
    // output, and the places around that.
    if (k > 0 && place.levels[k].throughOutput && !printed(place.levels[k - 1], scan)) break;
    slot = flowShellStricter(slot, levelSlot(place.levels[k], scan));
    // What arithmetic gives on is a number, whatever the places around it.
    if (place.levels[k].frame == FlowShellFrame::arithmetic) break;
  }
  return slot;
}

// A command begins where the separator before it stood: one on the line
// where the reading may change begins at that line's break at the earliest.
bool FlowShellPlaces::readAfterAliases(std::size_t command, const FlowShellScan& scan) const {
  const std::size_t from = aliasesChangeReadingFrom(scan);
  return from != std::string::npos && command < scan.commands.size() && scan.commands[command].begin + 1 >= from;
}

// Where in the scanned text the first line begins that may use an alias the
// reading cannot follow: the first word that is one, or, when an alias's name
// is computed at run time, the first "alias" command. The end of the text
// when there is none.
std::size_t FlowShellPlaces::aliasesChangeReadingFrom(const FlowShellScan& scan) const {
  if (!declarations_.opaqueAliasesPossible()) return std::string::npos;
  const std::string& text = scan.text;
  auto boundary = [](char c) {
    return flowShellEndsWord(c) || std::string_view("{}`'\"!").find(c) != std::string_view::npos;
  };
  std::size_t first = std::string::npos;
  auto find = [&](const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos && at < first; at = text.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      const bool before = at == 0 || boundary(text[at - 1]);
      const bool after = end == text.size() || (boundary(text[end]) && text[end] != '{' && text[end] != '!');
      if (before && after) {
        first = at;
        return;
      }
    }
  };
  for (const std::string& name : declarations_.opaqueAliases) find(name);
  if (declarations_.aliasNamesComputed) {
    for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
      if (rule.reading == Reading::aliasBody && rule.families.has(family_)) find(std::string(rule.command));
    }
  }
  if (first == std::string::npos) return first;
  const std::size_t line = text.rfind('\n', first);
  return line == std::string::npos ? 0 : line + 1;
}

FlowShellSlot FlowShellPlaces::levelSlot(const FlowShellLevel& level, const FlowShellScan& scan) const {
  switch (level.frame) {
    case FlowShellFrame::arithmetic: return Slot::arithmetic;
    case FlowShellFrame::hereBody:
      // The command that reads the body, and what its output is given to.
      return flowShellStricter(inputSlot(scan.commands[level.command].words, scan),
                               printed(level, scan) ? pipedSlot(level.command, scan) : Slot::data);
    case FlowShellFrame::parameter: return parameterSlot(level);
    case FlowShellFrame::group: return groupSlot(level.group);
    case FlowShellFrame::command:
    case FlowShellFrame::paren:
    case FlowShellFrame::backtick:
      if (level.command < scan.commands.size()) {
        const auto& words = scan.commands[level.command].words;
        // A command that uses such an alias, in any of its words (zsh's
        // global aliases stand anywhere).
        if (std::any_of(words.begin(), words.end(),
                        [&](const std::string& w) { return declarations_.opaqueAliases.contains(w); })) {
          return Slot::command;
        }
        const Slot piped = printed(level, scan) ? pipedSlot(level.command, scan) : Slot::data;
        if (level.output) return piped;
        return flowShellStricter(piped, commandSlot(level, words, scan));
      }
      return commandSlot(level, {}, scan);
    // Quotes make nothing of a value themselves: the places around them decide.
    case FlowShellFrame::doubleQuote:
    case FlowShellFrame::singleQuote:
    case FlowShellFrame::ansiQuote: return Slot::data;
  }
  return notRead({.reason = FlowShellUnreadReason::frame});  // a frame this reading does not know
}

FlowShellSlot FlowShellPlaces::parameterSlot(const FlowShellLevel& level) const {
  Slot slot = Slot::arithmetic;  // an offset or a flag's argument
  switch (level.parameterPart) {
    case FlowShellParameterPart::name: slot = Slot::name; break;
    case FlowShellParameterPart::subscript: slot = subscriptSlot(level.parameterName, level.sequence); break;
    case FlowShellParameterPart::word:
      // "${n:=value}" assigns the value to n; an operator this reading does not
      // know gets the strictest rule.
      if (level.parameterOperator == '=') slot = variableSlot(level.parameterName);
      else slot = isKnownOperator(level.parameterOperator) ? Slot::data : Slot::arithmetic;
      break;
    default: break;
  }
  return flowShellStricter(slot, flagsSlot(level.parameterFlags));
}

// A pattern group in a zsh word. A trailing group after a pattern holds glob
// qualifiers, which zsh reads after expansion, so a value there can add its own:
// "e:code:" and "+name" run code for each file. Only alternatives ("a|b") are
// surely a pattern.
FlowShellSlot FlowShellPlaces::groupSlot(const std::string& group) const {
  if (!dialect(family_).qualifierGroups) return Slot::data;
  int depth = 0;
  for (char c : group) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == '|' && depth == 0) return Slot::data;
  }
  std::size_t i = group.starts_with("#q") ? 2 : 0;
  while (i < group.size()) {
    const char c = group[i];
    if (c == '+') {
      // A sign of a number after a size, link count, time or id qualifier
      // ("L+10", "mh-1"), where the value can only be that number.
      const bool sign = i > 0 && std::string_view("lLamcugdkKpPMwhs").find(group[i - 1]) != std::string_view::npos;
      if (sign && i + 1 == group.size()) return Slot::arithmetic;
      if (sign && group[i + 1] >= '0' && group[i + 1] <= '9') {
        ++i;
        continue;
      }
      ++i;
      while (i < group.size() && (flowShellIsNameChar(group[i]) || group[i] == ':')) ++i;
      if (i == group.size()) return Slot::command;  // the value names the command
      continue;
    }
    if (c != 'e') {
      ++i;
      continue;
    }
    if (i + 1 >= group.size()) return Slot::command;  // the value picks the delimiter and the code
    const char open = group[i + 1];
    const char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
    const std::size_t end = group.find(close, i + 2);
    if (end != std::string::npos) {
      i = end + 1;
      continue;
    }
    // Inside the code: a value with the delimiter would end it and add
    // qualifiers of its own, so it must be a plain name at least.
    std::string code = group.substr(i + 2);
    std::size_t at = code.size();
    if (!code.empty() && code.back() == flowShellExpansionMark) at = code.size() - 1;
    return flowShellStricter(Slot::name, reparsedSlot(code, at, Family::zsh));
  }
  return Slot::arithmetic;  // other qualifiers take numbers
}

FlowShellPlaces::Command FlowShellPlaces::resolve(const std::vector<std::string>& words, std::size_t end,
                                                  std::size_t from, std::string_view prefix,
                                                  const std::vector<bool>* splits,
                                                  const std::vector<bool>* varies) const {
  Command command;
  end = std::min(end, words.size());
  std::size_t i = from;
  while (i < end && flowShellShapeOf(words[i]).assignment) ++i;
  while (i < end) {
    // An alias stands for the first word of its body, which may be an alias
    // in turn.
    constexpr int longestChain = 8;
    std::string word = words[i];
    for (int depth = 0;; ++depth) {
      const auto alias = declarations_.aliases.find(word);
      if (alias == declarations_.aliases.end() || alias->second == word) break;
      if (depth == longestChain) {
        command.cannotRead({.reason = FlowShellUnreadReason::aliasChain, .command = placesShown(words[i])});
        command.name = word;
        command.arguments = i + 1;
        return command;
      }
      word = alias->second;
    }
    const bool maySplit = word == words[i] && (!splits || i >= splits->size() || (*splits)[i]);
    const std::optional<std::string> name = flowShellCommandName(word, maySplit);
    if (!name) {
      command.cannotRead({.reason = FlowShellUnreadReason::commandName, .command = placesShown(word)});
      command.name = word;
      command.arguments = i + 1;
      return command;
    }
    if (const FlowShellRunningProgram* running = flowShellRunningProgram(*name)) {
      // The applet the first argument names (busybox).
      if (running->form == FlowShellRunningForm::applet && i + 1 < words.size() && !isOption(words[i + 1])) {
        ++i;
        continue;
      }
      // The command that an expression runs (find -exec), when the word stands in it.
      if (running->form == FlowShellRunningForm::expression) {
        command.inExpression = true;
        command.expressionAt = i;
        std::size_t runs = 0;
        for (std::size_t j = i + 1; j < end; ++j) {
          if (running->opensCommand(words[j])) runs = j;
          else if (runs && running->closesCommand(words, j)) runs = 0;
        }
        if (runs) {
          i = runs + 1;
          continue;
        }
      }
    }
    const FlowShellProgram* program = flowShellProgram(*name, family_);
    if (!program || program->kind != FlowShellProgramKind::modifier) {
      command.name = *name;
      command.program = program;
      command.arguments = i + 1;
      return command;
    }
    const FlowShellOptionReading reading = flowShellReadOptions(*program, words, i + 1, words.size(), {});
    if (reading.unknown) {
      command.cannotRead(
          {.reason = reading.unknownComputed ? FlowShellUnreadReason::computedWord : FlowShellUnreadReason::option,
           .command = *name,
           .detail = placesShown(reading.unknownWord)});
    }
    if (reading.has(Role::listOnly)) {  // "command -v": nothing runs
      command.name = *name;
      command.program = program;
      command.arguments = i + 1;
      return command;
    }
    command.splitString = command.splitString || reading.has(Role::split);
    if (program->inputArguments) {
      command.addsInput = true;
      if (const auto* replace = reading.find(Role::replace))
        command.replace = replace->value.empty() ? std::string(program->replaceDefault) : replace->value;
    }
    // The command begins at the first operand after those the program takes
    // itself, and after assignments ("env A=1 cmd").
    std::size_t begins = words.size();
    std::size_t taken = 0;
    for (std::size_t k : reading.operands) {
      if (taken < program->operandsBefore) {
        ++taken;
        continue;
      }
      if (environmentName(words[k])) continue;
      begins = k;
      break;
    }
    // "timeout $t 5 cmd", "xargs -d$e 1 cmd": where a word up to the command
    // may be none or several, the command may begin at another word.
    if (varies && end >= begins && variesAmong(words, varies, i + 1, begins)) {
      command.cannotRead({.reason = FlowShellUnreadReason::shiftingWords, .command = *name});
      command.name = *name;
      command.arguments = begins;
      return command;
    }
    if (reading.has(Role::shellLine) && !command.shellLine) {
      command.shellLine = true;
      command.lineFrom = begins;
    }
    if (begins >= words.size()) command.startsShell = program->shellWithoutCommand || command.shellLine;
    // "time n=1": the shell's own words keep an assignment the shell's.
    if (program->shellWord && end < begins && end < words.size() && flowShellShapeOf(words[end]).assignment &&
        std::find(reading.operands.begin(), reading.operands.end(), end) != reading.operands.end()) {
      return command;
    }
    if (end < begins) {
      command.among = program;
      command.amongReading = flowShellReadOptions(*program, words, i + 1, end, prefix);
      return command;
    }
    i = begins;
  }
  return command;
}

// The place of a placeholder that stands in a word of a command, or in an
// expansion inside that word.
FlowShellSlot FlowShellPlaces::commandSlot(const FlowShellLevel& level, const std::vector<std::string>& words,
                                           const FlowShellScan& scan) const {
  if (level.redirectTarget) {
    if (level.feedsInput) return inputSlot(words, scan);
    return level.expandedAgain ? Slot::code : Slot::data;
  }
  if (level.inFileOfOutput) {
    const bool own = level.command < scan.commands.size() && &scan.commands[level.command].words == &words;
    if (runsFileAsProgram(words, level, own ? &scan.commands[level.command].varies : nullptr)) return Slot::command;
  }
  const std::string& prefix = level.prefix;
  if (level.arrayLiteral) {
    if (numeric(*level.arrayLiteral)) return Slot::arithmetic;
    if (flowShellListed(flowShellCommandVariables(), family_, *level.arrayLiteral)) {
      return Slot::command;  // each element runs
    }
    if (!prefix.empty() && prefix.front() == '[' && prefix.find(']') == std::string::npos) {
      return subscriptSlot(*level.arrayLiteral, level.sequence);
    }
    return Slot::data;
  }
  const bool own = level.command < scan.commands.size() && &scan.commands[level.command].words == &words;
  const std::vector<bool>* splits = own ? &scan.commands[level.command].splits : nullptr;
  const std::vector<bool>* varies = own ? &scan.commands[level.command].varies : nullptr;
  // zsh neither splits nor globs what a plain "$v" gives unless a flag
  // asks it to ("${=v}", "${~v}", "${(s: :)v}"; the options that make it do so change the reading
  // from where they are set, which is judged before): a word that is that
  // alone stays one word, or none for the empty value.
  std::vector<bool> zshVaries;
  if (family_ == Family::zsh && varies && level.word < varies->size() && (*varies)[level.word] &&
      level.sequence < scan.occurrences.size()) {
    const FlowShellScan::Occurrence& o = scan.occurrences[level.sequence];
    const std::string& word = words[level.word];
    const bool plainReference = o.reference && o.reference->unquoted &&
                                o.reference->form == FlowShellReference::Form::value && o.reference->flags.empty();
    if (plainReference && std::ranges::count_if(word, flowShellIsMark) == 1 &&
        word.find_first_of("*?[]{}#^~<>()|") == std::string::npos) {
      zshVaries = *varies;
      zshVaries[level.word] = false;
      varies = &zshVaries;
    }
  }
  const Target target{words,  level.word,      prefix, level.sequence, splits, level.inParameter, level.inArrayList,
                      varies, level.splitPiece};
  if (level.doubleBracket) {
    const auto begin = words.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(std::min(level.word, words.size()));
    const auto open = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), "[[");
    Command test;
    test.name = "[[";
    test.arguments = static_cast<std::size_t>(open.base() - begin);
    // What "=~" matches goes into MATCH and match (zsh) or BASH_REMATCH.
    const bool matched = target.next() == "=~" && (numeric("MATCH") || numeric("match") || numeric("BASH_REMATCH"));
    return flowShellStricter(builtinSlot(test, target), matched ? Slot::arithmetic : Slot::data);
  }
  // An alias stands for every word of its body ("alias p='printf -v'").
  std::size_t name = 0;
  while (name < words.size() && flowShellShapeOf(words[name]).assignment) ++name;
  if (name < level.word && name < words.size()) {
    if (const auto body = declarations_.aliasBodies.find(words[name]);
        body != declarations_.aliasBodies.end() && body->second.size() > 1) {
      std::vector<std::string> spliced(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(name));
      spliced.insert(spliced.end(), body->second.begin(), body->second.end());
      spliced.insert(spliced.end(), words.begin() + static_cast<std::ptrdiff_t>(name) + 1, words.end());
      const Target expanded{spliced,          level.word + body->second.size() - 1, prefix, level.sequence, nullptr,
                            level.inParameter};
      return readingsSlot(level, expanded);
    }
  }
  return readingsSlot(level, target);
}

// Where a short form may run a command inside this one, the strictest reading
// decides.
FlowShellSlot FlowShellPlaces::readingsSlot(const FlowShellLevel& level, const Target& target) const {
  Slot slot = commandSlotFrom(level, target, 0);
  for (std::size_t from : flowShellCommandStarts(target.words, target.index)) {
    slot = flowShellStricter(slot, commandSlotFrom(level, target, from));
  }
  // Text expanded again holds a parameter's word as its escapes leave it.
  if (target.inParameter && (slot == Slot::code || slot == Slot::operandCode))
    return notRead({.reason = FlowShellUnreadReason::frame});
  return slot;
}

// The place of the placeholder when the command begins at the word `from`.
FlowShellSlot FlowShellPlaces::commandSlotFrom(const FlowShellLevel& level, const Target& target,
                                               std::size_t from) const {
  const std::string& prefix = level.prefix;
  const std::vector<std::string>& words = target.words;
  const Command command = resolve(words, target.index, from, prefix, target.splits, target.varies);
  // A command line this reading cannot be sure of; the string that env -S
  // splits is a command line, and what follows it reaches a command this
  // reading does not know.
  if (command.unsure) return notRead(command.whyUnsure);
  if (command.splitString) return Slot::command;
  if (command.among) {
    // "env NAME=…" puts the value where "NAME=… command" does.
    // The program takes the word as the shell leaves it: quotes removed, and
    // any text before the "=" a name ("'BASH_FUNC_f%%=() { …; }'").
    const FlowShellWordShape shape = flowShellShapeOf(prefix);
    const FlowShellOptionReading& reading = command.amongReading;
    const auto name = shape.openSubscript ? std::nullopt : environmentName(prefix);
    if (name && !reading.unknown && !reading.option && !reading.valueOf) {
      return flowShellStricter(amongSlot(reading, *command.among), assignedValueSlot(*name, prefix));
    }
    return amongSlot(reading, *command.among);
  }
  // sudo -s: the command and its words reach a shell as one line.
  if (command.shellLine && target.index >= command.lineFrom) {
    return flowShellStricter(Slot::code, joinedLineSlot(target, command.lineFrom, Family::sh));
  }
  if (command.name.empty()) {
    const FlowShellWordShape shape = flowShellShapeOf(prefix);
    if (shape.assignment && !shape.openSubscript) {
      // Where the values are followed, the variable is followed into the
      // code; an interpreter's code that runs commands may run it.
      const Command runs = resolve(words, words.size(), from);
      const Slot forCode =
          followsInnerScripts_
              ? (interpreterRunsCommands(runs.program, words, runs.arguments, shape.name) ? Slot::command : Slot::data)
              : assignedForCodeSlot(words, from, shape.name);
      return flowShellStricter(assignmentSlot(prefix, level.sequence), forCode);
    }
    if (shape.openSubscript) return assignmentSlot(prefix, level.sequence);
    // The command's own name: the script's choice where the author wrote it,
    // the value's where a shell reads the value again or where the output of
    // a substitution that holds it becomes the name and its arguments. ksh93
    // reads the quotes of "${x-"…"}" inside double quotes as ending them, so
    // an expansion's word there is split into the name and its arguments.
    const bool split = family_ == Family::ksh93 || family_ == Family::sh;
    return depth_ > 0 || level.inSubstitution || (split && level.inParameter) ? Slot::command : Slot::data;
  }
  if (command.name == "for" || command.name == "select") {
    // The loop's variables take the words after "in" one by one.
    const auto first = words.begin() + static_cast<std::ptrdiff_t>(command.arguments);
    const auto last = words.begin() + static_cast<std::ptrdiff_t>(std::min(target.index, words.size()));
    const auto in = std::find(first, last, "in");
    if (in == last) return Slot::data;
    Slot slot = Slot::data;
    for (auto name = first; name != in; ++name) {
      slot = std::max({slot, variableSlot(*name), mayBeNumeric(*name) ? Slot::arithmetic : Slot::data});
    }
    return slot;
  }
  // A word split or globbed in find's expression becomes as many words as it
  // yields, any of which may be "-exec", "-delete" or the ";" that ends a
  // command: the words it becomes are the expression's, not data.
  if (command.inExpression && target.shiftedFrom(target.index)) return Slot::command;
  if (flowShellIsDeclaration(command.name)) return declarationSlot(command, target);
  const Slot found = command.inExpression ? expressionPathSlot(command, target) : Slot::data;
  return flowShellStricter(found, builtinSlot(command, target));
}

// A value at one of find's paths comes back as each name found there, put
// where the found word ("{}") stands in the commands the expression runs:
// it meets every place it stands in there. A path that begins with "-" is
// read as the expression, but one word cannot give a command that runs and
// the word that ends it; words a copy splits into are judged above.
FlowShellSlot FlowShellPlaces::expressionPathSlot(const Command& command, const Target& target) const {
  const std::vector<std::string>& words = target.words;
  if (command.expressionAt >= words.size()) return notRead({.reason = FlowShellUnreadReason::frame});
  const auto name = flowShellCommandName(words[command.expressionAt], true);
  const FlowShellRunningProgram* running = name ? flowShellRunningProgram(*name) : nullptr;
  if (!running || running->form != FlowShellRunningForm::expression)
    return notRead({.reason = FlowShellUnreadReason::frame});
  const FlowShellRunningProgram::Expression expression = running->expressionOf(words, command.expressionAt);
  if (std::find(expression.paths.begin(), expression.paths.end(), target.index) == expression.paths.end())
    return Slot::data;
  // Which words of each command the shell may make none or several, as it
  // read them: a quoted "[" in an inner script is no pattern.
  const auto part = [](const std::vector<bool>* all, std::size_t begin, std::size_t end) {
    std::vector<bool> some;
    if (!all) return some;
    for (std::size_t k = begin; k < end; ++k) some.push_back(k < all->size() && (*all)[k]);
    return some;
  };
  Slot slot = Slot::data;
  for (const auto& [begin, end] : expression.commands) {
    const std::vector<std::string> runs(words.begin() + static_cast<std::ptrdiff_t>(begin),
                                        words.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<bool> splits = part(target.splits, begin, end);
    const std::vector<bool> varies = part(target.varies, begin, end);
    const std::vector<bool>* splitsKnown = target.splits ? &splits : nullptr;
    const std::vector<bool>* variesKnown = target.varies ? &varies : nullptr;
    const Command runsCommand = resolve(runs, runs.size(), 0, {}, splitsKnown, variesKnown);
    slot = flowShellStricter(slot, replacedSlot(runs, 0, runsCommand, running->found, splitsKnown, variesKnown));
  }
  return slot;
}

FlowShellSlot FlowShellPlaces::assignmentSlot(const std::string& word, std::size_t sequence) const {
  const FlowShellWordShape shape = flowShellShapeOf(word);
  if (shape.openSubscript) return subscriptSlot(shape.name, sequence);
  return shape.assignment ? assignedValueSlot(shape.name, word) : Slot::data;
}

// The value of an assignment "name=…" whose word up to the placeholder is
// `word`. A variable the shell expands again later (PS4, PROMPT_COMMAND …)
// reads a substitution that its text opens before the value ("PS4='$(…'")
// as a command then.
FlowShellSlot FlowShellPlaces::assignedValueSlot(const std::string& name, const std::string& word) const {
  const Slot slot = variableSlot(name);
  const std::size_t eq = word.find('=');
  const std::string text = eq == std::string::npos ? std::string() : word.substr(eq + 1);
  if (slot == Slot::code && (text.find("$(") != std::string::npos || text.find('`') != std::string::npos)) {
    return Slot::command;
  }
  return slot;
}

FlowShellSlot FlowShellPlaces::declarationSlot(const Command& command, const Target& target) const {
  const FlowShellWordShape shape = flowShellShapeOf(target.prefix);
  if (shape.openSubscript) return subscriptSlot(shape.name, target.sequence);
  const std::string previous = target.previous(command.arguments);
  if (!shape.assignment && isOption(previous) && !isOption(target.prefix) && numberOptionFamilies.has(family_) &&
      numberOptions.find(previous.back()) != std::string_view::npos) {
    return Slot::arithmetic;
  }
  if (!shape.assignment) return isOption(target.prefix) ? Slot::data : Slot::name;
  // An integer's value is evaluated; a name reference's value names the
  // variable it refers to, whatever that variable is.
  FlowShellAttributes attributes(command.name);
  bool compound = false;  // ksh93 reads a compound variable's value as assignments
  for (std::size_t k = command.arguments; k < target.index && k < target.words.size(); ++k) {
    if (!isOption(target.words[k])) continue;
    attributes.addOption(target.words[k]);
    compound = compound || target.words[k].find('C') != std::string::npos;
  }
  if (attributes.numeric() || (compound && shellfamilies::ksh93.has(family_))) return Slot::arithmetic;
  if (attributes.reference()) return Slot::name;
  // bash reads a value that begins "(" and ends ")" given to an array by a
  // declaration as a compound assignment, whose words it expands again
  // ("declare -a a=$v" with "($(cmd))" runs cmd).
  // A quoted "name=(…)" too: bash reads the list again ("declare -a "l=($v)"").
  const std::size_t eq = target.prefix.find('=');
  const bool valueBegins = target.prefix.back() == '=' || target.prefix.compare(eq + 1, 1, "(") == 0;
  const FlowShellDeclarationCommand* row = flowShellDeclarationCommand(command.name);
  const bool array = attributes.array() || (row && row->listsValues && declarations_.isArray(shape.name));
  if (shellfamilies::bash.has(family_) && valueBegins && array && !target.inArrayList) {
    return flowShellStricter(Slot::code, assignedValueSlot(shape.name, target.prefix));
  }
  return assignedValueSlot(shape.name, target.prefix);
}

FlowShellSlot FlowShellPlaces::builtinSlot(const Command& command, const Target& target) const {
  if (const FlowShellProgram* program = command.program) {
    switch (program->kind) {
      case FlowShellProgramKind::shell:
      case FlowShellProgramKind::runner: {
        const bool shell = program->kind == FlowShellProgramKind::shell;
        const Slot own = shell ? shellSlot(*program, command, target) : runnerSlot(*program, command, target);
        const FlowShellOptionReading r =
            flowShellReadOptions(*program, target.words, command.arguments, target.index, target.prefix, shell);
        return flowShellStricter(own, optionPlaceSlot(*program, r));
      }
      case FlowShellProgramKind::interpreter: {
        // Another language's program text runs the value as that language's
        // code, which can start any command.
        const FlowShellOptionReading r =
            flowShellReadOptions(*program, target.words, command.arguments, target.index, target.prefix);
        if (r.unknown || r.option) return optionsNotRead(r, program->name);
        if (target.optionsShifted(command.arguments, r.operands.empty() ? target.index : r.operands.front()))
          return notRead({.reason = FlowShellUnreadReason::shiftingWords, .command = std::string(program->name)});
        // Code that runs commands may run whatever it is given.
        if (interpreterRunsCommands(program, target.words, command.arguments)) return Slot::command;
        if (r.valueOf) return valueRoleSlot(r.valueOf->role);
        const bool given = r.has(Role::code) || r.has(Role::programFile) || r.has(Role::module);
        const bool first = r.operand == 1 || (r.operand > 1 && target.shiftedFrom(command.arguments, false));
        if (program->programOperand && first && !given) return Slot::command;
        Slot slot = optionPlaceSlot(*program, r);
        // The files a loop around the program, or its "<>", opens by
        // two-argument open; a script file named first is no such file.
        const FlowShellOptionReading whole =
            flowShellReadOptions(*program, target.words, command.arguments, target.words.size(), {});
        const bool script = !given && r.operand == 1;
        if (r.operand > 0 && !script &&
            (whole.has(Role::opensOperands) ||
             flowShellCodeOpensOperands(program->row, programText(*program, whole, target.words)))) {
          // The word's own text around the value opens the name too: a mode
          // or "|" it writes takes the value into a command.
          const std::string word = target.word();
          const std::string rest = word.size() > target.prefix.size() ? word.substr(target.prefix.size() + 1) : "";
          const std::string_view modes = "<>+|- \t\n";
          if ((!target.prefix.empty() && modes.find(target.prefix.front()) != std::string_view::npos) ||
              (!rest.empty() && (rest.back() == '|' || rest.back() == ' ' || rest.back() == '\t'))) {
            return Slot::command;
          }
          if (target.prefix.empty() || rest.empty()) slot = flowShellStricter(slot, Slot::plainFile);
        }
        return slot;
      }
      case FlowShellProgramKind::tool: return toolSlot(*program, command, target);
      case FlowShellProgramKind::modifier: break;  // its own words, where it runs nothing ("command -v")
    }
  }

  std::vector<const FlowShellBuiltinRule*> applicable;
  std::string valueOptions;  // the option letters that take a value
  for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
    if (rule.command != command.name || !rule.families.has(family_)) continue;
    applicable.push_back(&rule);
    if (rule.argument == Argument::optionValue) valueOptions += rule.options;
  }
  // No rule speaks of the words: what the builtin stores them into still may.
  if (applicable.empty()) return storedSlot(command, target, valueOptions);

  const Arguments a = Arguments::of(target, command.arguments, valueOptions);
  const std::string previous = target.previous(command.arguments);
  const std::string next = target.next();
  const bool operand = a.operand > 0;
  // A word before it that may be none or several, or begin with "-" ("$z-g"),
  // leaves the options read there unsure: every rule may speak of it.
  // "[[" neither splits nor globs where it is a test, and runs nothing where
  // it is none.
  const bool optionsUnsure =
      command.name != "[[" && target.optionsShifted(command.arguments, a.optionsLast(target.index));

  Slot slot = Slot::data;
  for (const FlowShellBuiltinRule* rule : applicable) {
    if (!optionsUnsure && rule->needs && a.flags.find(rule->needs) == std::string::npos) continue;
    if (!optionsUnsure && a.flags.find_first_of(rule->unless) != std::string::npos) continue;
    bool matches = false;
    std::size_t codeFrom = target.index;  // where code joined from words begins
    switch (rule->argument) {
      // Code read now takes a word that looks like an option as code too
      // (dash's eval reads "-x" as a command).
      case Argument::operands: matches = operand || (rule->reading == Reading::now && a.option); break;
      // A word before it that may be none moves it nearer the first; one that
      // may be several (the value's own word too) farther.
      case Argument::firstOperand:
        matches = a.operand == 1 || (operand && target.shiftedFrom(command.arguments, false));
        break;
      case Argument::secondOperand:
        matches = a.operand == 2 || (operand && target.shiftedFrom(command.arguments));
        break;
      case Argument::laterOperands:
        matches = a.operand >= 3 || (operand && target.shiftedFrom(command.arguments));
        break;
      case Argument::optionValue: matches = a.valueOf && rule->options.find(a.valueOf) != std::string_view::npos; break;
      case Argument::valueAfterOperand:
        matches = isOption(previous) && rule->options.find(previous.back()) != std::string_view::npos;
        break;
      case Argument::comparison: matches = isArithmeticOperator(previous) || isArithmeticOperator(next); break;
      case Argument::unaryOperand:
        matches = previous.size() == 2 && previous.front() == '-' &&
                  rule->options.find(previous.back()) != std::string_view::npos;
        break;
      case Argument::storedValues: {
        const char option = rule->options.front();
        matches = operand && a.values.contains(option) && mayBeNumeric(a.values.at(option));
        break;
      }
      case Argument::numericConversion:
        matches = a.operand > 1 &&
                  readsNumber(target.words[a.operands.front()], a.operand - 2, target.shiftedFrom(command.arguments));
        break;
      case Argument::formatConversion:
        matches = operand && a.values.contains('f') &&
                  readsNumber(a.values.at('f'), a.operand - 1, target.shiftedFrom(command.arguments));
        break;
      case Argument::afterFirstOperand:
        matches = a.operand >= 2;
        if (matches) codeFrom = a.operands.front() + 1;
        break;
      case Argument::scheduledCommand: {
        // The time may begin with "+", which is no option here.
        std::size_t time = command.arguments;
        while (time < target.index && target.words[time].size() > 1 && target.words[time].front() == '-') ++time;
        matches = target.index > time;
        codeFrom = time + 1;
        break;
      }
      case Argument::regexElement:
        // After the two names and the string to parse. A value that begins
        // the element may make it a guard or an action itself.
        matches = a.operand >= 4;
        if (matches && target.prefix.empty()) {
          slot = Slot::command;
          matches = false;
        }
        matches = matches && (target.prefix.front() == '-' || target.prefix.front() == '{');
        break;
      case Argument::formatSpecs: {
        if (a.operand < 2) break;
        const std::string& format = target.words[a.operands.front()];
        matches = format.find_first_of(std::string{'(', flowShellExpansionMark, flowShellPlaceholderMark}) !=
                  std::string::npos;
        break;
      }
    }
    if (!matches && !optionsUnsure) continue;
    Slot ruleSlot = rule->slot;
    if (rule->slot == Slot::code && rule->reading != Reading::expanded) {
      const Family shell = rule->reading == Reading::zsh ? Family::zsh : family_;
      // The code that is read again, and where the value stands in it: eval
      // joins its operands with blanks, zstyle -e the strings after the style;
      // alias reads what follows "=".
      std::string code;
      std::size_t at = 0;
      if (rule->argument == Argument::regexElement) {
        // "-guard" runs what follows the "-", "{action}" what stands between the braces.
        code = target.word().substr(1);
        if (target.prefix.front() == '{' && !code.empty() && code.back() == '}') code.pop_back();
        at = target.prefix.size() - 1;
      } else if (rule->argument == Argument::operands || rule->argument == Argument::laterOperands ||
                 rule->argument == Argument::afterFirstOperand || rule->argument == Argument::scheduledCommand) {
        std::size_t from = codeFrom;
        if (rule->argument == Argument::operands && !a.operands.empty()) from = a.operands.front();
        if (rule->argument == Argument::laterOperands && a.operands.size() >= 2) from = a.operands[1] + 1;
        for (std::size_t k = from; k < target.words.size() || k == target.index; ++k) {
          if (k > from) code += ' ';
          if (k == target.index) at = code.size() + target.prefix.size();
          std::string word = k == target.index ? target.word() : target.words[k];
          // The value's own first piece is the value's text, judged as such.
          if (target.splitPiece && k + 1 == target.index) std::ranges::replace_if(word, flowShellIsMark, 'x');
          code += word;
          if (k >= target.words.size()) break;
        }
      } else {
        code = target.word().substr(a.valueAt);
        at = target.prefix.size() - a.valueAt;
      }
      if (rule->reading == Reading::aliasBody) {
        const std::size_t eq = target.prefix.find('=');
        if (eq == std::string::npos) {
          ruleSlot = Slot::code;  // a name to show, unless the value brings its own "="
        } else {
          ruleSlot = rereadSlot(target, target.word().substr(eq + 1), target.prefix.size() - eq - 1, shell);
        }
      } else {
        ruleSlot = rereadSlot(target, code, at, shell);
      }
    }
    slot = flowShellStricter(slot, ruleSlot);
  }
  // A name with a subscript: the subscript is evaluated.
  if (slot == Slot::name) {
    const FlowShellWordShape shape = flowShellShapeOf(target.prefix);
    if (shape.openSubscript) return flowShellStricter(slot, subscriptSlot(shape.name, target.sequence));
  }
  return flowShellStricter(slot, storedSlot(command, target, valueOptions));
}

// A value that a builtin stores into a variable (getopts' OPTARG, zformat's
// and strftime's result): arithmetic where that variable is numeric.
FlowShellSlot FlowShellPlaces::storedSlot(const Command& command, const Target& target,
                                          const std::string& valueOptions) const {
  Slot slot = Slot::data;
  for (const FlowShellAssigningBuiltin& row : flowShellAssigningBuiltins()) {
    if (row.fromInput || row.command != command.name || !row.families.has(family_)) continue;
    const Arguments a = Arguments::of(target, command.arguments, valueOptions + std::string(row.nameOptions));
    if (a.operand < row.storedFrom) continue;
    std::vector<std::string> names;
    for (char option : row.nameOptions) {
      if (a.values.contains(option)) names.push_back(a.values.at(option));
    }
    if (names.empty() || row.alwaysDefault)
      flowShellForEachWord(row.defaultNames, [&](std::string_view n) { names.emplace_back(n); });
    if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return mayBeNumeric(n); })) {
      slot = Slot::arithmetic;
    }
  }
  return slot;
}

// A shell started by the script runs the first operand after -c; the
// operands after it are the positional parameters that script may run.
FlowShellSlot FlowShellPlaces::shellSlot(const FlowShellProgram& shell, const Command& command,
                                         const Target& target) const {
  const FlowShellOptionReading r =
      flowShellReadOptions(shell, target.words, command.arguments, target.index, target.prefix, true);
  // "sh $a -c …": a word that may be none or several up to the script moves it.
  if (target.optionsShifted(command.arguments, r.operands.empty() ? target.index : r.operands.front()))
    return notRead({.reason = FlowShellUnreadReason::shiftingWords, .command = std::string(shell.name)});
  if (r.unknown || r.option) return optionsNotRead(r, shell.name);
  // An option's value: a shell option or a start-up file is the value's
  // choice of how the shell reads or what it runs.
  if (r.valueOf) return valueRoleSlot(r.valueOf->role);
  if (r.operand == 0 || !r.has(Role::script)) return Slot::data;
  if (r.operand == 1) return rereadSlot(target, target.word(), target.prefix.size(), shell.family);
  const std::string& code = target.words[r.operands.front()];
  if (followsInnerScripts_ && !flowShellHasMark(code)) return Slot::data;  // the script is checked as a script
  return positionalSlot(code, shell.family);
}

// A value given to a program that hands a command line to a shell (su -c,
// ssh host cmd …): read as that shell, of unknown make, reads the line.
// The words of a program that does its own work while some of its options
// run a command (tar, rsync, git and its subcommands).
FlowShellSlot FlowShellPlaces::toolSlot(const FlowShellProgram& tool, const Command& command,
                                        const Target& target) const {
  const std::string& prefix = target.prefix;
  const FlowShellProgram* program = &tool;
  std::size_t first = command.arguments;
  FlowShellOptionReading r = flowShellReadOptions(tool, target.words, first, target.index, prefix);
  if (tool.subcommands && !r.unknown && !r.option && !r.ended && !r.valueOf && r.operand != 1 && !r.operands.empty()) {
    // Past the subcommand's name, its own options are read.
    const std::string& name = target.words[r.operands.front()];
    using Reason = FlowShellUnreadReason;
    if (flowShellHasMark(name)) return notRead({.reason = Reason::computedWord, .command = std::string(tool.name)});
    if (target.optionsShifted(first, r.operands.front()))
      return notRead({.reason = Reason::shiftingWords, .command = std::string(tool.name)});
    program = flowShellSubcommand(tool, name);
    if (!program || program->wordsUnread)
      return notRead({.reason = Reason::subcommand, .command = std::string(tool.name) + " " + name});
    first = r.operands.front() + 1;
    r = flowShellReadOptions(*program, target.words, first, target.index, prefix);
  }
  const std::string shownName =
      program == &tool ? std::string(tool.name) : std::string(tool.name) + " " + std::string(program->name);
  if (r.unknown || r.option) return optionsNotRead(r, shownName);
  // A word before it that may be none or several moves it to another
  // option's value.
  if (target.optionsShifted(first, target.index))
    return notRead({.reason = FlowShellUnreadReason::shiftingWords, .command = shownName});
  if (!r.valueOf) return optionPlaceSlot(*program, r);
  const std::string value = prefix.substr(std::min(r.valueAt, prefix.size()));
  switch (r.valueOf->role) {
    case Role::command: {
      const std::string word = target.word();
      return rereadSlot(target, word.substr(r.valueAt), prefix.size() - r.valueAt, Family::sh);
    }
    case Role::setting:
      // "-c user.name=…": the name written before the value decides.
      return flowShellDataSetting(*program, value) ? Slot::data : Slot::command;
    case Role::remoteFile: {
      // A ":" or "/" written before the value decides where the file is.
      if (value.find_first_of(":/") != std::string::npos) return Slot::data;
      const FlowShellOptionReading whole = flowShellReadOptions(*program, target.words, first, target.words.size(), {});
      return whole.has(Role::localFiles) ? Slot::data : Slot::localFile;
    }
    default: return valueRoleSlot(r.valueOf->role);
  }
}

FlowShellSlot FlowShellPlaces::runnerSlot(const FlowShellProgram& runner, const Command& command,
                                          const Target& target) const {
  const std::string& prefix = target.prefix;
  const FlowShellOptionReading r = flowShellReadOptions(runner, target.words, command.arguments, target.index, prefix);
  // A line this reading cannot follow, or a value that writes the option itself.
  if (r.unknown || r.option) return optionsNotRead(r, runner.name);
  if (target.optionsShifted(command.arguments, r.operands.size() > runner.operandsBefore
                                                   ? r.operands[runner.operandsBefore]
                                                   : target.index))
    return notRead({.reason = FlowShellUnreadReason::shiftingWords, .command = std::string(runner.name)});
  if (r.valueOf) {
    if (r.valueOf->role != Role::command) return valueRoleSlot(r.valueOf->role);
    const std::string word = target.word();
    return rereadSlot(target, word.substr(r.valueAt), prefix.size() - r.valueAt, Family::sh);
  }
  if (r.operand <= runner.operandsBefore) return Slot::data;  // the user, the host, the lock file
  const std::size_t from = r.operands.size() > runner.operandsBefore ? r.operands[runner.operandsBefore] : target.index;
  if (const auto* line = r.find(Role::command)) {
    // "su user -c cmd arg0 arg1": the arguments after the user are the
    // positional parameters of the line; elsewhere they are its files.
    if (!runner.shellArguments || (followsInnerScripts_ && !flowShellHasMark(line->value))) return Slot::data;
    return positionalSlot(line->value, Family::sh);
  }
  if (runner.shellArguments) {
    // After the user, the words are the user's shell's own arguments.
    const FlowShellProgram& unknown = flowShellUnknownShell();
    std::vector<std::string> spliced{std::string(unknown.name)};
    spliced.insert(spliced.end(), target.words.begin() + static_cast<std::ptrdiff_t>(from), target.words.end());
    const Target inShell{spliced, target.index - from + 1, prefix, target.sequence};
    Command shell;
    shell.name = unknown.name;
    shell.program = &unknown;
    shell.arguments = 1;
    return builtinSlot(shell, inShell);
  }
  if (runner.direct) {
    // flock FILE cmd …: the operands run as a command of their own.
    std::vector<std::string> words(target.words.begin() + static_cast<std::ptrdiff_t>(from), target.words.end());
    FlowShellLevel level;
    level.word = target.index - from;
    level.prefix = prefix;
    level.sequence = target.sequence;
    return readingsSlot(level, Target{words, level.word, level.prefix, level.sequence});
  }
  if (!runner.joinsOperands) return Slot::data;
  return joinedLineSlot(target, from, Family::sh);
}

// The words of a command from `from` on joined with blanks, as the line a
// shell reads: the place of the target's value in it.
FlowShellSlot FlowShellPlaces::joinedLineSlot(const Target& target, std::size_t from, FlowShellFamily shell) const {
  std::string code;
  std::size_t at = 0;
  for (std::size_t k = from; k < target.words.size() || k == target.index; ++k) {
    if (k > from) code += ' ';
    if (k == target.index) at = code.size() + target.prefix.size();
    code += k == target.index ? target.word() : target.words[k];
    if (k >= target.words.size()) break;
  }
  return rereadSlot(target, code, at, shell);
}

// Code that a shell reads again, with the value at `at`. A value inside a
// parameter expansion's word stands among that word's own text (quotes and
// backquotes that its escapes leave), which the command's words do not keep.
FlowShellSlot FlowShellPlaces::rereadSlot(const Target& target, const std::string& code, std::size_t at,
                                          FlowShellFamily shell) const {
  if (target.inParameter) return notRead({.reason = FlowShellUnreadReason::frame});
  return reparsedSlot(code, at, shell);
}

// The place of a positional parameter of the script `code` that a shell runs:
// wherever the script expands one, "$0" to "$9", "${n}", "$@" or "$*" (which
// of them is this value after a "shift" is not followed: any may be).
FlowShellSlot FlowShellPlaces::positionalSlot(const std::string& code, FlowShellFamily shell) const {
  return referencesSlot(code, shell, {});
}

// The place of the variable `name` (a positional parameter when empty) in the
// code `code` that a shell runs: wherever the code expands it as "$name" or
// "${name}". Any other use of it ("${name:-…}", "${!name}", zsh's "${(e)name}"
// and "$argv") may evaluate it, and so may a positional parameter that is not
// quoted, or that a loop or getopts reads without naming it ("for a; do").
FlowShellSlot FlowShellPlaces::referencesSlot(const std::string& text, FlowShellFamily shell,
                                              std::string_view name) const {
  // "$\⏎x" is "$x" to the shell; joining lines inside its quotes too only
  // finds more references.
  const std::string code = flowShellJoinedLines(text);
  using Reason = FlowShellUnreadReason;
  if (flowShellHasMark(code)) return notRead({.reason = Reason::computedCode});
  const bool positional = name.empty();
  if (positional && readsPositionalImplicitly(code, shell))
    return notRead({.reason = Reason::parameterUse, .detail = "for"});
  Slot slot = Slot::data;
  for (std::size_t at = code.find('$'); at != std::string::npos; at = code.find('$', at + 1)) {
    const std::optional<std::size_t> end = plainReference(code, at, name, positional);
    // A use this reading cannot follow.
    if (!end) return notRead({.reason = Reason::parameterUse, .detail = code.substr(at, code.find('}', at) - at + 1)});
    if (*end == at) continue;  // not this variable
    const std::string rest = code.substr(0, at) + code.substr(*end);
    if (positional && !quotedAt(rest, at, shell))
      return notRead({.reason = Reason::parameterUse, .detail = code.substr(at, *end - at)});
    slot = flowShellStricter(slot, reparsedSlot(rest, at, shell, false));
  }
  return slot;
}

bool FlowShellPlaces::interpreterRunsCommands(const FlowShellProgram* program, const std::vector<std::string>& words,
                                              std::size_t arguments, std::string_view variable) {
  if (!program || program->kind != FlowShellProgramKind::interpreter) return false;
  const FlowShellOptionReading whole = flowShellReadOptions(*program, words, arguments, words.size(), {});
  const std::string code = programText(*program, whole, words);
  return flowShellCodeRunsCommands(program->row, code) && (variable.empty() || flowShellCodeNames(code, variable));
}

// A value assigned to `name` right before the command `words` (from `from`)
// that reads code holding "$name": eval, or a shell's "-c" script, which gets
// the variable in its environment ("x=… eval '$x'").
FlowShellSlot FlowShellPlaces::assignedForCodeSlot(const std::vector<std::string>& words, std::size_t from,
                                                   const std::string& name) const {
  const Command runs = resolve(words, words.size(), from);
  if (runs.unsure) return notRead(runs.whyUnsure);  // a command this reading does not know may read it as code
  if (runs.name.empty()) return Slot::data;
  if (flowShellBuiltinRule(family_, runs.name, Reading::now)) {
    std::size_t k = runs.arguments;
    if (k < words.size() && words[k] == "--") ++k;
    std::string code;
    for (; k < words.size(); ++k) code += (code.empty() ? "" : " ") + words[k];
    return referencesSlot(code, family_, name);
  }
  if (interpreterRunsCommands(runs.program, words, runs.arguments, name)) return Slot::command;
  if (runs.program && runs.program->kind == FlowShellProgramKind::shell) {
    const FlowShellOptionReading r = flowShellReadOptions(*runs.program, words, runs.arguments, words.size(), {}, true);
    if (!r.has(Role::script) || r.operands.empty()) return Slot::data;
    return referencesSlot(words[r.operands.front()], runs.program->family, name);
  }
  return Slot::data;
}

// Whether the code reads its positional parameters without naming them: a
// "for" or "select" loop without "in", and a builtin that reads them without
// operands of its own (getopts).
bool FlowShellPlaces::readsPositionalImplicitly(const std::string& code, FlowShellFamily shell) {
  FlowShellLexer lexer(
      code, dialect(shell), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
      [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
  const FlowShellScan scan = lexer.scan();
  return std::any_of(scan.commands.begin(), scan.commands.end(), [shell](const FlowShellCommand& command) {
    const auto& words = command.words;
    if (words.empty()) return false;
    if (words.front() == "for" || words.front() == "select") {
      return std::find(words.begin(), words.end(), "in") == words.end() &&
             std::none_of(words.begin(), words.end(), [](const std::string& w) { return w.starts_with('('); });
    }
    return positionalReader(shell, words.front(), words.size() - 1) != nullptr;
  });
}

std::vector<std::string> FlowShellPlaces::positionalInto(const std::vector<std::string>& words) const {
  std::vector<std::string> names;
  const Command running = resolve(words, words.size());
  if (running.unsure || running.arguments > words.size()) return names;
  if (const FlowShellAssigningBuiltin* row = positionalReader(family_, running.name, words.size() - running.arguments))
    flowShellForEachWord(row->defaultNames, [&](std::string_view n) { names.emplace_back(n); });
  return names;
}

// Whether the text at `at` of `code` stands inside double quotes (or an
// unquoted here-document), where an expansion is one word.
bool FlowShellPlaces::quotedAt(const std::string& code, std::size_t at, FlowShellFamily shell) {
  static constexpr std::string_view sentinel = "{{value}}";
  const std::string text = code.substr(0, at) + std::string(sentinel) + code.substr(at);
  FlowShellLexer lexer(
      text, dialect(shell), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
      [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
  const FlowShellScan scan = lexer.scan();
  const auto found =
      std::find_if(scan.occurrences.begin(), scan.occurrences.end(),
                   [&](const FlowShellScan::Occurrence& o) { return o.isPlaceholder() && o.placeholder.begin == at; });
  if (found == scan.occurrences.end()) return false;
  const FlowShellFrame innermost = found->place.innermost;
  return innermost == FlowShellFrame::doubleQuote || innermost == FlowShellFrame::hereBody ||
         innermost == FlowShellFrame::singleQuote || innermost == FlowShellFrame::ansiQuote ||
         (innermost == FlowShellFrame::parameter && found->place.quotedParameter);
}

FlowShellSlot FlowShellPlaces::reparsedSlot(const std::string& code, std::size_t at, FlowShellFamily shell,
                                            bool asText) const {
  if (depth_ + 1 >= flowShellDeepestReading) return notRead({.reason = FlowShellUnreadReason::readingDepth});
  // Code that the script's own shell reads again may name an alias that the
  // reading cannot follow through words computed at run time ("eval "$c …"").
  if (shell == family_ && declarations_.opaqueAliasesPossible()) return Slot::command;
  // What an expansion before the value leaves in the code is code too: it may
  // be nothing, or end the command, so the value may stand anywhere ("eval
  // $z VALUE" with z empty runs it). One against its end may continue it.
  if (flowShellHasMark(std::string_view(code).substr(0, at)))
    return notRead({.reason = FlowShellUnreadReason::computedCode});
  for (std::size_t k = std::min(at + 1, code.size()); k < code.size() && !flowShellEndsWord(code[k]); ++k) {
    if (flowShellIsMark(code[k])) return notRead({.reason = FlowShellUnreadReason::computedCode});
  }
  static constexpr std::string_view sentinel = "{{value}}";
  std::string text;
  std::size_t sentinelAt = std::string::npos;
  for (std::size_t k = 0; k <= code.size(); ++k) {
    if (k == at) {
      sentinelAt = text.size();
      text += sentinel;
      if (k < code.size() && flowShellIsMark(code[k])) continue;
    }
    if (k == code.size()) break;
    // Other values and expansions are text of some kind: a word's letters.
    const char c = code[k];
    text += flowShellIsMark(c) ? 'x' : c;
  }
  FlowShellLexer lexer(
      text, dialect(shell), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
      [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
  const FlowShellScan scan = lexer.scan();
  const auto found = std::find_if(
      scan.occurrences.begin(), scan.occurrences.end(),
      [&](const FlowShellScan::Occurrence& o) { return o.isPlaceholder() && o.placeholder.begin == sentinelAt; });
  if (found == scan.occurrences.end()) return notRead({.reason = FlowShellUnreadReason::frame});
  // Eval and trap run in the script's own shell, with its declarations; a shell
  // started anew knows only what the code declares.
  // Associative arrays of the script are not carried over: whether their
  // declaration has run where the code runs is not sure.
  FlowShellDeclarations declarations = FlowShellDeclarations::of(scan, shell);
  if (shell == family_) {
    declarations.numeric.insert(declarations_.numeric.begin(), declarations_.numeric.end());
    declarations.arrays.insert(declarations_.arrays.begin(), declarations_.arrays.end());
    declarations.anyNumeric = declarations.anyNumeric || declarations_.anyNumeric;
    declarations.aliases.insert(declarations_.aliases.begin(), declarations_.aliases.end());
    declarations.aliasBodies.insert(declarations_.aliasBodies.begin(), declarations_.aliasBodies.end());
  }
  FlowShellPlaces nested(shell, declarations, depth_ + 1);
  nested.explaining_ = explaining_;
  Slot slot = nested.slotOf(found->place, scan);
  if (!asText) return slot;
  slot = flowShellStricter(Slot::code, slot);
  // Unquoted there, the value's blanks split it into words, and after an
  // assignment that stands before the command ("x=… cmd") the next word is the
  // command's name: only one word stays an assignment.
  const FlowShellPlace& place = found->place;
  const bool unquoted = place.innermost == FlowShellFrame::command || place.innermost == FlowShellFrame::paren ||
                        place.innermost == FlowShellFrame::backtick;
  if (unquoted && !place.levels.empty() && place.levels.front().frame == place.innermost) {
    const FlowShellLevel& level = place.levels.front();
    const auto& words =
        level.command < scan.commands.size() ? scan.commands[level.command].words : std::vector<std::string>();
    if (flowShellShapeOf(level.prefix).assignment && nested.resolve(words, level.word).name.empty()) {
      slot = flowShellStricter(slot, Slot::name);
    }
  }
  return slot;
}

// What the command `words` makes of its standard input: a shell or another
// language reading its program there runs it, a read into a numeric variable
// evaluates it as arithmetic, ksh93's "read -C" reads it as a compound
// assignment, running the substitutions in it, xargs makes it arguments of
// the command it runs, and a shell's "-c" script hands it to its own commands.
// Input given to a compound command ("done <<EOF", "} < <(cmd)") reaches
// whatever reads inside it: any such reader of the script counts. Where a
// command may begin inside `words` ("[[ … ]] then cmd"), each reading counts.
FlowShellSlot FlowShellPlaces::inputSlot(const std::vector<std::string>& words, const FlowShellScan& scan) const {
  Slot slot = inputSlotFrom(words, scan);
  for (std::size_t from : flowShellCommandStarts(words, words.size())) {
    if (from >= words.size()) continue;
    slot = flowShellStricter(
        slot,
        inputSlotFrom(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(from), words.end()), scan));
  }
  return slot;
}

FlowShellSlot FlowShellPlaces::inputSlotFrom(const std::vector<std::string>& words, const FlowShellScan& scan) const {
  if (const Slot script = scriptFromInputSlot(words); script != Slot::data) return script;
  auto reads = [&](const std::vector<std::string>& command) {
    const Command c = resolve(command, command.size());
    if (c.unsure) return notRead(c.whyUnsure);
    if (c.addsInput) {
      // The words as the script wrote them: a quoted "[" is no pattern.
      const auto scanned = std::ranges::find_if(scan.commands, [&](const auto& sc) { return &sc.words == &command; });
      return xargsInputSlot(command, c, scanned == scan.commands.end() ? nullptr : &*scanned);
    }
    if (c.program && c.program->kind == FlowShellProgramKind::shell) return shellInputSlot(command, c);
    if (interpreterRunsCommands(c.program, command, c.arguments)) return Slot::command;
    const auto first = command.begin() + static_cast<std::ptrdiff_t>(std::min(c.arguments, command.size()));
    // What a builtin reads from its input goes into the variables its words
    // name, or those it stores into without one (REPLY, MAPFILE); with some
    // options it reads more than text (read -C).
    Slot slot = Slot::data;
    for (const FlowShellInputRule& rule : flowShellInputRules()) {
      if (rule.command != c.name || !rule.families.has(family_)) continue;
      const auto given = [&](const std::string& word) {
        return word.size() > 1 && word.front() == '-' && word.find_first_of(rule.options) != std::string::npos;
      };
      if (std::any_of(first, command.end(), given)) slot = flowShellStricter(slot, rule.slot);
    }
    for (const FlowShellAssigningBuiltin& row : flowShellAssigningBuiltins()) {
      if (!row.fromInput || row.command != c.name || !row.families.has(family_)) continue;
      std::vector<std::string> names;
      for (auto word = first; word != command.end(); ++word) {
        if (!isOption(*word)) names.push_back(*word);
        else if (word + 1 != command.end()) names.push_back(*(word + 1));
      }
      const bool named = std::any_of(first, command.end(), [](const std::string& w) { return !isOption(w); });
      if (!named || row.alwaysDefault)
        flowShellForEachWord(row.defaultNames, [&](std::string_view n) { names.emplace_back(n); });
      if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return mayBeNumeric(n); })) {
        slot = flowShellStricter(slot, Slot::arithmetic);
      }
    }
    return slot;
  };
  const Command c = resolve(words, words.size());
  // A function of the script gives its input to the commands of its body.
  Slot body = Slot::data;
  bool function = false;
  for (const FlowShellFunction& f : scan.functions) {
    if (f.name.empty() || f.name != c.name) continue;
    function = true;
    // A function that its own body calls is read once.
    if (std::find(followedFunctions_.begin(), followedFunctions_.end(), f.name) != followedFunctions_.end()) continue;
    followedFunctions_.push_back(f.name);
    for (std::size_t k = f.first; k <= f.last && k < scan.commands.size(); ++k) {
      if (scan.commands[k].arrayLiteral || scan.commands[k].words == words) continue;
      body = std::max({body, scriptFromInputSlot(scan.commands[k].words), inputSlotFrom(scan.commands[k].words, scan),
                       substitutionsInputSlot(k, scan)});
    }
    followedFunctions_.pop_back();
  }
  if (function) return body;
  if (!c.name.empty() || c.unsure) return reads(words);
  Slot slot = Slot::data;
  for (std::size_t k = 0; k < scan.commands.size(); ++k) {
    if (scan.commands[k].arrayLiteral) continue;
    const auto& command = scan.commands[k].words;
    slot = std::max(
        {slot, flowShellStricter(scriptFromInputSlot(command), reads(command)), substitutionsInputSlot(k, scan)});
  }
  return slot;
}

// Input that reaches the command `index` itself (a stage of a pipeline, a
// command inside a compound command given input), not only through its
// redirections, reaches the command substitutions in its words too, whose
// output stands there: judged as a value at the place of each expansion of
// the command ("echo … | eval "$(cat)"").
FlowShellSlot FlowShellPlaces::substitutionsInputSlot(std::size_t index, const FlowShellScan& scan) const {
  if (index >= scan.commands.size() || !scan.commands[index].substitutes) return Slot::data;
  const auto& words = scan.commands[index].words;
  Slot slot = Slot::data;
  for (std::size_t k = 0; k < words.size(); ++k) {
    for (std::size_t at = words[k].find(flowShellExpansionMark); at != std::string::npos;
         at = words[k].find(flowShellExpansionMark, at + 1)) {
      FlowShellLevel level;
      level.word = k;
      level.prefix = words[k].substr(0, at);
      level.inSubstitution = true;
      slot = flowShellStricter(slot, readingsSlot(level, Target{words, k, level.prefix, 0}));
    }
  }
  return slot;
}

// What the commands that the output of the command `index` is given to ("|")
// make of it, the strictest stage deciding.
FlowShellSlot FlowShellPlaces::pipedSlot(std::size_t index, const FlowShellScan& scan) const {
  Slot slot = Slot::data;
  // A coprocess's output may be read by any command after it.
  if (index < scan.commands.size() && scan.commands[index].coprocess) slot = inputSlotFrom({}, scan);
  std::vector<bool> seen(scan.commands.size());
  std::vector<std::size_t> due =
      index < scan.commands.size() ? scan.commands[index].pipedInto : std::vector<std::size_t>();
  // What it writes to another descriptor may reach whatever the script opened there.
  if (writesToDescriptor(index, scan))
    due.insert(due.end(), scan.descriptorReaders.begin(), scan.descriptorReaders.end());
  while (!due.empty()) {
    const std::size_t next = due.back();
    due.pop_back();
    if (next >= scan.commands.size() || seen[next]) continue;
    seen[next] = true;
    const FlowShellCommand& reader = scan.commands[next];
    // A compound command reads with whatever reads inside it.
    const std::vector<std::string> none;
    slot = std::max(
        {slot, inputSlot(reader.opensCompound ? none : reader.words, scan), substitutionsInputSlot(next, scan)});
    if (printsInput(next, scan)) due.insert(due.end(), reader.pipedInto.begin(), reader.pipedInto.end());
  }
  return slot;
}

// Input given to xargs: the words it reads become arguments of the command it
// runs, added after the others, or put where the replace string stands in
// each argument ("-I {}").
FlowShellSlot FlowShellPlaces::xargsInputSlot(const std::vector<std::string>& words, const Command& command,
                                              const FlowShellCommand* scanned) const {
  const std::size_t name = command.arguments - 1;
  if (command.name.empty()) {
    // No command at all runs echo; a program that runs the command after its
    // own words (xargs env, xargs timeout 5) runs the input's words as one.
    for (std::size_t k = 0; k < words.size(); ++k) {
      const auto word = flowShellCommandName(words[k], false);
      const FlowShellProgram* program = word ? flowShellProgram(*word, family_) : nullptr;
      if (!program || !program->inputArguments) continue;
      const FlowShellOptionReading reading = flowShellReadOptions(*program, words, k + 1, words.size(), {});
      return reading.operands.empty() ? Slot::data : Slot::command;
    }
    return notRead({.reason = FlowShellUnreadReason::frame});
  }
  if (name >= words.size()) return Slot::data;
  FlowShellLevel level;  // the value stands in the script before anything is declared
  // Which words the shell may make none or several, as it read them; the
  // words xargs adds are one each.
  std::vector<bool> splits, varies;
  if (scanned) {
    splits = scanned->splits;
    varies = scanned->varies;
    splits.resize(words.size() + 1, false);
    varies.resize(words.size() + 1, false);
  }
  const std::vector<bool>* splitsKnown = scanned ? &splits : nullptr;
  const std::vector<bool>* variesKnown = scanned ? &varies : nullptr;
  if (command.replace.empty()) {
    std::vector<std::string> appended = words;
    appended.emplace_back();
    level.word = appended.size() - 1;
    const Target target{appended, level.word, level.prefix, level.sequence, splitsKnown, false, false, variesKnown};
    return readingsSlot(level, target);
  }
  return replacedSlot(words, name, command, command.replace, nullptr, nullptr);
}

// A value a program puts where the string `replace` stands in the words of
// the command it runs (`command`, resolved over `words`), from the word
// `first` on: xargs -I's and find's "{}". In the command's place it is the
// command; elsewhere it meets every rule of the word it stands in (code a
// shell or an interpreter reads, a program's option).
FlowShellSlot FlowShellPlaces::replacedSlot(const std::vector<std::string>& words, std::size_t first,
                                            const Command& command, std::string_view replace,
                                            const std::vector<bool>* splits, const std::vector<bool>* varies) const {
  const std::size_t name = command.name.empty() ? words.size() : command.arguments - 1;
  Slot slot = Slot::data;
  for (std::size_t k = first; k < words.size(); ++k) {
    for (std::size_t at = words[k].find(replace); at != std::string::npos; at = words[k].find(replace, at + 1)) {
      if (command.unsure) return notRead(command.whyUnsure);
      if (k == name) return Slot::command;
      FlowShellLevel level;
      level.word = k;
      level.prefix = words[k].substr(0, at);
      const Target target{words, k, level.prefix, level.sequence, splits, false, false, varies};
      slot = flowShellStricter(slot, readingsSlot(level, target));
    }
  }
  return slot;
}

// Input given to a shell that runs a "-c" script reaches the script's commands;
// a script computed at run time may be anything.
FlowShellSlot FlowShellPlaces::shellInputSlot(const std::vector<std::string>& words, const Command& command) const {
  const FlowShellProgram& shell = *command.program;
  const FlowShellOptionReading r = flowShellReadOptions(shell, words, command.arguments, words.size(), {}, true);
  if (!r.has(Role::script) || r.operands.empty()) return Slot::data;
  const std::string& code = words[r.operands.front()];
  if (flowShellHasMark(code)) return notRead({.reason = FlowShellUnreadReason::computedCode});
  if (depth_ + 1 >= flowShellDeepestReading) return notRead({.reason = FlowShellUnreadReason::readingDepth});
  FlowShellLexer lexer(
      code, dialect(shell.family), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
      [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
  const FlowShellScan inner = lexer.scan();
  const FlowShellDeclarations declarations = FlowShellDeclarations::of(inner, shell.family);
  FlowShellPlaces nested(shell.family, declarations, depth_ + 1);
  nested.explaining_ = explaining_;
  Slot slot = Slot::data;
  for (std::size_t k = 0; k < inner.commands.size(); ++k) {
    if (inner.commands[k].arrayLiteral) continue;
    slot =
        std::max({slot, nested.inputSlotFrom(inner.commands[k].words, inner), nested.substitutionsInputSlot(k, inner)});
  }
  return slot;
}

// Whether the word of `level` names the file that its command runs as a
// program: the script of "." and "source", of a shell without -c, and the
// program file of another language ("perl <(…)", "awk -f <(…)").
bool FlowShellPlaces::runsFileAsProgram(const std::vector<std::string>& words, const FlowShellLevel& level,
                                        const std::vector<bool>* varies) const {
  const Command command = resolve(words, level.word);
  // ". $a <(…)": a word before it that may be none or several may make it the
  // file that runs.
  if (varies && (readsScriptFile(family_, command.name) || command.program) &&
      variesAmong(words, varies, command.arguments, level.word))
    return true;
  if (readsScriptFile(family_, command.name)) {
    std::size_t k = command.arguments;
    while (k < level.word && k < words.size() && (isOption(words[k]) || words[k] == "--")) ++k;
    return k == level.word;
  }
  if (!command.program) return command.unsure;
  const FlowShellOptionReading r =
      flowShellReadOptions(*command.program, words, command.arguments, level.word, level.prefix,
                           command.program->kind == FlowShellProgramKind::shell);
  switch (command.program->kind) {
    case FlowShellProgramKind::shell: return r.operand == 1 && !r.has(Role::script);
    case FlowShellProgramKind::interpreter:
      if (r.valueOf && r.valueOf->role == Role::programFile) return true;
      return r.operand == 1 && !r.has(Role::code) && !r.has(Role::programFile) && !r.has(Role::module);
    default: return false;
  }
}

// Whether the command `words` runs what its standard input holds as a
// program: a shell with neither -c nor a script file (or with -s, or with
// its input or another descriptor as its script), "." and "source" of such a
// file, another language given no program but its input, and a program that
// starts a shell when it is given no command (unshare, su, ssh host).
FlowShellSlot FlowShellPlaces::scriptFromInputSlot(const std::vector<std::string>& words) const {
  const Command command = resolve(words, words.size());
  if (command.unsure) return notRead(command.whyUnsure);
  return readsScriptFromInput(words, command) ? Slot::command : Slot::data;
}

bool FlowShellPlaces::readsScriptFromInput(const std::vector<std::string>& words, const Command& command) const {
  if (command.startsShell) return true;
  if (command.name.empty()) return false;
  if (readsScriptFile(family_, command.name)) {
    std::size_t k = command.arguments;
    while (k < words.size() && (isOption(words[k]) || words[k] == "--")) ++k;
    return k < words.size() && isInputPath(words[k]);
  }
  if (!command.program) return false;
  const FlowShellProgram& program = *command.program;
  const FlowShellOptionReading r = flowShellReadOptions(program, words, command.arguments, words.size(), {},
                                                        program.kind == FlowShellProgramKind::shell);
  // A line it cannot read may hand it its script on its input.
  if (r.unknown) return true;
  switch (program.kind) {
    case FlowShellProgramKind::shell:
      if (r.has(Role::script)) return false;
      return r.operands.empty() || r.has(Role::input) || isInputPath(words[r.operands.front()]);
    case FlowShellProgramKind::interpreter: {
      if (r.has(Role::code) || r.has(Role::module)) return false;
      if (const auto* file = r.find(Role::programFile)) return isInputPath(file->value);
      // awk's first operand is its program; the others' is a file holding it.
      if (program.programOperand) return false;
      return r.operands.empty() || isInputPath(words[r.operands.front()]);
    }
    case FlowShellProgramKind::runner:
      // Without a command line: su's and sg's user shell, ssh's remote one,
      // script's own.
      if (r.has(Role::command)) return false;
      if (program.direct) return false;
      return program.shellWithoutCommand || program.shellArguments || r.operands.size() <= program.operandsBefore;
    case FlowShellProgramKind::tool:  // its input is its own data (an archive, a file list)
    case FlowShellProgramKind::modifier: return false;
  }
  return false;
}

// ---- what a command prints, stores and hands to a shell ----

namespace {

bool quietListed(std::string_view list, std::string_view word) {
  bool found = false;
  flowShellForEachWord(list, [&](std::string_view entry) { found = found || entry == word; });
  return found;
}

// The options of a word ("-cv", "--format=x", "--verbose"): its short letters
// or its long name.
bool wordNamesOption(std::string_view word, std::string_view list) {
  if (word.starts_with("--")) {
    const std::string_view name =
        word.substr(2, word.find('=') == std::string_view::npos ? std::string_view::npos : word.find('=') - 2);
    return quietListed(list, name);
  }
  if (word.size() < 2 || word.front() != '-') return false;
  for (char c : word.substr(1)) {
    if (quietListed(list, std::string_view(&c, 1))) return true;
  }
  return false;
}

// Where an option of `list` gives a value in these words: the word that holds
// it, and where in that word it begins.
struct OptionValueAt {
  std::size_t word = 0;
  std::size_t at = 0;
};
std::optional<OptionValueAt> optionValueAmong(const std::vector<std::string>& words, std::size_t first,
                                              std::string_view list) {
  std::optional<OptionValueAt> found;
  for (std::size_t k = first; k < words.size(); ++k) {
    const std::string& word = words[k];
    if (word == "--") break;
    if (word.starts_with("--")) {
      const std::size_t eq = word.find('=');
      if (!quietListed(list, std::string_view(word).substr(2, eq == std::string::npos ? std::string::npos : eq - 2)))
        continue;
      found = eq == std::string::npos ? OptionValueAt{k + 1, 0} : OptionValueAt{k, eq + 1};
      continue;
    }
    if (word.size() < 2 || word.front() != '-') continue;
    for (std::size_t j = 1; j < word.size(); ++j) {
      if (!quietListed(list, std::string_view(word).substr(j, 1))) continue;
      found = j + 1 == word.size() ? OptionValueAt{k + 1, 0} : OptionValueAt{k, j + 1};
      break;
    }
  }
  return found;
}

}  // namespace

bool FlowShellCodeSite::computed() const { return flowShellHasMark(code); }

bool flowShellQuotesAsOneWord(FlowShellQuoting quoting, FlowShellFamily family) {
  using F = FlowShellFamily;
  switch (quoting) {
    case FlowShellQuoting::none: return false;
    case FlowShellQuoting::atQ: return family == F::bash || family == F::mksh;
    case FlowShellQuoting::zshFlags: return family == F::zsh;
    // mksh runs the printf of its PATH, whose "%q" it reads back too.
    case FlowShellQuoting::printfQ:
      return family == F::bash || family == F::ksh93 || family == F::zsh || family == F::mksh;
  }
  return false;
}

std::unique_ptr<FlowShellPlaces> FlowShellPlaces::nested(FlowShellFamily family,
                                                         const FlowShellDeclarations& declarations, int depth) {
  return std::unique_ptr<FlowShellPlaces>(new FlowShellPlaces(family, declarations, depth));
}

FlowShellSlot FlowShellPlaces::referenceSlot(const FlowShellReference& reference) {
  Slot slot = flagsSlot(reference.flags);
  switch (reference.form) {
    case FlowShellReference::Form::indirect: return flowShellStricter(slot, Slot::name);
    case FlowShellReference::Form::prompt: return flowShellStricter(slot, Slot::code);
    case FlowShellReference::Form::arithmetic: return flowShellStricter(slot, Slot::arithmetic);
    default: return slot;
  }
}

FlowShellSlot FlowShellPlaces::storedValueSlot(const std::string& name, bool declared) const {
  if (declared) return variableSlot(name);
  // What the shell itself does with it, as for "NAME=… command": BASH_ENV
  // and HOME name files it runs at start, PS1 is expanded again.
  return flowShellAssignedSlot(family_, name);
}

FlowShellSlot FlowShellPlaces::splitSlot(const FlowShellLevel& level, const FlowShellScan& scan) const {
  if (level.command >= scan.commands.size()) return notRead({.reason = FlowShellUnreadReason::frame});
  std::vector<std::string> words = scan.commands[level.command].words;
  const std::size_t at = std::min(level.word + 1, words.size());
  words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), std::string(1, flowShellPlaceholderMark));
  FlowShellLevel extra = level;
  extra.word = at;
  extra.prefix.clear();
  // A word the value makes is none of the script's: as a command's name it
  // is the value's choice.
  extra.inSubstitution = true;
  extra.splitPiece = true;
  extra.redirectTarget = false;
  extra.feedsInput = false;
  return commandSlot(extra, words, scan);
}

// Whether the command `words` prints the value that stands in its word
// `index` (after `prefix`) on its standard output.
static bool commandPrintsWord(const FlowShellPlaces& places, const std::vector<std::string>& words, std::size_t index,
                              const std::string& prefix) {
  const FlowShellPlaces::Command command = places.resolve(words, words.size());
  if (command.unsure || command.name.empty() || index < command.arguments) return true;
  const FlowShellQuietProgram* row = flowShellQuietProgram(command.name);
  if (!row) return true;
  bool quiet = false, loud = false;
  for (std::size_t k = command.arguments; k < words.size() && words[k] != "--"; ++k) {
    quiet = quiet || wordNamesOption(words[k], row->quietWith);
    loud = loud || wordNamesOption(words[k], row->loudWith);
  }
  if (quiet) return false;
  if (loud) return true;
  const std::string word = index < words.size() ? words[index] : prefix;
  // The value of an option the program prints none of ("-d VALUE", "--date=VALUE").
  const bool valueOfQuietOption =
      (index > command.arguments && index - 1 < words.size() && !words[index - 1].starts_with("--") &&
       words[index - 1].size() == 2 && wordNamesOption(words[index - 1], row->valueOptions)) ||
      (index > command.arguments && index - 1 < words.size() && words[index - 1].starts_with("--") &&
       words[index - 1].find('=') == std::string::npos && wordNamesOption(words[index - 1], row->valueOptions)) ||
      (prefix.size() == 2 && prefix.front() == '-' && wordNamesOption(prefix, row->valueOptions)) ||
      (prefix.starts_with("--") && prefix.ends_with("=") && wordNamesOption(prefix, row->valueOptions));
  if (valueOfQuietOption) return false;
  // An option, or the value of one (a format prints its text).
  if (word.starts_with('-') || prefix.starts_with('-')) return true;
  const std::optional<OptionValueAt> format = optionValueAmong(words, command.arguments, row->formatOptions);
  if (format && format->word == index) return true;
  if (row->quietOperands) {
    if (row->printedPrefix.empty()) return false;
    // The value may begin the word itself.
    return prefix.empty() || prefix.starts_with(row->printedPrefix);
  }
  if (!format || format->word >= words.size()) return true;
  const std::string text = words[format->word].substr(format->at);
  if (flowShellHasMark(text)) return true;
  bool prints = false;
  flowShellForEachWord(
      row->printing, [&](std::string_view directive) { prints = prints || text.find(directive) != std::string::npos; });
  return prints;
}

bool FlowShellPlaces::printsInput(std::size_t index, const FlowShellScan& scan) const {
  if (index >= scan.commands.size()) return true;
  const FlowShellCommand& reader = scan.commands[index];
  if (reader.opensCompound) return true;
  const Command command = resolve(reader.words, reader.words.size());
  if (command.unsure || command.name.empty()) return true;
  const FlowShellQuietProgram* row = flowShellQuietProgram(command.name);
  if (!row) return true;
  for (std::size_t k = command.arguments; k < reader.words.size() && reader.words[k] != "--"; ++k) {
    if (wordNamesOption(reader.words[k], row->quietWith)) return false;
  }
  return !row->quietInput;
}

bool FlowShellPlaces::writesToDescriptor(std::size_t index, const FlowShellScan& scan) const {
  if (index >= scan.commands.size()) return false;
  const FlowShellCommand& writer = scan.commands[index];
  if (writer.toDescriptor) return true;
  const Command command = resolve(writer.words, writer.words.size());
  const FlowShellQuietProgram* row = command.unsure ? nullptr : flowShellQuietProgram(command.name);
  if (!row) return command.unsure;
  for (std::size_t k = command.arguments; k < writer.words.size() && writer.words[k] != "--"; ++k) {
    if (wordNamesOption(writer.words[k], row->descriptorOptions)) return true;
  }
  return false;
}

bool FlowShellPlaces::printedAfter(std::size_t command, bool fromInput, const FlowShellScan& scan) const {
  if (command >= scan.commands.size()) return true;
  (void)fromInput;
  std::vector<bool> seen(scan.commands.size());
  std::vector<std::size_t> due{command};
  while (!due.empty()) {
    const std::size_t next = due.back();
    due.pop_back();
    if (next >= scan.commands.size() || seen[next]) continue;
    seen[next] = true;
    const FlowShellCommand& stage = scan.commands[next];
    // Where nothing takes it further, its output is what the substitution gives.
    if (stage.pipedInto.empty() || stage.coprocess) return true;
    for (std::size_t reader : stage.pipedInto) {
      if (printsInput(reader, scan)) due.push_back(reader);
    }
  }
  return false;
}

bool FlowShellPlaces::printsAt(const FlowShellLevel& level, const FlowShellScan& scan) const {
  if (level.command >= scan.commands.size()) return true;
  const bool fromInput = level.frame == FlowShellFrame::hereBody || level.feedsInput;
  const bool commandLevel = level.frame == FlowShellFrame::command || level.frame == FlowShellFrame::paren ||
                            level.frame == FlowShellFrame::backtick;
  if ((!fromInput && !commandLevel) || level.output) return true;
  if (!fromInput && level.redirectTarget) return false;  // a file's name, which the command is not given
  return fromInput ? printsInput(level.command, scan)
                   : commandPrintsWord(*this, scan.commands[level.command].words, level.word, level.prefix);
}

bool FlowShellPlaces::printed(const FlowShellLevel& level, const FlowShellScan& scan) const {
  const bool ofCommand = level.frame == FlowShellFrame::hereBody || level.frame == FlowShellFrame::command ||
                         level.frame == FlowShellFrame::paren || level.frame == FlowShellFrame::backtick;
  if (!ofCommand || level.command >= scan.commands.size()) return true;
  const bool fromInput = level.frame == FlowShellFrame::hereBody || level.feedsInput;
  return printsAt(level, scan) && printedAfter(level.command, fromInput, scan);
}

std::vector<std::string> FlowShellPlaces::storedInto(const std::vector<std::string>& words, std::size_t index,
                                                     const std::string& prefix) const {
  std::vector<std::string> names;
  const Command command = resolve(words, index, 0, prefix);
  if (command.name.empty() || command.unsure) return names;
  const Target target{words, index, prefix, 0};
  for (const FlowShellAssigningBuiltin& row : flowShellAssigningBuiltins()) {
    if (row.fromInput || row.command != command.name || !row.families.has(family_)) continue;
    std::string valueOptions(row.nameOptions);
    for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
      if (rule.command == command.name && rule.families.has(family_) && rule.argument == Argument::optionValue)
        valueOptions += rule.options;
    }
    const Arguments a = Arguments::of(target, command.arguments, valueOptions);
    if (a.operand == 0 || a.operand < row.storedFrom) continue;
    std::vector<std::string> stored;
    for (char option : row.nameOptions) {
      if (a.values.contains(option)) stored.push_back(a.values.at(option));
    }
    if (stored.empty() && row.operandsName) {
      for (std::size_t k = 0; k + 1 < row.storedFrom && k < a.operands.size(); ++k) {
        stored.push_back(words[a.operands[k]]);
      }
    }
    if (stored.empty() || row.alwaysDefault)
      flowShellForEachWord(row.defaultNames, [&](std::string_view n) { stored.emplace_back(n); });
    names.insert(names.end(), stored.begin(), stored.end());
  }
  return names;
}

std::optional<std::string> FlowShellPlaces::keptBy(const std::vector<std::string>& words, std::size_t index,
                                                   const std::string& prefix) const {
  const Command command = resolve(words, index, 0, prefix);
  if (command.name.empty() || command.unsure) return std::nullopt;
  const Target target{words, index, prefix, 0};
  for (const FlowShellKeepingBuiltin& row : flowShellKeepingBuiltins()) {
    if (row.command != command.name || !row.families.has(family_) || row.keptFrom == 0) continue;
    const Arguments a = Arguments::of(target, command.arguments, {});
    if (a.flags.find_first_of(row.giveOptions) != std::string::npos) continue;
    if (!row.keepOptions.empty() && a.flags.find_first_of(row.keepOptions) == std::string::npos) continue;
    if (a.operand >= row.keptFrom) return std::string(row.storeName());
  }
  return std::nullopt;
}

std::vector<std::string> FlowShellPlaces::givenBackInto(const std::vector<std::string>& words,
                                                        std::string& keeper) const {
  std::vector<std::string> names;
  const Command command = resolve(words, words.size());
  if (command.name.empty() || command.unsure) return names;
  const Target whole{words, words.size(), {}, 0};
  for (const FlowShellKeepingBuiltin& row : flowShellKeepingBuiltins()) {
    if (row.command != command.name || !row.families.has(family_)) continue;
    const Arguments a = Arguments::of(whole, command.arguments, {});
    const bool gives =
        row.givesAlways || (!row.giveOptions.empty() && a.flags.find_first_of(row.giveOptions) != std::string::npos);
    if (!gives) continue;
    keeper = row.storeName();
    if (row.namedBy == 0) {
      // Every operand names a variable it gives back into.
      for (std::size_t k : a.operands) names.push_back(words[k]);
      if (a.operands.empty() && !row.defaultName.empty()) names.emplace_back(row.defaultName);
    } else if (a.operands.size() >= row.namedBy) {
      names.push_back(words[a.operands[row.namedBy - 1]]);
    }
  }
  return names;
}

std::vector<std::string> FlowShellPlaces::readInto(const std::vector<std::string>& words) const {
  std::vector<std::string> names;
  const Command command = resolve(words, words.size());
  if (command.name.empty() || command.unsure) return names;
  const Target target{words, words.size(), {}, 0};
  for (const FlowShellAssigningBuiltin& row : flowShellAssigningBuiltins()) {
    if (!row.fromInput || row.command != command.name || !row.families.has(family_)) continue;
    std::string valueOptions(row.nameOptions);
    for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
      if (rule.command == command.name && rule.families.has(family_) && rule.argument == Argument::optionValue)
        valueOptions += rule.options;
    }
    const Arguments a = Arguments::of(target, command.arguments, valueOptions);
    std::vector<std::string> stored;
    for (char option : row.nameOptions) {
      if (a.values.contains(option)) stored.push_back(a.values.at(option));
    }
    for (std::size_t k : a.operands) stored.push_back(words[k]);
    if (stored.empty() || row.alwaysDefault)
      flowShellForEachWord(row.defaultNames, [&](std::string_view n) { stored.emplace_back(n); });
    names.insert(names.end(), stored.begin(), stored.end());
  }
  return names;
}

std::vector<FlowShellCodeSite> FlowShellPlaces::codeSites(const std::vector<std::string>& words) const {
  std::vector<FlowShellCodeSite> sites;
  auto joined = [&](std::size_t from) {
    std::string code;
    for (std::size_t k = from; k < words.size(); ++k) code += (k > from ? " " : "") + words[k];
    return code;
  };
  // The commands that an expression runs (find -exec): each a command of its
  // own, whose found word ("{}") stands for the names found under the paths.
  std::size_t name = 0;
  while (name < words.size() && flowShellShapeOf(words[name]).assignment) ++name;
  const std::optional<std::string> named =
      name < words.size() ? flowShellCommandName(words[name], true) : std::optional<std::string>();
  const FlowShellRunningProgram* running = named ? flowShellRunningProgram(*named) : nullptr;
  if (running && running->form == FlowShellRunningForm::expression) {
    const FlowShellRunningProgram::Expression expression = running->expressionOf(words, name);
    for (const auto& [begin, end] : expression.commands) {
      const std::vector<std::string> runs(words.begin() + static_cast<std::ptrdiff_t>(begin),
                                          words.begin() + static_cast<std::ptrdiff_t>(end));
      for (FlowShellCodeSite site : codeSites(runs)) {
        for (std::size_t& argument : site.arguments) argument += begin;
        site.foundPaths = expression.paths;
        site.found = running->found;
        sites.push_back(std::move(site));
      }
    }
    return sites;
  }
  const Command command = resolve(words, words.size());
  if (command.unsure || command.name.empty()) return sites;
  if (command.shellLine && command.lineFrom < words.size()) {
    sites.push_back({.sameShell = false, .family = Family::sh, .code = joined(command.lineFrom)});
    return sites;
  }
  if (const FlowShellProgram* program = command.program) {
    const FlowShellOptionReading r = flowShellReadOptions(*program, words, command.arguments, words.size(), {},
                                                          program->kind == FlowShellProgramKind::shell);
    if (r.unknown) return sites;
    switch (program->kind) {
      case FlowShellProgramKind::shell:
        if (r.has(Role::script) && !r.operands.empty()) {
          FlowShellCodeSite site{
              .sameShell = false, .family = program->family, .code = words[r.operands.front()], .arguments = {}};
          site.arguments.assign(r.operands.begin() + 1, r.operands.end());
          site.addsInput = command.addsInput;
          sites.push_back(std::move(site));
        }
        return sites;
      case FlowShellProgramKind::runner: {
        const std::size_t from =
            r.operands.size() > program->operandsBefore ? r.operands[program->operandsBefore] : words.size();
        if (const auto* line = r.find(Role::command)) {
          FlowShellCodeSite site{.sameShell = false, .family = Family::sh, .code = line->value, .arguments = {}};
          if (program->shellArguments) {
            for (std::size_t k = program->operandsBefore; k < r.operands.size(); ++k)
              site.arguments.push_back(r.operands[k]);
          }
          sites.push_back(std::move(site));
        } else if (program->direct && from < words.size()) {
          std::vector<std::string> runs(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
          for (FlowShellCodeSite site : codeSites(runs)) {
            for (std::size_t& argument : site.arguments) argument += from;
            sites.push_back(std::move(site));
          }
        } else if (program->joinsOperands && from < words.size()) {
          sites.push_back({.sameShell = false, .family = Family::sh, .code = joined(from)});
        }
        return sites;
      }
      case FlowShellProgramKind::tool: {
        // The command lines its options give (tar --to-command, git rebase
        // --exec), which a shell of its own reads.
        auto addLines = [&](const FlowShellOptionReading& reading) {
          for (const FlowShellOptionReading::Given& g : reading.given) {
            if (g.option->role == Role::command)
              sites.push_back({.sameShell = false, .family = Family::sh, .code = g.value, .arguments = {}});
          }
        };
        addLines(r);
        if (program->subcommands && !r.operands.empty()) {
          if (const FlowShellProgram* sub = flowShellSubcommand(*program, words[r.operands.front()])) {
            addLines(flowShellReadOptions(*sub, words, r.operands.front() + 1, words.size(), {}));
          }
        }
        return sites;
      }
      default: break;
    }
  }
  // The builtins that read code in this shell.
  const Target whole{words, words.size(), {}, 0};
  std::string valueOptions;
  for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
    if (rule.command == command.name && rule.families.has(family_) && rule.argument == Argument::optionValue)
      valueOptions += rule.options;
  }
  const Arguments a = Arguments::of(whole, command.arguments, valueOptions);
  for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
    if (rule.command != command.name || !rule.families.has(family_) || rule.slot != Slot::code ||
        rule.reading == Reading::expanded) {
      continue;
    }
    if (rule.needs && a.flags.find(rule.needs) == std::string::npos) continue;
    if (a.flags.find_first_of(rule.unless) != std::string::npos) continue;
    const Family shell = rule.reading == Reading::zsh ? Family::zsh : family_;
    auto add = [&](std::string code) {
      sites.push_back({.sameShell = shell == family_, .family = shell, .code = std::move(code)});
    };
    switch (rule.argument) {
      case Argument::operands:
        if (rule.reading == Reading::aliasBody) {
          for (std::size_t k : a.operands) {
            const std::size_t eq = words[k].find('=');
            if (eq == std::string::npos) continue;
            add(words[k].substr(eq + 1));
            sites.back().alias = words[k].substr(0, eq);
          }
        } else if (!a.operands.empty()) {
          add(joined(a.operands.front()));
        }
        break;
      case Argument::firstOperand:
        if (!a.operands.empty()) add(words[a.operands[0]]);
        break;
      case Argument::secondOperand:
        if (a.operands.size() > 1) add(words[a.operands[1]]);
        break;
      case Argument::laterOperands:
        for (std::size_t k = 2; k < a.operands.size(); ++k) add(words[a.operands[k]]);
        break;
      case Argument::afterFirstOperand:
        if (a.operands.size() > 1) add(joined(a.operands[1]));
        break;
      case Argument::optionValue:
        for (char option : rule.options) {
          if (a.values.contains(option)) add(a.values.at(option));
        }
        break;
      case Argument::valueAfterOperand:
        for (std::size_t k = command.arguments; k + 1 < words.size(); ++k) {
          if (isOption(words[k]) && rule.options.find(words[k].back()) != std::string_view::npos) add(words[k + 1]);
        }
        break;
      case Argument::scheduledCommand: {
        std::size_t time = command.arguments;
        while (time < words.size() && words[time].size() > 1 && words[time].front() == '-') ++time;
        if (time + 1 < words.size()) add(joined(time + 1));
        break;
      }
      default: break;
    }
  }
  return sites;
}

}  // namespace zivuzove
