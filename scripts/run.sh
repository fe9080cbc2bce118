#!/usr/bin/env bash
# Starts the reference service in the background, waits until it answers, then runs the desktop
# program in the foreground. When the program ends, the service is stopped too.
#
#   scripts/run.sh <build dir>
set -euo pipefail

build=${1:?usage: scripts/run.sh <build dir>}
root=$(cd "$(dirname "$0")/.." && pwd)
api_base=$(node -p "require('$root/config/${TARVINE_CONFIG:-default}.json').api_base")

service_pid=""
stop_service() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT INT TERM

if [ -f "$root/service/package.json" ]; then
  echo "run: starting the reference service at $api_base"
  # One node process (not npm and a shell), so stopping it by its pid stops the service.
  (cd "$root/service" && exec node --import tsx src/index.ts) &
  service_pid=$!
  for _ in $(seq 1 100); do
    if curl -fsS "$api_base/health" >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "run: the reference service did not start" >&2
      exit 1
    fi
    sleep 0.2
  done
fi

# A newcomer starts signed in to the demo library: the service writes its demo session's token,
# and the program reads its session token from its data directory. An existing sign-in is kept.
data_home=${XDG_DATA_HOME:-}
case "$data_home" in /*) ;; *) data_home="$HOME/.local/share" ;; esac
demo_token="$data_home/tarvine-service/demo-session-token"
app_token="$data_home/io.tarvine.app/session-token"
if [ -f "$demo_token" ] && [ ! -e "$app_token" ]; then
  mkdir -p "$(dirname "$app_token")"
  install -m 600 "$demo_token" "$app_token"
  echo "run: signed in as the demo account (demo@tarvine.local)"
fi

if [ -x "$build/shell/tarvine" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display; starting the program under Xvfb" >&2
    exec_cmd=(xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$build/shell/tarvine")
  else
    exec_cmd=("$build/shell/tarvine")
  fi
  "${exec_cmd[@]}"
else
  echo "run: the desktop program is not built yet; serving the pages at http://localhost:39871/"
  "$build/shell/tarvine-serve"
fi
