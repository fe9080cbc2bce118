#!/usr/bin/env bash
# tarvine-serve against nginx serving the same web/out on loopback, side by side with wrk:
# requests per second and latency for a small document, the largest script and a router payload
# (flight request), at 32 connections and at 1.
#
#   bench/server/run.sh <build dir> [seconds per run] [runs per case]
#
# Each case runs several times, the two servers taking turns, and every figure is the median
# over those runs: a virtual machine's occasional stall then shows up as what it is, an outlier,
# instead of deciding a ratio. On a 2-core virtual machine single runs of the single-connection
# cases swing by 10-20% (p99 by more), so `make bench` asks for five runs of 8 s.
set -euo pipefail

build=${1:?usage: bench/server/run.sh <build dir> [seconds]}
seconds=${2:-5}
runs=${3:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/web/out"
source "$(dirname "$0")/../lib.sh"

# The load generator and the servers get cores of their own, so that the figures compare the
# servers rather than where the scheduler happened to put them next to wrk.
# (Prefixes, not functions: a server started through a function would run in a subshell whose pid
# is not the server's, and the clean-up would miss it.)
server_cpus=(); client_cpu=()
if [ "$(nproc)" -ge 2 ]; then
  server_cpus=(taskset -c "1-$(($(nproc) - 1))")
  client_cpu=(taskset -c 0)
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() { for _ in $(seq 1 100); do curl -fs -o /dev/null "http://127.0.0.1:$1/" && return 0; sleep 0.05; done; return 1; }

ours=$(free_port)
"${server_cpus[@]}" "$build/shell/tarvine-serve" "$ours" 2>/dev/null &
pids+=($!)

theirs=$(free_port)
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$theirs;
    root $out;
    location / { try_files \$uri \$uri.html \$uri/index.html /index.html; }
  }
}
CONF
"${server_cpus[@]}" nginx -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)
wait_for "$ours" && wait_for "$theirs" || { echo "bench: a server did not start" >&2; exit 1; }

script=$(cd "$out" && find _next -name '*.js' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)
script_size=$(stat -c %s "$out/$script")
doc_size=$(stat -c %s "$out/inbox.html")
flight_size=$(stat -c %s "$out/inbox.txt")

# wrk prints "Requests/sec: N" and, with --latency, the 50% and 99% lines.
run_wrk() { # port target connections [header]
  local args=(-t1 -c"$3" -d"${seconds}s" --latency)
  [ -n "${4:-}" ] && args+=(-H "$4")
  "${client_cpu[@]}" wrk "${args[@]}" "http://127.0.0.1:$1$2"
}
to_ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; printf "%.3f", v}'; }
field() { # output label
  case "$2" in
    rps) grep 'Requests/sec' <<<"$1" | awk '{print $2}' ;;
    p50) grep -E '^ +50%' <<<"$1" | awk '{print $2}' | to_ms ;;
    p99) grep -E '^ +99%' <<<"$1" | awk '{print $2}' | to_ms ;;
  esac
}

echo "medians of $runs runs of ${seconds}s per case and server"
printf '%-34s %5s %12s %12s %7s %10s %10s %7s %9s %9s\n' case conns "tarvine rps" "nginx rps" ratio \
  "tarvine p99" "nginx p99" ratio "t p50" "n p50"
status=0
while IFS='|' read -r label target header nginx_target; do
  for conns in 32 1; do
    ours_rps=(); ours_p99=(); ours_p50=(); their_rps=(); their_p99=(); their_p50=()
    for _ in $(seq "$runs"); do
      a=$(run_wrk "$ours" "$target" "$conns" "$header")
      b=$(run_wrk "$theirs" "$nginx_target" "$conns")
      ours_rps+=("$(field "$a" rps)"); ours_p99+=("$(field "$a" p99)"); ours_p50+=("$(field "$a" p50)")
      their_rps+=("$(field "$b" rps)"); their_p99+=("$(field "$b" p99)"); their_p50+=("$(field "$b" p50)")
    done
    arps=$(median "${ours_rps[@]}"); brps=$(median "${their_rps[@]}")
    a99=$(median "${ours_p99[@]}"); b99=$(median "${their_p99[@]}")
    a50=$(median "${ours_p50[@]}"); b50=$(median "${their_p50[@]}")
    rr=$(awk -v a="$arps" -v b="$brps" 'BEGIN{printf "%.2f", a/b}')
    lr=$(awk -v a="$a99" -v b="$b99" 'BEGIN{printf "%.2f", (b>0)?a/b:0}')
    printf '%-34s %5s %12s %12s %7s %9sms %9sms %7s %8sms %8sms\n' "$label" "$conns" "$arps" "$brps" \
      "$rr" "$a99" "$b99" "$lr" "$a50" "$b50"
  done
done <<CASES
document /inbox ($doc_size B)|/inbox||/inbox
script ($script_size B)|/$script||/$script
flight /inbox.txt ($flight_size B)|/inbox.txt|RSC: 1|/inbox.txt
CASES
echo "goals: throughput ratio >= 1.00, p99 ratio <= 1.50, single-connection median < 1 ms"
