# The set-up shared by the benchmarks that measure in the desktop program's own WebKit (sourced
# after lib.sh, inside the session bus of their own that each starts): a private home, the
# reference service on 39880 (the address compiled into the program) and tarvine-e2e on 39871
# under its own Xvfb, signed in from the start. Everything started is stopped by lib.sh's clean-up.

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A private home and cache for the program, and both ports free.
bench_program_home() {
  mkdir -p "$work"/{home,data,config,cache,runtime,service}
  chmod 700 "$work/runtime"
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
         XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime NO_AT_BRIDGE=1
  unset WAYLAND_DISPLAY
  for port in 39871 39880; do
    if port_open $port; then echo "port $port is in use; stop whatever holds it first" >&2; exit 1; fi
  done
}

# The reference service over the library in $work/service; sets $service.
start_bench_service() {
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
}

# tarvine-e2e of the build in $build under its own Xvfb, signed in with the token of
# $work/library.json; sets $program once its test-only control object answers.
start_bench_program() {
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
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
}
