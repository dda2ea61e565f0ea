#!/usr/bin/env bash
# How long `zivuzove run` takes to end after a signal when its main thread is
# blocked where no cancellation reaches it, against the process runner's grace
# of one second (the command must be gone within grace + 1 s): waiting for
# run-history.lock, held by another process (the run then says that it was not
# recorded).
# Each case runs a few times with SIGINT and prints the exit status and the
# milliseconds from the signal to the exit. Everything happens in a temporary
# home, so no real user data is read or written.
# Usage: bench/signal_bench.sh [build-dir] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
zivuzove=$(cd "$build" && pwd)/ZivuZove/zivuzove
[ -x "$zivuzove" ] || { echo "no zivuzove binary in $build" >&2; exit 1; }
command -v flock >/dev/null || { echo "flock (util-linux) is not installed" >&2; exit 1; }

work=$(mktemp -d)
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work
unset DBUS_SESSION_BUS_ADDRESS
store=$XDG_DATA_HOME/Tarnhouse/ZivuZove
mkdir -p "$store" "$XDG_CONFIG_HOME"

# $1 name, $2 the step's kind object.
workflows() {
  printf '[{"conditionGroup":{"conditions":[],"id":"00000000-0000-4000-8000-000000000001","matchMode":"all","subgroups":[]},'
  printf '"createdAt":"2025-01-06T09:00:00Z","iconSymbol":"bolt","id":"00000000-0000-4000-9000-000000000001",'
  printf '"isEnabled":true,"isFavorite":false,"name":"%s","summary":"","steps":[{"continueOnError":true,' "$1"
  printf '"id":"00000000-0000-4000-a000-000000000001","isEnabled":true,"kind":%s,"name":"Step","timeoutSeconds":30}],' "$2"
  printf '"trigger":{"manual":{}},"updatedAt":"2025-01-06T09:00:00Z"}]\n'
}

# $1 pid; true once the command watches its signals and has run-history.lock open.
ready() {
  local blocked
  blocked=$(awk '/^SigBlk:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  (( (16#${blocked:-0} & 2) != 0 )) || return 1
  ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'run-history.lock'
}

# $1 label. A command that ends before it waits for the lock is reported with its
# error output, and the script stops.
measure() {
  for ((i = 0; i < rounds; i++)); do
    "$zivuzove" run >/dev/null 2>"$work/err" &
    local pid=$!
    until ready "$pid"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        local status=0
        wait "$pid" || status=$?
        printf '%-28s exit %3d before it waited:\n' "$1" "$status"
        sed 's/^/  /' "$work/err"
        return 1
      fi
      sleep 0.01
    done
    local start end status=0
    start=$(date +%s%N)
    kill -INT "$pid"
    wait "$pid" || status=$?
    end=$(date +%s%N)
    printf '%-28s exit %3d after %5d ms\n' "$1" "$status" $(((end - start) / 1000000))
  done
}

workflows "Held lock" '{"shellScript":{"environment":{},"script":"true","shellPath":"/bin/sh"}}' >"$store/workflows.json"
flock "$store/run-history.lock" sleep 3600 &
holder=$!
until ls -l "/proc/$holder/fd" 2>/dev/null | grep -q run-history.lock; do
  kill -0 "$holder" 2>/dev/null || { echo "flock could not hold run-history.lock" >&2; exit 1; }
  sleep 0.01
done
measure "held run-history.lock"
