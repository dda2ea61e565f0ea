#!/usr/bin/env bash
# Whole-command timings of `zivuzove` beside the nearest plain tool:
#   - `zivuzove run` of a one-step `true` shell workflow in a store of 100
#     workflows, against a bare `zsh -c true`;
#   - `zivuzove list --json` on a store of 10,000 workflows, against `jq length`
#     of the same file.
# The stores are generated in a temporary folder used as XDG_DATA_HOME, so no real
# user data is read or written.   Usage: bench/cli_bench.sh [build-dir]
set -euo pipefail
build=${1:-build}
zivuzove=$(cd "$build" && pwd)/ZivuZove/zivuzove
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/install-deps)" >&2; exit 1; }
[ -x "$zivuzove" ] || { echo "no zivuzove binary in $build" >&2; exit 1; }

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

store() {  # $1 folder, $2 count; the first workflow is the one-step `true` run
  mkdir -p "$1/Tarnhouse/ZivuZove"
  {
    printf '['
    printf '{"conditionGroup":{"conditions":[],"id":"00000000-0000-4000-8fff-000000000000","matchMode":"all","subgroups":[]},'
    printf '"createdAt":"2025-01-06T09:00:00Z","iconSymbol":"terminal.fill","id":"00000000-0000-4000-9fff-000000000000",'
    printf '"isEnabled":true,"isFavorite":false,"name":"Bench True","summary":"","steps":[{"continueOnError":false,'
    printf '"id":"00000000-0000-4000-afff-000000000000","isEnabled":true,"kind":{"shellScript":{"environment":{},'
    printf '"script":"true","shellPath":"/bin/zsh"}},"name":"True","timeoutSeconds":30}],"trigger":{"manual":{}},'
    printf '"updatedAt":"2025-01-06T09:00:00Z"}'
    for ((i = 1; i < $2; i++)); do printf ','; workflow "$i" "Workflow number $i" "echo {{file.name}}"; done
    printf ']\n'
  } > "$1/Tarnhouse/ZivuZove/workflows.json"
}

store "$work/small" 100
store "$work/large" 10000
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"

echo "== run of a one-step 'true' workflow (100 workflows) vs zsh -c true"
XDG_DATA_HOME="$work/small" hyperfine -N --warmup 5 --min-runs 50 \
  "$zivuzove run 'bench true'" "zsh -c true"

echo "== list --json of 10,000 workflows vs jq length"
XDG_DATA_HOME="$work/large" hyperfine -N --warmup 3 --min-runs 20 \
  "$zivuzove list --json" "jq length $work/large/Tarnhouse/ZivuZove/workflows.json"
