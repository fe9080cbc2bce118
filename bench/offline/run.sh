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

mkdir -p "$work"/{home,data,config,cache,runtime,service}
chmod 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
       XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in 39871 39880; do
  if port_open $port; then echo "port $port is in use; stop whatever holds it first" >&2; exit 1; fi
done

(cd "$root/service" && node --import tsx bench/list-library.ts "$work/service" "$items" 200) > "$work/library.json"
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

node "$here/offline.mjs" online "$work/library.json" "$program" "$work/online.json"
kill "$service"
wait "$service" 2>/dev/null || true
# Stopped and waited for: the clean-up must not signal a pid that may have been given out again.
running=()
for pid in "${pids[@]}"; do [ "$pid" == "$service" ] || running+=("$pid"); done
pids=("${running[@]}")
node "$here/offline.mjs" offline "$work/library.json" "$program" "$work/online.json"
