# Shared by the benchmark scripts (sourced): a temporary work directory, and processes started
# with `pids+=($!)` that are stopped by pid, then waited for, when the script exits.
work=$(mktemp -d)
pids=()
bench_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap bench_cleanup EXIT
