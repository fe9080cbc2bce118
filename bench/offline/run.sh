#!/usr/bin/env bash
# Reading offline in the desktop program: a kept article opened to its text painted, and a kept
# list of BENCH_OFFLINE_ITEMS (1000) items loaded and scrolled through, each measured with the
# service running and again once it has stopped, in the program's own WebKit. Prints every figure
# next to its goal; a missed goal fails nothing, a broken step fails the run.
#
#   bench/offline/run.sh <release build dir>
#
# BENCH_OFFLINE_RUNS (5) repeats the timed steps. The reference service runs on 39880 (the address
# compiled into the program) and the program on 39871, under their own Xvfb and session bus.
set -euo pipefail

build=$(realpath "${1:?usage: bench/offline/run.sh <release build dir>}")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
items=${BENCH_OFFLINE_ITEMS:-1000}
export BENCH_OFFLINE_ITEMS=$items

if [ -z "${TARVINE_BENCH_INNER:-}" ]; then
  exec dbus-run-session -- env TARVINE_BENCH_INNER=1 "$0" "$@" 2> >(grep -v -e '^dbus-daemon' -e '^SpiRegistry' >&2)
fi
source "$here/../lib.sh"
source "$here/../program.sh"

bench_program_home

(cd "$root/service" && node --import tsx bench/list-library.ts "$work/service" "$items" 200) > "$work/library.json"
start_bench_service

start_bench_program

node "$here/offline.mjs" online "$work/library.json" "$program" "$work/online.json"
kill "$service"
wait "$service" 2>/dev/null || true
# Stopped and waited for: the clean-up must not signal a pid that may have been given out again.
running=()
for pid in "${pids[@]}"; do [ "$pid" == "$service" ] || running+=("$pid"); done
pids=("${running[@]}")
node "$here/offline.mjs" offline "$work/library.json" "$program" "$work/online.json"
