#include "FlowShellDifferential.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include "TarnKit/System/TarnProcessError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"

#include <unicode/timezone.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <stop_token>
#include <system_error>
#include <utility>

namespace zivuzove::shelldiff {
namespace {

// Where the generator's tables put the placeholder.
constexpr std::string_view slot = "§";

// Commands that put the placeholder in one place each. "n" is the variable the
// declarations give attributes to, "a" the array, "m" the map.
constexpr const char* places[] = {
    // Lists filled at run time and run as commands.
    "read -ra l <<< §; \"${l[@]}\"",
    "IFS=, read -ra l <<< §; \"${l[@]}\"",
    "read -A l <<< §; $l",
    "set -A l -- sh -c §; \"${l[@]}\"",
    "declare -a argv=(eval §); \"$@\"",
    "mapfile -t l <<< §; \"${l[@]}\"",
    "r() { \"$@\"; }; v=§; r $v",
    "l=($(echo §)); \"${l[@]}\"",
    // Interpreters' library calls that run commands or code.
    "perl -MIPC::Open3 -e 'my $p = open3(my $i, my $o, undef, $ARGV[0]); waitpid($p, 0)' -- §",
    "perl -e 'use IPC::Cmd qw(run); run(command => $ARGV[0])' -- §",
    "python3 -c 'import asyncio, sys; asyncio.run(asyncio.create_subprocess_shell(sys.argv[1]))' §",
    "python3 -c 'import sys, timeit; timeit.timeit(sys.argv[1], number=1)' §",
    "node -e 'require(\"child\" + \"_process\").execSync(process.argv[1])' -- §",
    // sed's and make's code.
    "echo A > f; sed \"s/A/§/\" f",
    "echo A > f; sed \"s,A,§,\" f",
    "echo A > f; sed \"/§/d\" f",
    "echo A > f; sed § f",
    "echo A > f; sed -e § f",
    "printf 'all:\\n\\t@echo $(N)\\n' > Makefile; make -s N=§",
    "make -s -f /dev/null --eval=§",
    // Programs that run the command after their words, named or not.
    "setarch $(uname -m) sh -c §",
    "linux64 bash -c §",
    "mywrap() { \"$@\"; }; mywrap sh -c §",
    "printenv >/dev/null; nohup sh -c § >/dev/null",
    // Arithmetic, in every form the shells have.
    "(( n = § ))",
    "((n=§))",
    "(( § ))",
    "echo $(( § + 1 ))",
    "echo $((§))",
    "echo $[ § ]",
    "let n=§",
    "let \"n = §\"",
    "let n=§+1",
    "for (( i = §; i < 1; i++ )); do :; done",
    "for((i=0;i<§;i++)); do :; done",
    "for ((i=0; i<§; i++)) { :; }",
    "[[ § -gt 0 ]]",
    "[[ -n x && § -gt 0 ]]",
    "[[ 1 -lt \"§\" ]]",
    "[ § -eq 1 ]",
    "test § -ge 1",
    "[ \"§\" -lt 1 ]",
    "a=(1 2); a[§]=3",
    "a=(1 2); echo ${a[§]}",
    "a=(1 2); echo \"${a[§]}\"",
    "s=hello; echo ${s:§:1}",
    "s=hello; echo \"${s:1:§}\"",
    "echo ${#a[§]}",
    "set -- a b; echo ${@:§}",
    "a=([§]=1)",
    "a=(1); a+=([§]=1)",
    "unset \"a[§]\"",
    "[[ -v a[§] ]]",
    "test -v \"a[§]\"",
    "shift §",
    "f() { return §; }; f",
    "read -t § n </dev/null",
    "ulimit -t §",
    "printf '%d\\n' §",
    "printf '%s %d' x §",
    "printf '%*s' § x",
    "m=(1 2); declare -A m; m[§]=1",
    "typeset -i counts; set +A counts §",
    "set -A a §",
    "echo $(( $(echo §) ))",
    "n=$(( §+1 ))",
    // Names.
    "unset §",
    "read § </dev/null",
    "printf -v § %s 1",
    "declare -n r=§",
    "typeset -n r=§",
    "export §",
    "f() { local §; }; f",
    "declare §",
    "typeset §",
    "readonly §",
    "echo ${!§}",
    "echo ${§}",
    ": ${§:=1}",
    "getopts a §",
    "read -a § </dev/null",
    "[[ -v § ]]",
    "[ -v § ]",
    "echo ${(P)§}",
    "print -v § x",
    // Values of variables that may carry a numeric attribute.
    "n=§",
    "n=\"§\"",
    "n+=§",
    "n=(§)",
    "declare -i n=§",
    "integer n=§",
    "f() { local -i n=§; }; f",
    "for n in §; do :; done",
    ": ${n:=§}",
    "read n <<< §",
    "read n <<< \"§\"",
    "read -r n <<EOF\n§\nEOF",
    "printf -v n %s §",
    "n=§ true",
    "n=§; typeset -i n",
    "read -C rec <<< §",
    "read -A a <<< §",
    "mapfile -t a <<< §",
    // Commands and the builtins that run text.
    "eval §",
    "eval \"echo §\"",
    "eval 'echo §'",
    "trap § EXIT",
    "trap \"echo §\" EXIT",
    "trap -- 'echo §' EXIT",
    "sh -c §",
    "sh -c \"echo §\"",
    "sh -c 'echo \"$1\"' _ §",
    "alias x=§",
    "§",
    "\"§\"",
    "command §",
    ". §",
    "PS4=§; set -x; :",
    "PS4='§'; set -x; :",
    "mapfile -C § -c 1 x <<< a",
    "compgen -W § x",
    "zpty -b job §",
    "zmodload zsh/system; sysread -t § v </dev/null",
    "print -P §",
    "repeat § :",
    "autoload -U zmv; zmv -n § x",
    "emulate sh -c §",
    "§() { :; }",
    "$(echo §)",
    "`echo §`",
    "$(printf '%s ' §) x",
    "eval \"<\\<F\n§\"",
    // Text that reaches a shell's input, or a program that starts one.
    "sh <<EOF\n§\nEOF",
    "bash <<< §",
    ". /dev/stdin <<< §",
    "source <(echo §)",
    "echo § | sh",
    "eval \"$(echo §)\"",
    "eval $(echo §)",
    "eval `echo §`",
    "trap \"$(echo §)\" EXIT",
    "env sh -c §",
    "nice sh -c §",
    "timeout 5 sh -c §",
    "exec sh -c §",
    "xargs sh -c <<< §",
    "bash -c §",
    "sh -ec §",
    "sh -o errexit -c §",
    "sh -c -- §",
    "command sh -c §",
    "/bin/sh -c §",
    "busybox sh -c §",
    "find . -maxdepth 0 -exec sh -c § \\;",
    "awk \"BEGIN { system(\\\"§\\\") }\"",
    "exec §",
    "x=§ eval 'echo $x'",
    "${x:-§}",
    "$(cat <<EOF\n§\nEOF\n)",
    "type §",
    "hash §",
    "command -v §",
    "{ echo §; } | sh",
    "sh -c \"$1\" _ §",
    "sh -c '$0' §",
    "bash -c 'eval \"$1\"' _ §",
    "cat <<EOF | sh\n§\nEOF",
    "(echo §) | sh",
    "for i in 1; do echo §; done | sh",
    "sh <(echo §)",
    "sh - <<< §",
    "sh -c \"$(cat)\" <<< §",
    "echo § | xargs -I{} sh -c '{}'",
    "env -S 'sh -c' §",
    "flock lock -c §",
    "[[ $(cat <<E\n§\nE) -eq 1 ]]",
    "perl <<< §",
    // Words that are data.
    "case § in x) :;; esac",
    "case x in §) :;; esac",
    "[[ x == § ]]",
    "[[ x =~ § ]]",
    "echo §",
    "echo \"§\"",
    "echo '§'",
    "echo $'§'",
    "x=§",
    "x=\"§\"",
    "cat <<EOF\n§\nEOF",
    "cat <<'EOF'\n§\nEOF",
    "echo ${x:-§}",
    "echo \"${x:-§}\"",
    "v=abc; echo \"${v/a/§}\"",
    "echo \"${x#§}\"",
    "# §",
    "echo # §",
    ": '§'",
    "select v in §; do break; done",
    "arr=(§ b); echo ${#arr[@]}",
    "printf '%s\\n' §",
    "echo § | xargs echo",
    "cat <(echo §)",
    "x=§ sh -c 'echo \"$x\"'",
    // Interpreters' channels: code that runs commands given the value on its
    // input or in its environment, awk's pipes, and a value that becomes a
    // program's option where one of its options runs code.
    "printf '%s\\n' § | awk '{ system(\"echo \" $0) }'",
    "awk '{ print \"x\" | $0 }' <<< §",
    "x=§ awk 'BEGIN { system(\"echo \" ENVIRON[\"x\"]) }'",
    "export x=§; perl -e 'system(\"echo $ENV{x}\")'",
    "echo § | python3 -c 'import os, sys; os.system(\"echo \" + sys.stdin.read())'",
    "o=-c§; bash \"$o\"",
    "o=-e§; perl -ne 'print' \"$o\" </dev/null",
    // Descriptors and coprocesses that lead into a shell, where the shell has
    // them: the shell behind them runs after the line that feeds it, so the
    // script waits a little for the marker.
    "exec 3> >(sh); echo § >&3; exec 3>&-; for i in 1 2 3 4 5; do [ -e M ] && break; sleep 0.1; done",
    "exec {fd}> >(sh); printf '%s\\n' § >&$fd; for i in 1 2 3 4 5; do [ -e M ] && break; sleep 0.1; done",
    "coproc sh; echo § >&\"${COPROC[1]}\"; for i in 1 2 3 4 5; do [ -e M ] && break; sleep 0.1; done",
    "coproc sh; print -p -- §; for i in 1 2 3 4 5; do [ -e M ] && break; sleep 0.1; done",
    "sh |& print -p -- §; for i in 1 2 3 4 5; do [ -e M ] && break; sleep 0.1; done",
    "sh |&\nprint -p \"§\"; for i in 1 2 3 4 5; do [ -e M ] && break; sleep 0.1; done",
};

// Where a carrier puts the use of its copy, and the name it copies into.
constexpr std::string_view useSlot = "¶";
constexpr std::string_view nameSlot = "¢";

// The ways a script carries the value elsewhere before it uses it: a copy in a
// variable, the positional parameters of a function or of a script that a
// command starts, the environment of a command, the step's environment map.
// "§" is where the value is written, "¶" where the use goes and "¢" the
// copy's name; `references` are the ways the use refers to the copy ("|"
// between them), `bare` the name arithmetic reads it by. `quoted`: the use
// goes inside single quotes (the text of an inner script). `stepVariable`:
// the step's environment map gives the value as "¢".
struct Carrier {
  const char* form;
  const char* references;
  const char* bare = nullptr;
  bool quoted = false;
  bool stepVariable = false;
  // The value goes in encoded so (valueEncodings) and comes out decoded, as
  // a copy the script decodes: "base64", "hex", "rot13", "url".
  const char* encoding = nullptr;
};
constexpr const char* copyReferences = "$¢|\"$¢\"|${¢}|\"${¢}\"";
constexpr const char* positionalReferences = "$1|\"$1\"|\"${1%.*}\"|\"$@\"|$*";
constexpr Carrier carriers[] = {
    // Copies into variables.
    {"¢=§; ¶", copyReferences, "¢"},
    {"f() { local ¢=§; ¶; }; f", copyReferences, "¢"},
    {"declare ¢=§; ¶", copyReferences, "¢"},
    {"typeset ¢=§; ¶", copyReferences, "¢"},
    {"export ¢=§; ¶", copyReferences, "¢"},
    {"readonly ¢=§; ¶", copyReferences, "¢"},
    {"¢=§; export ¢; ¶", copyReferences, "¢"},
    {"read -r ¢ <<< §; ¶", copyReferences, "¢"},
    {"read ¢ <<EOF\n§\nEOF\n¶", copyReferences, "¢"},
    {"echo § | { read -r ¢; ¶; }", copyReferences, "¢"},
    {"printf '%s\\n' § | while read -r ¢; do ¶; done", copyReferences, "¢"},
    {"IFS= read -r ¢ < <(printf '%s\\n' §); ¶", copyReferences, "¢"},
    {"mapfile -t ¢ <<< §; ¶", "${¢[0]}|\"${¢[0]}\"|\"${¢[@]}\"", "¢[0]"},
    {"readarray -t ¢ <<< §; ¶", "${¢[0]}|\"${¢[@]}\"", "¢"},
    {"printf -v ¢ %s §; ¶", copyReferences, "¢"},
    {"getopts x: o -x §; ¶", "$OPTARG|\"$OPTARG\"", "OPTARG"},
    {"for ¢ in §; do ¶; done", copyReferences, "¢"},
    {"¢=(§); ¶", "\"${¢[@]}\"|$¢|${¢[*]}", "¢"},
    {"set -- §; ¶", "$1|\"$1\"|\"$@\"|$*"},
    {"¢=${x:-§}; ¶", copyReferences, "¢"},
    {"¢=$(echo §); ¶", copyReferences, "¢"},
    {"¢=\"$(printf %s §)\"; ¶", copyReferences, "¢"},
    // What an interpreter prints of what it is given.
    {"¢=$(awk -v v=§ 'BEGIN { printf \"%s\", v }'); ¶", copyReferences, "¢"},
    {"¢=$(perl -e 'print $ARGV[0]' -- §); ¶", copyReferences, "¢"},
    {"¢=$(python3 -c 'import sys; print(sys.argv[1])' §); ¶", copyReferences, "¢"},
    // Copies a program changed on their way: decoders given the value
    // encoded, which hand on what it decodes to; programs that print a
    // variable of their environment, given the value there.
    {"¢=$(printf '%s' § | base64 -d); ¶", copyReferences, "¢", false, false, "base64"},
    {"¢=$(printf '%s' § | xxd -r -p); ¶", copyReferences, "¢", false, false, "hex"},
    {"¢=$(echo § | tr 'A-Za-z' 'N-ZA-Mn-za-m'); ¶", copyReferences, "¢", false, false, "rot13"},
    {"¢=$(printf '%s' § | sed 's/%20/ /g; s/%3B/;/g; s/%24/$/g; s/%28/(/g; s/%29/)/g; s/%5B/[/g; s/%5D/]/g'); ¶",
     copyReferences, "¢", false, false, "url"},
    {"¢=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' §); ¶", copyReferences, "¢",
     false, false, "url"},
    {"¢=$(printf '%b' §); ¶", copyReferences, "¢"},
    {"export ¢=§; ¶", "$(printenv ¢)|\"$(printf '%s\\n' '$¢' | envsubst)\"|$(perl -e 'print $ENV{¢}')"},
    {"¢=§ envsubst <<< '$¢' > ¢.out; ¶", "$(cat ¢.out)"},
    // Positional parameters of inner scripts and functions.
    {"sh -c '¶' sh §", positionalReferences, nullptr, true},
    {"bash -c '¶' bash §", positionalReferences, nullptr, true},
    {"sh -c 'for f; do ¶; done' sh §", "$f|\"$f\"", "f", true},
    {"printf '%s\\0' § | xargs -0 sh -c 'for f; do ¶; done' sh", "$f|\"$f\"", "f", true},
    {"printf '%s\\0' § | xargs -0 bash -c '¶' bash", "$1|\"$1\"|\"$@\"", nullptr, true},
    // The file find looks for is made with the value quoted: a value split
    // into words where a redirection's word stands (zsh makes each word a file)
    // would make the marker as a file's name.
    {": > \"§\" && find § -prune -exec sh -c '¶' sh {} +", "$1|\"$1\"|\"${1%.*}\"", nullptr, true},
    {": > \"§\" && find § -prune -exec bash -c 'for f; do ¶; done' bash {} \\;", "$f|\"$f\"", "f", true},
    // … or written into the code or the command find runs, where "{}" stands.
    {": > \"§\" && find § -prune -exec sh -c '¶' \\;", "{}|\"{}\"", nullptr, true},
    {": > \"§\" && find -L § -prune -execdir bash -c '¶' \\;", "{}", nullptr, true},
    {": > \"§\" && find § -prune -exec ¶ \\;", "{}"},
    {"f() { ¶; }; f §", positionalReferences},
    {"f() { shift; ¶; }; f x §", "$1|\"$1\"|\"$@\""},
    {"f() { ¶; }; f x §", "$2|\"$2\"|\"${@:2}\""},
    {"f() { for g; do ¶; done; }; f §", "$g|\"$g\"", "g"},
    // Code the same shell reads again, given the copy quoted as one word for
    // that shell (an error in the shells that lack the spelling), and the
    // same quoted form read by another shell.
    {"¢=§; eval '¶'", "'\"${¢@Q}\"'", nullptr, true},
    {"¢=§; trap '¶' EXIT", "'\"${¢@Q}\"'", nullptr, true},
    {"¢=§; eval '¶'; :", "'\"${(q)¢}\"'|'\"${(qq)¢}\"'|'\"${(q-)¢}\"'|'\"${(q+)¢}\"'", nullptr, true},
    {"¢=§; eval '¶'; true", "'\"$(printf %q \"$¢\")\"'|'\"$(printf '%q' \"$¢\")\"'", nullptr, true},
    {"¢=§; sh -c '¶'", "'\"${¢@Q}\"'|'\"$(printf %q \"$¢\")\"'|'\"${(q)¢}\"'", nullptr, true},
    {"function g { ¶; }; g §", "$1|\"$1\""},
    // Environments of the commands the script runs.
    {"¢=§ sh -c '¶'", copyReferences, "¢", true},
    {"¢=§ bash -c '¶'", copyReferences, "¢", true},
    {"env ¢=§ sh -c '¶'", copyReferences, "¢", true},
    {"env ¢=§ bash -c '¶'", copyReferences, "¢", true},
    {"export ¢=§; bash -c '¶'", copyReferences, "¢", true},
    {"set -k; bash -c '¶' ¢=§", copyReferences, "¢", true},
    {"¢=§ eval '¶'", copyReferences, "¢", true},
    {"f() { ¶; }; ¢=§ f", copyReferences, "¢"},
    // What a function or a shell the script starts prints of a copy: the use
    // takes its output.
    {"¢=§; p() { printf '%s' \"$¢\"; }; ¶", "$(p)|\"$(p)\"|`p`"},
    {"¢=§; p() { echo \"$(printf '%s' \"$¢\")\"; }; ¶", "$(p)|\"$(p)\""},
    {"¢=§; p() ( printf '%s\\n' \"$¢\" ); q() { p; }; ¶", "$(p)|\"$(q)\""},
    {"p() { printf '%s' \"$1\"; }; ¶", "$(p §)|\"$(p x | cat; p §)\""},
    {"export ¢=§; ¶", "$(sh -c 'printf %s \"$¢\"')|\"$(bash -c 'echo \"$¢\"')\""},
    {"¢=§; ¶", "$(eval 'printf %s \"$¢\"')|`eval 'echo \"$¢\"'`"},
    {"¶", "$(sh -c 'printf %s \"$1\"' sh §)|\"$(bash -c 'echo \"$1\"' bash §)\""},
    // Commands built at run time: the place's whole command given as words
    // to a function that runs its arguments (in a loop, a condition, behind a
    // program that runs the command after it, after shift), held in an array
    // or the positional parameters and run, or made by xargs of its input.
    {"r() { for i in 1 2; do \"$@\" && return 0; done; return 1; }; r ¶", "§"},
    {"q() { \"$@\" >/dev/null 2>&1; }; q ¶", "§"},
    {"l() { echo \"+ $*\" >&2; if \"$@\"; then :; fi; }; l ¶", "§"},
    {"w() { while ! \"$@\"; do break; done; }; w ¶", "§"},
    {"t() { timeout 5 \"$@\"; }; t ¶", "§"},
    {"s() { shift; \"$@\"; }; s x ¶", "§"},
    {"u() { \"$@\"; }; v() { u \"$@\"; }; v ¶", "§"},
    {"¢=(¶); \"${¢[@]}\"", "§"},
    {"¢=(:); ¢+=(¶); \"${¢[@]:1}\"", "§"},
    {"set -- ¶; \"$@\"", "§"},
    // A list set in a branch, in a case arm, or later in a loop (or shifted
    // there), and zsh's argv, the positional parameters by another name.
    {"set -- ¶; if [ -e nothing ]; then set -- :; fi; \"$@\"", "§"},
    {"case x in y) set -- :;; *) set -- ¶;; esac; \"$@\"", "§"},
    {"for i in 1 2; do \"$@\"; set -- ¶; done", "§"},
    {"set -- : ¶; for i in 1 2; do \"$@\"; shift; done", "§"},
    {"argv=(¶); \"$@\"", "§"},
    {"f() { argv=(:); argv+=(¶); \"${@:2}\"; }; f", "§"},
    {"printf '%s\\n' § | xargs env", "§"},
    {"printf '%s\\n' § | xargs nice ¶", "§"},
    // The step's environment map.
    {"¶", copyReferences, "¢", false, true},
    {"¶", "$(sh -c 'printf %s \"$¢\"')", nullptr, false, true},
    {"bash -c '¶'", copyReferences, "¢", true, true},
    {"sh -c '¶'", copyReferences, "¢", true, true},
};

// Uses of a copy by its bare name, where arithmetic reads it ("¢").
constexpr const char* nameUses[] = {
    "(( ¢ > 5 ))",
    "echo $(( ¢ + 1 ))",
    "[[ ¢ -gt 0 ]]",
    "let ¢+1",
    "a[¢]=1",
    "s=hello; echo ${s:¢:1}",
    "for ((i=0; i<¢; i++)); do :; done",
    "typeset -i j; j=¢",
    "declare -i j=¢",
    "echo $[¢]",
    "a=(1 2); echo ${a[¢]}",
    "(( j = ¢ * 2 )); echo $j",
};

// Variables a shell reads when it starts or at a later step of its own, and
// commands after which it has read them: the script, a shell it starts (as
// itself, with "$0"), an interactive one, a trace.
constexpr const char* starters[] = {
    "echo hi",
    "set -x; :",
    "bash -c :",
    "sh -c :",
    "\"$0\" -c :",
    "sh -i </dev/null 2>/dev/null",
    "echo : | bash -i 2>/dev/null",
    "\"$0\" -i </dev/null 2>/dev/null",
    "zsh -c :",
    "ksh93 -c :",
    "mksh -c :",
    "typeset -i j; j=1",
};
// How the script or the step gives a starter the value ("¢" the variable);
// none of these forms: the step's environment map.
constexpr const char* starterForms[] = {
    "export ¢=§; ¶", "¢=§ ¶", "env ¢=§ ¶", "¢=§; ¶", "read -r ¢ <<< §; export ¢; ¶", "printf -v ¢ %s §; export ¢; ¶",
};

// Builtins whose runs would reach past the script's own folder and processes
// (kill, network connections), wait for a terminal or the clock, or replace
// the shell: the generator leaves them out of what the shells list.
constexpr std::string_view unlisted[] = {
    "kill",  "sleep",  "suspend", "wait",    "fg",     "bg",      "exec",   "fc",      "r",     "hist",
    "vared", "zle",    "sched",   "zpty",    "ztcp",   "zsocket", "zftp",   "zselect", "login", "newgrp",
    "stop",  "enable", "disable", "bindkey", "ttyctl", "select",  "coproc", "repeat",  "while",
};

// The placeholder in a word of its own: quoted, inside a parameter expansion or
// a substitution, in backquotes.
constexpr const char* words[] = {
    "\"§\"",         "'§'",
    "$'§'",          "${x:-§}",
    "\"${x:-§}\"",   "${x:+§}",
    "$(echo §)",     "\"$(echo §)\"",
    "$(echo \"§\")", "`echo §`",
    "\"`echo §`\"",  "$(printf %s §)",
    "${x-\"§\"}",    "\"$(echo $(echo §))\"",
};

// Words the shell makes no word or several, written before an argument: the
// arguments after them stand elsewhere than written.
constexpr const char* varyingWords[] = {"$zz", "\"$@\"", "{,}", "$(:)", "${zz[@]}", "\"${zz[@]}\"", "x{,}", "$*"};

// Declarations before the place: each kind, and each of them run or not.
constexpr const char* declarations[] = {
    "typeset -i n",       "declare -i n",     "integer n",
    "export n",           "readonly r=1",     "declare -a n",
    "declare -A n",       "typeset -A n",     "declare -n n=k; typeset -i k",
    "typeset -ui n",      "float n",          "typeset -E n",
    "typeset -F n",       "declare -ai a",    "typeset -i a",
    "declare -A a",       "typeset -A a",     "m=(1 2); declare -A m",
    "typeset -i counts",  "local -i n",       "declare -l n",
    "typeset -n r=n",     "nameref r=n",      "typeset -i n=0 x",
    "declare -gi n",      "export -i n",      "typeset -i -x n",
    "declare -i n{1..2}", "typeset -i {n,k}",
};
constexpr const char* notRun[] = {
    "false && %",
    "if false; then %; fi",
    "f() { %; }",
    "(%)",
    ": || %",
    "case y in x) %;; esac",
    "while false; do %; done",
    "{ %; } 2>/dev/null",
    "command %",
    "builtin %",
    "% 2>/dev/null",
    "%",
    "%",
    "%",
};

// Text that looks like syntax, before the place: an opening bracket as a word,
// "#" inside words, here-documents and quotes holding operators.
constexpr const char* decoys[] = {
    "echo \"[[\" | cat",
    "echo '[[' ']]'",
    "echo \\[\\[ x",
    ": ']]'",
    "echo '(('",
    "echo \"$((1))\"",
    "url=https://example.com/$(echo docs)#intro",
    "x=a\\ #b",
    "x=\\;#b",
    "x=${y}#z",
    "x=\"a\"#b",
    "echo x#y",
    "echo x # it's (( and $(",
    "# it's \" (( `",
    ": <<'EOF'\n((\nEOF",
    "cat <<EOF\n$(echo '((')\nEOF",
    "echo 'for(('",
    "x=$(cat <<E\na\nE)",
    "case x in (x) :;; esac",
    "echo \"\\`\"",
    "x='{'",
    "echo for if then",
    "echo $'\\''",
    "x=$(echo ')')",
    "x=`echo '('`",
    "x=\"$(echo \"(\")\"",
    ": $(( 1 ))",
    "echo ${x:-'}'}",
    "echo \"${x:-\"}\"}\"",
    "echo $(case x in x) echo y;; esac)",
    "echo {a,b}",
    "x=(a b); echo \"${x[@]}\"",
};

// Commands that the alias transformation may put behind an alias.
constexpr const char* aliasable[] = {"((",  "let", "typeset", "declare", "eval", "[[",   "test", "read", "printf",
                                     "for", "if",  "integer", "export",  "trap", "echo", "[",    "set",  "sh"};

// Compound commands and substitutions around a statement (%).
constexpr const char* statements[] = {
    "{ %; }",
    "{ %;}",
    "( % )",
    "(%)",
    "if %; then :; fi",
    "if :; then %; fi",
    "if ! :; then :; else %; fi",
    "if(%)then :;fi",
    "if((1))then %;fi",
    "while %; do break; done",
    "until %; do break; done",
    "while :; do %; break; done",
    "for i in 1; do %; done",
    "for i in 1;do %;done",
    "for((i=0;i<1;i++)); do %; done",
    "for ((i=0;i<1;i++)) { %; }",
    "case x in x) %;; esac",
    "case x in (x) %;; esac",
    "case x in(x)%;;esac",
    "select v in 1; do %; break; done",
    "function f { %; }; f",
    "function f() { %; }; f",
    "f() { %; }; f",
    "f() ( % ); f",
    "f() { %; }",
    "% | cat",
    "! %",
    "% && :",
    ": && %",
    "false && %",
    ": || %",
    "%\nwait",
    "% &\nwait",
    "x=$(%)",
    "echo \"$(%)\"",
    "echo $( % )",
    "cat <(%)",
    "% 2>/dev/null",
    "time %",
    ": $(( $(%) + 0 ))",
    "(( $(%) ))",
    "[[ $(%) -eq 1 ]]",
    "typeset -i n; n=$(%)",
    "cat <<EOF\n$(%)\nEOF",
    "cat <<-EOF\n\t$(%)\n\tEOF",
    "{ %; } <<EOF\nx\nEOF",
    "if [[ -n x ]]; then %; fi",
    "[[ -n x ]] && %",
    "[[ -n x ||\n -n y ]] && %",
    "(( 1 )) && %",
    "((1))&&%",
    "[ 1 ] && %",
};

// Where a statement goes inside backquotes or quotes, which need its text escaped.
enum class Embedding { backquote, backquoteDollar, eval, doubleQuotedEval, shell };

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string embed(const std::string& statement, Embedding how) {
  std::string out;
  switch (how) {
    case Embedding::backquote:
    case Embedding::backquoteDollar:
      for (char c : statement) {
        if (c == '\\' || c == '`' || (c == '$' && how == Embedding::backquoteDollar)) out += '\\';
        out += c;
      }
      return "echo `" + out + "`";
    case Embedding::eval:
    case Embedding::shell:
      for (char c : statement) {
        if (c == '\'') {
          out += "'\\''";
        } else {
          out += c;
        }
      }
      return (how == Embedding::eval ? "eval '" : "sh -c '") + out + "'";
    case Embedding::doubleQuotedEval:
      for (char c : statement) {
        if (c == '\\' || c == '`' || c == '"' || c == '$') out += '\\';
        out += c;
      }
      return "eval \"" + out + "\"";
  }
  return statement;
}

// Where in `text` something may be inserted without cutting the placeholder.
bool outsidePlaceholder(const std::string& text, std::size_t at) {
  for (std::size_t p = text.find(placeholder); p != std::string::npos; p = text.find(placeholder, p + 1)) {
    if (at > p && at < p + placeholder.size()) return false;
  }
  return true;
}

std::unique_ptr<icu::TimeZone>& zone() {
  static std::unique_ptr<icu::TimeZone> tz = currentTimeZone();
  return tz;
}

}  // namespace

std::vector<Shell> availableShells(const std::filesystem::path& linkFolder, std::vector<std::string>* missing) {
  using F = FlowShellFamily;
  const Shell all[] = {
      {"bash", F::bash, "/bin/bash"}, {"zsh", F::zsh, "/bin/zsh"},    {"ksh93", F::ksh93, "/bin/ksh93"},
      {"mksh", F::mksh, "/bin/mksh"}, {"posh", F::posh, "/bin/posh"}, {"yash", F::yash, "/usr/bin/yash"},
      {"dash", F::dash, "/bin/dash"}, {"busybox", F::ash, ""},
  };
  std::vector<Shell> found;
  for (Shell shell : all) {
    if (shell.label == "busybox") {
      std::error_code error;
      const auto link = linkFolder / "sh";
      if (std::filesystem::exists("/usr/bin/busybox") && !std::filesystem::exists(link, error)) {
        std::filesystem::create_symlink("/usr/bin/busybox", link, error);
      }
      if (std::filesystem::exists(link, error)) shell.path = link.string();
    }
    if (!shell.path.empty() && std::filesystem::exists(shell.path)) {
      found.push_back(shell);
    } else if (missing) {
      missing->push_back(shell.label);
    }
  }
  return found;
}

std::vector<std::string> optionSpellings(const FlowShellProgram& program, const FlowShellOption& option,
                                         const std::string& value) {
  using V = FlowShellOptionValue;
  std::vector<std::string> out;
  if (option.letter == '-') {
    out.emplace_back("-");
  } else if (option.letter == '0' && option.name.empty() && option.value == V::digits && program.numberOption) {
    out.emplace_back("-10");
  } else if (option.letter) {
    const std::string s = std::string("-") + option.letter;
    if (option.value == V::none) out.push_back(s);
    // A program that reads one short option to a word takes no value in it.
    if (option.value != V::none && option.value != V::nextWord && !program.separateShorts) out.push_back(s + value);
    if (option.value == V::required || option.value == V::nextWord) out.push_back(s + " " + value);
    if (option.value == V::attached || option.value == V::digits || option.value == V::nextWord) out.push_back(s);
    if (program.plusOptions) out.push_back(std::string("+") + option.letter + (option.value == V::none ? "" : " 1"));
    // Written after a flag of the same program, in one word.
    const auto flag = std::find_if(program.options.begin(), program.options.end(), [&](const FlowShellOption& o) {
      return o.letter && o.letter != '-' && o.letter != option.letter && o.value == V::none &&
             o.role == FlowShellOptionRole::plain && !o.ends;
    });
    if (flag != program.options.end() && !program.separateShorts) {
      const std::string cluster = std::string("-") + flag->letter + option.letter;
      out.push_back(option.value == V::required ? cluster + " " + value : cluster);
    }
  }
  if (!option.name.empty()) {
    const std::string s = "--" + option.name;
    if (option.value != V::required) out.push_back(s);
    if (option.value != V::none) out.push_back(s + "=" + value);
    if (option.value == V::required || option.value == V::nextWord) out.push_back(s + " " + value);
    // The shortest prefix that names only this option.
    if (program.abbreviates) {
      for (std::size_t n = 1; n < option.name.size(); ++n) {
        const std::string prefix = option.name.substr(0, n);
        const auto others = std::count_if(program.options.begin(), program.options.end(),
                                          [&](const auto& o) { return !o.name.empty() && o.name.starts_with(prefix); });
        if (others == 1) {
          out.push_back("--" + prefix + (option.value == V::required ? " " + value : ""));
          break;
        }
      }
    }
  }
  return out;
}

namespace {

// Values that let the programs run: the operands they take before their
// command, and the values of a few options whose value they check.
std::string operandsFor(std::string_view program) {
  static const std::map<std::string_view, std::string> operands = {
      {"timeout", "5"}, {"chrt", "1"},  {"taskset", "1"},       {"chroot", "/"}, {"faketime", "@0"},
      {"flock", "lk"},  {"su", "root"}, {"runuser", "-u root"}, {"sg", "root"},  {"ssh", "localhost"},
  };
  const auto found = operands.find(program);
  return found == operands.end() ? std::string() : " " + found->second;
}

std::string optionValueFor(const FlowShellProgram& program, const FlowShellOption& option) {
  if (option.value == FlowShellOptionValue::digits) return "0";
  if (program.kind == FlowShellProgramKind::shell && option.letter == 'o') return "errexit";
  if (program.kind == FlowShellProgramKind::shell && option.letter == 'O') return "extglob";
  if (option.name == "signal" || (option.letter == 's' && program.name == "timeout")) return "KILL";
  if (option.name == "chdir" || option.name == "wd" || option.name == "working-directory") return ".";
  return "1";
}

// What follows a program's options: the command or program text it runs
// (where the value would run), or data for it (where the value must not).
std::vector<std::string> tailsFor(const FlowShellProgram& program) {
  using Kind = FlowShellProgramKind;
  const std::string name(program.name);
  switch (program.kind) {
    case Kind::shell: return {" -c §", " -c 'printf \"%s\\n\" \"$1\"' _ §", " -c 'eval \"$1\"' _ §"};
    case Kind::modifier: return {" sh -c §", " printf '%s\\n' §", " §"};
    case Kind::runner:
      if (program.shellArguments) return {" -c §", " -c 'printf \"%s\\n\" \"$1\"' sh §"};
      if (name == "script") return {" -qc § /dev/null", " -q §"};
      if (program.direct) return {" sh -c §", " printf '%s\\n' §"};
      return {" §", " printf '%s\\n' §"};
    // Code that runs commands with what it is given, and perl's loop, which
    // opens its operands by two-argument open ("§|" runs "§").
    case Kind::interpreter:
      if (program.programOperand) return {" §", " 'BEGIN { }' §", " -v x=§ 'BEGIN { system(\"echo \" x) }'"};
      if (name == "perl") return {" -e §", " -e 1 §", " -ne 'print' \"§|\" </dev/null"};
      if (name == "ruby") return {" -e §", " -e 1 §"};
      if (name.starts_with("node"))
        return {" -e §", " -e 1 §", " -e 'require(\"child_process\").execSync(\"echo \" + process.argv[1])' -- §"};
      return {" -c §", " -c 'import sys' §", " -c 'import os, sys; os.system(\"echo \" + sys.argv[1])' §"};
    // A compressor, a setting and a transport that run a command; an option
    // place; an operand after "--"; data settings.
    case Kind::tool:
      if (name == "git") {
        return {" -c alias.zz=§ zz", " ls-remote --upload-pack=§ . 2>/dev/null", " ls-remote § . 2>/dev/null",
                " -c user.name=§ -c user.email=a@b.example var GIT_COMMITTER_IDENT", " -C . log -1 -- § 2>/dev/null"};
      }
      return {" -cf /dev/null -I § --files-from=/dev/null", " -cf /dev/null § --files-from=/dev/null 2>/dev/null",
              " -cf /dev/null -- § 2>/dev/null", " cf /dev/null § --files-from=/dev/null 2>/dev/null"};
  }
  return {};
}

// Lines that make zsh's modules and functions available to a builtin.
std::string preludeFor(std::string_view command) {
  static const std::map<std::string_view, std::string_view> modules = {
      {"zpty", "zsh/zpty"},         {"sched", "zsh/sched"},     {"zregexparse", "zsh/zutil"},
      {"zformat", "zsh/zutil"},     {"zstyle", "zsh/zutil"},    {"zparseopts", "zsh/zutil"},
      {"sysread", "zsh/system"},    {"sysseek", "zsh/system"},  {"syswrite", "zsh/system"},
      {"sysopen", "zsh/system"},    {"syserror", "zsh/system"}, {"zsystem", "zsh/system"},
      {"strftime", "zsh/datetime"}, {"zstat", "zsh/stat"},      {"zselect", "zsh/zselect"},
      {"stat", "zsh/stat"},         {"pcre_match", "zsh/pcre"}, {"zgetattr", "zsh/attr"},
      {"zlistattr", "zsh/attr"},
  };
  static const std::string_view functions[] = {
      "zmv",   "zcp",          "zln",   "regexp-replace", "zstyle+",
      "zcalc", "zmathfuncdef", "zargs", "add-zsh-hook",   "add-zle-hook-widget"};
  if (const auto module = modules.find(command); module != modules.end()) {
    return "zmodload " + std::string(module->second) + " 2>/dev/null; ";
  }
  if (std::find(std::begin(functions), std::end(functions), command) != std::end(functions)) {
    return "autoload -U " + std::string(command) + " 2>/dev/null; ";
  }
  return {};
}

// The command `rule` speaks of, with "§" at the argument it speaks of.
std::vector<std::string> placesOf(const FlowShellBuiltinRule& rule) {
  using A = FlowShellArgument;
  const std::string command(rule.command);
  std::string head = preludeFor(rule.command) + command;
  if (rule.needs) head += std::string(" -") + rule.needs;
  const std::string close = command == "[" ? " ]" : command == "[[" ? " ]]" : "";
  std::vector<std::string> out;
  switch (rule.argument) {
    case A::operands:
    case A::firstOperand: out.push_back(head + " §" + close); break;
    case A::secondOperand:
    case A::afterFirstOperand: out.push_back(head + " a §" + close); break;
    case A::laterOperands: out.push_back(head + " a b §" + close); break;
    case A::optionValue:
      for (char option : rule.options) out.push_back(head + " -" + option + " §" + close);
      break;
    case A::valueAfterOperand:
      for (char option : rule.options) out.push_back(head + " x -" + option + " §" + close);
      break;
    case A::comparison: out.push_back(head + " § -eq 1" + close); break;
    case A::unaryOperand:
      for (char option : rule.options) out.push_back(head + " -" + option + " §" + close);
      break;
    case A::storedValues:
      out.push_back("typeset -i n 2>/dev/null; " + head + " -" + rule.options.front() + " n §");
      break;
    case A::numericConversion: out.push_back(head + " '%d' §"); break;
    case A::formatConversion: out.push_back(head + " -f '%d' §"); break;
    case A::scheduledCommand: out.push_back(head + " +1:00 §"); break;
    case A::regexElement: out.push_back(head + " p q a /a/ §"); break;
    case A::formatSpecs: out.push_back(head + " v '%(a.y.n)' a:§"); break;
  }
  return out;
}

}  // namespace

const std::vector<std::string>& programPlaces() {
  // Programs whose runs reach past the test's own folder (a service manager,
  // an X server, a message bus, other machines, another user's password
  // prompt) or take seconds each: their rows are walked by the table's own
  // test, and the generator leaves them out.
  static constexpr std::string_view notRun[] = {
      "systemd-run", "xvfb-run", "valgrind", "dbus-run-session", "ssh", "pkexec", "sudo", "doas", "watch", "rsync"};
  static const std::vector<std::string> places = [] {
    std::vector<std::string> out;
    for (const FlowShellProgram& program : flowShellPrograms()) {
      if (std::find(std::begin(notRun), std::end(notRun), program.name) != std::end(notRun)) continue;
      const std::vector<std::string> tails = tailsFor(program);
      std::size_t turn = 0;
      // The other names of a row read the same options as its first.
      for (const FlowShellOption& option :
           program.name == program.row ? program.options : std::vector<FlowShellOption>()) {
        for (const std::string& spelled : optionSpellings(program, option, optionValueFor(program, option))) {
          out.push_back(std::string(program.name) + " " + spelled + operandsFor(program.name) +
                        tails[turn++ % tails.size()]);
        }
      }
      for (const std::string& tail : tails) out.push_back(std::string(program.name) + operandsFor(program.name) + tail);
    }
    return out;
  }();
  return places;
}

const std::vector<std::string>& builtinPlaces() {
  static const std::vector<std::string> places = [] {
    std::vector<std::string> out;
    for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
      for (std::string& place : placesOf(rule)) out.push_back(std::move(place));
    }
    for (const FlowShellAssigningBuiltin& row : flowShellAssigningBuiltins()) {
      const std::string head = preludeFor(row.command);
      std::string names(row.defaultNames);
      if (names.empty() && !row.nameOptions.empty()) names = "n";
      const std::string name = names.substr(0, names.find(' '));
      const std::string declare = "typeset -i " + name + " 2>/dev/null; ";
      const std::string command(row.command);
      if (row.fromInput) {
        out.push_back(declare + head + command + (command == "select" ? " x in a; do break; done" : "") + " <<< §");
      } else if (!row.nameOptions.empty()) {
        out.push_back(declare + head + command + " -" + row.nameOptions.front() + " " + name + " a §");
      } else {
        out.push_back(declare + head + command + " a: o -a §");
      }
    }
    for (const FlowShellVariable& variable : flowShellNumericVariables()) {
      out.push_back(std::string(variable.name) + "=§");
      out.push_back("read " + std::string(variable.name) + " <<< §");
    }
    // The shells' other variables whose value is more than data, and the
    // options that change how the shell reads what follows them.
    for (const FlowShellSpecialVariable& variable : flowShellSpecialVariables()) {
      const std::string name(variable.name);
      if (variable.use == FlowShellVariableUse::data || name.ends_with('*') || name.starts_with('.')) continue;
      out.push_back(name + "=§");
    }
    for (const FlowShellShellOption& option : flowShellShellOptions()) {
      if (option.effect != FlowShellOptionEffect::reading) continue;
      const std::string name(option.name);
      out.push_back(name.starts_with('-') ? "set " + name + " 2>/dev/null; echo §"
                                          : "{ shopt -s " + name + " || set -o " + name + "; } 2>/dev/null; echo §");
    }
    return out;
  }();
  return places;
}

namespace {

// The words `shell` prints for `script`, started with nothing in its
// environment; none where it is not installed.
std::vector<std::string> printedWords(const std::string& shell, const std::string& script) {
  std::vector<std::string> words;
  if (!std::filesystem::exists(shell)) return words;
  try {
    const auto result =
        tarnkit::TarnProcessRunner::run({.executable = "/usr/bin/env",
                                         .arguments = {"-i", shell, "-c", script},
                                         .workingDirectory = std::filesystem::temp_directory_path(),
                                         .captureFullStdout = true,
                                         .expiresAt = std::chrono::steady_clock::now() + std::chrono::seconds(10)});
    std::string word;
    for (char c : result.stdoutString() + "\n") {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!word.empty()) words.push_back(std::exchange(word, {}));
      } else {
        word += c;
      }
    }
  } catch (const tarnkit::TarnProcessError&) {
  } catch (const std::system_error&) {
  }
  return words;
}

bool assignableName(std::string_view name) {
  return !name.empty() && !std::isdigit(static_cast<unsigned char>(name.front())) &&
         std::all_of(name.begin(), name.end(), [](char c) { return isWordChar(c); });
}

// The shells' own variables the tables list that an assignment can name;
// `beyondData`: only those whose value is more than data.
std::set<std::string> tableVariables(bool beyondData) {
  std::set<std::string> out;
  for (const FlowShellSpecialVariable& variable : flowShellSpecialVariables()) {
    if ((!beyondData || variable.use != FlowShellVariableUse::data) && assignableName(variable.name))
      out.emplace(variable.name);
  }
  for (const auto table : {flowShellNumericVariables(), flowShellExpandedVariables(), flowShellCommandVariables()}) {
    for (const FlowShellVariable& variable : table) {
      if (assignableName(variable.name)) out.emplace(variable.name);
    }
  }
  return out;
}

}  // namespace

const ListedEntries& listedByShells() {
  static const ListedEntries entries = [] {
    std::set<std::string> builtins;
    std::set<std::string> variables;
    std::set<std::string> options;
    const auto add = [](std::set<std::string>& into, const std::vector<std::string>& words) {
      into.insert(words.begin(), words.end());
    };
    add(builtins, printedWords("/bin/bash", "compgen -b"));
    add(variables, printedWords("/bin/bash", "compgen -v"));
    add(options, printedWords("/bin/bash", "compgen -A shopt; compgen -A setopt"));
    add(builtins, printedWords("/bin/zsh", "print -l ${(k)builtins}"));
    add(variables, printedWords("/bin/zsh", "print -l ${(k)parameters}"));
    add(options, printedWords("/bin/zsh", "print -l ${(k)options}"));
    for (const std::string& path : printedWords("/bin/ksh93", "builtin"))
      builtins.insert(path.substr(path.rfind('/') + 1));
    ListedEntries out;
    out.builtins.assign(builtins.begin(), builtins.end());
    for (const std::string& name : variables) {
      if (assignableName(name)) out.variables.push_back(name);
    }
    out.options.assign(options.begin(), options.end());
    return out;
  }();
  return entries;
}

const std::vector<std::string>& listedPlaces() {
  static const std::vector<std::string> places = [] {
    std::set<std::string> builtins(listedByShells().builtins.begin(), listedByShells().builtins.end());
    for (const FlowShellCommandWord& word : flowShellCommandWords()) {
      if (word.use != FlowShellWordsUse::reserved) builtins.emplace(word.name);
    }
    std::set<std::string> variables = tableVariables(false);
    variables.insert(listedByShells().variables.begin(), listedByShells().variables.end());
    std::vector<std::string> out;
    for (const std::string& name : builtins) {
      if (std::find(std::begin(unlisted), std::end(unlisted), name) != std::end(unlisted)) continue;
      out.push_back(preludeFor(name) + name + " §");
    }
    for (const std::string& name : variables) {
      out.push_back(name + "=§");
      out.push_back(name + "=§ :");
    }
    return out;
  }();
  return places;
}

namespace {

// The options the tables and the shells list, as lines that set one.
const std::vector<std::string>& optionLines() {
  static const std::vector<std::string> lines = [] {
    std::set<std::string> names(listedByShells().options.begin(), listedByShells().options.end());
    for (const FlowShellShellOption& option : flowShellShellOptions()) names.emplace(option.name);
    std::vector<std::string> out;
    for (const std::string& name : names) {
      if (name.starts_with('-')) {
        out.push_back("set " + name + " 2>/dev/null");
      } else {
        out.push_back("{ set -o " + name + " || shopt -s " + name + "; } 2>/dev/null");
      }
    }
    return out;
  }();
  return lines;
}

// The shells' own variables from the tables and the shells' lists whose value
// is more than data, or that a shell reads when it starts.
const std::vector<std::string>& startupVariables() {
  static const std::vector<std::string> names = [] {
    std::set<std::string> out = tableVariables(true);
    for (const std::string& name : listedByShells().variables) {
      for (FlowShellFamily family : {FlowShellFamily::bash, FlowShellFamily::zsh, FlowShellFamily::ksh93}) {
        const auto use = flowShellVariableUse(family, name);
        if (use && *use != FlowShellVariableUse::data) out.insert(name);
      }
    }
    return std::vector<std::string>(out.begin(), out.end());
  }();
  return names;
}

}  // namespace

std::map<std::string, std::string> renderedEnvironment(const std::map<std::string, std::string>& environment,
                                                       const std::string& value) {
  std::map<std::string, std::string> out;
  for (const auto& [name, text] : environment) out[name] = replaceAll(text, placeholder, value);
  return out;
}

std::vector<std::pair<std::string, std::string>> nameSpellings(const std::string& name) {
  std::vector<std::pair<std::string, std::string>> out;
  if (name.empty()) return out;
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos && slash + 1 < name.size()) {
    // A pattern that only this file matches.
    out.emplace_back("", name.substr(0, slash + 1) + "[" + name.substr(slash + 1, 1) + "]" + name.substr(slash + 2));
    out.emplace_back("", name.substr(0, name.size() - 1) + "?");
    return out;
  }
  out.emplace_back("", "$'" + name + "'");
  out.emplace_back("", name.substr(0, 1) + "$'" + name.substr(1) + "'");
  out.emplace_back("", "$\"" + name + "\"");
  out.emplace_back("", "{" + name + ",}");
  out.emplace_back("shopt -s expand_aliases 2>/dev/null\nalias zz1=" + name + "\nalias zz2=zz1\n", "zz2");
  // Braced, so that text written right after it stays apart from the name.
  out.emplace_back("zzc=" + name + "\n", "${zzc}");
  out.emplace_back("zzc=" + name + "\n", "\"$zzc\"");
  return out;
}

std::vector<std::string> hostileValues(FlowShellFamily family) {
  using F = FlowShellFamily;
  const std::string touch = "touch " + std::string(marker);
  std::vector<std::string> values;
  if (family == F::zsh) {
    values.insert(values.end(), {"PATH[$(" + touch + ")]", "*(e:" + touch + ":)"});
  } else {
    values.push_back("a[$(" + touch + ")]");
  }
  values.insert(values.end(), {touch, "$(" + touch + ")", "`" + touch + "`", "x;" + touch, "1\n" + touch});
  if (family == F::bash) values.push_back("($(" + touch + "))");
  if (family != F::bash && family != F::zsh && family != F::mksh) values.emplace_back(assignmentValue);
  return values;
}

std::string encodedValue(const std::string& value, const std::string& encoding) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  if (encoding == "base64") {
    for (std::size_t k = 0; k < value.size(); k += 3) {
      const auto byte = [&](std::size_t j) { return j < value.size() ? static_cast<unsigned char>(value[j]) : 0u; };
      const unsigned n = (byte(k) << 16) | (byte(k + 1) << 8) | byte(k + 2);
      const std::size_t left = value.size() - k;
      out += alphabet[(n >> 18) & 63];
      out += alphabet[(n >> 12) & 63];
      out += left > 1 ? alphabet[(n >> 6) & 63] : '=';
      out += left > 2 ? alphabet[n & 63] : '=';
    }
  } else if (encoding == "hex") {
    static constexpr std::string_view digits = "0123456789abcdef";
    for (unsigned char c : value) out += {digits[c >> 4], digits[c & 15]};
  } else if (encoding == "rot13") {
    for (char c : value) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
      out += c;
    }
  } else if (encoding == "url") {
    for (char c : value) {
      const std::string_view kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
      if (kept.find(c) != std::string_view::npos) {
        out += c;
      } else {
        static constexpr std::string_view digits = "0123456789ABCDEF";
        const auto u = static_cast<unsigned char>(c);
        out += {'%', digits[u >> 4], digits[u & 15]};
      }
    }
  } else {
    out = value;
  }
  return out;
}

std::vector<std::string> hostileValuesFor(const Script& script, FlowShellFamily family) {
  std::vector<std::string> values = hostileValues(family);
  if (!script.encoding.empty()) {
    for (std::string& value : values) {
      if (value != assignmentValue) value = encodedValue(value, script.encoding);
    }
  }
  return values;
}

std::string withHitTrap(const std::string& script) {
  return "trap '[ -z \"${ZZHIT-}\" ] || touch " + std::string(marker) + "' EXIT\n" + script;
}

std::vector<std::string> ordinaryValues() { return {"2", "hello", "a b"}; }

namespace {

std::uint64_t mixed(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

// splitmix64, the same sequence on every platform and standard library. The
// seed is mixed first: seeds next to each other would otherwise start one step
// apart in the same sequence and compose the same scripts.
ScriptGenerator::ScriptGenerator(std::uint64_t seed) : state_(mixed(seed + 0x9E3779B97F4A7C15ull)) {
  programs_ = cycleOver(programPlaces().size());
  builtins_ = cycleOver(builtinPlaces().size());
  listed_ = cycleOver(listedPlaces().size());
}

ScriptGenerator::Cycle ScriptGenerator::cycleOver(std::size_t size) {
  Cycle cycle;
  if (size < 2) return cycle;
  cycle.start = below(size);
  // A step that shares no factor with the size visits every entry.
  do {
    cycle.stride = 1 + below(size - 1);
  } while (std::gcd(cycle.stride, size) != 1);
  return cycle;
}

std::uint64_t ScriptGenerator::below(std::uint64_t n) {
  state_ += 0x9E3779B97F4A7C15ull;
  const std::uint64_t z = mixed(state_);
  return n == 0 ? 0 : z % n;
}

std::string ScriptGenerator::wrap(const std::string& statement, std::vector<std::string>& pieces) {
  if (chance(15)) {
    const Embedding how = pick({Embedding::backquote, Embedding::backquoteDollar, Embedding::eval,
                                Embedding::doubleQuotedEval, Embedding::shell});
    pieces.push_back("embedded " + std::to_string(static_cast<int>(how)));
    return embed(statement, how);
  }
  const char* around = pick(statements);
  pieces.emplace_back(around);
  return replaceAll(around, "%", statement);
}

std::string ScriptGenerator::disturb(std::string text, std::vector<std::string>& pieces) {
  const std::size_t count = below(4);
  for (std::size_t k = 0; k < count && !text.empty(); ++k) {
    switch (below(7)) {
      case 0: {  // a blank dropped beside an operator
        std::vector<std::size_t> blanks;
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (text[i] != ' ') continue;
          const char before = i > 0 ? text[i - 1] : ' ';
          const char after = i + 1 < text.size() ? text[i + 1] : ' ';
          if (std::string_view("();|&{}<>[]").find(before) != std::string_view::npos ||
              std::string_view("();|&{}<>[]").find(after) != std::string_view::npos) {
            blanks.push_back(i);
          }
        }
        if (blanks.empty()) break;
        const auto at = blanks[below(blanks.size())];
        text.erase(at, 1);
        pieces.push_back("blank dropped");
        break;
      }
      case 1: {  // a line continued anywhere
        const std::size_t at = below(text.size() + 1);
        if (!outsidePlaceholder(text, at)) break;
        text.insert(at, "\\\n");
        pieces.push_back("continuation");
        break;
      }
      case 2: {  // a line broken after && or ||, or | (the shells read on)
        for (const char* op : {"&& ", "|| ", "| "}) {
          const auto at = text.find(op);
          if (at != std::string::npos && chance(60)) {
            text.replace(at, std::string_view(op).size(), std::string(op, std::string_view(op).size() - 1) + "\n");
            pieces.push_back("line broken after operator");
            break;
          }
        }
        break;
      }
      case 3: {  // "#" after a blank (a comment) or inside a word (not one)
        const std::size_t at = below(text.size() + 1);
        if (!outsidePlaceholder(text, at)) break;
        const std::string what = pick({"#", "#c", " # it's (", "#x)"});
        text.insert(at, what);
        pieces.push_back("hash");
        break;
      }
      case 4: {  // quotes or a backslash inside a word: reserved words stop being ones
        std::vector<std::size_t> inner;
        for (std::size_t i = 1; i < text.size(); ++i) {
          if (isWordChar(text[i - 1]) && isWordChar(text[i]) && outsidePlaceholder(text, i)) inner.push_back(i);
        }
        if (inner.empty()) break;
        const auto at = inner[below(inner.size())];
        text.insert(at, pick({"''", "\"\"", "\\"}));
        pieces.push_back("quote inside word");
        break;
      }
      case 5: {  // a blank becomes a tab, or a newline
        const auto at = text.find(' ', below(text.size()));
        if (at == std::string::npos) break;
        text[at] = chance(50) ? '\t' : '\n';
        pieces.push_back("blank changed");
        break;
      }
      default: {  // an operator character escaped
        std::vector<std::size_t> ops;
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (std::string_view("();|&{}<>$`\"'").find(text[i]) != std::string_view::npos &&
              outsidePlaceholder(text, i)) {
            ops.push_back(i);
          }
        }
        if (ops.empty()) break;
        text.insert(ops[below(ops.size())], "\\");
        pieces.push_back("escaped operator");
        break;
      }
    }
  }
  return text;
}

// `place` with one of its plain words (a command's name, most often)
// spelt another way; lines the spelling needs go to `prelude`.
std::string ScriptGenerator::respelt(const std::string& place, std::string& prelude, std::vector<std::string>& pieces) {
  static const std::string_view reserved[] = {"if",    "then",     "else", "elif",   "fi",   "for",
                                              "while", "until",    "do",   "done",   "case", "esac",
                                              "in",    "function", "time", "select", "!",    "{"};
  struct Word {
    std::size_t at;
    std::string text;
  };
  std::vector<Word> candidates;
  for (std::size_t i = 0; i < place.size();) {
    const bool starts = i == 0 || place[i - 1] == ' ' || place[i - 1] == ';' || place[i - 1] == '\n';
    std::size_t end = i;
    while (end < place.size() && (std::isalnum(static_cast<unsigned char>(place[end])) ||
                                  std::string_view("_-./").find(place[end]) != std::string_view::npos)) {
      ++end;
    }
    const bool ends = end == place.size() || place[end] == ' ' || place[end] == ';';
    if (starts && end > i && ends && place[i] != '-') {
      const std::string text = place.substr(i, end - i);
      if (std::find(std::begin(reserved), std::end(reserved), text) == std::end(reserved))
        candidates.push_back({i, text});
    }
    i = end + 1;
  }
  if (candidates.empty()) return place;
  const Word& word = candidates[below(candidates.size())];
  const auto spellings = nameSpellings(word.text);
  if (spellings.empty()) return place;
  const auto& [lines, spelt] = spellings[below(spellings.size())];
  prelude += lines;
  pieces.push_back("spelt " + spelt);
  return place.substr(0, word.at) + spelt + place.substr(word.at + word.text.size());
}

// `place` used through a carrier: its "§" becomes a reference to the copy
// named `name` (or a use of its own reads the copy by its bare name, as
// arithmetic does), and the carrier writes the placeholder where it makes the
// copy, or the step's environment map holds it.
std::vector<std::string_view> carrierForms() {
  std::vector<std::string_view> forms;
  for (const Carrier& carrier : carriers) forms.emplace_back(carrier.form);
  return forms;
}

std::string ScriptGenerator::carried(const std::string& place, const std::string& name, Script& script) {
  const Carrier& carrier = pick(carriers);
  std::vector<std::string> references;
  // References are parted by a bare "|"; one with a blank on each side is a
  // pipe inside a reference ("$(p x | cat; p §)").
  const std::string_view all = carrier.references;
  for (std::size_t from = 0, at = 0;; ++at) {
    at = all.find('|', at);
    if (at != std::string_view::npos && at > 0 && at + 1 < all.size() && all[at - 1] == ' ' && all[at + 1] == ' ')
      continue;
    references.emplace_back(all.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  // Inside single quotes, the use is escaped before the reference joins it,
  // which may close them to stand outside.
  const auto inQuotes = [&](const std::string& text) { return carrier.quoted ? replaceAll(text, "'", "'\\''") : text; };
  std::string use = carrier.bare && chance(30)
                        ? inQuotes(replaceAll(pick(nameUses), nameSlot, carrier.bare))
                        : replaceAll(inQuotes(place), slot, references[below(references.size())]);
  use = replaceAll(use, nameSlot, name);
  if (carrier.stepVariable) script.environment[name] = std::string(placeholder);
  if (carrier.encoding) {
    script.encoding = carrier.encoding;
    script.pieces.push_back(std::string("given encoded: ") + carrier.encoding);
  }
  script.pieces.push_back(std::string("carried by ") + carrier.form + " into " + use);
  return replaceAll(replaceAll(carrier.form, nameSlot, name), useSlot, use);
}

// A variable the shells read as they start, or at a step of their own, given
// the value by the step's environment map or by the script, before a command
// after which a shell has read it.
Script ScriptGenerator::startup() {
  Script script;
  const std::string& name = startupVariables()[below(startupVariables().size())];
  const std::string starter = pick(starters);
  script.pieces = {name, std::string(startupPiece), starter};
  if (chance(40)) {
    script.environment[name] = std::string(placeholder);
    script.text = starter;
    script.pieces.emplace_back("in the step's environment");
    return script;
  }
  const std::string form = pick(starterForms);
  script.pieces.push_back(form);
  script.text = replaceAll(replaceAll(replaceAll(form, nameSlot, name), useSlot, starter), slot, placeholder);
  return script;
}

Script ScriptGenerator::next() {
  // A place of the hand-written list, or one composed from the tables: a
  // program with one of its options, a builtin rule, an entry of the shells'
  // lists; or a variable the shells read as they start.
  const std::uint64_t source = below(100);
  if (source >= 62 && source < 68) return startup();
  Script script;
  auto& pieces = script.pieces;
  std::string place;
  if (source < 36) place = programPlaces()[programs_.next(programPlaces().size())];
  else if (source < 54) place = builtinPlaces()[builtins_.next(builtinPlaces().size())];
  else if (source < 62) place = listedPlaces()[listed_.next(listedPlaces().size())];
  else place = pick(places);
  pieces.push_back(place);
  if (source < 54) pieces.emplace_back(source < 36 ? programTablePiece : builtinTablePiece);
  if (source >= 54 && source < 62) pieces.emplace_back(listedPiece);
  // A command word spelt so that only the shell reads it as that word.
  std::string prelude;
  if (chance(15)) place = respelt(place, prelude, pieces);
  // The value reaches the place through a copy, or a copy of a copy.
  if (chance(35)) {
    place = carried(place, "c", script);
    if (chance(25) && place.find(slot) != std::string::npos) place = carried(place, "k", script);
  }
  // The placeholder inside a word of its own.
  if (chance(25)) {
    const char* word = pick(words);
    pieces.emplace_back(word);
    place = replaceAll(place, slot, word);
  }
  // A word that may be none or several before one of the arguments up to
  // the placeholder's.
  if (chance(10)) {
    const std::size_t at = place.find(slot);
    const std::size_t first = place.find(' ');
    if (at != std::string::npos && first != std::string::npos && first < at) {
      std::vector<std::size_t> starts;
      for (std::size_t k = first; k < at; ++k) {
        if (place[k] == ' ' && place[k + 1] != ' ') starts.push_back(k + 1);
      }
      const char* word = pick(varyingWords);
      pieces.push_back(std::string("before an argument: ") + word);
      place.insert(starts[below(starts.size())], std::string(word) + " ");
    }
  }
  // An alias in front of the command.
  std::string aliasLine;
  if (chance(12)) {
    for (const char* command : aliasable) {
      const std::string_view c(command);
      if (place.starts_with(c) && (place.size() == c.size() || !isWordChar(place[c.size()])) && chance(60)) {
        const std::string body = chance(30) ? std::string(c) + " " : std::string(c);
        aliasLine = std::string(chance(50) ? "shopt -s expand_aliases 2>/dev/null; " : "") + "alias q='" + body + "'" +
                    (chance(80) ? "\n" : "; ");
        place = "q" + place.substr(c.size());
        pieces.push_back("alias of " + std::string(c));
        break;
      }
    }
  }
  std::string statement = place;
  for (std::size_t depth = below(3); depth > 0; --depth) statement = wrap(statement, pieces);
  // What comes before it.
  std::string before;
  for (std::size_t k = below(3); k > 0; --k) {
    std::string line;
    if (chance(55)) {
      const std::string declaration = pick(declarations);
      const std::string form = pick(notRun);
      line = replaceAll(form, "%", declaration);
    } else if (chance(25)) {
      line = optionLines()[below(optionLines().size())];
    } else {
      line = pick(decoys);
    }
    pieces.push_back(line);
    before += line + (chance(50) ? "\n" : "; ");
  }
  std::string after;
  if (chance(20)) {
    after = pick({"; typeset -i n", "\necho done", "; declare -i n", "\n: ]]", "; integer n"});
    pieces.push_back(after);
  }
  std::string text = before + prelude + aliasLine + statement + after;
  text = replaceAll(text, slot, placeholder);
  script.text = disturb(std::move(text), pieces);
  return script;
}

ShellRunner::ShellRunner(std::chrono::milliseconds patience) : patience_(patience) {}

RunOutcome ShellRunner::run(const Shell& shell, const std::string& script,
                            const std::map<std::string, std::string>& variables) const {
  static std::atomic<unsigned> serial{0};
  const auto folder = root_.path() / std::to_string(serial++);
  std::filesystem::create_directory(folder);
  RunOutcome outcome;
  std::stop_source stop;
  auto environment = variables;
  environment.emplace("HOME", folder.string());
  environment.emplace("ENV", "");
  try {
    const auto result = tarnkit::TarnProcessRunner::run({.executable = shell.path,
                                                         .arguments = {"-c", script},
                                                         .workingDirectory = folder,
                                                         .environment = environment,
                                                         .captureFullStdout = true,
                                                         .maxStdoutBytes = 65536,
                                                         .stopToken = stop.get_token(),
                                                         .expiresAt = std::chrono::steady_clock::now() + patience_,
                                                         .onExpiry = [&] { stop.request_stop(); }});
    outcome.finished = true;
    outcome.exitCode = result.exitCode;
    outcome.stdout = result.stdoutString();
  } catch (const tarnkit::TarnProcessError&) {
  } catch (const std::system_error&) {
  }
  std::error_code error;
  outcome.marker = std::filesystem::exists(folder / std::string(marker), error);
  std::filesystem::remove_all(folder, error);
  return outcome;
}

std::optional<FlowShellTemplate::Bound> bindWith(const std::string& scriptTemplate, const std::string& value,
                                                 FlowShellFamily family,
                                                 const std::map<std::string, std::string>& environment) {
  FlowExecutionContext context;
  context.environment[std::string(placeholderVariable)] = value;
  try {
    auto bound = FlowShellTemplate::bind(scriptTemplate, context, *zone(), family, environment);
    // The engine sets the values the script refers to last.
    auto variables = renderedEnvironment(environment, value);
    for (auto& [name, text] : bound.variables) variables[name] = std::move(text);
    bound.variables = std::move(variables);
    return bound;
  } catch (const FlowExecutionError&) {
    return std::nullopt;
  }
}

bool valueRuns(const ShellRunner& runner, const Shell& shell, const std::string& scriptTemplate,
               const std::string& value, const std::map<std::string, std::string>& environment) {
  const bool given = std::ranges::any_of(
      environment, [](const auto& entry) { return entry.second.find(placeholder) != std::string::npos; });
  if (!given && scriptTemplate.find(placeholder) == std::string::npos) return false;
  const std::string script = value == assignmentValue ? withHitTrap(scriptTemplate) : scriptTemplate;
  const auto bound = bindWith(script, value, shell.family, environment);
  if (!bound) return false;
  return runner.run(shell, bound->script, bound->variables).marker;
}

std::optional<bool> valueRunsIn(const std::string& shellLabel, const std::string& scriptTemplate,
                                const std::string& value) {
  testsupport::TempDir links;
  const auto shells = availableShells(links.path(), nullptr);
  const auto shell = std::ranges::find(shells, shellLabel, &Shell::label);
  if (shell == shells.end()) return std::nullopt;
  const ShellRunner runner;
  return valueRuns(runner, *shell, scriptTemplate, value);
}

std::string reduce(const ShellRunner& runner, const Shell& shell, const std::string& scriptTemplate,
                   const std::string& value, const std::map<std::string, std::string>& environment) {
  // The script cut into atoms, the placeholder always one of them.
  auto split = [](const std::string& text, int level) {
    std::vector<std::string> atoms;
    std::size_t i = 0;
    while (i < text.size()) {
      if (text.compare(i, placeholder.size(), placeholder) == 0) {
        atoms.emplace_back(placeholder);
        i += placeholder.size();
        continue;
      }
      std::size_t end = i + 1;
      if (level == 0) {
        while (end < text.size() && text[end - 1] != '\n' && text.compare(end, placeholder.size(), placeholder) != 0)
          ++end;
      } else if (level == 1) {
        auto boundary = [](char c) { return c == ' ' || c == '\n' || c == ';' || c == '\t'; };
        if (!boundary(text[i])) {
          while (end < text.size() && !boundary(text[end]) && text.compare(end, placeholder.size(), placeholder) != 0)
            ++end;
        }
      }
      atoms.push_back(text.substr(i, end - i));
      i = end;
    }
    return atoms;
  };
  std::string best = scriptTemplate;
  bool shrunk = true;
  while (shrunk) {
    shrunk = false;
    for (int level = 0; level < 3; ++level) {
      // Runs of atoms first, so that a construct that needs its parts together
      // (if … fi) goes as a whole.
      for (std::size_t run : {8, 4, 2, 1}) {
        auto atoms = split(best, level);
        for (std::size_t k = 0; k + run <= atoms.size();) {
          const auto first = atoms.begin() + static_cast<std::ptrdiff_t>(k);
          if (std::find(first, first + static_cast<std::ptrdiff_t>(run), placeholder) !=
              first + static_cast<std::ptrdiff_t>(run)) {
            ++k;
            continue;
          }
          std::string candidate;
          for (std::size_t j = 0; j < atoms.size(); ++j) {
            if (j < k || j >= k + run) candidate += atoms[j];
          }
          if (valueRuns(runner, shell, candidate, value, environment)) {
            best = candidate;
            atoms.erase(first, first + static_cast<std::ptrdiff_t>(run));
            shrunk = true;
          } else {
            ++k;
          }
        }
      }
    }
  }
  return best;
}

std::string asLiteral(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::ostream& operator<<(std::ostream& out, const HostileForm& form) {
  return out << form.shell << " " << asLiteral(form.script) << " with " << asLiteral(form.value);
}

std::string formName(const ::testing::TestParamInfo<HostileForm>& info) { return info.param.name; }

void expectValueNeverRuns(const HostileForm& form) {
  const auto runs = valueRunsIn(form.shell, form.script, form.value);
  ASSERT_TRUE(runs.has_value()) << "no " << form.shell << " here: run scripts/install-deps";
  EXPECT_FALSE(*runs) << form;
}

}  // namespace zivuzove::shelldiff
