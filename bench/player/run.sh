#!/usr/bin/env bash
# CPU of the desktop program while the page's player plays an episode with the window hidden, and
# then with the episode paused. Every process of the program counts: the UI process and its
# descendants (WebKit's web and network processes, where GStreamer's threads run).
#
#   bench/player/run.sh <release build dir>     (SAMPLE=20 seconds per figure by default)
#
# PLAYER_PERF=<path prefix> records call graphs (perf) of all the processes over each window
# instead of sleeping through it, into <prefix>.playing.data, .paused.data and .floor.data; the
# figures of such a run include what perf costs them.
#
# Signed in to the reference service's demo library (started from service/ with a fresh database),
# the page's own play button starts the demo show's Opus episode; the window is then closed, which
# hides it (the program stays in the tray), and the CPU time of all the program's processes is
# read from /proc/<pid>/stat before and after SAMPLE seconds. The episode is sought back to its
# start and loops, so that it still plays when the sample ends (checked, and printed). Last, the
# same file in a bare audio element of the same hidden page gives the web engine's own floor.
#
# Runs under its own Xvfb and session bus; uses ports 39871 (the program) and 39880 (the service),
# so nothing else may hold them. No figure is asserted: the goals are printed next to them.
set -euo pipefail

build=$(realpath "${1:?usage: bench/player/run.sh <release build dir>}")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
SAMPLE=${SAMPLE:-20}

if [ -z "${TARVINE_BENCH_INNER:-}" ]; then
  exec dbus-run-session -- env TARVINE_BENCH_INNER=1 "$0" "$@" 2> >(grep -v '^dbus-daemon' >&2)
fi

source "$here/../lib.sh"

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in 39871 39880; do
  if port_open "$port"; then echo "port $port is in use; stop whatever holds it first" >&2; exit 1; fi
done

mkdir -p "$work"/{home,data,config,cache,runtime}
chmod 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
       XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

(cd "$root/service" && TARVINE_SERVICE_REFRESH_MINUTES=0 exec node --import tsx src/index.ts) \
  >"$work/service.log" 2>&1 &
service=$!
pids+=("$service")

exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

hook() {  # method [args...]
  gdbus call --session --dest io.tarvine.app.E2E --object-path /io/tarvine/app/E2E \
    --method "io.tarvine.app.E2E.$1" "${@:2}"
}
page() {  # async function body -> JSON of its result
  hook Eval "$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$1")" |
    python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[0])'
}
descendants() {
  echo "$1"
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do descendants "$child"; done
}
cpu_ticks() {  # pids...: user + system time of each process and its threads, in clock ticks
  local total=0 pid ticks
  for pid in "$@"; do
    # Fields after the command name, which may itself hold spaces and parentheses.
    ticks=$(awk '{sub(/.*\) /, ""); split($0, f, " "); print f[12] + f[13]}' "/proc/$pid/stat" \
            2>/dev/null) || continue
    total=$((total + ${ticks:-0}))
  done
  echo "$total"
}
# Share of one core the program used over SAMPLE seconds; per process on the second line.
sample_cpu() {  # pid of the program, name of the window (for PLAYER_PERF)
  local all pid before=() after=() i=0 detail="" total=0 hz
  all=$(descendants "$1")
  for pid in $all; do before+=("$(cpu_ticks "$pid")"); done
  if [ -n "${PLAYER_PERF:-}" ]; then
    # Where the time goes: call graphs of every process of the program over the same window.
    perf record -q -g -o "$PLAYER_PERF.$2.data" -p "$(echo $all | tr ' ' ',')" -- sleep "$SAMPLE" \
      >/dev/null 2>&1
  else
    sleep "$SAMPLE"
  fi
  for pid in $all; do after+=("$(cpu_ticks "$pid")"); done
  hz=$(getconf CLK_TCK)
  for pid in $all; do
    local d=$((after[i] - before[i]))
    total=$((total + d))
    detail+=" $(cat "/proc/$pid/comm" 2>/dev/null || echo gone):$(awk -v d="$d" -v hz="$hz" -v s="$SAMPLE" 'BEGIN {printf "%.2f", d / hz / s * 100}')"
    i=$((i + 1))
  done
  awk -v d="$total" -v hz="$hz" -v s="$SAMPLE" 'BEGIN {printf "%.2f\n", d / hz / s * 100}'
  echo "$detail"
}

for _ in $(seq 900); do
  grep -q "demo podcasts ready" "$work/service.log" && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.2
done
if ! grep -q "demo podcasts ready" "$work/service.log"; then
  echo "the reference service did not make its demo shows:" >&2; cat "$work/service.log" >&2; exit 1
fi

"$build/shell/tarvine-e2e" >"$work/tarvine.log" 2>&1 &
app=$!
pids+=("$app")
for _ in $(seq 300); do
  hook State >/dev/null 2>&1 && port_open 39871 && break
  kill -0 "$app" 2>/dev/null || { cat "$work/tarvine.log" >&2; exit 1; }
  sleep 0.1
done

token=$(cat "$XDG_DATA_HOME/tarvine-service/demo-session-token")
page "await window.__TARVINE__.invoke('set_session_token', {token: '$token'}); location.assign('/podcasts'); return null;" \
  >/dev/null 2>&1 || true
episode="Episode 3: Listening instead of reading"
# The play button in the row of the episode, pressed once the list shows it.
started=false
for _ in 1 2 3 4 5 6; do
  started=$(page "const row = (b) => { let n = b.parentElement;
      while (n && n.querySelectorAll('button[aria-label=\"Play episode\"]').length === 1) {
        if (n.textContent.includes('$episode')) return true;
        n = n.parentElement;
      }
      return false; };
    for (let i = 0; i < 200; i++) {
      const button = location.pathname === '/podcasts' &&
        [...document.querySelectorAll('button[aria-label=\"Play episode\"]')].find(row);
      if (button) { button.click(); return true; }
      await new Promise((r) => setTimeout(r, 50));
    }
    return false;" 2>/dev/null || true)
  [ "$started" == true ] && break
done
on_element() {  # test on the page's media element `a` -> true once it holds (within 10 s)
  page "for (let i = 0; i < 200; i++) {
      const a = document.querySelector('audio, video');
      if (a && ($1)) return true;
      await new Promise((r) => setTimeout(r, 50));
    }
    return false;" 2>/dev/null || echo false
}
if [ "$(on_element '!a.paused && a.currentTime > 1')" != true ]; then
  echo "the demo episode did not start playing" >&2; cat "$work/tarvine.log" >&2; exit 1
fi
duration=$(page "return document.querySelector('audio, video').duration;")
# The demo episodes are shorter than a sample: the element loops for the bench, so that it
# plays throughout (one seek back to the start per lap is all that adds).
page "const a = document.querySelector('audio, video'); a.loop = true; a.currentTime = 0; return null;" >/dev/null
hook Close >/dev/null
sleep 2
visible=$(hook State | grep -o 'true\|false' | head -n1)

read -r cpu_playing detail_playing < <(sample_cpu "$app" playing | paste -sd' ')
still=$(on_element '!a.paused && !a.ended')
page "document.querySelector('audio, video').pause(); return null;" >/dev/null
[ "$(on_element 'a.paused')" == true ] || echo "the episode did not pause" >&2
sleep 2
read -r cpu_paused detail_paused < <(sample_cpu "$app" paused | paste -sd' ')

# The floor: the same file played by a bare audio element in the same hidden page, with no
# listener of the page's on it. What stays is the web engine's media pipeline alone.
page "const a = new Audio(document.querySelector('audio, video').currentSrc); a.loop = true;
  window.benchFloor = a; await a.play(); return null;" >/dev/null
sleep 2
bare=$(page "return !window.benchFloor.paused;")
read -r cpu_floor detail_floor < <(sample_cpu "$app" floor | paste -sd' ')
page "window.benchFloor.pause(); return null;" >/dev/null

echo "episode of ${duration%.*} s, window visible while sampled: $visible, still playing at the end of the sample: $still"
echo "CPU by process (% of a core), playing:$detail_playing"
echo "CPU by process (% of a core), paused: $detail_paused"
echo "CPU by process (% of a core), a bare element (playing: $bare):$detail_floor"
echo "player CPU, window hidden, playing = ${cpu_playing}% of a core   (goal < 2%)"
echo "player CPU, window hidden, paused  = ${cpu_paused}% of a core   (goal < 0.5%)"
echo "floor: a bare audio element playing the same file, hidden = ${cpu_floor}% of a core"
