# Shared by the benchmark scripts (sourced): a temporary work directory, processes started with
# `pids+=($!)` that are stopped by pid, then waited for, when the script exits, and the median of
# several runs' figures.
work=$(mktemp -d)
pids=()
bench_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap bench_cleanup EXIT

# The median of the numbers given as arguments (the upper one of the middle two for an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
