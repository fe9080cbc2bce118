#!/usr/bin/env bash
# Start-up benchmark of the desktop program, side by side with Debian's Chromium in app mode
# showing the same bundle from tarvine-serve, and two floors: a plain GTK window, and a GTK window
# holding one WebKitGTK web view with the program's web-view settings that shows a line of text
# (what the web view alone costs on this stack, before any of the program's own work):
#   - cold start to the page's first contentful paint (median of $RUNS starts, fresh profile each);
#   - memory of the whole program after the start page settles: proportional set size summed
#     over the process and all its descendants (web, network and GPU processes);
#   - idle CPU over $IDLE seconds, as a share of one core.
#
#   bench/startup/run.sh <release build dir>        (RUNS=3 IDLE=60 SETTLE=20 by default)
#
# Memory is read SETTLE seconds after start. Sampled every two seconds, the desktop program's sum
# drops once more about 12 s after start (WebKit trimming after the load) and is flat from then
# on; Chromium's is flat from 5 s on. 20 s measures both in their steady state.
#
# Runs under its own Xvfb and session bus; uses port 39871, so nothing else may hold it. No
# figure is asserted: the goals are printed next to the ratios.
set -euo pipefail

build=$(realpath "${1:?usage: bench/startup/run.sh <release build dir>}")
here=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-3}
IDLE=${IDLE:-60}
SETTLE=${SETTLE:-20}

if [ -z "${TARVINE_BENCH_INNER:-}" ]; then
  exec dbus-run-session -- env TARVINE_BENCH_INNER=1 "$0" "$@" 2> >(grep -v '^dbus-daemon' >&2)
fi

tarvine="$build/shell/tarvine"
tarvine_e2e="$build/shell/tarvine-e2e"
serve="$build/shell/tarvine-serve"
source "$(dirname "$0")/../lib.sh"

export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

cc -O2 -o "$work/gtk-floor" "$here/gtk_floor.c" $(pkg-config --cflags --libs gtk+-3.0)
cc -O2 -o "$work/webkit-floor" "$here/webkit_floor.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

now_ms() { date +%s%3N; }
fresh_user() {  # a new, empty set of user directories (a browser's helpers may still be
  local user    # writing into the last one for a moment after it ends)
  user=$(mktemp -d "$work/user.XXXXXX")
  mkdir -p "$user"/{home,data,config,cache,runtime}
  chmod 700 "$user/runtime"
  export HOME=$user/home XDG_DATA_HOME=$user/data XDG_CONFIG_HOME=$user/config \
         XDG_CACHE_HOME=$user/cache XDG_RUNTIME_DIR=$user/runtime
}
port_open() { (exec 3<>/dev/tcp/127.0.0.1/39871) 2>/dev/null; }
wait_port_closed() { for _ in $(seq 100); do port_open || return 0; sleep 0.1; done; }
stop() {  # pid: ends the program and waits until its helper processes are gone too
  local family; family=$(descendants "$1")
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for _ in $(seq 50); do
    local alive=0 pid
    for pid in $family; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && return 0
    sleep 0.1
  done
}
descendants() {
  echo "$1"
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do descendants "$child"; done
}
pss_kb() {  # pids...
  local total=0 pid kb
  for pid in "$@"; do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}
cpu_ticks() {  # pids...: user + system time, in clock ticks
  local total=0 pid ticks
  for pid in "$@"; do
    # Fields after the command name, which may itself hold spaces and parentheses.
    ticks=$(awk '{sub(/.*\) /, ""); split($0, f, " "); print f[12] + f[13]}' "/proc/$pid/stat" \
            2>/dev/null) || continue
    total=$((total + ${ticks:-0}))
  done
  echo "$total"
}

# Memory after settling and idle CPU, for a running program and its descendants.
measure_idle() {  # name pid -> sets mem_<name>, cpu_<name>
  sleep "$SETTLE"
  local all
  all=$(descendants "$2" | tr '\n' ' ')
  local mem; mem=$(pss_kb $all)
  local pid detail=""
  for pid in $all; do
    detail+=" $(cat "/proc/$pid/comm" 2>/dev/null):$(( $(pss_kb "$pid") / 1024 ))M"
  done
  printf -v "detail_$1" '%s' "$detail"
  local before; before=$(cpu_ticks $all)
  sleep "$IDLE"
  local after; after=$(cpu_ticks $all)
  local hz; hz=$(getconf CLK_TCK)
  printf -v "mem_$1" '%s' "$mem"
  printf -v "cpu_$1" '%s' "$(awk -v d=$((after - before)) -v hz="$hz" -v s="$IDLE" 'BEGIN {printf "%.2f", d / hz / s * 100}')"
  printf -v "procs_$1" '%s' "$(echo $all | wc -w)"
}

hook_paint() {
  gdbus call --session --dest io.tarvine.app.E2E --object-path /io/tarvine/app/E2E \
    --method io.tarvine.app.E2E.Eval \
    "const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint'); return p ? Math.round(performance.timeOrigin + p.startTime) : null;" \
    2>/dev/null | grep -o '[0-9]\{13\}' || true
}
cdp_paint() {  # profile dir
  local port
  port=$(head -n1 "$1/DevToolsActivePort" 2>/dev/null) || return 0
  node --no-warnings --experimental-websocket "$here/cdp_eval.mjs" "$port" \
    "(() => { const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint'); return p ? Math.round(performance.timeOrigin + p.startTime) : null; })()" \
    2>/dev/null | grep -o '[0-9]\{13\}' || true
}

# Polls a command that prints the epoch ms of the page's first paint, for up to a minute; prints
# nothing when it never painted, so that a start is left out rather than counted as a negative time.
wait_paint() {
  local deadline paint
  deadline=$(( $(now_ms) + 60000 ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    paint=$("$@")
    if [ -n "$paint" ]; then echo "$paint"; return 0; fi
    sleep 0.02
  done
}
# The median of the figures given, or n/a for none.
median_or_na() { if [ $# -eq 0 ]; then echo n/a; else median "$@"; fi; }
# a / b to two places, or n/a when either is not a number.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b == 0) print "n/a"; else printf "%.2f", a / b}'; }

chromium_args() {  # profile dir
  # Root needs --no-sandbox; the rest keeps the first run from showing anything but the page.
  echo --no-sandbox --no-first-run --no-default-browser-check --password-store=basic \
       --user-data-dir="$1" --remote-debugging-port=0 --window-size=1440,900 \
       --app=http://localhost:39871/
}

echo "== start-up: tarvine vs chromium --app vs a plain GTK window ($RUNS starts each, idle ${IDLE}s)"

# tarvine: first paint through the test build's control object (same program and settings).
paints=()
for _ in $(seq "$RUNS"); do
  fresh_user; wait_port_closed
  t0=$(now_ms)
  "$tarvine_e2e" >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  paint=$(wait_paint hook_paint)
  if [ -n "$paint" ]; then paints+=($((paint - t0))); else echo "  a start of tarvine painted nothing in 60 s" >&2; fi
  stop "$pid"
done
fp_tarvine=$(median_or_na "${paints[@]}")
fresh_user; wait_port_closed
"$tarvine" >/dev/null 2>&1 &
pid=$!; pids+=($pid)
measure_idle tarvine "$pid"
stop "$pid"

# Chromium showing the same bundle from tarvine-serve.
wait_port_closed
"$serve" >/dev/null 2>&1 &
serve_pid=$!; pids+=($serve_pid)
for _ in $(seq 100); do port_open && break; sleep 0.05; done
paints=()
for _ in $(seq "$RUNS"); do
  fresh_user
  profile="$HOME/chromium"
  t0=$(now_ms)
  chromium $(chromium_args "$profile") >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  paint=$(wait_paint cdp_paint "$profile")
  if [ -n "$paint" ]; then paints+=($((paint - t0))); else echo "  a start of chromium painted nothing in 60 s" >&2; fi
  stop "$pid"
done
fp_chromium=$(median_or_na "${paints[@]}")
fresh_user
chromium $(chromium_args "$HOME/chromium") >/dev/null 2>&1 &
pid=$!; pids+=($pid)
measure_idle chromium "$pid"
stop "$pid"
stop "$serve_pid"

# The floors: each prints the wall-clock time of its first paint.
floor_paint() {  # name executable
  local paints=() pid
  for _ in $(seq "$RUNS"); do
    fresh_user
    rm -f "$work/floor.out"
    t0=$(now_ms)
    "$2" > "$work/floor.out" 2>/dev/null &
    pid=$!; pids+=($pid)
    for _ in $(seq 1000); do [ -s "$work/floor.out" ] && break; sleep 0.01; done
    paints+=($(awk -v t0="$t0" '{printf "%d", $1 - t0; exit}' "$work/floor.out"))
    stop "$pid"
  done
  printf -v "fp_$1" '%s' "$(median_or_na "${paints[@]}")"
  fresh_user
  "$2" >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  measure_idle "$1" "$pid"
  stop "$pid"
}
floor_paint floor "$work/gtk-floor"
floor_paint webkit "$work/webkit-floor"

printf '%-22s %16s %14s %14s %10s\n' program "first paint (ms)" "memory (MiB)" "idle CPU (%)" processes
for name in tarvine chromium floor webkit; do
  fp_var="fp_$name"; mem_var="mem_$name"; cpu_var="cpu_$name"; procs_var="procs_$name"
  label=$name
  [ "$name" = chromium ] && label="chromium --app"
  [ "$name" = floor ] && label="plain GTK window"
  [ "$name" = webkit ] && label="WebKit web view, text"
  printf '%-22s %16s %14s %14s %10s\n' "$label" "${!fp_var}" \
    "$(awk -v k="${!mem_var}" 'BEGIN {printf "%.1f", k / 1024}')" "${!cpu_var}" "${!procs_var}"
done
echo "PSS by process:"
echo "  tarvine: $detail_tarvine"
echo "  chromium:$detail_chromium"
echo "  WebKit web view:$detail_webkit"
echo "first paint  tarvine/chromium = $(ratio "$fp_tarvine" "$fp_chromium")   (goal <= 0.50)"
echo "first paint  tarvine/plain GTK window = $(ratio "$fp_tarvine" "$fp_floor")   (goal <= 3.00)"
echo "  floor: the WebKit web view/plain GTK window = $(ratio "$fp_webkit" "$fp_floor")"
awk -v a="$mem_tarvine" -v b="$mem_chromium" 'BEGIN {printf "memory (PSS) tarvine/chromium = %.2f   (goal <= 0.50)\n", a / b}'
awk -v a="$mem_webkit" -v b="$mem_chromium" 'BEGIN {printf "  floor: the WebKit web view/chromium = %.2f\n", a / b}'
echo "idle CPU     tarvine = ${cpu_tarvine}% of a core   (goal <= 0.5%)"
