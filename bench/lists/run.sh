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

mkdir -p "$work"/{home,data,config,cache,runtime,service}
chmod 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
       XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in 39871 39880; do
  if port_open $port; then echo "port $port is in use; stop whatever holds it first" >&2; exit 1; fi
done

t0=$SECONDS
(cd "$root/service" && node --import tsx bench/list-library.ts "$work/service" "$items" 200) > "$work/library.json"
echo "library: one feed of $items items and one of 200, made in $((SECONDS - t0)) s"
# Another benchmark on the same set-up changes the library and the program's settings here, before
# either starts (BENCH_LIST_PREPARE <work dir>), and measures with its own driver.
if [ -n "${BENCH_LIST_PREPARE:-}" ]; then "$BENCH_LIST_PREPARE" "$work"; fi

(cd "$root/service" && TARVINE_SERVICE_DATA_DIR="$work/service" TARVINE_SERVICE_PORT=39880 \
  TARVINE_SERVICE_REFRESH_MINUTES=0 TARVINE_SERVICE_SEED_DEMO=0 exec node --import tsx src/index.ts) \
  > "$work/service.log" 2>&1 &
service=$!
pids+=("$service")
for _ in $(seq 300); do
  curl -fsS http://127.0.0.1:39880/health >/dev/null 2>&1 && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.2
done
if ! curl -fsS http://127.0.0.1:39880/health >/dev/null 2>&1; then
  echo "the reference service did not start:" >&2; cat "$work/service.log" >&2; exit 1
fi

if [[ $browsers == *" chromium "* ]]; then
  echo "-- headless Chromium (harness server for the bundle)"
  node "$here/chromium.mjs" "$work/library.json" http://127.0.0.1:39880
fi
[[ $browsers == *" webkit "* ]] || exit 0

echo "-- the desktop program's WebKit (tarvine-e2e, release build, under Xvfb)"
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
# Signed in from the start: the session token where the program keeps it.
mkdir -p "$XDG_DATA_HOME/io.tarvine.app"
(umask 077 && python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"], end="")' \
  "$work/library.json" > "$XDG_DATA_HOME/io.tarvine.app/session-token")
"$build/shell/tarvine-e2e" > "$work/tarvine.log" 2>&1 &
program=$!
pids+=("$program")
for _ in $(seq 300); do
  kill -0 "$program" 2>/dev/null || break
  gdbus call --session --dest io.tarvine.app.E2E --object-path /io/tarvine/app/E2E \
    --method io.tarvine.app.E2E.State >/dev/null 2>&1 && port_open 39871 && break
  sleep 0.1
done
if ! kill -0 "$program" 2>/dev/null || ! port_open 39871; then
  echo "the program did not start:" >&2; cat "$work/tarvine.log" >&2; exit 1
fi
node "${BENCH_LIST_WEBKIT_DRIVER:-$here/webkit.mjs}" "$work/library.json" "$program"
