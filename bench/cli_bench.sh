#!/usr/bin/env bash
# Whole-command timings of `zivuzove` beside the nearest plain tool, each pair
# measured side by side in one hyperfine run so that the machine's load weighs on
# both alike:
#   - `zivuzove run` of a one-step `/bin/sh` `true` workflow, with the history at
#     its steady 200 records, against a bare `zsh -c true` and against the least
#     such a run can cost (bench/run_floor.c, built here with cc), and of a
#     workflow of two such steps (what each step's check and child add);
#   - `zivuzove run` of a step that prints 100 KB, at an empty history and with
#     the history at its cap of such runs (the cost must not grow with it),
#     beside a plain durable copy of that history (what rewriting it must cost);
#   - `list --json`, `list` and `status` on stores of 10,000 and 100,000
#     workflows, against `jq length` of the same file, and their peak memory
#     (/usr/bin/time) beside the file's size.
# The stores are generated in a temporary folder used as XDG_DATA_HOME, so no real
# user data is read or written.
# Usage: bench/cli_bench.sh [build-dir] [another zivuzove binary to compare]
# With BENCH_JSON_DIR set, each hyperfine run also exports its figures (medians
# included) there as JSON.
set -euo pipefail
build=${1:-build}
zivuzove=$(cd "$build" && pwd)/ZivuZove/zivuzove
other=${2:-}
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/install-deps)" >&2; exit 1; }
[ -x "$zivuzove" ] || { echo "no zivuzove binary in $build" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no zivuzove binary at $other" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One workflow as the store writes it; $1 number, $2 name, $3 script.
workflow() {
  printf '{"conditionGroup":{"conditions":[],"id":"00000000-0000-4000-8000-%012d","matchMode":"all","subgroups":[]},' "$1"
  printf '"createdAt":"2025-01-06T09:00:00Z","iconSymbol":"terminal.fill","id":"00000000-0000-4000-9000-%012d",' "$1"
  printf '"isEnabled":true,"isFavorite":false,"name":"%s","summary":"Benchmark workflow %d",' "$2" "$1"
  printf '"steps":[{"continueOnError":false,"id":"00000000-0000-4000-a000-%012d","isEnabled":true,' "$1"
  printf '"kind":{"shellScript":{"environment":{},"script":"%s","shellPath":"/bin/zsh"}},' "$3"
  printf '"name":"Step","timeoutSeconds":30},{"continueOnError":false,"id":"00000000-0000-4000-b000-%012d",' "$1"
  printf '"isEnabled":true,"kind":{"fileMove":{"conflictPolicy":"renameWithCounter","destinationFolder":"~/Sorted/{{file.ext|upper}}"}},'
  printf '"name":"Move","timeoutSeconds":30}],'
  printf '"trigger":{"folderWatcher":{"events":["created"],"path":"~/Downloads","recursive":false}},"updatedAt":"2025-01-06T09:00:00Z"}'
}

# $1 folder, $2 count, $3 the first workflow's script (run by /bin/sh), $4 how
# many steps of that script it runs (one unless given)
store() {
  mkdir -p "$1/Tarnhouse/ZivuZove"
  {
    printf '['
    printf '{"conditionGroup":{"conditions":[],"id":"00000000-0000-4000-8fff-000000000000","matchMode":"all","subgroups":[]},'
    printf '"createdAt":"2025-01-06T09:00:00Z","iconSymbol":"terminal.fill","id":"00000000-0000-4000-9fff-000000000000",'
    printf '"isEnabled":true,"isFavorite":false,"name":"Bench True","summary":"","steps":['
    for ((s = 0; s < ${4:-1}; s++)); do
      ((s == 0)) || printf ','
      printf '{"continueOnError":false,"id":"00000000-0000-4000-afff-%012d","isEnabled":true,' "$s"
      printf '"kind":{"shellScript":{"environment":{},"script":"%s","shellPath":"/bin/sh"}},' "${3:-true}"
      printf '"name":"True %d","timeoutSeconds":30}' "$s"
    done
    printf '],"trigger":{"manual":{}},"updatedAt":"2025-01-06T09:00:00Z"}'
    for ((i = 1; i < $2; i++)); do printf ','; workflow "$i" "Workflow number $i" "echo {{file.name}}"; done
    printf ']\n'
  } > "$1/Tarnhouse/ZivuZove/workflows.json"
}

# hyperfine's export option for one measurement, when asked for.
export_to() { [ -z "${BENCH_JSON_DIR:-}" ] || echo "--export-json $BENCH_JSON_DIR/$1.json"; }

# The same command line for this build and, when given, the other binary.
both() {  # $@: arguments of zivuzove
  local quoted
  quoted=$(printf " %q" "$@")
  printf '%s\n' "$zivuzove$quoted"
  [ -z "$other" ] || printf '%s\n' "$other$quoted"
}

store "$work/small" 100
store "$work/pair" 100 true 2
store "$work/loud" 100 'head -c 102400 /dev/zero | tr -c x x'
store "$work/large" 10000
store "$work/huge" 100000
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
# The steady state: the history at its cap of 200 records.
for ((i = 0; i < 200; i++)); do
  XDG_DATA_HOME="$work/small" "$zivuzove" run 'bench true' >/dev/null
  XDG_DATA_HOME="$work/pair" "$zivuzove" run 'bench true' >/dev/null
  XDG_DATA_HOME="$work/loud" "$zivuzove" run 'bench true' >/dev/null
done
mkdir -p "$work/empty/Tarnhouse/ZivuZove"
cp "$work/loud/Tarnhouse/ZivuZove/workflows.json" "$work/empty/Tarnhouse/ZivuZove/"

# The least such a run can cost here while it keeps the history's format and
# durability (bench/run_floor.c), on its own copy of the store.
floor=()
if command -v cc >/dev/null && cc -O2 -o "$work/run_floor" "$(dirname "$0")/run_floor.c"; then
  cp -r "$work/small/Tarnhouse/ZivuZove" "$work/floor"
  floor=("$work/run_floor $work/floor")
fi

mapfile -t runs < <(both run 'bench true')
echo "== run of a one-step /bin/sh 'true' workflow at 200 recorded runs vs zsh -c true (and the floor)"
XDG_DATA_HOME="$work/small" hyperfine -N --warmup 5 --min-runs 50 $(export_to run) "${runs[@]}" "zsh -c true" "${floor[@]}"

echo "== run of two /bin/sh 'true' steps at 200 recorded runs vs zsh -c true"
XDG_DATA_HOME="$work/pair" hyperfine -N --warmup 5 --min-runs 30 $(export_to run-pair) "${runs[@]}" "zsh -c true"

echo "== run of a step printing 100 KB: history at its cap of such runs vs empty"
echo "   (the third command only writes a copy of the history at its cap and syncs it: the least"
echo "   that keeping the file's format and durability costs each run, on this machine)"
loud_history="$work/loud/Tarnhouse/ZivuZove/run-history.json"
hyperfine -N --warmup 3 --min-runs 20 $(export_to history) \
  --prepare true --prepare "rm -f $work/empty/Tarnhouse/ZivuZove/run-history.json" --prepare true \
  "env XDG_DATA_HOME=$work/loud ${runs[0]}" "env XDG_DATA_HOME=$work/empty ${runs[0]}" \
  "dd if=$loud_history of=$work/history-copy.json bs=1M conv=fsync status=none"
if [ -n "$other" ]; then
  echo "== the same at the cap, with the other binary"
  XDG_DATA_HOME="$work/loud" hyperfine -N --warmup 3 --min-runs 10 $(export_to history-both) "${runs[@]}"
fi

# `list --json`, `list` and `status` of one store against `jq length` of its file.
# $1 the store, $2 how many workflows it holds (for the heading), $3 warm-up runs,
# $4 least runs, $5 what the exported figures' names end with.
versus_jq() {
  local arguments
  for arguments in "list --json" "list" "status"; do
    mapfile -t commands < <(both $arguments)
    echo "== $arguments of $2 workflows vs jq length"
    XDG_DATA_HOME="$work/$1" hyperfine -N --warmup "$3" --min-runs "$4" $(export_to "${arguments// /}$5") \
      "${commands[@]}" "jq length $work/$1/Tarnhouse/ZivuZove/workflows.json"
  done
}
versus_jq large 10,000 3 20 ""
versus_jq huge 100,000 1 5 -100k

# Peak resident memory in KB of one command, its output thrown away.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

huge="$work/huge/Tarnhouse/ZivuZove/workflows.json"
echo "== peak memory at 100,000 workflows; the file is $(($(stat -c %s "$huge") / 1024)) KB"
for arguments in "list --json" "list" "status"; do
  mapfile -t commands < <(both $arguments)
  for command in "${commands[@]}"; do
    # shellcheck disable=SC2086 # the command line is split as hyperfine would
    echo "$(XDG_DATA_HOME="$work/huge" peak $command) KB  $command"
  done
done
echo "$(peak jq length "$huge") KB  jq length"
