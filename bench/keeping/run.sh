#!/usr/bin/env bash
# Background keeping for offline reading against scrolling, in the desktop program's own WebKit:
# the article-list set-up (bench/lists/run.sh) with the newest articles of its big feed saved, each
# with a picture, and keeping.mjs as its driver. A missed goal fails nothing.
#
#   bench/keeping/run.sh <release build dir>
#
# Sizes: BENCH_KEEP_ARTICLES (saved articles, 500), BENCH_KEEP_ROWS (rows scrolled, 1500),
# BENCH_KEEP_RUNS (pairs of runs, 3), BENCH_KEEP_ITEMS (items in the big feed, 5000).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BENCH_LIST_ITEMS=${BENCH_KEEP_ITEMS:-5000} BENCH_LIST_BROWSERS=webkit \
  BENCH_LIST_PREPARE="$here/prepare.py" BENCH_LIST_WEBKIT_DRIVER="$here/keeping.mjs" \
  exec "$here/../lists/run.sh" "${1:?usage: bench/keeping/run.sh <release build dir>}"
