# shellcheck shell=bash
# Shared by the end-to-end scripts in this directory; sourced, never run. Each script re-enters
# itself on a private session bus, works in private XDG directories under a fresh temporary
# directory, starts Xvfb, drives the program through tarvine-e2e's control object and prints one
# "ok" or "FAIL" line per check. Every process a script starts goes into `pids` (or is stopped
# with e2e_stop) and is stopped by pid when the script ends.

# Runs the calling script again inside its own session bus, unless it already is.
#   e2e_enter_session "$0" "$@"
e2e_enter_session() {
  if [ -z "${TARVINE_E2E_INNER:-}" ]; then
    exec dbus-run-session -- env TARVINE_E2E_INNER=1 "$@"
  fi
}

# The usual start of a script that runs the program: its own session bus, private directories
# named after $1, and the program's port free.
#   e2e_begin <name> "$0" "$@"
e2e_begin() {
  local name=$1
  shift
  e2e_enter_session "$@"
  e2e_private_dirs "$name"
  if port_in_use; then
    echo "port 39871 is in use; stop whatever holds it before running this test" >&2
    exit 1
  fi
}

# Makes `work` (a fresh directory named after $1) and `out` ($TARVINE_E2E_OUT or $work/out), and
# points HOME and the XDG directories inside `work`.
e2e_private_dirs() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  out=${TARVINE_E2E_OUT:-$work/out}
  mkdir -p "$out" "$work"/{home,data,config,cache,runtime}
  chmod 700 "$work/runtime"
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
         XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
  unset WAYLAND_DISPLAY
  # No accessibility bus: nothing here uses it, and starting it only adds noise.
  export NO_AT_BRIDGE=1
  trap e2e_cleanup EXIT
}

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/started_processes.sh"
e2e_cleanup() {
  stop_started_processes
  if [ -z "${TARVINE_E2E_KEEP:-}" ]; then
    rm -rf "${work:?}"/{home,data,config,cache,runtime}
  fi
}

# Stops one process started here and forgets it, so that the clean-up never signals a pid that
# may since have been given to another process.
e2e_stop() {  # pid
  local kept=() pid
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for pid in "${pids[@]}"; do
    [ "$pid" == "$1" ] || kept+=("$pid")
  done
  pids=("${kept[@]}")
}

failures=0
pass() { echo "ok   - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }
expect_eq() {  # description expected actual
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi
}

port_in_use() {  # [port], 39871 (the program's page server) by default
  (exec 3<>"/dev/tcp/127.0.0.1/${1:-39871}") 2>/dev/null
}

# A journey before may still be stopping: waits up to a minute for the program's and the service's
# ports to be free, and stops the journey if they stay taken.
e2e_wait_for_free_ports() {
  for _ in $(seq 120); do
    port_in_use 39871 || port_in_use 39880 || return 0
    sleep 0.5
  done
  echo "port 39871 or 39880 is in use; stop whatever holds it before running this test" >&2
  exit 1
}

# The reference service from this repository, its database under $XDG_DATA_HOME, with no scheduled
# feed refreshes (counts stay what the demo library was seeded with); sets $service. Uses $root,
# $out and $api.
start_service() {
  (cd "$root/service" && TARVINE_SERVICE_REFRESH_MINUTES=0 exec node --import tsx src/index.ts) \
    >>"$out/service.log" 2>&1 &
  service=$!
  pids+=("$service")
  for _ in $(seq 450); do
    curl -fsS "$api/health" >/dev/null 2>&1 && return 0
    kill -0 "$service" 2>/dev/null || break
    sleep 0.2
  done
  fail "the reference service did not start"; cat "$out/service.log"; exit 1
}

# Xvfb on a free display; exports DISPLAY.
e2e_start_xvfb() {
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
}

hook() {  # method [args...]
  gdbus call --session --dest io.tarvine.app.E2E --object-path /io/tarvine/app/E2E \
    --method "io.tarvine.app.E2E.$1" "${@:2}"
}
# Evaluates an async function body in the page and prints the JSON of its result. The body goes as
# a quoted string: gdbus would otherwise try to read some bodies as a value of another type.
page() {
  hook Eval "$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1], ensure_ascii=False))' "$1")" |
    python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[0])'
}
# The same in a named script world, e.g. the bridge's own ("tarvine-bridge").
page_in_world() {  # world body
  hook EvalInWorld "$1" "$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1], ensure_ascii=False))' "$2")" |
    python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[0])'
}
state() {
  hook State
}

# Waits for the program started as `app` to answer on the bus and bind its port; stops the script
# with the program's output when it does not.
e2e_wait_for_program() {  # pid
  for _ in $(seq 300); do
    if ! kill -0 "$1" 2>/dev/null; then break; fi
    if hook State >/dev/null 2>&1 && port_in_use; then break; fi
    sleep 0.1
  done
  if ! kill -0 "$1" 2>/dev/null || ! port_in_use; then
    fail "the program did not start"; cat "$out/tarvine.log"; exit 1
  fi
  pass "the program runs and 127.0.0.1:39871 is bound"
}

# The closing line and exit status.
e2e_finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed; program output in $out/tarvine.log"
    exit 1
  fi
  echo "all checks passed"
}
