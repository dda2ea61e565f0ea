#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <algorithm>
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
    {all, "eval", Argument::operands, Slot::code, {}, 0, Reading::sameShell},
    {all, "trap", Argument::firstOperand, Slot::code, {}, 0, Reading::sameShell},
    {all, "alias", Argument::operands, Slot::code, {}, 0, Reading::sameShell},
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
};

// Checked with each shell: a variable given a numeric attribute
// ("typeset -i REPLY") evaluates the text these store in it.
constexpr FlowShellAssigningBuiltin assigningBuiltins[] = {
    {all, "read", true, 0, "REPLY", "aA", true},
    {bash, "mapfile", true, 0, "MAPFILE", "", true},
    {bash, "readarray", true, 0, "MAPFILE", "", true},
    {zsh, "sysread", true, 0, "REPLY", "", true},
    {bash | zsh | ksh93 | mksh, "select", true, 0, "REPLY", "", false, true},
    {all, "getopts", false, 3, "OPTARG", "", false, true},
    {zsh, "zformat", false, 1, "", "fa"},
    {zsh, "strftime", false, 1, "", "s"},
    {zsh, "pcre_match", false, 1, "MATCH match", "va"},
    // What printf and print format into the variable their -v names, and the
    // values set -A stores into the array it names.
    {bash | zsh | ksh93, "printf", false, 1, "", "v"},
    {zsh, "print", false, 1, "", "v"},
    {zsh | ksh93 | mksh, "set", false, 1, "", "A"},
};

// zstyle keeps a style's values ("zstyle ctx style v …") and gives them back
// with -s, -a, -b or -g into the variable its third operand names.
constexpr FlowShellKeepingBuiltin keepingBuiltins[] = {
    {zsh, "zstyle", 3, "sabg", 3},
};

// Checked with each shell: "hash -p /bin/sh ls" (bash) and "hash ls=/bin/sh"
// (zsh) make "ls -c cmd" run the shell.
constexpr FlowShellNamingBuiltin namingBuiltins[] = {
    {bash, "hash", 'p'},
    {zsh, "hash", 0},
};

constexpr FlowShellVariable numericVariables[] = {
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

// The trace prompt (zsh's with promptsubst, which a zshenv may set), select's
// prompt, and the start-up file that a bash or an interactive sh started by
// the script reads.
constexpr FlowShellVariable expandedVariables[] = {
    {all, "PS4"}, {zsh, "PROMPT4"}, {zsh, "PS3"}, {zsh, "PROMPT3"}, {all, "BASH_ENV"}, {all, "ENV"},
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

// ---- Programs.
//
// Each program's options are written as a list of blank-separated entries:
// a short letter ("x"), a long name ("help"), or both ("n|adjustment"),
// followed by ":" when the option takes a value (in the same word or the
// next), "::" when it takes one only in the same word ("-i.bak",
// "--replace=R"), or "#" for digits written against it ("-l0"); then "!" and
// a letter for what it does beyond itself (s: a shell's script is its first
// operand, i: a shell's script comes from its input, c: its value is a
// command line, e: its value is program text, f: its value names the program
// file, m: a module is the program, S: its value is split into a command
// line, r: input replaces its value in the command's words, l: the command
// is joined and given to a shell, v: nothing is run, x: its value is a word
// that the program, a shell script, evaluates again), and "." when the
// options end with it. "-" alone stands for the bare "-".
struct ProgramRow {
  std::string_view names;  // blank-separated: every name the row stands for
  FlowShellProgramKind kind;
  std::string_view options;
  FlowShellFamilies families = all;
  Family family = Family::sh;
  std::size_t operandsBefore = 0;
  unsigned flags = 0;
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
};
}  // namespace rowflag

using Kind = FlowShellProgramKind;

constexpr std::string_view suOptions =
    "m p|preserve-environment w|whitelist-environment: g|group: G|supp-group: - l|login c|command:!c "
    "session-command:!c f|fast s|shell: P|pty h|help V|version";
constexpr std::string_view awkOptions =
    "f:!f v: F: W: e:!e E:!f. i: l: b c C d:: D:: g h L:: M n N o:: O p:: P r s S t V source:!e exec:!f. "
    "file:!f assign: field-separator: include: load: lint:: posix traditional re-interval characters-as-bytes "
    "sandbox debug:: dump-variables:: pretty-print:: profile:: optimize no-optimize bignum use-lc-numeric csv gen-pot "
    "non-decimal-data copyright version help persist::";
constexpr std::string_view pythonOptions =
    "b B c:!e. d E h ? i I m:!m. O P q s S u v V W: x X: check-hash-based-pycs: help help-env help-xoptions "
    "help-all version";
constexpr std::string_view nodeOptions =
    "e|eval:!e p|print:!e r|require: i|interactive c|check C|conditions: import: loader: experimental-loader: "
    "input-type: inspect:: inspect-brk:: inspect-port: inspect-wait:: no-warnings no-deprecation "
    "enable-source-maps env-file: env-file-if-exists: max-old-space-size:: stack-size:: test watch watch-path: "
    "experimental-vm-modules experimental-permission allow-fs-read: allow-fs-write: allow-child-process "
    "allow-worker abort-on-uncaught-exception trace-warnings trace-uncaught title: unhandled-rejections: "
    "preserve-symlinks jitless expose-gc v|version h|help";

constexpr ProgramRow programRows[] = {
    // Shells: the options that each reads when it starts; a plain "sh" of
    // unknown make takes every one of them.
    {"sh", Kind::shell,
     "a b C e f h i k l m n p r t u v x B D E G H I P V X U q c!s s!i o: O: T: norc noprofile rcfile: init-file: "
     "login posix restricted verbose version help noediting debugger debug dump-strings dump-po-strings "
     "pretty-print norcfile profile: emulate:",
     all, Family::sh, 0, rowflag::plusOptions | rowflag::anyLongOption},
    {"bash rbash", Kind::shell,
     "a b e f h k m n p t u v x B C E H P T i l r D c!s s!i o: O: norc noprofile rcfile: init-file: login posix "
     "restricted verbose version help noediting debugger debug dump-strings dump-po-strings pretty-print",
     all, Family::bash, 0, rowflag::plusOptions},
    {"zsh rzsh zsh5", Kind::shell,
     "0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z a d e f g h i j k l m n p q r t u v "
     "w x y z c!s s!i o: b. emulate: help version",
     all, Family::zsh, 0, rowflag::plusOptions | rowflag::anyLongOption},
    {"ksh ksh93 rksh rksh93", Kind::shell, "a b e f h k m n p r t u v x B C D E G H i l c!s s!i o:", all, Family::ksh93,
     0, rowflag::plusOptions},
    {"mksh lksh pdksh mksh-static", Kind::shell, "a b C e f h i k l m n p r U u v X x c!s s!i o: T:", all, Family::mksh,
     0, rowflag::plusOptions},
    {"dash", Kind::shell, "a b C e f I i m n p q u V v x E c!s s!i o:", all, Family::dash, 0, rowflag::plusOptions},
    {"ash hush", Kind::shell, "a b C e f i l m n u v x c!s s!i o:", all, Family::ash, 0, rowflag::plusOptions},
    {"yash", Kind::shell,
     "a b C e f h i l m n u v x V c!s s!i o: rcfile: profile: noprofile norcfile login interactive posix version "
     "help",
     all, Family::yash, 0, rowflag::plusOptions | rowflag::anyLongOption},
    {"posh", Kind::shell, "a C e f i l n u v x c!s s!i o:", all, Family::posh, 0, rowflag::plusOptions},

    // The shells' own words that run the command after them.
    {"command", Kind::modifier, "p v!v V!v", all, Family::sh, 0, rowflag::shellWord},
    {"builtin", Kind::modifier, "", all, Family::sh, 0, rowflag::shellWord},
    {"exec", Kind::modifier, "a: c l", all, Family::sh, 0, rowflag::shellWord},
    // The keyword, and the program of that name.
    {"time", Kind::modifier, "a f|format: o|output: p|portability q|quiet v|verbose h|help V|version", all, Family::sh,
     0, rowflag::abbreviates | rowflag::shellWord},
    {"- noglob nocorrect", Kind::modifier, "", zsh, Family::sh, 0, rowflag::shellWord},

    // Programs that run the command after their options as it is.
    {"nice", Kind::modifier, "n|adjustment: help version", all, Family::sh, 0,
     rowflag::abbreviates | rowflag::numberOption},
    {"nohup", Kind::modifier, "help version", all, Family::sh, 0, rowflag::abbreviates},
    {"env", Kind::modifier,
     "i|ignore-environment 0|null u|unset: C|chdir: S|split-string:!S block-signal:: default-signal:: "
     "ignore-signal:: list-signal-handling v|debug help version -",
     all, Family::sh, 0, rowflag::abbreviates},
    {"timeout", Kind::modifier, "preserve-status foreground k|kill-after: s|signal: v|verbose help version", all,
     Family::sh, 1, rowflag::abbreviates},
    {"stdbuf", Kind::modifier, "i|input: o|output: e|error: help version", all, Family::sh, 0, rowflag::abbreviates},
    {"setsid", Kind::modifier, "c|ctty f|fork w|wait h|help V|version", all, Family::sh, 0, rowflag::abbreviates},
    {"xargs", Kind::modifier,
     "0|null a|arg-file: d|delimiter: E: e|eof:: I:!r i|replace::!r L|max-lines: l# n|max-args: o|open-tty "
     "P|max-procs: p|interactive process-slot-var: r|no-run-if-empty s|max-chars: show-limits t|verbose x|exit help "
     "version",
     all, Family::sh, 0, rowflag::abbreviates},
    {"sudo", Kind::modifier,
     "A|askpass B|bell b|background C|close-from: D|chdir: E|preserve-env:: e|edit g|group: H|set-home h:: help "
     "host: i|login!l K|remove-timestamp k|reset-timestamp l|list!v N|no-update n|non-interactive "
     "P|preserve-groups p|prompt: R|chroot: r|role: S|stdin s|shell!l t|type: T|command-timeout: U|other-user: "
     "u|user: V|version v|validate",
     all, Family::sh, 0, rowflag::abbreviates},
    {"doas", Kind::modifier, "L n s!l C: u:"},
    {"chrt", Kind::modifier,
     "b|batch d|deadline f|fifo i|idle o|other r|rr R|reset-on-fork T|sched-runtime: P|sched-period: "
     "D|sched-deadline: a|all-tasks m|max!v p|pid!v v|verbose h|help V|version",
     all, Family::sh, 1, rowflag::abbreviates},
    {"ionice", Kind::modifier, "c|class: n|classdata: p|pid:!v P|pgid:!v t|ignore u|uid:!v h|help V|version", all,
     Family::sh, 0, rowflag::abbreviates},
    {"taskset", Kind::modifier, "a|all-tasks p|pid!v c|cpu-list h|help V|version", all, Family::sh, 1,
     rowflag::abbreviates},
    {"chroot", Kind::modifier, "groups: userspec: skip-chdir help version", all, Family::sh, 1,
     rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"strace", Kind::modifier,
     "e: E|env: p|attach: u|user: b|detach-on: D|daemonize:: f|follow-forks output-separately I|interruptible: "
     "trace: signal: status: P|trace-path: z|successful-only Z|failed-only a|columns: abbrev: verbose: raw: read: "
     "write: q quiet:: kvm: decode-fds:: i|instruction-pointer k|stack-traces n|syscall-number o|output: "
     "A|output-append-mode r|relative-timestamps:: s|string-limit: absolute-timestamps:: t T|syscall-times:: "
     "v|no-abbrev strings-in-hex:: x X|const-print-style: y Y decode-pids: c|summary-only C|summary "
     "O|summary-syscall-overhead: S|summary-sort-by: U|summary-columns: w|summary-wall-clock inject: fault: "
     "d|debug h|help seccomp-bpf tips:: V|version",
     all, Family::sh, 0, rowflag::abbreviates},
    {"ltrace", Kind::modifier,
     "a|align: A: b|no-signals c C|demangle D|debug: e: f F|config: h|help i l|library: L n|indent: o|output: p: "
     "r s: S t T u: V|version w|where: x:",
     all, Family::sh, 0, rowflag::abbreviates},
    {"prlimit", Kind::modifier,
     "p|pid: o|output: noheadings raw verbose h|help V|version c|core:: d|data:: e|nice:: f|fsize:: "
     "i|sigpending:: l|memlock:: m|rss:: n|nofile:: q|msgqueue:: r|rtprio:: s|stack:: t|cpu:: u|nproc:: v|as:: "
     "x|locks:: y|rttime::",
     all, Family::sh, 0, rowflag::abbreviates},
    // fakeroot is a shell script that evaluates its -l, -i and -s values
    // again and runs -f's.
    {"fakeroot", Kind::modifier, "l|lib:!x f|faked:!c i:!x s:!x u|unknown-is-real b|fd-base: h|help v|version", all,
     Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"faketime", Kind::modifier, "m f: p: exclude-monitor date-prog: disable-shm h|help v|version", all, Family::sh, 1},
    {"eatmydata catchsegv", Kind::modifier, ""},
    {"dbus-run-session", Kind::modifier, "config-file: dbus-daemon: help version", all, Family::sh, 0,
     rowflag::abbreviates},
    {"unshare", Kind::modifier,
     "m|mount:: u|uts:: i|ipc:: n|net:: p|pid:: U|user:: C|cgroup:: T|time:: f|fork map-user: map-group: "
     "r|map-root-user c|map-current-user map-auto map-users: map-groups: kill-child:: mount-proc:: propagation: "
     "setgroups: keep-caps R|root: w|wd: S|setuid: G|setgid: monotonic: boottime: h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"nsenter", Kind::modifier,
     "a|all t|target: m|mount:: u|uts:: i|ipc:: n|net:: p|pid:: C|cgroup:: U|user:: T|time:: S|setuid: G|setgid: "
     "preserve-credentials r|root:: w|wd:: W|wdns: F|no-fork Z|follow-context h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"setpriv", Kind::modifier,
     "d|dump!v nnp no-new-privs ambient-caps: inh-caps: bounding-set: ruid: euid: rgid: egid: reuid: regid: "
     "clear-groups keep-groups init-groups groups: securebits: pdeathsig: selinux-label: apparmor-profile: "
     "reset-env h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates},
    {"systemd-run", Kind::modifier,
     "h|help version no-ask-password user system H|host: M|machine: scope u|unit: p|property: description: "
     "slice: slice-inherit no-block r|remain-after-exit wait send-sighup service-type: uid: gid: nice: "
     "working-directory: d|same-dir E|setenv: t|pty P|pipe q|quiet G|collect S|shell!l path-property: "
     "socket-property: on-active: on-boot: on-startup: on-unit-active: on-unit-inactive: on-calendar: "
     "on-timezone-change on-clock-change timer-property:",
     all, Family::sh, 0, rowflag::abbreviates},
    {"pkexec", Kind::modifier, "user: disable-internal-agent help version", all, Family::sh, 0,
     rowflag::shellWithoutCommand},
    {"xvfb-run", Kind::modifier,
     "a|auto-servernum e|error-file: f|auth-file: h|help n|server-num: l|listen-tcp p|xauth-protocol: "
     "s|server-args: w|wait:",
     all, Family::sh, 0, rowflag::abbreviates},
    // Every option of valgrind is "--name" or "--name=value".
    {"valgrind", Kind::modifier, "h|help q|quiet v|verbose d", all, Family::sh, 0, rowflag::anyLongOption},

    // Programs that hand a command line to a shell.
    {"su", Kind::runner, suOptions, all, Family::sh, 1,
     rowflag::abbreviates | rowflag::optionsAmongOperands | rowflag::shellArguments},
    {"runuser", Kind::runner, "u|user:", all, Family::sh, 1,
     rowflag::abbreviates | rowflag::optionsAmongOperands | rowflag::shellArguments},
    {"sg", Kind::runner, "c:!c", all, Family::sh, 1, rowflag::optionsAmongOperands | rowflag::joinsOperands},
    {"ssh", Kind::runner,
     "4 6 A a C f G g K k M N n q s T t V v X x Y y B: b: c: D: E: e: F: I: i: J: L: l: m: O: o: p: Q: R: S: W: w:",
     all, Family::sh, 1, rowflag::optionsAmongOperands | rowflag::joinsOperands},
    {"watch", Kind::runner,
     "b|beep c|color d|differences:: e|errexit g|chgexit q|equexit: n|interval: p|precise t|no-title w|no-wrap "
     "x|exec h|help v|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::joinsOperands},
    {"script", Kind::runner,
     "I|log-in: O|log-out: B|log-io: T|log-timing: t|timing:: m|logging-format: a|append c|command:!c e|return "
     "f|flush force E|echo: o|output-limit: q|quiet h|help V|version",
     all, Family::sh, 0, rowflag::abbreviates | rowflag::shellWithoutCommand},
    {"flock", Kind::runner,
     "s|shared x|exclusive u|unlock n|nonblock w|timeout: E|conflict-exit-code: o|close c|command:!c F|no-fork "
     "verbose h|help V|version",
     all, Family::sh, 1, rowflag::abbreviates | rowflag::optionsAmongOperands | rowflag::direct},

    // Other languages.
    {"awk gawk nawk", Kind::interpreter, awkOptions, all, Family::sh, 0,
     rowflag::abbreviates | rowflag::programOperand},
    {"mawk", Kind::interpreter, "f:!f v: F: W: version help", all, Family::sh, 0, rowflag::programOperand},
    {"perl", Kind::interpreter,
     "0# a C:: c d:: D:: e:!e E:!e f F:: i:: I:: l# m:: M:: n p s S t T u U v V:: w W x:: X h"},
    {"python python3", Kind::interpreter, pythonOptions},
    {"ruby", Kind::interpreter,
     "0# a c C: d|debug e:!e E|encoding: F: i:: I: l n p r: s S v|verbose w W:: x:: y h|help version copyright "
     "enable: disable: jit yjit dump: external-encoding: internal-encoding: backtrace-limit: crash-report:"},
    {"node nodejs", Kind::interpreter, nodeOptions},
};

}  // namespace tablerows

FlowShellOption parsedOption(std::string_view entry) {
  FlowShellOption option;
  const std::size_t bang = entry.find('!');
  std::string_view head = entry.substr(0, bang);
  if (bang != std::string_view::npos) {
    for (char c : entry.substr(bang + 1)) {
      switch (c) {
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
        case '.': option.ends = true; break;
        default: break;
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
  }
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

std::vector<FlowShellOption> parsedOptions(std::string_view list) {
  std::vector<FlowShellOption> options;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find(' ', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) options.push_back(parsedOption(list.substr(start, end - start)));
    start = end + 1;
  }
  return options;
}

std::vector<FlowShellProgram> builtPrograms() {
  std::vector<FlowShellProgram> programs;
  for (const tablerows::ProgramRow& row : tablerows::programRows) {
    std::vector<FlowShellOption> options = parsedOptions(row.options);
    // su's relatives share its options.
    if (row.names == "runuser") {
      std::vector<FlowShellOption> su = parsedOptions(tablerows::suOptions);
      options.insert(options.end(), su.begin(), su.end());
    }
    for (std::size_t start = 0; start < row.names.size();) {
      std::size_t end = row.names.find(' ', start);
      if (end == std::string_view::npos) end = row.names.size();
      FlowShellProgram p{.name = row.names.substr(start, end - start),
                         .row = row.names.substr(0, row.names.find(' ')),
                         .kind = row.kind,
                         .options = options,
                         .families = row.families,
                         .family = row.family,
                         .operandsBefore = row.operandsBefore};
      p.abbreviates = (row.flags & tablerows::rowflag::abbreviates) != 0;
      p.plusOptions = (row.flags & tablerows::rowflag::plusOptions) != 0;
      p.optionsAmongOperands = (row.flags & tablerows::rowflag::optionsAmongOperands) != 0;
      p.anyLongOption = (row.flags & tablerows::rowflag::anyLongOption) != 0;
      p.numberOption = (row.flags & tablerows::rowflag::numberOption) != 0;
      p.joinsOperands = (row.flags & tablerows::rowflag::joinsOperands) != 0;
      p.shellArguments = (row.flags & tablerows::rowflag::shellArguments) != 0;
      p.direct = (row.flags & tablerows::rowflag::direct) != 0;
      p.programOperand = (row.flags & tablerows::rowflag::programOperand) != 0;
      p.shellWithoutCommand = (row.flags & tablerows::rowflag::shellWithoutCommand) != 0;
      p.shellWord = (row.flags & tablerows::rowflag::shellWord) != 0;
      programs.push_back(std::move(p));
      start = end + 1;
    }
  }
  return programs;
}

bool looksLikeOption(const FlowShellProgram& program, std::string_view word) {
  if (word == "-") {
    return std::any_of(program.options.begin(), program.options.end(),
                       [](const FlowShellOption& o) { return o.letter == '-'; });
  }
  return word.size() > 1 && (word.front() == '-' || (program.plusOptions && word.front() == '+'));
}

const FlowShellOption* shortOption(const FlowShellProgram& program, char letter) {
  const auto found = std::find_if(program.options.begin(), program.options.end(),
                                  [&](const FlowShellOption& o) { return o.letter == letter; });
  return found == program.options.end() ? nullptr : &*found;
}

// The long option `name` (without "--"): written whole, or where the program
// allows it, as a prefix that names no other.
const FlowShellOption* longOption(const FlowShellProgram& program, std::string_view name) {
  const FlowShellOption* prefixed = nullptr;
  std::size_t matches = 0;
  for (const FlowShellOption& o : program.options) {
    if (o.name.empty()) continue;
    if (o.name == name) return &o;
    if (program.abbreviates && !name.empty() && std::string_view(o.name).starts_with(name)) {
      prefixed = &o;
      ++matches;
    }
  }
  return matches == 1 ? prefixed : nullptr;
}

// The option `anyLongOption` stands for: a name alone, or with its value after "=".
const FlowShellOption& anyLong() {
  static const FlowShellOption option{.letter = 0, .name = {}, .value = FlowShellOptionValue::attached};
  return option;
}
const FlowShellOption& numberAdjustment() {
  static const FlowShellOption option{.letter = '0', .name = {}, .value = FlowShellOptionValue::digits};
  return option;
}

// Reads the option word `word` (whole, or up to the placeholder when
// `complete` is false) standing at `at` into `r`; returns the option whose
// value is the next word, if any.
const FlowShellOption* readOptionWord(const FlowShellProgram& program, std::string_view word, std::size_t at,
                                      bool complete, FlowShellOptionReading& r) {
  if (word == "-" && complete) {
    r.given.push_back({shortOption(program, '-'), {}, at});
    return nullptr;
  }
  if (word.starts_with("--")) {
    const std::size_t eq = word.find('=');
    const std::string_view name = word.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
    if (!complete && eq == std::string_view::npos) {
      r.option = true;  // the value may write the option itself
      return nullptr;
    }
    const FlowShellOption* option = longOption(program, name);
    if (!option && program.anyLongOption) option = &anyLong();
    if (!option || (eq != std::string_view::npos && !option->takesValue())) {
      r.unknown = true;
      return nullptr;
    }
    if (!complete) {
      r.valueOf = option;
      r.valueAt = eq + 1;
      return nullptr;
    }
    if (option->ends) r.ended = true;
    if (eq == std::string_view::npos && option->value == FlowShellOptionValue::required) return option;
    r.given.push_back({option, eq == std::string_view::npos ? std::string() : std::string(word.substr(eq + 1)), at});
    return nullptr;
  }
  if (program.numberOption && word.size() > 1 &&
      std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (complete) r.given.push_back({&numberAdjustment(), std::string(word.substr(1)), at});
    else r.valueOf = &numberAdjustment(), r.valueAt = 1;
    return nullptr;
  }
  for (std::size_t j = 1; j < word.size(); ++j) {
    const FlowShellOption* option = shortOption(program, word[j]);
    if (!option) {
      r.unknown = true;
      return nullptr;
    }
    if (option->ends) r.ended = true;
    if (!option->takesValue()) {
      r.given.push_back({option, {}, at});
      continue;
    }
    if (option->value == FlowShellOptionValue::digits) {
      std::size_t end = j + 1;
      while (end < word.size() && word[end] >= '0' && word[end] <= '9') ++end;
      if (!complete && end == word.size()) {
        r.valueOf = option;
        r.valueAt = j + 1;
        return nullptr;
      }
      r.given.push_back({option, std::string(word.substr(j + 1, end - j - 1)), at});
      j = end - 1;
      continue;
    }
    if (!complete) {
      r.valueOf = option;
      r.valueAt = j + 1;
      return nullptr;
    }
    if (j + 1 == word.size() && option->value == FlowShellOptionValue::required) return option;
    r.given.push_back({option, std::string(word.substr(j + 1)), at});
    return nullptr;
  }
  if (!complete) r.option = true;  // the value may add options of its own
  return nullptr;
}

}  // namespace

std::span<const FlowShellBuiltinRule> flowShellBuiltinRules() { return tablerows::builtinRules; }
std::span<const FlowShellAssigningBuiltin> flowShellAssigningBuiltins() { return tablerows::assigningBuiltins; }
std::span<const FlowShellKeepingBuiltin> flowShellKeepingBuiltins() { return tablerows::keepingBuiltins; }
std::span<const FlowShellNamingBuiltin> flowShellNamingBuiltins() { return tablerows::namingBuiltins; }
std::span<const FlowShellVariable> flowShellNumericVariables() { return tablerows::numericVariables; }
std::span<const FlowShellVariable> flowShellExpandedVariables() { return tablerows::expandedVariables; }
std::span<const FlowShellVariable> flowShellCommandVariables() { return tablerows::commandVariables; }

bool flowShellListed(std::span<const FlowShellVariable> table, FlowShellFamily family, std::string_view name) {
  return std::any_of(table.begin(), table.end(),
                     [&](const FlowShellVariable& v) { return v.families.has(family) && v.name == name; });
}

const std::vector<FlowShellProgram>& flowShellPrograms() {
  static const std::vector<FlowShellProgram> programs = builtPrograms();
  return programs;
}

const FlowShellProgram* flowShellProgram(std::string_view name, FlowShellFamily family) {
  for (const FlowShellProgram& p : flowShellPrograms()) {
    if (p.name == name && p.families.has(family)) return &p;
  }
  return nullptr;
}

bool FlowShellOptionReading::has(FlowShellOptionRole role) const { return find(role) != nullptr; }

const FlowShellOptionReading::Given* FlowShellOptionReading::find(FlowShellOptionRole role) const {
  const auto found = std::find_if(given.begin(), given.end(), [&](const Given& g) { return g.option->role == role; });
  return found == given.end() ? nullptr : &*found;
}

FlowShellOptionReading flowShellReadOptions(const FlowShellProgram& program, const std::vector<std::string>& words,
                                            std::size_t first, std::size_t target, std::string_view prefix,
                                            bool asOptions) {
  FlowShellOptionReading r;
  const FlowShellOption* pending = nullptr;  // an option whose value is the next word
  std::size_t pendingAt = 0;
  auto optionsOpen = [&] {
    if (r.ended) return false;
    return r.operands.empty() || (program.optionsAmongOperands && r.operands.size() <= program.operandsBefore);
  };
  const std::size_t end = std::min(target, words.size());
  for (std::size_t k = first; k < end; ++k) {
    const std::string& word = words[k];
    if (pending && !(asOptions && looksLikeOption(program, word))) {
      r.given.push_back({pending, word, pendingAt});
      pending = nullptr;
      continue;
    }
    pending = nullptr;
    if (!optionsOpen() || !looksLikeOption(program, word)) {
      r.operands.push_back(k);
      continue;
    }
    if (word == "--") {
      r.ended = true;
      continue;
    }
    pending = readOptionWord(program, word, k, true, r);
    pendingAt = k;
  }
  if (target >= words.size() && prefix.empty()) {
    if (pending) r.given.push_back({pending, {}, pendingAt});
    return r;
  }
  if (pending) {
    r.valueOf = pending;
  } else if (optionsOpen() && !prefix.empty() && looksLikeOption(program, std::string(prefix) + "x")) {
    readOptionWord(program, prefix, target, false, r);
  } else {
    r.operand = r.operands.size() + 1;
  }
  return r;
}

}  // namespace zivuzove
