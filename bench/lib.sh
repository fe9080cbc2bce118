# Shared by the benchmark scripts (sourced): a temporary work directory, processes started with
# `pids+=($!)` that are stopped by pid, then waited for, when the script exits, and the median of
# several runs' figures.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/started_processes.sh"
work=$(mktemp -d)
bench_cleanup() {
  stop_started_processes
  rm -rf "$work"
}
trap bench_cleanup EXIT

# The median of the numbers given as arguments (the upper one of the middle two for an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
