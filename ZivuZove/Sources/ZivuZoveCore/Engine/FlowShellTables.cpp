#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

namespace zivuzove {
namespace {

using Family = FlowShellFamily;
using Slot = FlowShellSlot;
using Argument = FlowShellArgument;
using Reading = FlowShellReading;

// The rows, with the families written short.
namespace tablerows {
using namespace shellfamilies;

// Each row was settled by running the shells with a value such as
// "PATH[$(touch marker)]", "ZZ=1" or "touch marker" in the place (ksh93 runs
// no command from such a subscript, but assigns in the arithmetic places).
constexpr FlowShellBuiltinRule builtinRules[] = {
    {all, "eval", Argument::operands, Slot::code, {}, 0, Reading::now},
    {all, "trap", Argument::firstOperand, Slot::code, {}, 0, Reading::sameShell},
    {all, "alias", Argument::operands, Slot::code, {}, 0, Reading::aliasBody},
    {bash, "compgen", Argument::optionValue, Slot::code, "W"},
    {bash, "compgen", Argument::optionValue, Slot::code, "C", 0, Reading::sameShell},
    {bash, "compgen", Argument::optionValue, Slot::command, "F"},
    {bash, "complete", Argument::optionValue, Slot::code, "W"},
    {bash, "complete", Argument::optionValue, Slot::code, "C", 0, Reading::sameShell},
    {bash, "complete", Argument::optionValue, Slot::command, "F"},
    {bash, "mapfile", Argument::optionValue, Slot::code, "C", 0, Reading::sameShell},
    {bash, "readarray", Argument::optionValue, Slot::code, "C", 0, Reading::sameShell},
    {zsh, "emulate", Argument::valueAfterOperand, Slot::code, "c", 0, Reading::zsh},
    {zsh, "emulate", Argument::optionValue, Slot::data, "o"},
    // zstyle -e keeps the strings as code that each look-up of the style runs.
    {zsh, "zstyle", Argument::laterOperands, Slot::code, {}, 'e', Reading::sameShell},
    // print -P expands prompt escapes, and with promptsubst (which a zshenv may
    // set) parameters and command substitutions too.
    {zsh, "print", Argument::operands, Slot::code, {}, 'P'},
    // zpty runs its command's words joined, as eval does, unless it writes to,
    // reads from, tests or deletes a job; sched runs them later.
    {zsh, "zpty", Argument::afterFirstOperand, Slot::code, {}, 0, Reading::sameShell, "wrdtL"},
    {zsh, "zpty", Argument::secondOperand, Slot::name, {}, 'r'},
    {zsh, "sched", Argument::scheduledCommand, Slot::code, {}, 0, Reading::sameShell},
    {zsh, "zregexparse", Argument::regexElement, Slot::code, {}, 0, Reading::sameShell},
    // Functions that ship with zsh and evaluate an argument, once a script
    // autoloads them: zmv's pattern and replacement are expanded again (and its
    // -p names the program to run), regexp-replace expands its replacement
    // again and assigns to the name it is given, zstyle+ passes -e on to zstyle,
    // zcalc and zmathfuncdef evaluate expressions, a hook names a function
    // that runs.
    {zsh, "zmv", Argument::operands, Slot::code},
    {zsh, "zcp", Argument::operands, Slot::code},
    {zsh, "zln", Argument::operands, Slot::code},
    {zsh, "zmv", Argument::optionValue, Slot::command, "pP"},
    {zsh, "zcp", Argument::optionValue, Slot::command, "pP"},
    {zsh, "zln", Argument::optionValue, Slot::command, "pP"},
    {zsh, "zmv", Argument::optionValue, Slot::data, "o"},
    {zsh, "zcp", Argument::optionValue, Slot::data, "o"},
    {zsh, "zln", Argument::optionValue, Slot::data, "o"},
    {zsh, "regexp-replace", Argument::firstOperand, Slot::name},
    {zsh, "regexp-replace", Argument::laterOperands, Slot::code},
    {zsh, "zstyle+", Argument::laterOperands, Slot::code, {}, 'e', Reading::sameShell},
    {zsh, "zcalc", Argument::operands, Slot::arithmetic},
    {zsh, "zmathfuncdef", Argument::firstOperand, Slot::name},
    {zsh, "zmathfuncdef", Argument::secondOperand, Slot::arithmetic},
    {zsh, "zargs", Argument::optionValue, Slot::arithmetic, "nPslL"},
    {zsh, "zargs", Argument::optionValue, Slot::data, "eI"},
    {zsh, "add-zsh-hook", Argument::secondOperand, Slot::command},
    {zsh, "add-zle-hook-widget", Argument::secondOperand, Slot::command},

    {bash | zsh | ksh93 | mksh | ash, "let", Argument::operands, Slot::arithmetic},
    {zsh | ksh93 | mksh | posh, "shift", Argument::operands, Slot::arithmetic},
    {ksh93 | mksh | posh, "ulimit", Argument::operands, Slot::limit},
    {zsh | ksh93, "exit", Argument::operands, Slot::arithmetic},
    {zsh, "return", Argument::operands, Slot::arithmetic},
    {zsh, "break", Argument::operands, Slot::arithmetic},
    {zsh, "continue", Argument::operands, Slot::arithmetic},
    {zsh, "repeat", Argument::firstOperand, Slot::arithmetic},
    {ksh93 | mksh | posh, "test", Argument::comparison, Slot::arithmetic},
    {ksh93 | mksh | posh, "[", Argument::comparison, Slot::arithmetic},
    {bash | zsh | ksh93 | mksh, "[[", Argument::comparison, Slot::arithmetic},
    {zsh | ksh93, "printf", Argument::numericConversion, Slot::arithmetic},
    {zsh | ksh93, "print", Argument::optionValue, Slot::data, "f"},
    {zsh | ksh93, "print", Argument::formatConversion, Slot::arithmetic},
    {bash | zsh | ksh93, "printf", Argument::storedValues, Slot::arithmetic, "v"},
    {zsh, "print", Argument::storedValues, Slot::arithmetic, "v"},
    // An array's integer attribute reaches the values that set -A and +A store.
    {ksh93 | mksh, "set", Argument::storedValues, Slot::arithmetic, "A"},
    {zsh, "zformat", Argument::formatSpecs, Slot::arithmetic, {}, 'f'},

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
    {bash | zsh | ksh93, "printf", Argument::optionValue, Slot::name, "v"},
    {zsh, "print", Argument::optionValue, Slot::name, "v"},
    {zsh, "vared", Argument::operands, Slot::name},
    {all, "test", Argument::unaryOperand, Slot::name, "vR"},
    {all, "[", Argument::unaryOperand, Slot::name, "vR"},
    {all, "[[", Argument::unaryOperand, Slot::name, "vR"},
    {zsh, "test", Argument::unaryOperand, Slot::arithmetic, "t"},
    {zsh, "[", Argument::unaryOperand, Slot::arithmetic, "t"},
    {zsh, "[[", Argument::unaryOperand, Slot::arithmetic, "t"},
    {zsh | ksh93 | mksh, "set", Argument::optionValue, Slot::name, "A"},
    {zsh, "getln", Argument::operands, Slot::name},
    {zsh, "zparseopts", Argument::operands, Slot::name},
    {zsh, "zparseopts", Argument::optionValue, Slot::name, "aAv"},
    // Commands and zsh's modules that store into a variable an option or an
    // operand names.
    {bash, "wait", Argument::optionValue, Slot::name, "p"},
    {zsh, "strftime", Argument::optionValue, Slot::name, "s"},
    {zsh, "zstat", Argument::optionValue, Slot::name, "AH"},
    {zsh, "zstat", Argument::optionValue, Slot::data, "Ff"},
    {zsh, "sysread", Argument::operands, Slot::name},
    {zsh, "sysread", Argument::optionValue, Slot::name, "c"},
    {zsh, "sysread", Argument::optionValue, Slot::data, "ios"},
    {zsh, "sysread", Argument::optionValue, Slot::arithmetic, "t"},
    {zsh, "sysseek", Argument::operands, Slot::arithmetic},
    {zsh, "sysseek", Argument::optionValue, Slot::data, "uw"},
    {zsh, "zsystem", Argument::valueAfterOperand, Slot::arithmetic, "tiu"},
    {zsh, "syswrite", Argument::optionValue, Slot::name, "c"},
    {zsh, "syswrite", Argument::optionValue, Slot::data, "o"},
    {zsh, "sysopen", Argument::optionValue, Slot::name, "u"},
    {zsh, "sysopen", Argument::optionValue, Slot::data, "mo"},
    {zsh, "syserror", Argument::optionValue, Slot::name, "e"},
    {zsh, "syserror", Argument::optionValue, Slot::data, "p"},
    {zsh, "zsystem", Argument::valueAfterOperand, Slot::name, "f"},
    {zsh, "zformat", Argument::optionValue, Slot::name, "fa"},
    {zsh, "zselect", Argument::optionValue, Slot::name, "aA"},
    {zsh, "zselect", Argument::optionValue, Slot::data, "t"},
    {zsh, "pcre_match", Argument::optionValue, Slot::name, "va"},
    {zsh, "pcre_match", Argument::optionValue, Slot::data, "n"},
    {zsh, "zstyle", Argument::laterOperands, Slot::name, {}, 's'},
    {zsh, "zstyle", Argument::laterOperands, Slot::name, {}, 'a'},
    {zsh, "zstyle", Argument::laterOperands, Slot::name, {}, 'b'},
    {zsh, "zstyle", Argument::optionValue, Slot::name, "g"},
    {zsh, "zregexparse", Argument::firstOperand, Slot::name},
    {zsh, "zregexparse", Argument::secondOperand, Slot::name},
    {zsh, "zgetattr", Argument::laterOperands, Slot::name},
    {zsh, "zlistattr", Argument::secondOperand, Slot::name},

    // Found by running every builtin each shell lists with such values in
    // each place (the lists test holds the shells to the tables). mksh's
    // print -A prints the characters whose codes its operands evaluate to;
    // zsh's logout and bye evaluate their status as exit does.
    {mksh, "print", Argument::operands, Slot::arithmetic, {}, 'A'},
    {zsh, "logout", Argument::operands, Slot::arithmetic},
    {zsh, "bye", Argument::operands, Slot::arithmetic},
    // ksh93's compound declares what its operands name.
    {ksh93, "compound", Argument::operands, Slot::name},
    // zsh's stat is zstat by another name.
    {zsh, "stat", Argument::optionValue, Slot::name, "AH"},
    {zsh, "stat", Argument::optionValue, Slot::data, "Ff"},
    // Builtins that make commands the shell runs later or at once: the
    // history that fc runs again (bash ran "history -s cmd; fc -s"), the
    // editor of fc, bash's "jobs -x cmd", the program "hash -p" gives a name,
    // zsh's "hash name=path", a key's command (bind -x), a builtin loaded
    // from a shared object (enable -f) and a module zmodload loads.
    {bash, "history", Argument::operands, Slot::command, {}, 's'},
    {zsh | ksh93, "print", Argument::operands, Slot::command, {}, 's'},
    {zsh, "print", Argument::operands, Slot::command, {}, 'S'},
    {bash | zsh | ksh93 | mksh | yash, "fc", Argument::optionValue, Slot::command, "e"},
    {bash | zsh | ksh93 | mksh | yash, "fc", Argument::operands, Slot::command, {}, 0, Reading::expanded, "l"},
    {ksh93, "hist", Argument::optionValue, Slot::command, "e"},
    {ksh93, "hist", Argument::operands, Slot::command, {}, 0, Reading::expanded, "l"},
    {zsh, "r", Argument::operands, Slot::command},
    {bash, "jobs", Argument::operands, Slot::command, {}, 'x'},
    {bash, "hash", Argument::optionValue, Slot::command, "p"},
    {zsh, "hash", Argument::operands, Slot::command, {}, 0, Reading::expanded, "dr"},
    {bash, "bind", Argument::optionValue, Slot::command, "x"},
    {bash, "enable", Argument::optionValue, Slot::command, "f"},
    {zsh, "zmodload", Argument::operands, Slot::command},
    // Names of builtins and reserved words enabled or disabled, and of
    // functions a file of FPATH defines: only a plain name (zsh's autoload
    // takes a path too).
    {bash | zsh, "enable", Argument::operands, Slot::name},
    {zsh, "disable", Argument::operands, Slot::name},
    {zsh | ksh93 | mksh, "autoload", Argument::operands, Slot::name},
};

// Checked with each shell: a variable given a numeric attribute
// ("typeset -i REPLY") evaluates the text these store in it.
constexpr FlowShellAssigningBuiltin assigningBuiltins[] = {
    {.families = all,
     .command = "read",
     .fromInput = true,
     .defaultNames = "REPLY",
     .nameOptions = "aA",
     .operandsName = true,
     .arrays = FlowShellArrays::named},
    {.families = bash,
     .command = "mapfile",
     .fromInput = true,
     .defaultNames = "MAPFILE",
     .operandsName = true,
     .arrays = FlowShellArrays::andDefault},
    {.families = bash,
     .command = "readarray",
     .fromInput = true,
     .defaultNames = "MAPFILE",
     .operandsName = true,
     .arrays = FlowShellArrays::andDefault},
    {zsh, "sysread", true, 0, "REPLY", "", true},
    {bash | zsh | ksh93 | mksh, "select", true, 0, "REPLY", "", false, true},
    // Without operands of its own after the name it reads the positional
    // parameters.
    {.families = all,
     .command = "getopts",
     .storedFrom = 3,
     .defaultNames = "OPTARG",
     .alwaysDefault = true,
     .fromPositional = true},
    {zsh, "zformat", false, 1, "", "fa"},
    {zsh, "strftime", false, 1, "", "s"},
    {zsh, "pcre_match", false, 1, "MATCH match", "va"},
    // What printf and print format into the variable their -v names, and the
    // values set -A stores into the array it names.
    {bash | zsh | ksh93, "printf", false, 1, "", "v"},
    {zsh, "print", false, 1, "", "v"},
    {.families = zsh | ksh93 | mksh,
     .command = "set",
     .storedFrom = 1,
     .nameOptions = "A",
     .arrays = FlowShellArrays::named},
};

// ksh93's "read -C" reads a compound assignment from its input: the
// substitutions in it run.
constexpr FlowShellInputRule inputRules[] = {
    {ksh93, "read", "C", Slot::command},
};

// zstyle keeps a style's values ("zstyle ctx style v …") and gives them back
// with -s, -a, -b or -g into the variable its third operand names.
// zsh's buffer stack keeps what print -z and pushln push, and getln and
// read -z give it back; what zpty -w writes to a pseudo-terminal comes back
// (echoed by the terminal or the command) through zpty -r into the variable
// it names. Checked with zsh: each stored a substitution's subscript into an
// integer variable, which ran it.
constexpr FlowShellKeepingBuiltin keepingBuiltins[] = {
    {zsh, "zstyle", 3, "sabg", 3},
    {.families = zsh, .command = "print", .keptFrom = 1, .keepOptions = "z", .store = "buffer stack"},
    {.families = zsh, .command = "pushln", .keptFrom = 1, .store = "buffer stack"},
    {.families = zsh, .command = "getln", .store = "buffer stack", .givesAlways = true, .defaultName = "REPLY"},
    {.families = zsh, .command = "read", .giveOptions = "z", .store = "buffer stack", .defaultName = "REPLY"},
    {.families = zsh, .command = "zpty", .keptFrom = 2, .giveOptions = "r", .namedBy = 2, .keepOptions = "w"},
};

// Checked with each shell: "hash -p /bin/sh ls" (bash) and "hash ls=/bin/sh"
// (zsh) make "ls -c cmd" run the shell.
constexpr FlowShellNamingBuiltin namingBuiltins[] = {
    {bash, "hash", 'p'},
    {zsh, "hash", 0},
};

constexpr FlowShellDeclarationCommand declarationCommands[] = {
    {.name = "declare", .associativeIn = bash | zsh},
    {.name = "typeset", .associativeIn = all | FlowShellFamilies::only(Family::sh)},
    {.name = "local"},
    {.name = "export", .exports = true, .listsValues = false},
    {.name = "readonly", .keepsKind = true, .listsValues = false},
    {.name = "integer", .numeric = true},
    {.name = "float", .numeric = true},
    {.name = "nameref", .reference = true},
    {.name = "private"},
};

constexpr FlowShellVariable numericVariables[] = {
    {bash | zsh | mksh | ksh93, "OPTIND"},
    {bash | zsh | mksh | ksh93, "RANDOM"},
    {bash | zsh | ksh93, "HISTCMD"},
    {bash, "SRANDOM"},
    // Read-only integers: bash evaluates what "+=" appends to BASHPID, zsh
    // what it appends to any of its own, before the assignment is refused.
    {bash, "BASHPID"},
    {bash | zsh, "EUID"},
    {bash | zsh, "UID"},
    {bash | zsh | mksh | ksh93, "PPID"},
    {zsh | ksh93, "LINENO"},
    {zsh, "ARGC"},
    {zsh, "status"},
    {zsh, "ZSH_SUBSHELL"},
    {zsh, "TTYIDLE"},
    {zsh, "EPOCHSECONDS"},
    {zsh, "EPOCHREALTIME"},
    {zsh, "ZCURSES_COLORS"},
    {zsh, "ZCURSES_COLOR_PAIRS"},
    {zsh, "ZFTP_TMOUT"},
    // bash evaluates SECONDS when a declaration assigns it ("declare SECONDS=…").
    {bash | zsh | mksh | ksh93, "SECONDS"},
    {zsh | mksh, "COLUMNS"},
    {zsh | mksh, "LINES"},
    {zsh | ksh93, "MAILCHECK"},
    {zsh | ksh93, "SHLVL"},
    {mksh | ksh93, "TMOUT"},
    {zsh, "EGID"},
    {zsh, "GID"},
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
    // zsh/watch's and zsh/example's integers.
    {zsh, "LOGCHECK"},
    {zsh, "exint"},
};

// The trace prompt (zsh's with promptsubst, which a zshenv may set), select's
// prompt, and the start-up file that a bash or an interactive sh started by
// the script reads.
constexpr FlowShellVariable expandedVariables[] = {
    {all, "PS4"}, {zsh, "PROMPT4"}, {zsh, "PS3"}, {zsh, "PROMPT3"}, {all, "BASH_ENV"}, {all, "ENV"},
};

// Checked with bash: "BASH_ARGV0='echo x'; $0" prints x.
constexpr FlowShellParameterName parameterNames[] = {
    {bash, "BASH_ARGV0", "0"},
};

// zsh's tables of functions and aliases: a value assigned there is a body of
// commands. So are yash's hooks, run after "cd" and for a command not found.
constexpr FlowShellVariable commandVariables[] = {
    {zsh, "functions"},
    {zsh, "dis_functions"},
    {zsh, "aliases"},
    {zsh, "galiases"},
    {zsh, "saliases"},
    {yash, "YASH_AFTER_CD"},
    {yash, "COMMAND_NOT_FOUND_HANDLER"},
};

// ---- Every builtin and reserved word.
//
// Settled with each shell by running every builtin it lists with a value
// that runs a command wherever the shell evaluates it ("a[$(touch M)]",
// "touch M", "$(touch M)", "ZZHIT=1" for ksh93's arithmetic, "./R" for a
// file it runs) as its operand, after each option letter and after another
// operand: the places that ran it have the rules above, and the builtins
// here run, evaluate and name nothing of their words.
using Words = FlowShellWordsUse;

constexpr FlowShellCommandWord commandWords[] = {
    // The grammar: the lexer reads these.
    {all, "if", Words::reserved},
    {all, "then", Words::reserved},
    {all, "else", Words::reserved},
    {all, "elif", Words::reserved},
    {all, "fi", Words::reserved},
    {all, "case", Words::reserved},
    {all, "esac", Words::reserved},
    {all, "for", Words::reserved},
    {all, "while", Words::reserved},
    {all, "until", Words::reserved},
    {all, "do", Words::reserved},
    {all, "done", Words::reserved},
    {all, "in", Words::reserved},
    {all, "!", Words::reserved},
    {all, "{", Words::reserved},
    {all, "}", Words::reserved},
    {bash | zsh | ksh93 | mksh | yash | ash, "function", Words::reserved},
    {bash | zsh | ksh93 | mksh, "select", Words::reserved},
    {bash | zsh | ksh93 | mksh | yash, "[[", Words::reserved},
    {bash, "]]", Words::reserved},
    {bash | zsh, "coproc", Words::reserved},
    {zsh, "foreach", Words::reserved},
    {zsh, "end", Words::reserved},
    {zsh, "nocorrect", Words::reserved},
    {ksh93, "namespace", Words::reserved},

    // "." and "source" read a file as commands: what feeds it is judged
    // where the file is given (a here-document, a process substitution).
    {all, ".", Words::script},
    {bash | zsh | ksh93 | mksh | ash, "source", Words::script},
    // Their words name options; those that change the reading make the
    // script after them strict (FlowShellDeclarations). set's operands are
    // the positional parameters. zsh's emulate (whose code and option
    // values the rules above judge) sets options too, and its enable and
    // disable turn reserved words and pattern characters on and off.
    {all, "set", Words::options, FlowShellOptionWords::letters},
    // unset's words name what it removes (the rule above has them names).
    {all, "unset", Words::removes},
    {bash, "shopt", Words::options, FlowShellOptionWords::switched},
    {zsh, "setopt", Words::options, FlowShellOptionWords::names},
    {zsh, "unsetopt", Words::options, FlowShellOptionWords::names},
    {zsh, "emulate", Words::options, FlowShellOptionWords::emulate},
    {zsh, "enable", Words::options, FlowShellOptionWords::grammar},
    {zsh, "disable", Words::options, FlowShellOptionWords::grammar},

    // Builtins whose words are data.
    {all, ":", Words::data},
    {all, "true", Words::data},
    {all, "false", Words::data},
    {all, "echo", Words::data},
    {all, "cd", Words::data},
    {all, "pwd", Words::data},
    {all, "times", Words::data},
    {all, "umask", Words::data},
    // Where a rule above has them evaluate, that family is left out.
    {zsh | ksh93 | mksh | posh | yash | dash | ash, "wait", Words::data},
    {bash | ksh93 | mksh | posh | yash | dash | ash, "break", Words::data},
    {bash | ksh93 | mksh | posh | yash | dash | ash, "continue", Words::data},
    {bash | ksh93 | mksh | posh | yash | dash | ash, "return", Words::data},
    {bash | mksh | posh | yash | dash | ash, "exit", Words::data},
    {bash | yash | dash | ash, "shift", Words::data},
    {bash | zsh | ksh93 | mksh | yash | dash | ash, "bg", Words::data},
    {bash | zsh | ksh93 | mksh | yash | dash | ash, "fg", Words::data},
    {zsh | ksh93 | mksh | yash | dash | ash, "jobs", Words::data},
    {bash | zsh | ksh93 | mksh | yash | dash | ash, "kill", Words::data},
    {ksh93 | mksh | yash | dash | ash, "hash", Words::data},
    {bash | zsh | ksh93 | mksh | yash | dash | ash, "type", Words::data},
    {bash | zsh | yash | dash | ash, "ulimit", Words::data},
    {bash | zsh | ksh93 | mksh | yash | dash | ash, "unalias", Words::data},
    {yash | dash | ash, "printf", Words::data},
    {bash | zsh | ksh93 | mksh | yash, "suspend", Words::data},
    {bash | zsh | ksh93 | yash, "disown", Words::data},
    {bash | zsh | yash, "dirs", Words::data},
    {bash | zsh | yash, "pushd", Words::data},
    {bash | zsh | yash, "popd", Words::data},
    {zsh | yash | ash, "history", Words::data},
    {bash, "logout", Words::data},
    {bash | yash | ash, "help", Words::data},
    {bash, "caller", Words::data},
    {bash, "compopt", Words::data},
    {zsh | mksh | dash | ash, "chdir", Words::data},
    {zsh | ksh93 | mksh, "whence", Words::data},
    {zsh | ksh93 | mksh, "functions", Words::data},
    {ksh93, "enum", Words::data},
    {ksh93, "redirect", Words::data},
    {ksh93, "sleep", Words::data},
    {ksh93, "stop", Words::data},
    // ksh93's builtins that stand for the programs of /opt/ast/bin.
    {ksh93, "basename", Words::data},
    {ksh93, "cat", Words::data},
    {ksh93, "cp", Words::data},
    {ksh93, "cut", Words::data},
    {ksh93, "dirname", Words::data},
    {ksh93, "getconf", Words::data},
    {ksh93, "ln", Words::data},
    {ksh93, "mktemp", Words::data},
    {ksh93, "mv", Words::data},
    {mksh, "bind", Words::data},
    {mksh, "realpath", Words::data},
    {mksh, "rename", Words::data},
    // mksh's own aliases: "fc -l", "exec login" and "fc -e -", which finds no
    // history in a shell that is not interactive.
    {mksh, "history", Words::data},
    {mksh, "login", Words::data},
    {mksh, "r", Words::data},
    {yash, "bindkey", Words::data},
    {yash, "complete", Words::data},
    // zsh's, with those of every module it ships: completion, the line
    // editor, the terminal, files, sockets and the like. Their aliases
    // run-help and which-command stand for man and whence.
    {zsh, "bindkey", Words::data},
    {zsh, "compadd", Words::data},
    {zsh, "comparguments", Words::data},
    {zsh, "compcall", Words::data},
    {zsh, "compctl", Words::data},
    {zsh, "compdescribe", Words::data},
    {zsh, "compfiles", Words::data},
    {zsh, "compgroups", Words::data},
    {zsh, "compquote", Words::data},
    {zsh, "compset", Words::data},
    {zsh, "comptags", Words::data},
    {zsh, "comptry", Words::data},
    {zsh, "compvalues", Words::data},
    {zsh, "echotc", Words::data},
    {zsh, "echoti", Words::data},
    {zsh, "limit", Words::data},
    {zsh, "unlimit", Words::data},
    {zsh, "log", Words::data},
    {zsh, "pushln", Words::data},
    {zsh, "rehash", Words::data},
    {zsh, "ttyctl", Words::data},
    {zsh, "unfunction", Words::data},
    {zsh, "unhash", Words::data},
    {zsh, "where", Words::data},
    {zsh, "which", Words::data},
    {zsh, "zcompile", Words::data},
    {zsh, "zle", Words::data},
    {zsh, "cap", Words::data},
    {zsh, "getcap", Words::data},
    {zsh, "setcap", Words::data},
    {zsh, "clone", Words::data},
    {zsh, "example", Words::data},
    {zsh, "chgrp", Words::data},
    {zsh, "chmod", Words::data},
    {zsh, "chown", Words::data},
    {zsh, "ln", Words::data},
    {zsh, "mkdir", Words::data},
    {zsh, "mv", Words::data},
    {zsh, "rm", Words::data},
    {zsh, "rmdir", Words::data},
    {zsh, "sync", Words::data},
    {zsh, "zf_chgrp", Words::data},
    {zsh, "zf_chmod", Words::data},
    {zsh, "zf_chown", Words::data},
    {zsh, "zf_ln", Words::data},
    {zsh, "zf_mkdir", Words::data},
    {zsh, "zf_mv", Words::data},
    {zsh, "zf_rm", Words::data},
    {zsh, "zf_rmdir", Words::data},
    {zsh, "zf_sync", Words::data},
    {zsh, "pcre_compile", Words::data},
    {zsh, "pcre_study", Words::data},
    {zsh, "zcurses", Words::data},
    {zsh, "zdelattr", Words::data},
    {zsh, "zsetattr", Words::data},
    {zsh, "zftp", Words::data},
    {zsh, "zgdbmpath", Words::data},
    {zsh, "ztie", Words::data},
    {zsh, "zuntie", Words::data},
    {zsh, "zprof", Words::data},
    {zsh, "zsocket", Words::data},
    {zsh, "ztcp", Words::data},
    {zsh, "run-help", Words::data},
    {zsh, "which-command", Words::data},
};

// ---- The shells' options.
//
// Settled by running each shell with the option set (and unset) before
// lines whose reading an option may change: an alias, unquoted expansions,
// braces, patterns and their flags, arrays and their subscripts, prompt
// escapes, a word "a=b" after a command's name, quotes, short loops. An
// option whose lines read otherwise changes the reading; so do those that
// change how a value given later is expanded (a pattern substitution's "&",
// a subscript expanded once, the compatibility levels). Options that only
// change what a pattern matches, what runs, or what is printed are harmless.
// Each row names options as the shell lists them, set's letters as "-x".
struct OptionRow {
  FlowShellFamilies families;
  FlowShellOptionEffect effect;
  std::string_view names;  // blank-separated
};

using Effect = FlowShellOptionEffect;

constexpr OptionRow optionRows[] = {
    {bash, Effect::reading,
     "braceexpand histexpand history keyword posix assoc_expand_once compat31 compat32 compat40 compat41 compat42 "
     "compat43 compat44 extglob extquote patsub_replacement -B -H -k"},
    // The reading follows a script's aliases in every shell as if they were
    // expanded, as bash does with expand_aliases and zsh with ALIASES.
    {bash, Effect::harmless, "expand_aliases"},
    {zsh, Effect::harmless, "aliases"},
    // The rules above read print -P, the (%) flag and the prompts as zsh
    // does with PROMPT_SUBST set, as a zshenv may set it.
    {zsh, Effect::harmless, "promptpercent promptsubst promptvars"},
    {bash, Effect::harmless,
     "allexport emacs errexit errtrace functrace hashall ignoreeof interactive-comments monitor noclobber noexec "
     "noglob nolog notify nounset onecmd physical pipefail privileged verbose vi xtrace autocd cdable_vars cdspell "
     "checkhash checkjobs checkwinsize cmdhist complete_fullquote direxpand dirspell dotglob execfail extdebug "
     "failglob force_fignore globasciiranges globskipdots globstar gnu_errfmt histappend histreedit histverify "
     "hostcomplete huponexit inherit_errexit interactive_comments lastpipe lithist localvar_inherit localvar_unset "
     "login_shell mailwarn no_empty_cmd_completion nocaseglob nocasematch noexpand_translation nullglob progcomp "
     "progcomp_alias promptvars restricted_shell shift_verbose sourcepath varredir_close xpg_echo -a -b -e -f -h "
     "-m -n -p -r -t -u -v -x -C -E -P -T"},
    // zsh's letters are those of its own mode: -y is SH_WORD_SPLIT, -P
    // RC_EXPAND_PARAM, -I IGNORE_BRACES, -K NO_BANG_HIST; SH_OPTION_LETTERS
    // gives them other meanings.
    {zsh, Effect::reading,
     "aliasfuncdef banghist bareglobqual braceccl braceexpand cshjunkieloops cshjunkiequotes cshnullcmd "
     "equals extendedglob globassign globsubst histexpand ignorebraces ignoreclosebraces ksharrays kshglob kshtypeset "
     "kshzerosubscript magicequalsubst multibyte multifuncdef posixaliases posixbuiltins posixidentifiers "
     "posixstrings rcexpandparam rcquotes shfileexpansion shglob shnullcmd "
     "shoptionletters shortloops shortrepeat shwordsplit -y -I -K -P"},
    {zsh, Effect::harmless,
     "allexport alwayslastprompt alwaystoend appendcreate appendhistory autocd autocontinue autolist automenu "
     "autonamedirs autoparamkeys autoparamslash autopushd autoremoveslash autoresume badpattern bashautolist "
     "bashrematch beep bgnice bsdecho caseglob casematch casepaths cbases cdablevars cdsilent chasedots chaselinks "
     "checkjobs checkrunningjobs clobber clobberempty combiningchars completealiases completeinword continueonerror "
     "correct correctall cprecedences cshjunkiehistory cshnullglob debugbeforecmd dotglob dvorak emacs errexit "
     "errreturn evallineno exec extendedhistory flowcontrol forcefloat functionargzero glob globalexport globalrcs "
     "globcomplete globdots globstarshort hashall hashcmds hashdirs hashexecutablesonly hashlistall histallowclobber "
     "histappend histbeep histexpiredupsfirst histfcntllock histfindnodups histignorealldups histignoredups "
     "histignorespace histlexwords histnofunctions histnostore histreduceblanks histsavebycopy histsavenodups "
     "histsubstpattern histverify hup ignoreeof incappendhistory incappendhistorytime interactive "
     "interactivecomments kshautoload kshoptionprint listambiguous listbeep listpacked listrowsfirst listtypes "
     "localloops localoptions localpatterns localtraps log login longlistjobs mailwarn mailwarning markdirs "
     "menucomplete monitor multios nomatch notify nullglob numericglobsort octalzeroes onecmd overstrike pathdirs "
     "pathscript physical pipefail posixargzero posixcd posixjobs posixtraps printeightbit printexitvalue "
     "privileged promptbang promptcr promptsp pushdignoredups pushdminus pushdsilent pushdtohome rcs recexact "
     "rematchpcre restricted rmstarsilent rmstarwait sharehistory shinstdin singlecommand singlelinezle sourcetrace "
     "stdin sunkeyboardhack trackall transientrprompt trapsasync typesetsilent typesettounset unset verbose vi "
     "warncreateglobal warnnestedvar xtrace zle -a -d -e -f -g -h -k -l -n -p -r -s -u -v -w -x -A -B -C -D -E -F "
     "-G -H -J -L -M -N -O -Q -R -S -T -U -V -W -X -Y -0 -1 -2 -3 -4 -5 -6 -7 -8 -9"},
    // ksh93's and mksh's "set -s" sorts the positional parameters; "set -A"
    // assigns an array in them and zsh.
    {ksh93, Effect::reading, "braceexpand histexpand keyword posix showme -k -B -H"},
    {ksh93, Effect::harmless,
     "allexport backslashctrl bgnice clobber emacs errexit exec functrace glob globcasedetect globstar gmacs "
     "histreedit histverify ignoreeof interactive letoctal log login_shell markdirs monitor multiline notify "
     "pipefail privileged rc restricted trackall unset verbose vi viraw xtrace -a -b -e -f -h -m -n -p -r -s -t -u "
     "-v -x -A -C -G"},
    {mksh, Effect::reading, "braceexpand keyword posix sh -k"},
    {mksh, Effect::harmless,
     "allexport asis bgnice emacs errexit gmacs ignoreeof inherit-xtrace interactive login markdirs monitor "
     "noclobber noexec noglob nohup nolog notify nounset physical pipefail privileged restricted stdin trackall "
     "utf8-mode verbose vi vi-esccomplete vi-tabcomplete viraw xtrace -a -b -e -f -h -m -n -p -s -u -v -x -A -C "
     "-U -X"},
    {yash, Effect::reading, "braceexpand posixlycorrect"},
    {yash, Effect::harmless,
     "allexport caseglob clobber cmdline curasync curbg curstop dotglob emacs emptylastfield errexit errreturn exec "
     "extendedglob forlocal glob hashondef histspace ignoreeof interactive lealwaysrp lecompdebug leconvmeta "
     "lenoconvmeta lepredict lepredictempty lepromptsp levisiblebell log login markdirs monitor notify notifyle "
     "nullglob pipefail stdin traceall unset verbose vi xtrace -a -b -e -f -h -n -u -v -x -C"},
    {posh, Effect::harmless,
     "allexport errexit ignoreeof interactive login noclobber noexec noglob nounset verbose xtrace -a -e -f -n -u -v "
     "-x -C"},
    {dash, Effect::harmless,
     "allexport debug emacs errexit ignoreeof interactive monitor noclobber noexec noglob nolog notify nounset "
     "privileged stdin verbose vi xtrace -a -b -e -f -i -m -n -p -s -u -v -x -C -E -I -V"},
    {ash, Effect::harmless,
     "allexport errexit errtrace ignoreeof monitor noclobber noexec noglob notify nounset pipefail verbose vi xtrace "
     "-a -b -e -f -m -n -u -v -x -C -E -I"},
};

// The rest of the shells' own variables, each with what a value assigned to
// it does. Those a shell started by the script reads from its environment
// count in every family: any script may start that shell.
//
// program: the value picks what runs, as a command's name does, so only the
// empty value stays the script's choice: PATH and its kin name the programs
// that commands run, the start-up files (BASH_ENV, ENV, ZDOTDIR, HOME's
// .zshenv, .bashrc, .profile, .kshrc, .mkshrc, .yashrc), the directories
// functions, modules and builtins load from (FPATH, MODULE_PATH,
// BASH_LOADABLES_PATH, YASH_LOADPATH), the editor fc runs, zsh's command
// for a redirection without one (NULLCMD), the history file whose lines fc
// runs again, the message catalogues that give $"…" its text, and the
// programs hashed for names (BASH_CMDS, zsh's commands).
// reading: the value changes how the shell reads the script after it: the
// options (SHELLOPTS and BASHOPTS in a bash it starts, POSIXLY_CORRECT,
// BASH_COMPAT, zsh's options), the characters that split words (IFS), the
// character set the text is read in (LANG, LC_ALL, LC_CTYPE …), which
// patterns match (GLOBIGNORE also sets dotglob), and which programs a name
// finds (EXECIGNORE).
// commands and expanded: bodies of commands and texts expanded again, beside
// those of the tables above: the prompts of an interactive shell the script
// starts (with command substitutions in bash, ksh, mksh, yash and zsh's
// PROMPT_SUBST), the messages of MAILPATH, zsh's STTY (run as a command line
// when a command is given it), bash's aliases and functions carried in the
// environment.
// reserved: a name of a shell's own namespace that no row names.
using Use = FlowShellVariableUse;

constexpr FlowShellSpecialVariable specialVariables[] = {
    {all, "PATH", Use::program},
    {zsh, "path", Use::program},
    {all, "HOME", Use::program},
    {all, "BASH_ENV", Use::program},
    {all, "ENV", Use::program},
    {all, "ZDOTDIR", Use::program},
    {all, "FPATH", Use::program},
    {zsh, "fpath", Use::program},
    {zsh, "MODULE_PATH", Use::program},
    {zsh, "module_path", Use::program},
    {all, "BASH_LOADABLES_PATH", Use::program},
    {yash, "YASH_LOADPATH", Use::program},
    {all, "FCEDIT", Use::program},
    {all, "EDITOR", Use::program},
    {ksh93, "HISTEDIT", Use::program},
    {all, "HISTFILE", Use::program},
    {all, "INPUTRC", Use::program},
    {zsh, "NULLCMD", Use::program},
    {zsh, "READNULLCMD", Use::program},
    {all, "NLSPATH", Use::program},
    {bash, "TEXTDOMAIN", Use::program},
    {bash, "TEXTDOMAINDIR", Use::program},
    {bash, "BASH_CMDS", Use::program},
    {zsh, "commands", Use::program},
    {zsh, "TMPPREFIX", Use::data},

    {all, "SHELLOPTS", Use::reading},
    {all, "BASHOPTS", Use::reading},
    {all, "POSIXLY_CORRECT", Use::reading},
    {all, "BASH_COMPAT", Use::reading},
    {zsh, "options", Use::reading},
    {all, "IFS", Use::reading},
    {all, "LANG", Use::reading},
    {all, "LC_ALL", Use::reading},
    {all, "LC_COLLATE", Use::reading},
    {all, "LC_CTYPE", Use::reading},
    {all, "LC_MESSAGES", Use::reading},
    {all, "LC_NUMERIC", Use::reading},
    {all, "LC_TIME", Use::reading},
    {bash, "GLOBIGNORE", Use::reading},
    {bash, "EXECIGNORE", Use::reading},
    {ksh93, "_AST_FEATURES", Use::reading},
    {yash, "ECHO_STYLE", Use::data},

    {all, "PROMPT_COMMAND", Use::commands},
    {bash, "BASH_ALIASES", Use::commands},
    {all, "BASH_FUNC_*", Use::commands},
    {zsh, "dis_aliases", Use::commands},
    {zsh, "dis_galiases", Use::commands},
    {zsh, "dis_saliases", Use::commands},
    {zsh, "STTY", Use::commands},
    {all, "PS1", Use::expanded},
    {all, "PS2", Use::expanded},
    {bash, "PS0", Use::expanded},
    {bash | ksh93 | mksh | posh, "PS3", Use::expanded},
    {zsh, "PROMPT", Use::expanded},
    {zsh, "PROMPT2", Use::expanded},
    {zsh, "prompt", Use::expanded},
    {zsh, "RPROMPT", Use::expanded},
    {zsh, "RPS1", Use::expanded},
    {zsh, "RPROMPT2", Use::expanded},
    {zsh, "RPS2", Use::expanded},
    {zsh, "SPROMPT", Use::expanded},
    {zsh, "PROMPT_EOL_MARK", Use::expanded},
    {yash, "YASH_PS1", Use::expanded},
    {yash, "YASH_PS1R", Use::expanded},
    {yash, "YASH_PS1S", Use::expanded},
    {yash, "YASH_PS2", Use::expanded},
    {yash, "YASH_PS2R", Use::expanded},
    {yash, "YASH_PS2S", Use::expanded},
    {yash, "YASH_PS4", Use::expanded},
    {yash, "YASH_PS4S", Use::expanded},
    {all, "MAILPATH", Use::expanded},
    {zsh, "mailpath", Use::expanded},

    // Data: what the shell reports, reads as plain text, or will not let
    // the script assign.
    {all, "_", Use::data},
    {all, "PWD", Use::data},
    {all, "OLDPWD", Use::data},
    {all, "PPID", Use::data},
    {all, "SHELL", Use::data},
    {all, "TERM", Use::data},
    {all, "TMPDIR", Use::data},
    {all, "CDPATH", Use::data},
    {zsh, "cdpath", Use::data},
    {all, "MAIL", Use::data},
    {all, "MAILCHECK", Use::data},
    {all, "OPTARG", Use::data},
    {all, "OPTIND", Use::data},
    {all, "REPLY", Use::data},
    {all, "LINENO", Use::data},
    {all, "RANDOM", Use::data},
    {all, "SECONDS", Use::data},
    {all, "COLUMNS", Use::data},
    {all, "LINES", Use::data},
    {all, "HISTSIZE", Use::data},
    {all, "HISTFILESIZE", Use::data},
    {all, "TMOUT", Use::data},
    {all, "VISUAL", Use::data},
    {all, "EPOCHSECONDS", Use::data},
    {all, "EPOCHREALTIME", Use::data},
    {bash | zsh | ksh93, "HISTCMD", Use::data},
    {bash | zsh | ash, "SHLVL", Use::data},
    {bash | ash, "HOSTNAME", Use::data},
    {bash | ash, "FUNCNAME", Use::data},
    {bash | zsh, "FUNCNEST", Use::data},
    {bash | zsh, "FIGNORE", Use::data},
    {bash, "BASH", Use::data},
    {bash, "BASHPID", Use::data},
    {bash, "BASH_ARGC", Use::data},
    {bash, "BASH_ARGV", Use::data},
    {bash, "BASH_ARGV0", Use::data},
    {bash, "BASH_COMMAND", Use::data},
    {bash, "BASH_EXECUTION_STRING", Use::data},
    {bash, "BASH_LINENO", Use::data},
    {bash, "BASH_REMATCH", Use::data},
    {bash, "BASH_SOURCE", Use::data},
    {bash, "BASH_SUBSHELL", Use::data},
    {bash, "BASH_VERSINFO", Use::data},
    {bash, "BASH_VERSION", Use::data},
    {bash, "BASH_XTRACEFD", Use::data},
    {bash, "CHILD_MAX", Use::data},
    {bash, "COMPREPLY", Use::data},
    {bash, "COMP_CWORD", Use::data},
    {bash, "COMP_KEY", Use::data},
    {bash, "COMP_LINE", Use::data},
    {bash, "COMP_POINT", Use::data},
    {bash, "COMP_TYPE", Use::data},
    {bash, "COMP_WORDBREAKS", Use::data},
    {bash, "COMP_WORDS", Use::data},
    {bash, "COPROC", Use::data},
    {bash, "DIRSTACK", Use::data},
    {bash, "EMACS", Use::data},
    {bash, "EUID", Use::data},
    {bash, "GROUPS", Use::data},
    {bash, "HISTCONTROL", Use::data},
    {bash, "HISTIGNORE", Use::data},
    {bash, "HISTTIMEFORMAT", Use::data},
    {bash, "HOSTFILE", Use::data},
    {bash, "HOSTTYPE", Use::data},
    {bash, "IGNOREEOF", Use::data},
    {bash, "INSIDE_EMACS", Use::data},
    {bash, "MACHTYPE", Use::data},
    {bash, "MAPFILE", Use::data},
    {bash, "OPTERR", Use::data},
    {bash, "OSTYPE", Use::data},
    {bash, "PIPESTATUS", Use::data},
    {bash, "PROMPT_DIRTRIM", Use::data},
    {bash, "READLINE_ARGUMENT", Use::data},
    {bash, "READLINE_LINE", Use::data},
    {bash, "READLINE_MARK", Use::data},
    {bash, "READLINE_POINT", Use::data},
    {bash, "TIMEFORMAT", Use::data},
    {bash, "UID", Use::data},
    {bash, "auto_resume", Use::data},
    {bash, "histchars", Use::data},
    {bash, "BASH_*", Use::reserved},
    {zsh, "ARGC", Use::data},
    {zsh, "CORRECT_IGNORE", Use::data},
    {zsh, "CORRECT_IGNORE_FILE", Use::data},
    {zsh, "CPUTYPE", Use::data},
    {zsh, "DIRSTACKSIZE", Use::data},
    {zsh, "HISTCHARS", Use::data},
    {zsh, "HOST", Use::data},
    {zsh, "KEYBOARD_HACK", Use::data},
    {zsh, "LOGNAME", Use::data},
    {zsh, "MACHTYPE", Use::data},
    {zsh, "MANPATH", Use::data},
    {zsh, "MATCH", Use::data},
    {zsh, "MBEGIN", Use::data},
    {zsh, "MEND", Use::data},
    {zsh, "OSTYPE", Use::data},
    {zsh, "POSTEDIT", Use::data},
    {zsh, "PSVAR", Use::data},
    {zsh, "REPORTMEMORY", Use::data},
    {zsh, "REPORTTIME", Use::data},
    {zsh, "TERMINFO", Use::data},
    {zsh, "TERMINFO_DIRS", Use::data},
    {zsh, "TIMEFMT", Use::data},
    {zsh, "TTY", Use::data},
    {zsh, "TTYIDLE", Use::data},
    {zsh, "USERNAME", Use::data},
    {zsh, "VENDOR", Use::data},
    {zsh, "WATCH", Use::data},
    {zsh, "WATCHFMT", Use::data},
    {zsh, "WORDCHARS", Use::data},
    {zsh, "ZBEEP", Use::data},
    {zsh, "ZLE_REMOVE_SUFFIX_CHARS", Use::data},
    {zsh, "ZLE_SPACE_SUFFIX_CHARS", Use::data},
    {zsh, "ZSH_ARGZERO", Use::data},
    {zsh, "ZSH_EVAL_CONTEXT", Use::data},
    {zsh, "ZSH_EXECUTION_STRING", Use::data},
    {zsh, "ZSH_NAME", Use::data},
    {zsh, "ZSH_PATCHLEVEL", Use::data},
    {zsh, "ZSH_SUBSHELL", Use::data},
    {zsh, "ZSH_VERSION", Use::data},
    {zsh, "ZSH_*", Use::reserved},
    {zsh, "ZCURSES_COLORS", Use::data},
    {zsh, "ZCURSES_COLOR_PAIRS", Use::data},
    {zsh, "ZFTP_PREFS", Use::data},
    {zsh, "ZFTP_SESSION", Use::data},
    {zsh, "ZFTP_TMOUT", Use::data},
    {zsh, "ZFTP_VERBOSE", Use::data},
    {zsh, "argv", Use::data},
    {zsh, "builtins", Use::data},
    {zsh, "dirstack", Use::data},
    {zsh, "dis_builtins", Use::data},
    {zsh, "dis_functions_source", Use::data},
    {zsh, "dis_patchars", Use::data},
    {zsh, "dis_reswords", Use::data},
    {zsh, "epochtime", Use::data},
    {zsh, "errnos", Use::data},
    {zsh, "fignore", Use::data},
    {zsh, "funcfiletrace", Use::data},
    {zsh, "funcsourcetrace", Use::data},
    {zsh, "funcstack", Use::data},
    {zsh, "functions_source", Use::data},
    {zsh, "functrace", Use::data},
    {zsh, "histchars", Use::data},
    {zsh, "history", Use::data},
    {zsh, "historywords", Use::data},
    {zsh, "jobdirs", Use::data},
    {zsh, "jobstates", Use::data},
    {zsh, "jobtexts", Use::data},
    {zsh, "keymaps", Use::data},
    {zsh, "langinfo", Use::data},
    {zsh, "manpath", Use::data},
    {zsh, "mapfile", Use::data},
    {zsh, "match", Use::data},
    {zsh, "mbegin", Use::data},
    {zsh, "mend", Use::data},
    {zsh, "modules", Use::data},
    {zsh, "nameddirs", Use::data},
    {zsh, "parameters", Use::data},
    {zsh, "patchars", Use::data},
    {zsh, "pipestatus", Use::data},
    {zsh, "psvar", Use::data},
    {zsh, "reply", Use::data},
    {zsh, "reswords", Use::data},
    {zsh, "signals", Use::data},
    {zsh, "status", Use::data},
    {zsh, "sysparams", Use::data},
    {zsh, "termcap", Use::data},
    {zsh, "terminfo", Use::data},
    {zsh, "userdirs", Use::data},
    {zsh, "usergroups", Use::data},
    {zsh, "watch", Use::data},
    {zsh, "widgets", Use::data},
    {zsh, "zcurses_attrs", Use::data},
    {zsh, "zcurses_colors", Use::data},
    {zsh, "zcurses_keycodes", Use::data},
    {zsh, "zcurses_windows", Use::data},
    {zsh, "zgdbm_tied", Use::data},
    {zsh, "zle_bracketed_paste", Use::data},
    {zsh, "zsh_eval_context", Use::data},
    {zsh, "zsh_scheduled_events", Use::data},
    {zsh, "exarr", Use::data},
    {zsh, "exstr", Use::data},
    {ksh93 | mksh, "KSH_VERSION", Use::data},
    {ksh93, ".sh.command", Use::data},
    {ksh93, ".sh.edchar", Use::data},
    {ksh93, ".sh.edcol", Use::data},
    {ksh93, ".sh.edmode", Use::data},
    {ksh93, ".sh.edtext", Use::data},
    {ksh93, ".sh.file", Use::data},
    {ksh93, ".sh.fun", Use::data},
    {ksh93, ".sh.level", Use::data},
    {ksh93, ".sh.lineno", Use::data},
    {ksh93, ".sh.match", Use::data},
    {ksh93, ".sh.math", Use::data},
    {ksh93, ".sh.name", Use::data},
    {ksh93, ".sh.pid", Use::data},
    {ksh93, ".sh.ppid", Use::data},
    {ksh93, ".sh.stats", Use::data},
    {ksh93, ".sh.subscript", Use::data},
    {ksh93, ".sh.subshell", Use::data},
    {ksh93, ".sh.tilde", Use::data},
    {ksh93, ".sh.type", Use::data},
    {ksh93, ".sh.value", Use::data},
    {ksh93, ".sh.version", Use::data},
    {ksh93, ".sh.*", Use::reserved},
    {mksh, "PATHSEP", Use::data},
    {yash, "YASH_VERSION", Use::data},
    {yash, "YASH_LE_TIMEOUT", Use::data},
    {yash, "HISTRMDUP", Use::data},
    {yash, "YASH_*", Use::reserved},
    {posh, "POSH_VERSION", Use::data},
};

// ---- Programs.
//
// Each program's options are written as a list of blank-separated entries:
// a short letter ("x"), a long name ("help"), or both ("n|adjustment"),
// followed by ":" when the option takes a value (in the same word or the
// next), "::" when it takes one only in the same word ("-i.bak",
// "--replace=R"), "#" for digits written against it ("-l0"), or "?" when it
// takes the next word unless that word is an option (node's "-p"); then "!" and
// a letter for what it does beyond itself (s: a shell's script is its first
// operand, i: a shell's script comes from its input, c: its value is a
// command line, e: its value is program text, f: its value names the program
// file, m: a module is the program, S: its value is split into a command
// line, r: input replaces its value in the command's words, l: the command
// is joined and given to a shell, v: nothing is run, x: its value is a word
// that the program, a shell script, evaluates again, d: its value is data,
// p: its value names or holds a program that runs or code that is loaded,
// E: its value sets the environment, o: its value names a shell option, n: it
// takes no value and a loop around the program opens the operands by
// two-argument open, w: its value is an option word, read as the long option
// of that name, k: its value is "name=value", a setting of the program's own,
// h: its value names a file that may be on another host, L: it takes no
// value and keeps those files local), and
// "." when the options end with it. Every option that takes a value has a
// role; one without, or with a letter not listed here, is not described and
// leaves the command line unread. "-" alone stands for the bare "-".
struct ProgramRow {
  std::string_view names;  // blank-separated: every name the row stands for
  FlowShellProgramKind kind;
  std::string_view options;
  FlowShellFamilies families = all;
  Family family = Family::sh;
  std::size_t operandsBefore = 0;
  unsigned flags = 0;
  std::string_view replaceDefault = {};
  FlowShellFamilies programsOnlyIn = {};
  std::string_view shortWords = {};  // with `separateShorts`: the words read as several short options
  std::string_view dataSettings = {};
};

namespace rowflag {
enum : unsigned {
  abbreviates = 1u << 0,
  plusOptions = 1u << 1,
  optionsAmongOperands = 1u << 2,
  anyLongOption = 1u << 3,
  numberOption = 1u << 4,
  joinsOperands = 1u << 5,
  shellArguments = 1u << 6,
  direct = 1u << 7,
  programOperand = 1u << 8,
  shellWithoutCommand = 1u << 9,
  shellWord = 1u << 10,
  reachesBuiltins = 1u << 11,
  inputArguments = 1u << 12,
  separateShorts = 1u << 13,
  permutes = 1u << 14,
  oldOptions = 1u << 15,
  subcommands = 1u << 16,
  wordsUnread = 1u << 17,
};
}  // namespace rowflag

using Kind = FlowShellProgramKind;

constexpr std::string_view suOptions =
    "m p|preserve-environment w|whitelist-environment:!d g|group:!d G|supp-group:!d - l|login c|command:!c "
    "session-command:!c f|fast s|shell:!p P|pty h|help V|version";
constexpr std::string_view awkOptions =
    "f:!f v:!d F:!d W:!w e:!e E:!f. i:!p l:!p b c C d::!d D::!p g h L::!d M n N o::!d O p::!d P r s S t V source:!e "
    "exec:!f. "
    "file:!f assign:!d field-separator:!d include:!p load:!p lint::!d posix traditional re-interval "
    "characters-as-bytes "
    "sandbox debug::!p dump-variables::!d pretty-print::!d profile::!d optimize no-optimize bignum use-lc-numeric csv "
    "gen-pot "
    "non-decimal-data copyright version help persist::!d";
constexpr std::string_view pythonOptions =
    "b B c:!e. d E h ? i I m:!m. O P q s S u v V W:!p x X:!p check-hash-based-pycs:!d help help-env help-xoptions "
    "help-all version";
constexpr std::string_view nodeOptions =
    "e|eval:!e p|print?!e r|require:!p i|interactive c|check C|conditions:!d import:!p loader:!p "
    "experimental-loader:!p "
    "input-type:!d inspect::!d inspect-brk::!d inspect-port:!d inspect-wait::!d no-warnings no-deprecation "
    "enable-source-maps env-file:!p env-file-if-exists:!p max-old-space-size::!d stack-size::!d test watch "
    "watch-path:!d "
    "experimental-vm-modules experimental-permission allow-fs-read:!d allow-fs-write:!d allow-child-process "
    "allow-worker abort-on-uncaught-exception trace-warnings trace-uncaught title:!d unhandled-rejections:!d "
    "preserve-symlinks jitless expose-gc v|version h|help";

// tar reads an archive "host:file" (a ":" before any "/") through a remote
// shell, unless --force-local is given.
constexpr std::string_view tarOptions =
    "A|catenate concatenate c|create delete d|diff compare r|append test-label t|list u|update x|extract get "
    "check-device g|listed-incremental:!d G|incremental hole-detection:!d ignore-failed-read level:!d "
    "no-check-device no-seek n|seek occurrence::!d sparse-version:!d S|sparse add-file:!d C|directory:!d "
    "exclude:!d exclude-backups exclude-caches exclude-caches-all exclude-caches-under exclude-ignore:!d "
    "exclude-ignore-recursive:!d exclude-tag:!d exclude-tag-all:!d exclude-tag-under:!d exclude-vcs "
    "exclude-vcs-ignores no-null no-recursion no-unquote no-verbatim-files-from null verbatim-files-from recursion "
    "T|files-from:!d unquote X|exclude-from:!d anchored ignore-case no-anchored no-ignore-case no-wildcards "
    "no-wildcards-match-slash wildcards wildcards-match-slash keep-directory-symlink keep-newer-files "
    "k|keep-old-files no-overwrite-dir one-top-level::!d overwrite overwrite-dir recursive-unlink remove-files "
    "skip-old-files U|unlink-first W|verify ignore-command-error no-ignore-command-error O|to-stdout to-command:!c "
    "atime-preserve::!d clamp-mtime delay-directory-restore group:!d group-map:!d mode:!d mtime:!d m|touch "
    "no-delay-directory-restore no-same-owner no-same-permissions numeric-owner owner:!d owner-map:!d "
    "p|preserve-permissions same-permissions same-owner sort:!d s|preserve-order same-order acls no-acls "
    "no-selinux no-xattrs selinux xattrs xattrs-exclude:!d xattrs-include:!d force-local!L f|file:!h "
    "F|info-script:!c new-volume-script:!c L|tape-length:!d M|multi-volume rmt-command:!p rsh-command:!p "
    "volno-file:!d b|blocking-factor:!d B|read-full-records i|ignore-zeros record-size:!d H|format:!d o "
    "old-archive portability pax-option:!d posix V|label:!d a|auto-compress I|use-compress-program:!c j|bzip2 "
    "J|xz lzip lzma lzop no-auto-compress zstd z|gzip gunzip ungzip Z|compress uncompress backup::!d "
    "hard-dereference h|dereference K|starting-file:!d newer-mtime:!d N|newer:!d after-date:!d one-file-system "
    "P|absolute-names suffix:!d strip-components:!d transform:!d xform:!d checkpoint::!d checkpoint-action:!p "
    "full-time index-file:!d l|check-links no-quote-chars:!d quote-chars:!d quoting-style:!d R|block-number "
    "show-defaults show-omitted-dirs show-snapshot-field-ranges show-transformed-names show-stored-names "
    "totals::!d utc v|verbose warning:!d w|interactive confirmation ?|help restrict usage version";
// rsync splits -e's value into the remote shell's command line itself, and
// its remote side runs --rsync-path's.
constexpr std::string_view rsyncOptions =
    "v|verbose q|quiet c|checksum a|archive r|recursive R|relative b|backup u|update l|links L|copy-links "
    "k|copy-dirlinks K|keep-dirlinks H|hard-links p|perms E|executability A|acls X|xattrs o|owner g|group "
    "D t|times U|atimes N|crtimes O|omit-dir-times J|omit-link-times S|sparse n|dry-run W|whole-file "
    "x|one-file-system y|fuzzy z|compress C|cvs-exclude P h|human-readable i|itemize-changes 8|8-bit-output "
    "4|ipv4 6|ipv6 0|from0 s|secluded-args protect-args m|prune-empty-dirs F I|ignore-times "
    "B|block-size:!d e|rsh:!p T|temp-dir:!d f|filter:!d M|remote-option:!p @|modify-window:!d "
    "rsync-path:!c info:!d debug:!d stderr:!d max-delete:!d max-size:!d min-size:!d max-alloc:!d partial-dir:!d "
    "compare-dest:!d copy-dest:!d link-dest:!d chmod:!d chown:!d usermap:!d groupmap:!d timeout:!d contimeout:!d "
    "exclude:!d exclude-from:!d include:!d include-from:!d files-from:!d address:!d port:!d sockopts:!d "
    "out-format:!d log-file:!d log-file-format:!d password-file:!d early-input:!d bwlimit:!d write-batch:!d "
    "only-write-batch:!d read-batch:!d protocol:!d iconv:!d checksum-choice:!d cc:!d compress-choice:!d zc:!d "
    "compress-level:!d zl:!d skip-compress:!d backup-dir:!d suffix:!d copy-as:!d stop-after:!d stop-at:!d "
    "time-limit:!d outbuf:!d "
    "no-motd no-implied-dirs inplace append append-verify d|dirs mkpath copy-unsafe-links safe-links munge-links "
    "devices copy-devices write-devices specials super fake-super preallocate existing ignore-existing "
    "remove-source-files delete delete-before delete-during delete-delay delete-after delete-excluded "
    "ignore-missing-args delete-missing-args ignore-errors force partial delay-updates numeric-ids size-only "
    "progress list-only trust-sender stats blocking-io old-args inc-recursive no-inc-recursive no-perms no-owner "
    "no-group no-times no-recursive no-whole-file no-relative no-compress no-D no-h no-v version help";
// git's settings whose values are data: what they hold is never run.
constexpr std::string_view gitDataSettings =
    "user.name user.email author.name author.email committer.name committer.email init.defaultbranch "
    "safe.directory core.quotepath core.autocrlf core.filemode color.ui advice.detachedhead pull.rebase "
    "push.default fetch.prune";

constexpr ProgramRow programRows[] = {
    // Shells: the options that each reads when it starts; a plain "sh" of
    // unknown make takes every one of them.
    {"sh", Kind::shell,
     "a b C e f h i k l m n p r t u v x B D E G H I P V X U q c!s s!i o:!o O:!o T:!d norc noprofile rcfile:!p "
     "init-file:!p "
     "login posix restricted verbose version help noediting debugger debug dump-strings dump-po-strings "
     "pretty-print norcfile profile:!p emulate:!o",
     all, Family::sh, 0, rowflag::plusOptions | rowflag::anyLongOption},
    {"bash rbash", Kind::shell,
     "a b e f h k m n p t u v x B C E H P T i l r D c!s s!i o:!o O:!o norc noprofile rcfile:!p init-file:!p login "
     "posix "
     "restricted verbose version help noediting debugger debug dump-strings dump-po-strings pretty-print",
     all, Family::bash, 0, rowflag::plusOptions},
    {"zsh rzsh zsh5", Kind::shell,
     "0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z a d e f g h i j k l m n p q r t u v "
     "w x y z c!s s!i o:!o b. emulate:!o help version",
     all, Family::zsh, 0, rowflag::plusOptions | rowflag::anyLongOption},
    {"ksh ksh93 rksh rksh93", Kind::shell, "a b e f h k m n p r t u v x B C D E G H i l c!s s!i o:!o", all,
     Family::ksh93, 0, rowflag::plusOptions},
    {"mksh lksh pdksh mksh-static", Kind::shell, "a b C e f h i k l m n p r U u v X x c!s s!i o:!o T:!d", all,
     Family::mksh, 0, rowflag::plusOptions},
    {"dash", Kind::shell, "a b C e f I i m n p q u V v x E c!s s!i o:!o", all, Family::dash, 0, rowflag::plusOptions},
    {"ash hush", Kind::shell, "a b C e f i l m n u v x c!s s!i o:!o", all, Family::ash, 0, rowflag::plusOptions},
    {"yash", Kind::shell,
     "a b C e f h i l m n u v x V c!s s!i o:!o rcfile:!p profile:!p noprofile norcfile login interactive posix version "
     "help",
     all, Family::yash, 0, rowflag::plusOptions | rowflag::anyLongOption},
    {"posh", Kind::shell, "a C e f i l n u v x c!s s!i o:!o", all, Family::posh, 0, rowflag::plusOptions},

    // The shells' own words that run the command after them.
    // zsh's "command" runs a program of that name, not the builtin (unless
    // POSIX_BUILTINS is set); exec runs a program alone.
    {"command",
     Kind::modifier,
     "p v!v V!v",
     all,
     Family::sh,
     0,
     rowflag::shellWord | rowflag::reachesBuiltins,
     {},
     zsh},
    {"builtin", Kind::modifier, "", all, Family::sh, 0, rowflag::shellWord | rowflag::reachesBuiltins},
    {"exec", Kind::modifier, "a:!d c l", all, Family::sh, 0, rowflag::shellWord},
    // The keyword, and the program of that name.
    {"time", Kind::modifier, "a f|format:!d o|output:!d p|portability q|quiet v|verbose h|help V|version", all,
     Family::sh, 0, rowflag::abbreviates | rowflag::shellWord | rowflag::reachesBuiltins},
    {"- noglob nocorrect", Kind::modifier, "", zsh, Family::sh, 0, rowflag::shellWord | rowflag::reachesBuiltins},

    // Programs that run the command after their options as it is.
    {"nice", Kind::modifier, "n|adjustment:!d help version", all, Family::sh, 0,
     rowflag::abbreviates | rowflag::numberOption},
    {"nohup", Kind::modifier, "help version", all, Family::sh, 0, rowflag::abbreviates},
    {"env", Kind::modifier,
     "i|ignore-environment 0|null u|unset:!d C|chdir:!d S|split-string:!S block-signal::!d default-signal::!d "
     "ignore-signal::!d list-signal-handling v|debug help version -",
     all, Family::sh, 0, rowflag::abbreviates},
    {"timeout", Kind::modifier, "preserve-status foreground k|kill-after:!d s|signal:!d v|verbose help version", all,
     Family::sh, 1, rowflag::abbreviates},
    {"stdbuf", Kind::modifier, "i|input:!d o|output:!d e|error:!d help version", all, Family::sh, 0,
     rowflag::abbreviates},
    {"setsid", Kind::modifier, "c|ctty f|fork w|wait h|help V|version", all, Family::sh, 0, rowflag::abbreviates},
    {"xargs", Kind::modifier,
     "0|null a|arg-file:!d d|delimiter:!d E:!d e|eof::!d I:!r i|replace::!r L|max-lines:!d l#!d n|max-args:!d "
     "o|open-tty "
     "P|max-procs:!d p|interactive process-slot-var:!d r|no-run-if-empty s|max-chars:!d show-limits t|verbose x|exit "
     "help "
     "version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::inputArguments, "{}"},
    {"sudo", Kind::modifier,
     "A|askpass B|bell b|background C|close-from:!d D|chdir:!d E|preserve-env::!d e|edit g|group:!d H|set-home h::!d "
     "help "
     "host:!d i|login!l K|remove-timestamp k|reset-timestamp l|list!v N|no-update n|non-interactive "
     "P|preserve-groups p|prompt:!d R|chroot:!d r|role:!d S|stdin s|shell!l t|type:!d T|command-timeout:!d "
     "U|other-user:!d "
     "u|user:!d V|version v|validate",
     all, Family::sh, 0, rowflag::abbreviates},
    {"doas", Kind::modifier, "L n s!l C:!d u:!d"},
    {"chrt", Kind::modifier,
     "b|batch d|deadline f|fifo i|idle o|other r|rr R|reset-on-fork T|sched-runtime:!d P|sched-period:!d "
     "D|sched-deadline:!d a|all-tasks m|max!v p|pid!v v|verbose h|help V|version",
     all, Family::sh, 1, rowflag::abbreviates},
    {"ionice", Kind::modifier, "c|class:!d n|classdata:!d p|pid:!v P|pgid:!v t|ignore u|uid:!v h|help V|version", all,
     Family::sh, 0, rowflag::abbreviates},
    {"taskset", Kind::modifier, "a|all-tasks p|pid!v c|cpu-list h|help V|version", all, Family::sh, 1,
     rowflag::abbreviates},
    {"chroot", Kind::modifier, "groups:!d userspec:!d skip-chdir help version", all, Family::sh, 1,
     rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"strace", Kind::modifier,
     "e:!d E|env:!E p|attach:!d u|user:!d b|detach-on:!d D|daemonize::!d f|follow-forks output-separately "
     "I|interruptible:!d "
     "trace:!d signal:!d status:!d P|trace-path:!d z|successful-only Z|failed-only a|columns:!d abbrev:!d verbose:!d "
     "raw:!d read:!d "
     "write:!d q quiet::!d kvm:!d decode-fds::!d i|instruction-pointer k|stack-traces n|syscall-number o|output:!c "
     "A|output-append-mode r|relative-timestamps::!d s|string-limit:!d absolute-timestamps::!d t T|syscall-times::!d "
     "v|no-abbrev strings-in-hex::!d x X|const-print-style:!d y Y decode-pids:!d c|summary-only C|summary "
     "O|summary-syscall-overhead:!d S|summary-sort-by:!d U|summary-columns:!d w|summary-wall-clock inject:!d fault:!d "
     "d|debug h|help seccomp-bpf tips::!d V|version",
     all, Family::sh, 0, rowflag::abbreviates},
    {"ltrace", Kind::modifier,
     "a|align:!d A:!d b|no-signals c C|demangle D|debug:!d e:!d f F|config:!d h|help i l|library:!d L n|indent:!d "
     "o|output:!d p:!d "
     "r s:!d S t T u:!d V|version w|where:!d x:!d",
     all, Family::sh, 0, rowflag::abbreviates},
    {"prlimit", Kind::modifier,
     "p|pid:!d o|output:!d noheadings raw verbose h|help V|version c|core::!d d|data::!d e|nice::!d f|fsize::!d "
     "i|sigpending::!d l|memlock::!d m|rss::!d n|nofile::!d q|msgqueue::!d r|rtprio::!d s|stack::!d t|cpu::!d "
     "u|nproc::!d v|as::!d "
     "x|locks::!d y|rttime::!d",
     all, Family::sh, 0, rowflag::abbreviates},
    // fakeroot is a shell script that evaluates its -l, -i and -s values
    // again and runs -f's.
    {"fakeroot", Kind::modifier, "l|lib:!x f|faked:!c i:!x s:!x u|unknown-is-real b|fd-base:!d h|help v|version", all,
     Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"faketime", Kind::modifier, "m f:!d p:!d exclude-monitor date-prog:!p disable-shm h|help v|version", all,
     Family::sh, 1},
    {"eatmydata catchsegv", Kind::modifier, ""},
    {"dbus-run-session", Kind::modifier, "config-file:!p dbus-daemon:!p help version", all, Family::sh, 0,
     rowflag::abbreviates},
    {"unshare", Kind::modifier,
     "m|mount::!d u|uts::!d i|ipc::!d n|net::!d p|pid::!d U|user::!d C|cgroup::!d T|time::!d f|fork map-user:!d "
     "map-group:!d "
     "r|map-root-user c|map-current-user map-auto map-users:!d map-groups:!d kill-child::!d mount-proc::!d "
     "propagation:!d "
     "setgroups:!d keep-caps R|root:!d w|wd:!d S|setuid:!d G|setgid:!d monotonic:!d boottime:!d h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"nsenter", Kind::modifier,
     "a|all t|target:!d m|mount::!d u|uts::!d i|ipc::!d n|net::!d p|pid::!d C|cgroup::!d U|user::!d T|time::!d "
     "S|setuid:!d G|setgid:!d "
     "preserve-credentials r|root::!d w|wd::!d W|wdns:!d F|no-fork Z|follow-context h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"setpriv", Kind::modifier,
     "d|dump!v nnp no-new-privs ambient-caps:!d inh-caps:!d bounding-set:!d ruid:!d euid:!d rgid:!d egid:!d reuid:!d "
     "regid:!d "
     "clear-groups keep-groups init-groups groups:!d securebits:!d pdeathsig:!d selinux-label:!d apparmor-profile:!d "
     "reset-env h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates},
    {"systemd-run", Kind::modifier,
     "h|help version no-ask-password user system H|host:!d M|machine:!d scope u|unit:!d p|property:!p description:!d "
     "slice:!d slice-inherit no-block r|remain-after-exit wait send-sighup service-type:!d uid:!d gid:!d nice:!d "
     "working-directory:!d d|same-dir E|setenv:!E t|pty P|pipe q|quiet G|collect S|shell!l path-property:!p "
     "socket-property:!p on-active:!d on-boot:!d on-startup:!d on-unit-active:!d on-unit-inactive:!d on-calendar:!d "
     "on-timezone-change on-clock-change timer-property:!p",
     all, Family::sh, 0, rowflag::abbreviates},
    {"pkexec", Kind::modifier, "user:!d disable-internal-agent help version", all, Family::sh, 0,
     rowflag::shellWithoutCommand},
    {"xvfb-run", Kind::modifier,
     "a|auto-servernum e|error-file:!d f|auth-file:!d h|help n|server-num:!d l|listen-tcp p|xauth-protocol:!d "
     "s|server-args:!d w|wait:!d",
     all, Family::sh, 0, rowflag::abbreviates},
    // Every option of valgrind is "--name" or "--name=value".
    {"valgrind", Kind::modifier, "h|help q|quiet v|verbose d", all, Family::sh, 0, rowflag::anyLongOption},

    // Programs that hand a command line to a shell.
    {"su", Kind::runner, suOptions, all, Family::sh, 1,
     rowflag::abbreviates | rowflag::optionsAmongOperands | rowflag::shellArguments},
    {"runuser", Kind::runner, "u|user:!d", all, Family::sh, 1,
     rowflag::abbreviates | rowflag::optionsAmongOperands | rowflag::shellArguments},
    {"sg", Kind::runner, "c:!c", all, Family::sh, 1, rowflag::optionsAmongOperands | rowflag::joinsOperands},
    {"ssh", Kind::runner,
     "4 6 A a C f G g K k M N n q s T t V v X x Y y B:!d b:!d c:!d D:!d E:!d e:!d F:!p I:!p i:!d J:!d L:!d l:!d m:!d "
     "O:!d o:!p p:!d Q:!d R:!d S:!d W:!d w:!d",
     all, Family::sh, 1, rowflag::optionsAmongOperands | rowflag::joinsOperands},
    {"watch", Kind::runner,
     "b|beep c|color d|differences::!d e|errexit g|chgexit q|equexit:!d n|interval:!d p|precise t|no-title w|no-wrap "
     "x|exec h|help v|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::joinsOperands},
    {"script", Kind::runner,
     "I|log-in:!d O|log-out:!d B|log-io:!d T|log-timing:!d t|timing::!d m|logging-format:!d a|append c|command:!c "
     "e|return "
     "f|flush force E|echo:!d o|output-limit:!d q|quiet h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"flock", Kind::runner,
     "s|shared x|exclusive u|unlock n|nonblock w|timeout:!d E|conflict-exit-code:!d o|close c|command:!c F|no-fork "
     "verbose h|help V|version",
     all, Family::sh, 1, rowflag::abbreviates | rowflag::optionsAmongOperands | rowflag::direct},

    // Programs that do their own work while some of their options run a
    // command: tar's compressor, --to-command and remote archives, rsync's
    // remote shell, git's settings and transports. GNU's tar and rsync read
    // options among all their operands.
    {"tar gtar", Kind::tool, tarOptions, all, Family::sh, 0,
     rowflag::abbreviates | rowflag::permutes | rowflag::oldOptions},
    {"rsync", Kind::tool, rsyncOptions, all, Family::sh, 0, rowflag::permutes},
    {"git",
     Kind::tool,
     "h|help version C:!d c:!k config-env:!p exec-path::!p html-path man-path info-path p|paginate P|no-pager "
     "no-replace-objects bare git-dir:!d work-tree:!d namespace:!d super-prefix:!d literal-pathspecs glob-pathspecs "
     "noglob-pathspecs icase-pathspecs no-optional-locks list-cmds:!d attr-source:!d",
     all,
     Family::sh,
     0,
     rowflag::subcommands,
     {},
     {},
     {},
     gitDataSettings},

    // Other languages.
    {"awk gawk nawk", Kind::interpreter, awkOptions, all, Family::sh, 0,
     rowflag::abbreviates | rowflag::programOperand},
    {"mawk", Kind::interpreter,
     "f:!f v:!d F:!d W:!w version help dump interactive posix_space usage sprintf::!d random::!d exec:!f.", all,
     Family::sh, 0, rowflag::programOperand},
    {"perl", Kind::interpreter,
     "0#!d a C::!d c d::!e D::!d e:!e E:!e f F::!e i::!d I::!p l#!d m::!e M::!e n!n p!n s S t T u U v V::!d w W x::!d "
     "X h"},
    {"python python3", Kind::interpreter, pythonOptions},
    {"ruby", Kind::interpreter,
     "0#!d a c C:!d d|debug e:!e E|encoding:!d F:!d i::!d I:!p l n p r:!p s S v|verbose w W::!d x::!d y h|help version "
     "copyright "
     "enable:!d disable:!d jit yjit dump:!d external-encoding:!d internal-encoding:!d backtrace-limit:!d "
     "crash-report:!p"},
    {"node nodejs", Kind::interpreter, nodeOptions, all, Family::sh, 0, rowflag::separateShorts, {}, {}, "pe"},
};

// Subcommands of tools, each row the options of the subcommands it names,
// read among their operands. A subcommand no row names may be an alias or a
// program of the tool's own that does anything with its words; so may those
// whose words run commands in a form of their own (submodule foreach, bisect
// run).
struct SubcommandRow {
  std::string_view program;
  ProgramRow row;
  bool diffOptions = false;  // it reads gitDiffOptions too
};
constexpr std::string_view gitDiffOptions =
    "stat::!d shortstat numstat name-only name-status p|patch u s|no-patch raw z U|unified:!d w|ignore-all-space "
    "b|ignore-space-change ignore-blank-lines color::!d no-color word-diff::!d M|find-renames::!d "
    "C|find-copies::!d diff-filter:!d R output:!d ext-diff no-ext-diff textconv no-textconv exit-code quiet check "
    "relative::!d a|text S:!d G:!d histogram patience minimal diff-algorithm:!d src-prefix:!d dst-prefix:!d "
    "no-prefix no-renames full-index binary abbrev::!d";
constexpr SubcommandRow subcommandRows[] = {
    {"git",
     {"clone", Kind::tool,
      "l|local no-local s|shared no-hardlinks q|quiet v|verbose progress n|no-checkout bare mirror o|origin:!d "
      "b|branch:!d u|upload-pack:!c reference:!d reference-if-able:!d dissociate separate-git-dir:!d depth:!d "
      "shallow-since:!d shallow-exclude:!d single-branch no-single-branch no-tags recurse-submodules::!d "
      "shallow-submodules no-shallow-submodules remote-submodules no-remote-submodules j|jobs:!d template:!p "
      "c|config:!k server-option:!d filter:!d also-filter-submodules sparse reject-shallow no-reject-shallow "
      "bundle-uri:!d 4|ipv4 6|ipv6"}},
    // A merge strategy names a program (git-merge-NAME).
    {"git",
     {"fetch pull", Kind::tool,
      "all a|append atomic depth:!d deepen:!d shallow-since:!d shallow-exclude:!d unshallow update-shallow "
      "negotiation-tip:!d negotiate-only dry-run write-fetch-head no-write-fetch-head f|force k|keep multiple "
      "auto-maintenance no-auto-maintenance auto-gc no-auto-gc write-commit-graph no-write-commit-graph prefetch "
      "p|prune P|prune-tags n no-tags refetch refmap:!d t|tags recurse-submodules::!d no-recurse-submodules "
      "j|jobs:!d set-upstream submodule-prefix:!d u|update-head-ok upload-pack:!c q|quiet v|verbose progress "
      "no-progress o|server-option:!d show-forced-updates no-show-forced-updates 4|ipv4 6|ipv6 stdin "
      "r|rebase::!d no-rebase commit no-commit e|edit no-edit cleanup:!d ff no-ff ff-only S|gpg-sign::!d "
      "no-gpg-sign log::!d no-log signoff no-signoff stat no-stat squash no-squash verify no-verify "
      "s|strategy:!p X|strategy-option:!d verify-signatures no-verify-signatures summary no-summary autostash "
      "no-autostash allow-unrelated-histories"}},
    {"git",
     {"ls-remote", Kind::tool,
      "h|heads t|tags refs upload-pack:!c exec:!c q|quiet get-url symref sort:!d o|server-option:!d exit-code "
      "b|branches"}},
    {"git",
     {"fetch-pack", Kind::tool,
      "all stdin q|quiet k|keep thin include-tag upload-pack:!c exec:!c depth:!d shallow-since:!d "
      "shallow-exclude:!d deepen-relative no-progress check-self-contained-and-connected v"}},
    {"git",
     {"push", Kind::tool,
      "all branches mirror tags follow-tags atomic n|dry-run porcelain d|delete prune v|verbose q|quiet progress "
      "no-progress f|force force-with-lease::!d no-force-with-lease force-if-includes set-upstream u thin no-thin "
      "receive-pack:!c exec:!c recurse-submodules:!d no-recurse-submodules verify no-verify o|push-option:!d "
      "signed::!d no-signed 4|ipv4 6|ipv6 repo:!d"}},
    {"git",
     {"send-pack", Kind::tool,
      "receive-pack:!c exec:!c all mirror dry-run force v|verbose thin atomic signed::!d push-option:!d stdin"}},
    {"git",
     {"archive", Kind::tool,
      "format:!d l|list v|verbose prefix:!d add-file:!d add-virtual-file:!d o|output:!d worktree-attributes "
      "mtime:!d remote:!d exec:!c 0 1 2 3 4 5 6 7 8 9"}},
    {"git",
     {"rebase", Kind::tool,
      "onto:!d keep-base apply merge m i|interactive x|exec:!c r|rebase-merges::!d root autosquash no-autosquash "
      "autostash no-autostash s|strategy:!p X|strategy-option:!d S|gpg-sign::!d no-gpg-sign q|quiet v|verbose "
      "stat n|no-stat no-verify verify C:!d f|force-rebase no-ff fork-point no-fork-point ignore-whitespace "
      "whitespace:!d committer-date-is-author-date ignore-date reset-author-date signoff empty:!d keep-empty "
      "no-keep-empty reapply-cherry-picks no-reapply-cherry-picks allow-empty-message update-refs no-update-refs "
      "continue skip abort quit edit-todo show-current-patch rerere-autoupdate no-rerere-autoupdate"}},
    {"git",
     {"merge", Kind::tool,
      "commit no-commit e|edit no-edit cleanup:!d ff no-ff ff-only S|gpg-sign::!d no-gpg-sign log::!d no-log "
      "signoff no-signoff stat n|no-stat squash no-squash verify no-verify s|strategy:!p X|strategy-option:!d "
      "verify-signatures no-verify-signatures summary no-summary q|quiet v|verbose progress no-progress autostash "
      "no-autostash allow-unrelated-histories m:!d F|file:!d into-name:!d rerere-autoupdate no-rerere-autoupdate "
      "overwrite-ignore no-overwrite-ignore abort quit continue"}},
    // -O's value is the pager the matching files are opened in.
    {"git",
     {"grep", Kind::tool,
      "cached no-index untracked no-exclude-standard exclude-standard recurse-submodules a|text textconv "
      "no-textconv i|ignore-case I max-depth:!d r|recursive no-recursive w|word-regexp v|invert-match h H "
      "full-name E|extended-regexp G|basic-regexp P|perl-regexp F|fixed-strings n|line-number column "
      "l|files-with-matches name-only L|files-without-match O|open-files-in-pager::!c z|null o|only-matching "
      "c|count color::!d no-color break heading p|show-function A|after-context:!d B|before-context:!d "
      "C|context:!d W|function-context m|max-count:!d threads:!d f:!d e:!d and or not all-match q|quiet"}},
    {"git",
     {"commit", Kind::tool,
      "m|message:!d F|file:!d C|reuse-message:!d c|reedit-message:!d author:!d date:!d t|template:!d "
      "cleanup:!d fixup:!d squash:!d S|gpg-sign::!d no-gpg-sign u|untracked-files::!d trailer:!d "
      "pathspec-from-file:!d pathspec-file-nul q|quiet v|verbose a|all p|patch s|signoff no-signoff n|no-verify "
      "verify e|edit no-edit amend allow-empty allow-empty-message no-post-rewrite i|include o|only dry-run short "
      "branch porcelain long z|null status no-status reset-author"}},
    {"git",
     {"log show whatchanged", Kind::tool,
      "n|max-count:!d skip:!d since:!d after:!d until:!d before:!d author:!d committer:!d grep:!d all-match "
      "invert-grep i|regexp-ignore-case E|extended-regexp F|fixed-strings P|perl-regexp format:!d pretty::!d "
      "oneline abbrev-commit no-abbrev-commit decorate::!d no-decorate graph all branches::!d tags::!d "
      "remotes::!d follow first-parent merges no-merges reverse date:!d relative-date source L:!d no-walk::!d "
      "topo-order date-order author-date-order left-right cherry-pick cherry-mark boundary ancestry-path::!d "
      "simplify-by-decoration full-history dense sparse show-signature mailmap use-mailmap no-mailmap log-size "
      "notes::!d no-notes expand-tabs::!d no-expand-tabs encoding:!d q|quiet c m t cc dd"},
     true},
    {"git", {"diff", Kind::tool, "cached staged no-index merge-base"}, true},
    {"git",
     {"switch", Kind::tool,
      "c|create:!d C|force-create:!d orphan:!d d|detach guess no-guess f|force discard-changes m|merge "
      "conflict:!d q|quiet progress no-progress t|track::!d no-track ignore-other-worktrees recurse-submodules "
      "no-recurse-submodules"}},
    {"git",
     {"checkout", Kind::tool,
      "b:!d B:!d orphan:!d d|detach f|force m|merge conflict:!d q|quiet progress no-progress t|track::!d "
      "no-track l guess no-guess ours theirs p|patch ignore-skip-worktree-bits ignore-other-worktrees "
      "overwrite-ignore no-overwrite-ignore recurse-submodules no-recurse-submodules pathspec-from-file:!d "
      "pathspec-file-nul overlay no-overlay 2 3"}},
    {"git",
     {"add", Kind::tool,
      "n|dry-run v|verbose f|force i|interactive p|patch e|edit u|update A|all no-all no-ignore-removal "
      "ignore-removal N|intent-to-add refresh ignore-errors ignore-missing sparse no-warn-embedded-repo "
      "renormalize chmod:!d pathspec-from-file:!d pathspec-file-nul"}},
    {"git",
     {"tag", Kind::tool,
      "a|annotate s|sign u|local-user:!d f|force d|delete v|verify n::!d l|list sort:!d contains:!d "
      "no-contains:!d merged:!d no-merged:!d points-at:!d m|message:!d F|file:!d e|edit cleanup:!d "
      "create-reflog format:!d color::!d i|ignore-case column::!d no-column"}},
    {"git",
     {"status", Kind::tool,
      "s|short b|branch show-stash porcelain::!d long v|verbose u|untracked-files::!d ignore-submodules::!d "
      "ignored::!d z|null column::!d no-column ahead-behind no-ahead-behind renames no-renames find-renames::!d"}},
    {"git",
     {"init", Kind::tool,
      "q|quiet bare template:!p separate-git-dir:!d object-format:!d b|initial-branch:!d shared::!d"}},
};

// The options that export every variable assigned after them.
constexpr FlowShellVariable exportingOptions[] = {
    {all, "-a"},
    {all, "allexport"},
};

// Checked with each interpreter: code holding one of these marks ran the
// value it was given (as an argument, by awk's -v, in the environment or on
// its input) as a command. perl's "<>" (and "<ARGV>") opens each operand by
// two-argument open, which runs a name that ends in "|"; "<<>>" does not.
constexpr FlowShellInterpreterCode interpreterCode[] = {
    {"awk mawk", "system |getline |& @printPipe"},
    {"perl", "system exec qx ` readpipe syscall @open @eval", "@diamond <ARGV>"},
    {"python",
     "system popen subprocess spawnl spawnle spawnlp spawnlpe spawnv spawnve spawnvp spawnvpe posix_spawn "
     "posix_spawnp execl execle execlp execlpe execv execve execvp execvpe pty eval exec compile __import__"},
    {"ruby", "system exec spawn ` %x popen open syscall Open3 PTY @eval instance_eval class_eval module_eval"},
    {"node", "child_process eval Function vm binding dlopen worker_threads"},
};

// Checked with each program: find runs each command from -exec, -execdir,
// -ok or -okdir up to ";", or up to "{} +" which gives it many names at
// once; busybox runs the applet its first operand names.
constexpr FlowShellRunningProgram runningPrograms[] = {
    {.name = "find",
     .form = FlowShellRunningForm::expression,
     .opens = "-exec -execdir -ok -okdir",
     .closes = ";",
     .found = "{}",
     .batch = "+",
     .operators = "( !",
     .leading = "-H -L -P"},
    {.name = "busybox", .form = FlowShellRunningForm::applet},
};

}  // namespace tablerows

// Every name the program rows stand for, with its row's families, sorted at
// compile time: asking whether a command is a program of the table (most, such
// as "true" or "cp", are not) costs a binary search, and the table's options
// are parsed only for a name that is one.
struct ProgramName {
  std::string_view name;
  FlowShellFamilies families;
  constexpr bool operator<(const ProgramName& other) const { return name < other.name; }
};

template <typename F>
constexpr void forEachProgramName(F f) {
  for (const tablerows::ProgramRow& row : tablerows::programRows) {
    for (std::size_t start = 0; start < row.names.size();) {
      std::size_t end = row.names.find(' ', start);
      if (end == std::string_view::npos) end = row.names.size();
      if (end > start) f(ProgramName{row.names.substr(start, end - start), row.families});
      start = end + 1;
    }
  }
}

constexpr std::size_t programNameCount = [] {
  std::size_t count = 0;
  forEachProgramName([&count](const ProgramName&) { ++count; });
  return count;
}();

constexpr auto programNames = [] {
  std::array<ProgramName, programNameCount> names{};
  std::size_t k = 0;
  forEachProgramName([&](const ProgramName& n) { names[k++] = n; });
  std::sort(names.begin(), names.end());
  return names;
}();

bool namesAProgram(std::string_view name, FlowShellFamily family) {
  const auto [first, last] = std::equal_range(programNames.begin(), programNames.end(), ProgramName{name, {}});
  return std::any_of(first, last, [family](const ProgramName& n) { return n.families.has(family); });
}

FlowShellOption parsedOption(std::string_view entry) {
  FlowShellOption option;
  const std::size_t bang = entry.find('!');
  std::string_view head = entry.substr(0, bang);
  bool roleGiven = false;
  bool unknownLetter = false;
  if (bang != std::string_view::npos) {
    for (char c : entry.substr(bang + 1)) {
      roleGiven = roleGiven || c != '.';
      switch (c) {
        case 'd': option.role = FlowShellOptionRole::data; break;
        case 's': option.role = FlowShellOptionRole::script; break;
        case 'i': option.role = FlowShellOptionRole::input; break;
        case 'c': option.role = FlowShellOptionRole::command; break;
        case 'e': option.role = FlowShellOptionRole::code; break;
        case 'f': option.role = FlowShellOptionRole::programFile; break;
        case 'm': option.role = FlowShellOptionRole::module; break;
        case 'S': option.role = FlowShellOptionRole::split; break;
        case 'r': option.role = FlowShellOptionRole::replace; break;
        case 'l': option.role = FlowShellOptionRole::shellLine; break;
        case 'v': option.role = FlowShellOptionRole::listOnly; break;
        case 'x': option.role = FlowShellOptionRole::evaluated; break;
        case 'p': option.role = FlowShellOptionRole::program; break;
        case 'E': option.role = FlowShellOptionRole::environment; break;
        case 'o': option.role = FlowShellOptionRole::shellOption; break;
        case 'n': option.role = FlowShellOptionRole::opensOperands; break;
        case 'w': option.role = FlowShellOptionRole::optionWord; break;
        case 'k': option.role = FlowShellOptionRole::setting; break;
        case 'h': option.role = FlowShellOptionRole::remoteFile; break;
        case 'L': option.role = FlowShellOptionRole::localFiles; break;
        case '.': option.ends = true; break;
        default: unknownLetter = true; break;
      }
    }
  }
  if (head.ends_with('.')) {
    option.ends = true;
    head.remove_suffix(1);
  }
  if (head.ends_with("::")) {
    option.value = FlowShellOptionValue::attached;
    head.remove_suffix(2);
  } else if (head.ends_with(':')) {
    option.value = FlowShellOptionValue::required;
    head.remove_suffix(1);
  } else if (head.size() > 1 && head.ends_with('#')) {
    option.value = FlowShellOptionValue::digits;
    head.remove_suffix(1);
  } else if (head.size() > 1 && head.ends_with('?')) {
    option.value = FlowShellOptionValue::nextWord;
    head.remove_suffix(1);
  }
  // A value that no role describes may be anything the program makes of it.
  if ((option.takesValue() && !roleGiven) || unknownLetter) option.role = FlowShellOptionRole::undescribed;
  const std::size_t bar = head.find('|');
  if (bar != std::string_view::npos) {
    option.letter = head.front();
    option.name = std::string(head.substr(bar + 1));
  } else if (head.size() == 1) {
    option.letter = head.front();
  } else {
    option.name = std::string(head);
  }
  return option;
}

}  // namespace

std::vector<FlowShellOption> flowShellParsedOptions(std::string_view list) {
  std::vector<FlowShellOption> options;
  flowShellForEachWord(list, [&](std::string_view entry) { options.push_back(parsedOption(entry)); });
  return options;
}

namespace {

FlowShellProgram programOf(const tablerows::ProgramRow& row, std::string_view name,
                           const std::vector<FlowShellOption>& options) {
  FlowShellProgram p{.name = name,
                     .row = row.names.substr(0, row.names.find(' ')),
                     .kind = row.kind,
                     .options = options,
                     .families = row.families,
                     .family = row.family,
                     .operandsBefore = row.operandsBefore};
  auto flag = [&](unsigned f) { return (row.flags & f) != 0; };
  namespace rf = tablerows::rowflag;
  p.abbreviates = flag(rf::abbreviates);
  p.plusOptions = flag(rf::plusOptions);
  p.optionsAmongOperands = flag(rf::optionsAmongOperands);
  p.anyLongOption = flag(rf::anyLongOption);
  p.numberOption = flag(rf::numberOption);
  p.joinsOperands = flag(rf::joinsOperands);
  p.shellArguments = flag(rf::shellArguments);
  p.direct = flag(rf::direct);
  p.programOperand = flag(rf::programOperand);
  p.shellWithoutCommand = flag(rf::shellWithoutCommand);
  p.shellWord = flag(rf::shellWord);
  p.reachesBuiltins = flag(rf::reachesBuiltins);
  p.inputArguments = flag(rf::inputArguments);
  p.programsOnlyIn = row.programsOnlyIn;
  p.replaceDefault = row.replaceDefault;
  p.separateShorts = flag(rf::separateShorts);
  p.shortWords = row.shortWords;
  p.permutes = flag(rf::permutes);
  p.oldOptions = flag(rf::oldOptions);
  p.subcommands = flag(rf::subcommands);
  p.wordsUnread = flag(rf::wordsUnread);
  p.dataSettings = row.dataSettings;
  return p;
}

std::vector<FlowShellProgram> builtPrograms() {
  std::vector<FlowShellProgram> programs;
  for (const tablerows::ProgramRow& row : tablerows::programRows) {
    std::vector<FlowShellOption> options = flowShellParsedOptions(row.options);
    // su's relatives share its options.
    if (row.names == "runuser") {
      std::vector<FlowShellOption> su = flowShellParsedOptions(tablerows::suOptions);
      options.insert(options.end(), su.begin(), su.end());
    }
    flowShellForEachWord(row.names, [&](std::string_view name) { programs.push_back(programOf(row, name, options)); });
  }
  return programs;
}

// The strictest effect the rows of `family` give the option `name`.
std::optional<FlowShellOptionEffect> listedEffect(FlowShellFamily family, std::string_view name) {
  std::optional<FlowShellOptionEffect> found;
  for (const tablerows::OptionRow& row : tablerows::optionRows) {
    if (!row.families.has(family)) continue;
    flowShellForEachWord(row.names, [&](std::string_view listed) {
      if (listed == name) found = std::max(found.value_or(row.effect), row.effect);
    });
  }
  return found;
}

// The option `name` as `family` spells it: zsh and yash ignore case and
// underscores (yash hyphens too) and take "no" before a name for its
// opposite, as ksh93 does; yash takes any prefix that names one option, and
// of a prefix of several the strictest counts here.
std::optional<FlowShellOptionEffect> optionEffectIn(FlowShellFamily family, std::string_view name) {
  if (name.size() == 2 && name.front() == '-') return listedEffect(family, name);  // a letter of set
  std::string spelt(name);
  if (family == FlowShellFamily::zsh || family == FlowShellFamily::yash) {
    std::erase_if(spelt, [&](char c) { return c == '_' || (family == FlowShellFamily::yash && c == '-'); });
    std::transform(spelt.begin(), spelt.end(), spelt.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  auto effectOf = [&](std::string_view n) -> std::optional<FlowShellOptionEffect> {
    if (n.empty() || n.front() == '-') return std::nullopt;
    if (family != FlowShellFamily::yash) return listedEffect(family, n);
    std::optional<FlowShellOptionEffect> strictest;
    for (const FlowShellShellOption& o : flowShellShellOptions()) {
      if (o.families.has(family) && o.name.front() != '-' && o.name.starts_with(n)) {
        strictest = std::max(strictest.value_or(o.effect), o.effect);
      }
    }
    return strictest;
  };
  if (const auto effect = effectOf(spelt)) return effect;
  const bool negates =
      family == FlowShellFamily::zsh || family == FlowShellFamily::yash || family == FlowShellFamily::ksh93;
  if (negates && spelt.starts_with("no")) return effectOf(std::string_view(spelt).substr(2));
  return std::nullopt;
}

}  // namespace

std::span<const FlowShellBuiltinRule> flowShellBuiltinRules() { return tablerows::builtinRules; }
const FlowShellBuiltinRule* flowShellBuiltinRule(FlowShellFamily family, std::string_view command,
                                                 FlowShellReading reading) {
  for (const FlowShellBuiltinRule& rule : tablerows::builtinRules) {
    if (rule.command == command && rule.reading == reading && rule.families.has(family)) return &rule;
  }
  return nullptr;
}

std::span<const FlowShellAssigningBuiltin> flowShellAssigningBuiltins() { return tablerows::assigningBuiltins; }

const FlowShellDeclarationCommand* flowShellDeclarationCommand(std::string_view name) {
  for (const FlowShellDeclarationCommand& row : tablerows::declarationCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::span<const FlowShellInputRule> flowShellInputRules() { return tablerows::inputRules; }
std::span<const FlowShellKeepingBuiltin> flowShellKeepingBuiltins() { return tablerows::keepingBuiltins; }
std::span<const FlowShellNamingBuiltin> flowShellNamingBuiltins() { return tablerows::namingBuiltins; }
std::span<const FlowShellVariable> flowShellNumericVariables() { return tablerows::numericVariables; }
std::span<const FlowShellVariable> flowShellExpandedVariables() { return tablerows::expandedVariables; }
std::span<const FlowShellVariable> flowShellCommandVariables() { return tablerows::commandVariables; }
std::span<const FlowShellParameterName> flowShellParameterNames() { return tablerows::parameterNames; }

bool flowShellListed(std::span<const FlowShellVariable> table, FlowShellFamily family, std::string_view name) {
  return std::any_of(table.begin(), table.end(),
                     [&](const FlowShellVariable& v) { return v.families.has(family) && v.name == name; });
}

std::span<const FlowShellSpecialVariable> flowShellSpecialVariables() { return tablerows::specialVariables; }

std::optional<FlowShellVariableUse> flowShellVariableUse(FlowShellFamily family, std::string_view name) {
  using Use = FlowShellVariableUse;
  std::optional<Use> named;
  auto widen = [](std::optional<Use>& use, Use more) { use = use ? std::max(*use, more) : more; };
  if (flowShellListed(flowShellNumericVariables(), family, name)) widen(named, Use::numeric);
  if (flowShellListed(flowShellExpandedVariables(), family, name)) widen(named, Use::expanded);
  if (flowShellListed(flowShellCommandVariables(), family, name)) widen(named, Use::commands);
  std::optional<Use> patterned;  // rows that stand for every name they begin
  for (const FlowShellSpecialVariable& row : tablerows::specialVariables) {
    if (!row.families.has(family)) continue;
    if (row.name == name) widen(named, row.use);
    if (row.name.ends_with('*') && name.starts_with(row.name.substr(0, row.name.size() - 1))) {
      widen(patterned, row.use);
    }
  }
  // A name a row spells out is what that row says, though a pattern of the
  // shell's own namespace takes it in too ("BASH_REMATCH", "BASH_*").
  return named ? named : patterned;
}

FlowShellSlot flowShellStricter(FlowShellSlot a, FlowShellSlot b) {
  using Slot = FlowShellSlot;
  const auto option = [](Slot s) { return s == Slot::operand || s == Slot::operandFile || s == Slot::operandCode; };
  const auto file = [](Slot s) { return s == Slot::plainFile || s == Slot::operandFile; };
  // What is left once the two checks kept beside are taken out.
  const auto base = [](Slot s) {
    if (s == Slot::operand || s == Slot::plainFile || s == Slot::operandFile || s == Slot::localFile) return Slot::data;
    return s == Slot::operandCode ? Slot::code : s;
  };
  const Slot strictest = std::max(base(a), base(b));
  const bool beginsNoOption = option(a) || option(b);
  if (a == Slot::localFile || b == Slot::localFile) {
    // No slot spells a local file's check beside another kept check, nor
    // beside code, whose plain words may hold a ":": such a pair takes no
    // value. The stricter places take nothing with a ":" in it.
    if (strictest == Slot::data) return beginsNoOption || file(a) || file(b) ? Slot::command : Slot::localFile;
    return strictest == Slot::code ? Slot::command : strictest;
  }
  if (strictest == Slot::data) {
    if (file(a) || file(b)) return beginsNoOption ? Slot::operandFile : Slot::plainFile;
    return beginsNoOption ? Slot::operand : Slot::data;
  }
  // Plain words hold no mode or "|"; what they may have of a file's name
  // that opens something else ("-", blanks at its ends) runs nothing.
  if (strictest == Slot::code) return beginsNoOption ? Slot::operandCode : Slot::code;
  return strictest;
}

FlowShellSlot flowShellAssignedSlot(FlowShellFamily family, std::string_view name) {
  using Use = FlowShellVariableUse;
  const std::optional<Use> use = flowShellVariableUse(family, name);
  // A name no row describes is the script's own variable, or one the shells
  // do not take from the environment, which they make nothing of; a name
  // computed at run time may be any of the shells' own.
  if (!use) return flowShellHasMark(name) ? FlowShellSlot::command : FlowShellSlot::data;
  switch (*use) {
    case Use::data: return FlowShellSlot::data;
    case Use::expanded: return FlowShellSlot::code;
    case Use::numeric: return FlowShellSlot::arithmetic;
    case Use::commands:
    case Use::program:
    case Use::reading:
    case Use::reserved: return FlowShellSlot::command;
  }
  return FlowShellSlot::command;
}

std::span<const FlowShellCommandWord> flowShellCommandWords() { return tablerows::commandWords; }

const FlowShellCommandWord* flowShellCommandWord(FlowShellFamily family, std::string_view name) {
  for (const FlowShellCommandWord& row : tablerows::commandWords) {
    if (row.name == name && row.families.has(family)) return &row;
  }
  return nullptr;
}

bool flowShellCommandDescribed(FlowShellFamily family, std::string_view name) {
  auto in = [&](const auto& rows) {
    return std::any_of(std::begin(rows), std::end(rows),
                       [&](const auto& row) { return row.command == name && row.families.has(family); });
  };
  if (in(tablerows::builtinRules) || in(tablerows::assigningBuiltins)) return true;
  if (flowShellDeclarationCommand(name) || flowShellProgram(name, family)) return true;
  return std::any_of(std::begin(tablerows::commandWords), std::end(tablerows::commandWords),
                     [&](const FlowShellCommandWord& row) { return row.name == name && row.families.has(family); });
}

std::span<const FlowShellShellOption> flowShellShellOptions() {
  static const std::vector<FlowShellShellOption> options = [] {
    std::vector<FlowShellShellOption> out;
    for (const tablerows::OptionRow& row : tablerows::optionRows) {
      flowShellForEachWord(row.names, [&](std::string_view name) { out.push_back({row.families, name, row.effect}); });
    }
    return out;
  }();
  return options;
}

std::optional<FlowShellOptionEffect> flowShellShellOptionEffect(FlowShellFamily family, std::string_view name) {
  if (family == FlowShellFamily::sh) {
    std::optional<FlowShellOptionEffect> strictest;
    for (FlowShellFamily f :
         {FlowShellFamily::bash, FlowShellFamily::zsh, FlowShellFamily::ksh93, FlowShellFamily::mksh,
          FlowShellFamily::posh, FlowShellFamily::yash, FlowShellFamily::dash, FlowShellFamily::ash}) {
      if (const auto effect = flowShellShellOptionEffect(f, name))
        strictest = std::max(strictest.value_or(*effect), *effect);
    }
    return strictest;
  }
  return optionEffectIn(family, name);
}

const std::vector<FlowShellProgram>& flowShellPrograms() {
  static const std::vector<FlowShellProgram> programs = builtPrograms();
  return programs;
}

const FlowShellProgram& flowShellUnknownShell() {
  static const FlowShellProgram& shell =
      *std::find_if(flowShellPrograms().begin(), flowShellPrograms().end(), [](const FlowShellProgram& p) {
        return p.kind == FlowShellProgramKind::shell && p.family == FlowShellFamily::sh;
      });
  return shell;
}

const FlowShellProgram* flowShellProgram(std::string_view name, FlowShellFamily family) {
  // Most commands a step runs are no program of the table ("true", "echo",
  // "cp"): the sorted names answer those without building the table's options,
  // which costs more than the rest of a short step's check.
  if (!namesAProgram(name, family)) return nullptr;
  for (const FlowShellProgram& p : flowShellPrograms()) {
    if (p.name == name && p.families.has(family)) return &p;
  }
  return nullptr;
}

const FlowShellProgram* flowShellSubcommand(const FlowShellProgram& program, std::string_view name) {
  if (!program.subcommands) return nullptr;
  struct Subcommands {
    std::vector<FlowShellProgram> listed;
    std::vector<FlowShellProgram> unlisted;  // one per tool
  };
  static const Subcommands built = [] {
    Subcommands s;
    for (const tablerows::SubcommandRow& sub : tablerows::subcommandRows) {
      std::vector<FlowShellOption> options = flowShellParsedOptions(sub.row.options);
      if (sub.diffOptions) {
        std::vector<FlowShellOption> diff = flowShellParsedOptions(tablerows::gitDiffOptions);
        options.insert(options.end(), diff.begin(), diff.end());
      }
      flowShellForEachWord(sub.row.names, [&](std::string_view n) {
        FlowShellProgram p = programOf(sub.row, n, options);
        p.row = sub.program;
        p.permutes = true;
        s.listed.push_back(std::move(p));
      });
    }
    for (const tablerows::ProgramRow& row : tablerows::programRows) {
      if ((row.flags & tablerows::rowflag::subcommands) == 0) continue;
      FlowShellProgram p = programOf(row, row.names.substr(0, row.names.find(' ')), {});
      p.subcommands = false;
      p.wordsUnread = true;
      s.unlisted.push_back(std::move(p));
    }
    return s;
  }();
  for (const FlowShellProgram& p : built.listed) {
    if (p.row == program.row && p.name == name) return &p;
  }
  for (const FlowShellProgram& p : built.unlisted) {
    if (p.row == program.row) return &p;
  }
  return nullptr;
}

bool flowShellDataSetting(const FlowShellProgram& program, std::string_view assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos) return false;
  std::string name(assignment.substr(0, eq));
  // Sections and keys are read in any case; a subsection ("a.B.c") is not,
  // and no data setting has one.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  bool listed = false;
  flowShellForEachWord(program.dataSettings, [&](std::string_view n) { listed = listed || n == name; });
  return listed;
}

bool flowShellOptionExportsAll(FlowShellFamily family, std::string_view name) {
  return flowShellListed(tablerows::exportingOptions, family, name);
}

std::vector<std::string_view> flowShellListNames(std::string_view list) {
  std::vector<std::string_view> names;
  flowShellForEachWord(list, [&](std::string_view name) { names.push_back(name); });
  return names;
}

bool FlowShellProgram::optionRuns() const {
  return std::any_of(options.begin(), options.end(), [](const FlowShellOption& o) {
    switch (o.role) {
      case FlowShellOptionRole::plain:
      case FlowShellOptionRole::data:
      case FlowShellOptionRole::replace:
      case FlowShellOptionRole::listOnly:
      case FlowShellOptionRole::localFiles:
      case FlowShellOptionRole::opensOperands: return false;
      default: return true;
    }
  });
}

namespace {

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Where `mark` stands in `code` from `at` on: a name only as a whole name,
// blanks allowed between it and the signs it holds ("| getline").
std::size_t markAt(std::string_view code, std::string_view mark, std::size_t at) {
  for (std::size_t start = at; start < code.size(); ++start) {
    if (code[start] != mark.front()) continue;
    if (nameChar(mark.front()) && start > 0 && nameChar(code[start - 1])) continue;
    std::size_t k = start + 1;
    bool whole = true;
    for (std::size_t m = 1; m < mark.size() && whole; ++m) {
      if (!nameChar(mark[m]) || !nameChar(mark[m - 1]))
        while (k < code.size() && blank(code[k])) ++k;
      whole = k < code.size() && code[k] == mark[m];
      ++k;
    }
    if (!whole) continue;
    if (nameChar(mark.back()) && k < code.size() && nameChar(code[k])) continue;
    return start;
  }
  return std::string_view::npos;
}

std::size_t skipBlanks(std::string_view code, std::size_t k) {
  while (k < code.size() && blank(code[k])) ++k;
  return k;
}

// awk: a "|" (not "||") in a print or printf statement, outside its strings.
bool printPipes(std::string_view code) {
  for (const std::string_view verb : {std::string_view("print"), std::string_view("printf")}) {
    for (std::size_t at = markAt(code, verb, 0); at != std::string_view::npos; at = markAt(code, verb, at + 1)) {
      char quote = 0;
      for (std::size_t k = at + verb.size(); k < code.size(); ++k) {
        const char c = code[k];
        if (quote) {
          if (c == '\\') ++k;
          else if (c == quote) quote = 0;
          continue;
        }
        if (c == '"') quote = c;
        else if (c == ';' || c == '}' || c == '\n') break;
        else if (c == '|' && (k + 1 >= code.size() || code[k + 1] != '|') && (k == 0 || code[k - 1] != '|'))
          return true;
      }
    }
  }
  return false;
}

// perl: an open that is not three-argument with a plain mode ("<", ">>",
// "+<", "<:encoding(UTF-8)"): a two-argument open reads the mode from the
// name, and "-|" or "|-" runs a command.
bool runningOpen(std::string_view code) {
  for (std::size_t at = markAt(code, "open", 0); at != std::string_view::npos; at = markAt(code, "open", at + 1)) {
    std::size_t k = skipBlanks(code, at + 4);
    const bool parenthesised = k < code.size() && code[k] == '(';
    if (parenthesised) ++k;
    std::vector<std::string_view> arguments;
    std::size_t begin = k;
    int depth = 0;
    char quote = 0;
    for (; k <= code.size(); ++k) {
      const char c = k < code.size() ? code[k] : ';';
      if (quote) {
        if (c == '\\') ++k;
        else if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') quote = c;
      else if (c == '(' || c == '[' || c == '{') ++depth;
      else if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
      else if (depth == 0 && (c == ',' || c == ';' || c == ')')) {
        arguments.push_back(code.substr(begin, k - begin));
        begin = k + 1;
        if (c != ',') break;
      }
    }
    if (arguments.size() < 3) return true;
    std::string_view mode = arguments[1];
    while (!mode.empty() && blank(mode.front())) mode.remove_prefix(1);
    while (!mode.empty() && blank(mode.back())) mode.remove_suffix(1);
    if (mode.size() < 3 || (mode.front() != '"' && mode.front() != '\'') || mode.back() != mode.front()) return true;
    mode = mode.substr(1, mode.size() - 2);
    mode = mode.substr(0, mode.find(':'));
    while (!mode.empty() && blank(mode.back())) mode.remove_suffix(1);
    if (mode != "<" && mode != ">" && mode != ">>" && mode != "+<" && mode != "+>" && mode != "+>>") return true;
  }
  return false;
}

// An eval of a string: one not followed by a block.
bool stringEval(std::string_view code) {
  for (std::size_t at = markAt(code, "eval", 0); at != std::string_view::npos; at = markAt(code, "eval", at + 1)) {
    const std::size_t k = skipBlanks(code, at + 4);
    if (k >= code.size() || code[k] != '{') return true;
  }
  return false;
}

// perl's "<>", which "<<>>" is not.
bool diamond(std::string_view code) {
  for (std::size_t at = code.find("<>"); at != std::string_view::npos; at = code.find("<>", at + 1)) {
    if ((at == 0 || code[at - 1] != '<') && (at + 2 >= code.size() || code[at + 2] != '>')) return true;
  }
  return false;
}

bool holdsMark(std::string_view code, std::string_view mark) {
  if (mark == "@printPipe") return printPipes(code);
  if (mark == "@diamond") return diamond(code);
  if (mark == "@open") return runningOpen(code);
  if (mark == "@eval") return stringEval(code);
  return markAt(code, mark, 0) != std::string_view::npos;
}

const FlowShellInterpreterCode* interpreterCodeOf(std::string_view row) {
  for (const FlowShellInterpreterCode& entry : tablerows::interpreterCode) {
    bool named = false;
    flowShellForEachWord(entry.rows, [&](std::string_view r) { named = named || r == row; });
    if (named) return &entry;
  }
  return nullptr;
}

bool holdsAnyMark(std::string_view marks, std::string_view code) {
  bool found = false;
  flowShellForEachWord(marks, [&](std::string_view mark) { found = found || holdsMark(code, mark); });
  return found;
}

}  // namespace

bool flowShellCodeRunsCommands(std::string_view row, std::string_view code) {
  const FlowShellInterpreterCode* entry = interpreterCodeOf(row);
  return entry && holdsAnyMark(entry->runs, code);
}

bool flowShellCodeNames(std::string_view code, std::string_view name) {
  return !name.empty() && markAt(code, name, 0) != std::string_view::npos;
}

bool flowShellCodeOpensOperands(std::string_view row, std::string_view code) {
  const FlowShellInterpreterCode* entry = interpreterCodeOf(row);
  return entry && holdsAnyMark(entry->opensOperands, code);
}

const FlowShellRunningProgram* flowShellRunningProgram(std::string_view name) {
  for (const FlowShellRunningProgram& row : tablerows::runningPrograms) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

bool FlowShellRunningProgram::opensCommand(std::string_view word) const {
  const std::vector<std::string_view> words = flowShellListNames(opens);
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool FlowShellRunningProgram::closesCommand(const std::vector<std::string>& words, std::size_t k) const {
  if (k >= words.size()) return false;
  if (!closes.empty() && words[k] == closes) return true;
  return !batch.empty() && k > 0 && words[k] == batch && words[k - 1] == found;
}

FlowShellRunningProgram::Expression FlowShellRunningProgram::expressionOf(const std::vector<std::string>& words,
                                                                          std::size_t name) const {
  Expression expression;
  const std::vector<std::string_view> ops = flowShellListNames(operators);
  const std::vector<std::string_view> own = flowShellListNames(leading);
  const auto listed = [](const std::vector<std::string_view>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  std::size_t k = name + 1;
  while (k < words.size() && listed(own, words[k])) ++k;
  for (; k < words.size() && !words[k].starts_with('-') && !listed(ops, words[k]); ++k) expression.paths.push_back(k);
  for (; k < words.size(); ++k) {
    if (!opensCommand(words[k])) continue;
    std::size_t end = k + 1;
    while (end < words.size() && !closesCommand(words, end)) ++end;
    expression.commands.emplace_back(k + 1, end);
    k = end;
  }
  return expression;
}

}  // namespace zivuzove
