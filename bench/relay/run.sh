#!/usr/bin/env bash
# The image relay streaming a large image from a loopback image host, against a direct libcurl
# download of the same image in the same run: throughput (median and best of several runs each) and the
# relay process's peak memory growth, for two image sizes to show that it does not follow the
# size. Everything runs on loopback; the image host is 127.0.0.2, declared reachable to the relay
# through its test seam (the production relay refuses every loopback address).
#
#   bench/relay/run.sh <build dir> [runs]
set -euo pipefail

build=${1:?usage: bench/relay/run.sh <build dir> [runs]}
runs=${2:-5}
bin="$build/shell/tarvine-bench-relay"
source "$(dirname "$0")/../lib.sh"

# Starts one server role in the background (in this shell, so that its pid is kept for the
# clean-up) and waits for the port it prints.
start() { # role
  "$bin" "$1" >"$work/$1.port" 2>"$work/$1.err" &
  pids+=($!)
  for _ in $(seq 1 200); do
    [ -s "$work/$1.port" ] && return 0
    sleep 0.05
  done
  echo "bench: $1 did not start: $(cat "$work/$1.err")" >&2
  return 1
}

start source
source_port=$(head -1 "$work/source.port")
start relay
relay_port=$(head -1 "$work/relay.port")
relay_pid=${pids[1]}

key() { python3 -c 'import base64,sys; print(base64.urlsafe_b64encode(sys.argv[1].encode()).decode().rstrip("="))' "$1"; }
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
rate() { awk '{printf "%.0f", $1 / $2 / 1048576}'; }  # "<bytes> <seconds>" -> MiB/s
best() { printf '%s\n' "$@" | sort -g | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }

# Warm-up: transfers run on a pool of blocking threads, and each thread's first transfer touches
# its stack and its allocator arena once for the life of the process. Sixteen transfers at once
# reach every thread of the pool, so the figures below show what a transfer itself holds.
warm_url="http://127.0.0.1:$relay_port/_image/$(key "http://127.0.0.2:$source_port/image?bytes=4194304")"
warm=()
for _ in $(seq 1 16); do
  "$bin" fetch "$warm_url" >/dev/null &
  warm+=($!)
done
for pid in "${warm[@]}"; do wait "$pid"; done

printf '%-10s %22s %22s %14s %22s\n' image "direct MiB/s med/best" "relay MiB/s med/best" "ratio med/best" \
  "peak growth KiB (max)"
for mib in 16 64 256; do
  bytes=$((mib * 1048576))
  direct_url="http://127.0.0.2:$source_port/image?bytes=$bytes"
  relay_url="http://127.0.0.1:$relay_port/_image/$(key "$direct_url")"
  # Peak memory growth of each relay run: the high-water mark is reset just before it.
  direct=(); relayed=(); growth=0
  for _ in $(seq 1 "$runs"); do
    direct+=("$("$bin" fetch "$direct_url" | rate)")
    rss_before=$(kib "$relay_pid" VmRSS)
    echo 5 >"/proc/$relay_pid/clear_refs"
    relayed+=("$("$bin" fetch "$relay_url" | rate)")
    grown=$(($(kib "$relay_pid" VmHWM) - rss_before))
    [ "$grown" -gt "$growth" ] && growth=$grown
  done
  dm=$(median "${direct[@]}"); db=$(best "${direct[@]}")
  rm=$(median "${relayed[@]}"); rb=$(best "${relayed[@]}")
  printf '%-10s %22s %22s %14s %22s\n' "$mib MiB" "$dm / $db" "$rm / $rb" \
    "$(ratio "$rm" "$dm") / $(ratio "$rb" "$db")" "$growth"
done
echo "goals: relay/direct throughput >= 0.80 for the 64 MiB image; relay peak memory growth < 4096 KiB at every size"
