// The data FlowShellPlaces judges a shell script's placeholders by, each
// written once: the builtins that evaluate some of their arguments, the
// shells' own variables with a numeric attribute or whose value runs, and
// the programs that run other commands or program text (shells, modifiers
// such as nice and env, runners such as su and ssh, interpreters such as awk
// and perl) with every option each of them reads, getopt-style. A command
// line that holds an option its program's row does not describe cannot be
// read for sure; so does an option word computed at run time. Beside them,
// every builtin, reserved word, special variable and option that each shell
// lists, with what it does: the lists test asks the installed shells and
// fails for any entry no row describes. The rows were settled by running the
// real shells and programs; the differential test composes scripts from
// every one of them.
// Read-only data after the first call; safe to read from any thread.
#pragma once

#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivuzove {

// Calls `f` with each word of the blank-separated `list`, as the tables write
// their lists of names and options.
template <typename F>
void flowShellForEachWord(std::string_view list, F f) {
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find(' ', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) f(list.substr(start, end - start));
    start = end + 1;
  }
}

// What a place makes of a value, from harmless to strictest; the values each one
// takes as data are a subset of those of the one before, but for `operand`,
// `plainFile` and `localFile`, whose checks code and the stricter places do
// not repeat, and the slots that keep the first two beside a stricter one
// (flowShellStricter).
enum class FlowShellSlot {
  data,  // any value stays data
  // Where a program still reads options and one of them runs a command: a
  // value that begins with "-" would be read as an option
  operand,
  // A file that a program opens with two-argument open (perl's "<>"): a name
  // with a mode ("<", ">", "+", a "|" at either end), a blank at either end,
  // or "-" alone opens something else or runs a command
  plainFile,
  // A file that a program reaches on another host through a remote shell
  // where a ":" stands in its name before any "/" (tar's -f): only a name
  // without such a ":" stays a local file
  localFile,
  operandFile,  // both: such a file where the program still reads options
  code,         // expanded or parsed again: only plain words stay data
  operandCode,  // plain words that begin no option: code whose reading puts the value where options are read
  name,         // a variable's name: only a plain name (or number) stays inert
  limit,        // a resource limit: a plain number or "unlimited"
  arithmetic,   // an arithmetic expression: only a plain number stays inert
  // A place the check does not read (flowShellNotRead): no value but the
  // empty one. A place that surely runs the value is stricter, so that its
  // refusal names what runs it.
  unread,
  command,  // run as a command: no value but the empty one
};

// The slot of a value that two readings judge: each one's checks hold. The
// stricter one decides, but where one of them is `operand` or `plainFile`,
// whose checks the stricter ones do not repeat, the other's value checks are
// kept beside it as far as the slots spell them. A name begins with no "-",
// and a number that does ("-5") names no option that runs a command.
FlowShellSlot flowShellStricter(FlowShellSlot a, FlowShellSlot b);

// A set of shell families. A plain "sh" of unknown make is in every set: it
// is read by the strictest rules of all.
struct FlowShellFamilies {
  unsigned bits = 0;
  constexpr bool has(FlowShellFamily f) const {
    return f == FlowShellFamily::sh || (bits & (1u << static_cast<unsigned>(f))) != 0;
  }
  static constexpr FlowShellFamilies only(FlowShellFamily f) { return {1u << static_cast<unsigned>(f)}; }
  friend constexpr FlowShellFamilies operator|(FlowShellFamilies a, FlowShellFamilies b) { return {a.bits | b.bits}; }
};

namespace shellfamilies {
inline constexpr FlowShellFamilies bash = FlowShellFamilies::only(FlowShellFamily::bash);
inline constexpr FlowShellFamilies zsh = FlowShellFamilies::only(FlowShellFamily::zsh);
inline constexpr FlowShellFamilies ksh93 = FlowShellFamilies::only(FlowShellFamily::ksh93);
inline constexpr FlowShellFamilies mksh = FlowShellFamilies::only(FlowShellFamily::mksh);
inline constexpr FlowShellFamilies posh = FlowShellFamilies::only(FlowShellFamily::posh);
inline constexpr FlowShellFamilies yash = FlowShellFamilies::only(FlowShellFamily::yash);
inline constexpr FlowShellFamilies dash = FlowShellFamilies::only(FlowShellFamily::dash);
inline constexpr FlowShellFamilies ash = FlowShellFamilies::only(FlowShellFamily::ash);
inline constexpr FlowShellFamilies all = bash | zsh | ksh93 | mksh | posh | yash | dash | ash;
}  // namespace shellfamilies

// The names of a blank-separated list of a row ("MATCH match").
std::vector<std::string_view> flowShellListNames(std::string_view list);

// ---- Builtins that evaluate some of their arguments.

// Which words of a builtin's arguments a rule speaks of.
enum class FlowShellArgument {
  operands,  // every operand
  firstOperand,
  secondOperand,
  laterOperands,      // the third operand and those after it
  optionValue,        // the value of one of the rule's options
  valueAfterOperand,  // the value of one of the rule's options, which may follow operands
  comparison,         // either side of -eq, -ne, -lt, -le, -gt or -ge
  unaryOperand,       // the operand of a test operator such as -v: "-" and one of the rule's options
  storedValues,       // operands stored into the variable named by the rule's option (-v)
  numericConversion,  // an operand that a numeric conversion of printf's format reads
  formatConversion,   // the same with the format given as the value of -f (print -f)
  afterFirstOperand,  // the second operand and those after it
  scheduledCommand,   // the words after the time of zsh's sched
  regexElement,       // an element of zregexparse's expression: "-guard" and "{action}" run
  formatSpecs,        // zformat -f's specifications, compared as numbers by a "%(…)" of the format
};

// How the code a rule speaks of is read: only expanded again, or parsed as
// commands by the same shell or by zsh (emulate -c).
enum class FlowShellReading {
  expanded,
  sameShell,  // parsed by the same shell (trap's action, zpty's command …)
  // parsed by the same shell right away (eval): the assignments written
  // before the command reach the code, and what the code declares holds
  // after it
  now,
  aliasBody,  // each operand's text after "=" is an alias's body, which the same shell reads where it is used
  zsh,
};

struct FlowShellBuiltinRule {
  FlowShellFamilies families;
  std::string_view command;
  FlowShellArgument argument;
  FlowShellSlot slot;
  std::string_view options = {};  // option letters, for optionValue, valueAfterOperand and storedValues
  char needs = 0;                 // an option without which the rule does not apply
  FlowShellReading reading = FlowShellReading::expanded;
  std::string_view unless = {};  // options with which the rule does not apply
};
std::span<const FlowShellBuiltinRule> flowShellBuiltinRules();
// The rule of the builtin `command` of `family` whose code is read as
// `reading` says; none where it has none.
const FlowShellBuiltinRule* flowShellBuiltinRule(FlowShellFamily family, std::string_view command,
                                                 FlowShellReading reading);

// Which variables an assigning builtin may make indexed arrays of (read -a,
// mapfile, set -A): a later associative declaration of them may fail.
enum class FlowShellArrays {
  none,
  named,       // the variables its words name
  andDefault,  // those, and the default names it stores into without one (mapfile's MAPFILE)
};

// Builtins that store text they read or are given into variables, whose
// numeric attribute then evaluates it: the variables named by their operands
// (or by one of `nameOptions`' values), or else `defaultNames` (REPLY,
// MAPFILE …), or always `defaultNames` (getopts' OPTARG). What they store
// comes from their input, or from their operands from the `storedFrom`th on.
struct FlowShellAssigningBuiltin {
  FlowShellFamilies families;
  std::string_view command;
  bool fromInput = false;
  std::size_t storedFrom = 0;          // the first operand stored (from 1); 0: none
  std::string_view defaultNames = {};  // space-separated
  std::string_view nameOptions = {};   // options whose value names a variable stored into
  bool operandsName = false;           // the operands before `storedFrom` (all, for input) name variables
  bool alwaysDefault = false;          // the default names are stored into whatever is named
  // Without an operand from `storedFrom` on, what it stores comes from the
  // positional parameters (getopts).
  bool fromPositional = false;
  FlowShellArrays arrays = FlowShellArrays::none;
};
std::span<const FlowShellAssigningBuiltin> flowShellAssigningBuiltins();

// Builtins that make more of their input than text with one of `options`
// (ksh93's "read -C" reads a compound assignment, running the substitutions
// in it): what feeds them takes `slot`.
struct FlowShellInputRule {
  FlowShellFamilies families;
  std::string_view command;
  std::string_view options;
  FlowShellSlot slot;
};
std::span<const FlowShellInputRule> flowShellInputRules();

// Builtins that keep what they are given and give it back later into a
// variable (zsh's zstyle): the operands from `keptFrom` on are kept where no
// option of `giveOptions` is given (and, where `keepOptions` names some, one
// of them is); with one, the operand numbered `namedBy` names the variable
// that receives what was kept. What rows of the same `store` keep, any of
// them gives back (zsh's buffer stack: print -z and pushln keep, getln and
// read -z give); a row without one keeps for itself.
struct FlowShellKeepingBuiltin {
  FlowShellFamilies families;
  std::string_view command;
  std::size_t keptFrom = 0;
  std::string_view giveOptions = {};
  std::size_t namedBy = 0;
  std::string_view keepOptions = {};
  std::string_view store = {};
  bool givesAlways = false;           // gives back with no option, into every operand (getln)
  std::string_view defaultName = {};  // what it gives back into without an operand (REPLY)

  std::string_view storeName() const { return store.empty() ? command : store; }
};
std::span<const FlowShellKeepingBuiltin> flowShellKeepingBuiltins();

// Builtins that make a name run another program from then on, as an alias
// for it would: bash's "hash -p PATH NAME" (the program is the value of
// `programOption`), zsh's "hash NAME=PATH" (each operand, where there is no
// such option).
struct FlowShellNamingBuiltin {
  FlowShellFamilies families;
  std::string_view command;
  char programOption = 0;
};
std::span<const FlowShellNamingBuiltin> flowShellNamingBuiltins();

// ---- Builtins that declare variables.

// What a declaration builtin does beyond the attributes its options give:
// the lexer reads its assignments as single words, and FlowShellDeclarations
// follows what it declares.
struct FlowShellDeclarationCommand {
  std::string_view name;
  bool exports = false;     // what it names is exported, and its "-n" takes the export away
  bool numeric = false;     // what it names is a number (integer, float)
  bool reference = false;   // what it names refers to another variable (nameref)
  bool keepsKind = false;   // a variable named before keeps its kind: a later "-A" of it fails (readonly)
  bool listsValues = true;  // bash reads a value "(…)" it gives an array named before as a list
  // The shells in which its "-A" surely makes an associative array at the
  // top level of a script (bash's "local" fails there, ksh93 has no
  // "declare"); a plain sh only where the row names it.
  FlowShellFamilies associativeIn = {};
};
// The row of the declaration builtin `name`; none for another command.
const FlowShellDeclarationCommand* flowShellDeclarationCommand(std::string_view name);

// ---- The shells' own variables.

struct FlowShellVariable {
  FlowShellFamilies families;
  std::string_view name;
};
// Variables whose assignments the shells evaluate as arithmetic.
std::span<const FlowShellVariable> flowShellNumericVariables();
// Variables whose value a shell expands again (PS4, ENV …).
std::span<const FlowShellVariable> flowShellExpandedVariables();
// Variables whose values are bodies of commands (zsh's functions, yash's hooks).
std::span<const FlowShellVariable> flowShellCommandVariables();
// Whether `table` lists `name` for `family`.
bool flowShellListed(std::span<const FlowShellVariable> table, FlowShellFamily family, std::string_view name);

// Variables that are another name of one of the shell's own parameters: an
// assignment to `name` writes `parameter` too (bash's BASH_ARGV0 is $0).
struct FlowShellParameterName {
  FlowShellFamilies families;
  std::string_view name;
  std::string_view parameter;
};
std::span<const FlowShellParameterName> flowShellParameterNames();

// What a value assigned to one of the shells' own variables does, from
// harmless to strictest.
enum class FlowShellVariableUse {
  data,      // kept as data, or read-only (the assignment fails)
  expanded,  // expanded again as code (the prompts, ENV …): the tables above
  numeric,   // evaluated as arithmetic when assigned: the tables above
  commands,  // a body of commands (BASH_FUNC_*, zsh's functions and aliases …): the tables above and below
  program,   // names a program or a file the shell runs or loads (PATH, BASH_ENV, ZDOTDIR, FPATH …)
  reading,   // changes how the shell reads the script (SHELLOPTS, POSIXLY_CORRECT, IFS, the locale …)
  reserved,  // a name in a shell's own namespace that no row describes: what a later version makes of it is unknown
};
// The shells' own variables beyond the three tables above: those whose value
// is data, names a program or changes the reading, and those whose value is a
// body of commands that only the environment carries (BASH_FUNC_f%%). A name
// that ends in "*" stands for every name it begins.
struct FlowShellSpecialVariable {
  FlowShellFamilies families;
  std::string_view name;
  FlowShellVariableUse use;
};
std::span<const FlowShellSpecialVariable> flowShellSpecialVariables();
// What the strictest row of every table of variables makes of a value
// assigned to `name` in `family`; none where no row describes it (an
// ordinary variable of the script).
std::optional<FlowShellVariableUse> flowShellVariableUse(FlowShellFamily family, std::string_view name);
// The place a value assigned to `name` stands in: data, code for a variable
// expanded again, arithmetic for a numeric one, and no value but the empty
// one for the rest that the tables describe.
FlowShellSlot flowShellAssignedSlot(FlowShellFamily family, std::string_view name);

// ---- Every builtin and reserved word of each shell.

// What a builtin or reserved word does with its words where no rule above
// (nor an assigning builtin, a program row or a declaration) speaks of them.
enum class FlowShellWordsUse {
  data,      // its words are data: it neither runs nor evaluates them, and names no variable with them
  reserved,  // a reserved word: the reading reads it as the shell's grammar
  script,    // "." and "source": the first operand names a file it reads as commands, the others are data
  options,   // set, shopt, setopt, unsetopt: its words name shell options (flowShellShellOptions)
  removes,   // unset: its words name variables it removes (functions, with -f)
};
// How the words of a builtin of use `options` name the options.
enum class FlowShellOptionWords {
  none,
  // set's: letters ("-x", "+x"), "-o name", yash's "--name", "-A name"
  // (ksh's and zsh's array); its operands are the positional parameters
  letters,
  names,     // setopt's and unsetopt's: names stand alone too, and "-m" makes them patterns
  switched,  // shopt's: "-s" or "-u", then the names
  emulate,   // zsh's emulate: a shell to emulate, then set's letters and "-o name"; "-c" runs code
  grammar,   // zsh's enable and disable: "-r" and "-p" name reserved words and pattern characters
};
struct FlowShellCommandWord {
  FlowShellFamilies families;
  std::string_view name;
  FlowShellWordsUse use;
  FlowShellOptionWords optionWords = FlowShellOptionWords::none;
};
std::span<const FlowShellCommandWord> flowShellCommandWords();
// The row of flowShellCommandWords for the builtin `name` of `family`.
const FlowShellCommandWord* flowShellCommandWord(FlowShellFamily family, std::string_view name);
// Whether the tables describe the builtin or reserved word `name` of
// `family`: a builtin rule, an assigning builtin, a program row, a
// declaration, or a row of flowShellCommandWords.
bool flowShellCommandDescribed(FlowShellFamily family, std::string_view name);

// ---- The shells' options.

// What setting or unsetting a shell option does to the script after it.
enum class FlowShellOptionEffect {
  harmless,  // how the shell reads the text, and what it makes of a value, stay as the reading has them
  reading,   // changes how the shell reads what follows (extglob, set -k, zsh's SH_WORD_SPLIT, posix …)
};
// Every option of each shell that set -o, shopt or setopt names, as the
// shell lists it (zsh's without underscores, in lower case), and every
// letter of set as "-x".
struct FlowShellShellOption {
  FlowShellFamilies families;
  std::string_view name;
  FlowShellOptionEffect effect;
};
std::span<const FlowShellShellOption> flowShellShellOptions();
// What the option `name` does in `family`, with the spellings that shell
// also takes (zsh's and yash's cases, underscores and "no" before a name,
// ksh93's "no"); none for an option no row describes. A plain sh takes the
// strictest effect of every family that has the option.
std::optional<FlowShellOptionEffect> flowShellShellOptionEffect(FlowShellFamily family, std::string_view name);

// Whether setting the option `name` of `family` (a set letter as "-a")
// exports every variable assigned after it.
bool flowShellOptionExportsAll(FlowShellFamily family, std::string_view name);

// ---- Programs that run other commands or program text.

enum class FlowShellProgramKind {
  // A POSIX shell of `family`: with -c its first operand is a script and the
  // others its positional parameters; else the first operand names a script
  // file, and without one (or with -s) it reads its script from its input.
  shell,
  // Runs the command after its options (and its `operandsBefore` operands)
  // as if it stood there: nice, env, timeout, sudo, the shells' "command".
  modifier,
  // Hands a command line to a shell of unknown make (here or on another
  // machine): the value of an option of role `command` (su -c), or its
  // operands after the first `operandsBefore`, joined with blanks (ssh host
  // cmd …).
  runner,
  // Another language: the value of an option of role `code`, or its first
  // operand where `programOperand` (awk), is its program.
  interpreter,
  // Does its own work with its operands (an archive, a copy, a repository)
  // while some of its options run a command or a remote shell (tar
  // --to-command, rsync -e, git -c core.sshCommand=…): each value takes what
  // its option's role says, and one where options are still read no "-".
  // Where `subcommands`, its first operand names a subcommand whose options
  // are read from then on (flowShellSubcommand).
  tool,
};

// How an option takes its value.
enum class FlowShellOptionValue {
  none,
  required,  // in the same word ("-n5", "--adjustment=5") or the next ("-n 5", "--adjustment 5")
  attached,  // optional, only in the same word ("-i.bak", "--replace=R")
  digits,    // optional, the digits written against it (perl's "-l", "-0")
  nextWord,  // optional, the next word unless it is an option itself (node's "-p")
};

// What an option does beyond itself.
enum class FlowShellOptionRole {
  plain,        // takes no value
  data,         // its value is data for the program (a count, a file it reads or writes, a name …)
  undescribed,  // a value-taking option without a role, or with a role letter that is not known: strict
  script,       // a shell's -c: its first operand is a script
  input,        // a shell's -s: its script comes from its input
  command,      // its value is a command line that a shell reads (su -c, flock -c)
  code,         // its value is program text (perl -e, node --eval)
  programFile,  // its value names the file that holds the program (awk -f)
  module,       // python's -m: the program is given
  split,        // env -S: its value is split into the command and its arguments
  replace,      // xargs -I: input replaces this string in the command's words
  shellLine,    // sudo -s, sudo -i: the command and its arguments are joined and given to a shell
  listOnly,     // command -v, sudo -l: nothing is run
  evaluated,    // its value is a word that the program's own shell script evaluates again (fakeroot -s)
  // The value takes no value but the empty one where a placeholder writes it:
  program,      // it names or holds a program that runs, or a file or module of code loaded (ssh -o, perl -I, node -r)
  environment,  // it sets a variable of the environment of what runs (strace -E NAME=value)
  shellOption,  // it names an option of the shell that starts (sh -o, bash -O), which may change how it reads
  // Takes no value: a loop around the program reads its operands as files, by
  // two-argument open (perl's -n and -p)
  opensOperands,
  // Its value is an option word of the program, read as the long option of
  // that name ("awk -W lint" is "awk --lint")
  optionWord,
  // Its value is "name=value", a setting of the program's own (git -c): data
  // where the row's `dataSettings` list the name, else it may run a command
  setting,
  // Its value names a file that is on another host, reached through a remote
  // shell, where a ":" stands in it before any "/" (tar -f host:file) …
  remoteFile,
  // … unless this option, which takes no value, stands anywhere on the line
  // (tar --force-local)
  localFiles,
};

struct FlowShellOption {
  char letter = 0;   // the short form; '-' for a bare "-"; 0 for none
  std::string name;  // the long form without "--"; empty for none
  FlowShellOptionValue value = FlowShellOptionValue::none;
  FlowShellOptionRole role = FlowShellOptionRole::plain;
  bool ends = false;  // the options end with it (python's -c and -m)

  bool takesValue() const { return value != FlowShellOptionValue::none; }
};

struct FlowShellProgram {
  std::string_view name;
  std::string_view row;  // the first name of its row: the names of one row read the same options
  FlowShellProgramKind kind;
  std::vector<FlowShellOption> options;
  FlowShellFamilies families;                    // the shells in which the word means this program
  FlowShellFamily family = FlowShellFamily::sh;  // a shell's own family
  std::size_t operandsBefore = 0;     // modifier: operands before the command; runner: before the command line
  bool abbreviates = false;           // a long option may be written as any prefix that names only it
  bool plusOptions = false;           // "+o name" and "+x" are options too (the shells)
  bool optionsAmongOperands = false;  // options are read among the first `operandsBefore` operands too
  bool anyLongOption = false;         // any "--name" is an option without a separate value (zsh, valgrind)
  bool numberOption = false;          // "-10" is an option (nice's adjustment)
  bool joinsOperands = false;         // runner: the operands after `operandsBefore` are a command line
  bool shellArguments = false;        // runner: the operands after the user are that user's shell's arguments
  bool direct = false;                // runner: without a `command` option its operands run as a command
  bool programOperand = false;        // interpreter: the first operand is program text unless an option gives it
  bool shellWithoutCommand = false;   // modifier: with no command it starts a shell that reads its input
  bool shellWord = false;  // modifier: a word of the shell itself, whose assignments after it are the shell's
  // modifier: the command after it may be a builtin, whose declarations hold
  // ("command typeset -i n"); exec's never is
  bool reachesBuiltins = false;
  // modifier: the shells in which the command after it is a program, never a
  // builtin (zsh's "command", unless POSIX_BUILTINS is set); none where empty
  FlowShellFamilies programsOnlyIn = {};
  bool inputArguments = false;           // modifier: the words of its input are more arguments of the command (xargs)
  std::string_view replaceDefault = {};  // what an option of role `replace` given no value replaces ("{}")
  // Short options stand one to a word ("-e", never "-pe"), but for the words
  // of `shortWords` that the program reads as several (node's "-pe").
  bool separateShorts = false;
  std::string_view shortWords = {};  // blank-separated, without "-"
  bool permutes = false;             // options are read among all the operands, up to "--" (GNU's tar, rsync)
  bool oldOptions = false;   // a first word without "-" is option letters, whose values follow in turn (tar cf x)
  bool subcommands = false;  // tool: the first operand names a subcommand with options of its own (git)
  bool wordsUnread = false;  // a subcommand that may run its words in a form no row reads (git submodule foreach)
  // tool: the settings whose values stay data (git -c user.name=…); blank-separated, in lower case
  std::string_view dataSettings = {};
  // An option of the program runs a command or loads code, so that a value
  // where options are still read must not begin with "-".
  bool optionRuns() const;
};

// What the program text of an interpreter does, by marks its code holds: the
// marks that run a command or code built at run time (awk's "system", perl's
// "qx", python's "os.system" …), and those that open the program's operands
// by two-argument open (perl's "<>"). A mark that begins with "@" is a form
// the reading checks itself: "@printPipe" a print or printf piped into a
// command (awk), "@open" an open that is not three-argument with a plain
// mode (perl), "@eval" an eval of a string rather than of a block,
// "@diamond" perl's "<>" but not "<<>>".
struct FlowShellInterpreterCode {
  std::string_view rows;  // blank-separated: the program rows it describes
  std::string_view runs;
  std::string_view opensOperands = {};
};
// Whether the program text `code` of the interpreter row `row` runs a command.
bool flowShellCodeRunsCommands(std::string_view row, std::string_view code);
// Whether `code` names `name` as a whole word (ENVIRON["X"], $ENV{X}).
bool flowShellCodeNames(std::string_view code, std::string_view name);
// Whether it opens its operands by two-argument open.
bool flowShellCodeOpensOperands(std::string_view row, std::string_view code);

// Programs whose own words say, in a form of their own, which command they
// run; no getopt-style row reads them.
enum class FlowShellRunningForm {
  applet,      // the word after the name, unless it is an option, names the command it runs (busybox)
  expression,  // commands stand in an expression after the paths (find -exec … ;)
};
struct FlowShellRunningProgram {
  std::string_view name;
  FlowShellRunningForm form;
  // expression: the words that begin a command, and the word that ends it
  std::string_view opens = {};  // blank-separated
  std::string_view closes = {};
  // expression: the word that stands for each name found under the paths,
  // and the word that, right after it, ends the command too ("{} +")
  std::string_view found = {};
  std::string_view batch = {};
  // expression: the words that, as a word beginning with "-" does, end the
  // paths and begin the expression (blank-separated)
  std::string_view operators = {};
  // expression: its own options, which come before the paths (blank-separated)
  std::string_view leading = {};

  bool opensCommand(std::string_view word) const;
  // Whether `words[k]` ends a command that `opensCommand` began.
  bool closesCommand(const std::vector<std::string>& words, std::size_t k) const;

  // expression: the command `words` whose name stands at `name`, read as the
  // paths and the commands the expression runs, each from its first word up
  // to the word that ends it (or the end).
  struct Expression {
    std::vector<std::size_t> paths;
    std::vector<std::pair<std::size_t, std::size_t>> commands;
  };
  Expression expressionOf(const std::vector<std::string>& words, std::size_t name) const;
};
const FlowShellRunningProgram* flowShellRunningProgram(std::string_view name);

// The row of the subcommand `name` of the tool `program` (git's "clone"):
// its options, read among its operands; a subcommand no row lists has no
// option described. None for a program without subcommands.
const FlowShellProgram* flowShellSubcommand(const FlowShellProgram& program, std::string_view name);
// Whether the setting named by `assignment` ("core.pager=less", up to its
// "=") is one of `program`'s data settings.
bool flowShellDataSetting(const FlowShellProgram& program, std::string_view assignment);

// Every program the reading knows, shells first.
const std::vector<FlowShellProgram>& flowShellPrograms();
// The row of a shell of unknown make, which takes every shell's options
// (a user's login shell).
const FlowShellProgram& flowShellUnknownShell();
// The program a command's name (without its folder) stands for in `family`.
const FlowShellProgram* flowShellProgram(std::string_view name, FlowShellFamily family);
// The options a program row's list writes, each with its role; an option
// that takes a value without a role, or with a role letter the reader does
// not know, is `undescribed`.
std::vector<FlowShellOption> flowShellParsedOptions(std::string_view list);

}  // namespace zivuzove
