#!/usr/bin/env bash
# Article lists over a big feed, in headless Chromium and in the desktop program's own WebKit:
# navigation to the first rows painted, a scripted scroll through many rows (frame times against
# an empty scroller's, long tasks, row elements alive), memory after 50 pages against after one,
# opening an article from the list and from its own address in a fresh document, and moving between
# two cached lists. Prints every figure next to its goal; a missed goal fails nothing, a broken step
# fails the run.
#
#   bench/lists/run.sh <release build dir>
#
# Sizes: BENCH_LIST_ITEMS (items in the big feed, 100000), BENCH_LIST_ROWS (rows scrolled, 2000),
# BENCH_LIST_RUNS (repeats of the timed steps, 5), BENCH_LIST_EMPTY_FRAMES (frames of the empty
# scroller, 600). BENCH_LIST_BROWSERS ("chromium webkit") picks the browsers.
#
# The reference service runs on 39880 (the address compiled into the program) and the program on
# 39871, under their own Xvfb and session bus; nothing else may hold those ports.
set -euo pipefail

build=$(realpath "${1:?usage: bench/lists/run.sh <release build dir>}")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
items=${BENCH_LIST_ITEMS:-100000}
browsers=" ${BENCH_LIST_BROWSERS:-chromium webkit} "

if [ -z "${TARVINE_BENCH_INNER:-}" ]; then
  exec dbus-run-session -- env TARVINE_BENCH_INNER=1 "$0" "$@" 2> >(grep -v -e '^dbus-daemon' -e '^SpiRegistry' >&2)
fi
source "$here/../lib.sh"
source "$here/../program.sh"

bench_program_home

t0=$SECONDS
(cd "$root/service" && node --import tsx bench/list-library.ts "$work/service" "$items" 200) > "$work/library.json"
echo "library: one feed of $items items and one of 200, made in $((SECONDS - t0)) s"
# Another benchmark on the same set-up changes the library and the program's settings here, before
# either starts (BENCH_LIST_PREPARE <work dir>), and measures with its own driver.
if [ -n "${BENCH_LIST_PREPARE:-}" ]; then "$BENCH_LIST_PREPARE" "$work"; fi

start_bench_service

if [[ $browsers == *" chromium "* ]]; then
  echo "-- headless Chromium (harness server for the bundle)"
  node "$here/chromium.mjs" "$work/library.json" http://127.0.0.1:39880
fi
[[ $browsers == *" webkit "* ]] || exit 0

echo "-- the desktop program's WebKit (tarvine-e2e, release build, under Xvfb)"
start_bench_program
node "${BENCH_LIST_WEBKIT_DRIVER:-$here/webkit.mjs}" "$work/library.json" "$program"
