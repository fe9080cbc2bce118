# shellcheck shell=bash
# Sourced by the scripts that start servers and programs: each process they start goes into
# `pids` (`pids+=($!)`), and stop_started_processes signals exactly those, by pid, then waits for
# them. Nothing a script did not start is ever signalled.
pids=()
stop_started_processes() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
