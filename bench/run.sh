#!/usr/bin/env bash
# Runs every benchmark against a release build and prints its figures. No benchmark asserts a
# time; each prints its goal next to what it measured. Every server a benchmark starts is on
# loopback and stopped by the benchmark itself.
#
#   bench/run.sh <release build dir>
#
# For a quick check that every step runs, the cases can be made shorter: BENCH_SECONDS and
# BENCH_RUNS (server), BENCH_RELAY_RUNS, RUNS, IDLE and SETTLE (start-up), SAMPLE (player),
# BENCH_SIGNIN_RUNS, and
# BENCH_LIBRARY ("<feeds> <items>" for the service), BENCH_SEARCH_RUNS (search and stories),
# BENCH_NARRATION_RUNS (narration), BENCH_ORG_FEEDS
# (organization tables), BENCH_OPML_FEEDS (OPML import), BENCH_REFRESH_FEEDS (refresh), BENCH_ALERT_RUNS (alerts
# across instances), BENCH_CLUSTER_FEEDS (feeds refreshed per minute, one instance vs two),
# BENCH_LIST_ITEMS, BENCH_LIST_ROWS, BENCH_LIST_RUNS and BENCH_LIST_EMPTY_FRAMES (article lists),
# BENCH_KEEP_ARTICLES, BENCH_KEEP_ROWS, BENCH_KEEP_RUNS and BENCH_KEEP_ITEMS (offline keeping), and
# BENCH_OFFLINE_ITEMS and BENCH_OFFLINE_RUNS (reading offline).
set -euo pipefail
# Absolute, because some benchmarks run from another directory.
build=$(realpath "${1:?usage: bench/run.sh <release build dir>}")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

section() { printf '\n== %s\n' "$1"; }

section "asset cache start-up"
"$build/shell/tarvine-bench-asset-cache"

section "loopback server: tarvine-serve vs nginx"
"$here/server/run.sh" "$build" "${BENCH_SECONDS:-8}" "${BENCH_RUNS:-5}"

section "image relay: streaming through the relay vs a direct download"
"$here/relay/run.sh" "$build" "${BENCH_RELAY_RUNS:-5}"

section "api_request vs a plain libcurl GET"
"$build/shell/src/api/tarvine-bench-api-request"

section "desktop program: first paint, memory, idle CPU vs Chromium app mode and a plain GTK window"
"$here/startup/run.sh" "$build"

section "player: the program's CPU while an episode plays and is paused, window hidden"
"$here/player/run.sh" "$build"

section "web bundle: scripts and first-load JavaScript vs an empty App Router page"
(cd "$root/web" && node scripts/bundle-size.mjs)

section "sign-in form interactive in headless Chromium against tarvine-serve"
(cd "$root/e2e/web" && node tools/signin-timing.mjs "$build/shell/tarvine-serve" "${BENCH_SIGNIN_RUNS:-7}")

section "reference service: 500 feeds, 200,000 items"
# shellcheck disable=SC2086 # "<feeds> <items>" are two arguments
(cd "$root/service" && npm run --silent bench -- ${BENCH_LIBRARY:-500 200000})

section "reference service: organization tables at ${BENCH_ORG_FEEDS:-500} feeds (page and search)"
(cd "$root/service" && npm run --silent bench:organization -- "${BENCH_ORG_FEEDS:-500}")

section "reference service: search and stories at 200,000 articles, on SQLite and PostgreSQL"
# shellcheck disable=SC2086 # "<feeds> <items>" are two arguments
(cd "$root/service" && npm run --silent bench:stories-search -- ${BENCH_LIBRARY:-500 200000})

section "reference service: narration of a long article (first audio, finished file)"
(cd "$root/service" && npm run --silent bench:narration -- "${BENCH_NARRATION_RUNS:-3}")

section "reference service: OPML import of ${BENCH_OPML_FEEDS:-1000} feeds from a loopback feed server, lists read meanwhile"
(cd "$root/service" && npm run --silent bench:opml -- "${BENCH_OPML_FEEDS:-1000}")

section "reference service: refreshing ${BENCH_REFRESH_FEEDS:-1000} feeds twice from loopback feed servers (bodies and 304s of the second)"
(cd "$root/service" && npm run --silent bench:refresh -- "${BENCH_REFRESH_FEEDS:-1000}")

section "reference service: alert latency across instances (three instances on one PostgreSQL)"
(cd "$root/service" && npm run --silent bench:alerts -- "${BENCH_ALERT_RUNS:-200}")

section "reference service: feeds refreshed per minute from a loopback farm of ${BENCH_CLUSTER_FEEDS:-10000} feeds, one instance vs two"
"$here/cluster-refresh/run.sh" "${BENCH_CLUSTER_FEEDS:-10000}"

section "article lists: a feed of ${BENCH_LIST_ITEMS:-100000} items in headless Chromium and in the program's WebKit"
"$here/lists/run.sh" "$build"

section "offline keeping: scrolling while ${BENCH_KEEP_ARTICLES:-500} saved articles with pictures are kept, in the program's WebKit"
"$here/keeping/run.sh" "$build"

section "reading offline: a kept article and a kept list of ${BENCH_OFFLINE_ITEMS:-1000} items, service stopped vs running"
"$here/offline/run.sh" "$build"
