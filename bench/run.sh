#!/usr/bin/env bash
# Runs every benchmark against a release build and prints its figures. No benchmark asserts a
# time; each prints its goal next to what it measured.
#
#   bench/run.sh <release build dir>
set -euo pipefail
build=${1:?usage: bench/run.sh <release build dir>}
here=$(cd "$(dirname "$0")" && pwd)

echo "== asset cache start-up"
"$build/shell/tarvine-bench-asset-cache"
echo
echo "== loopback server: tarvine-serve vs nginx"
"$here/server/run.sh" "$build" "${BENCH_SECONDS:-5}"
