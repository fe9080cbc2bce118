#!/usr/bin/env bash
# Feeds refreshed per minute by the reference service on one instance and on two sharing one
# private PostgreSQL, against a loopback farm of distinct small feeds, with the duplicate fetches
# the farm saw. Everything it starts (PostgreSQL, the instances, HAProxy, the farm) is on loopback
# and stopped by the benchmark itself.
#
#   bench/cluster-refresh/run.sh [feeds]     # 10,000 by default
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../../service"
npm run --silent bench:cluster-refresh -- "${1:-10000}"
