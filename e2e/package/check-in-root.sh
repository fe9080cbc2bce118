#!/usr/bin/env bash
# The installed package at work, inside a private network namespace (e2e/package/run.sh starts
# this with the root prepared and the package installed in it):
#   1. the program starts under Xvfb with a private session bus, binds 127.0.0.1:39871, serves
#      its page, asks the update manifest on 127.0.0.1:39880 and, offered its own version,
#      downloads nothing;
#   given a newer package, the manifest then offers it, signed with the development key:
#   2. with no system bus, pkexec fails, nothing is installed and the program runs on;
#   3. with the system bus and polkit, the program downloads it, installs it through pkexec and
#      dpkg, and restarts into it in the same process.
# Screenshots are taken of the started and the updated program. Every process started here is
# stopped by pid.
#
#   check-in-root.sh <root> <out dir> <installed package> [<newer package>]   (paths inside root)
set -euo pipefail

root=$1
out=$2
package=$3
next_package=${4:-}
repo=$(cd "$(dirname "$0")/../.." && pwd)
site=$root/tmp/site
port=39871

ip link set lo up

source "$repo/scripts/lib/started_processes.sh"
trap stop_started_processes EXIT

failures=0
pass() { echo "ok   - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }

# A command in the root, with a clean environment. Started in the background it is one process
# (chroot and env exec the command), so $! is the command's own pid.
in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
         XDG_RUNTIME_DIR=/run/user/0 DISPLAY=:0 NO_AT_BRIDGE=1)
# Polls a condition (a command) about every 0.2 s, at most `tries` times.
wait_for() {  # tries command...
  local i
  for ((i = 0; i < $1; i++)); do
    "${@:2}" && return 0
    sleep 0.2
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
page_served() { curl -fsS --max-time 2 "http://127.0.0.1:$port/" 2>/dev/null | grep -q '<title>Tarvine</title>'; }
installed_version() { "${in_root[@]}" dpkg-query -W -f '${Version}' tarvine; }
requests() { grep -c "\"GET $1 " "$out/requests.log" || true; }
requested() { [ "$(requests "$1")" -ge "$2" ]; }  # path count: asked at least count times
version_is() { [ "$(installed_version)" == "$1" ]; }

# The X server writes its screen to a file as well, so the screenshot needs no X client.
mkdir -p "$root/tmp/xvfb" "$root/run/user/0"
chmod 700 "$root/run/user/0"
"${in_root[@]}" Xvfb :0 -screen 0 1440x900x24 -nolisten tcp -fbdir /tmp/xvfb >"$out/xvfb.log" 2>&1 &
pids+=($!)
if ! wait_for 100 test -S "$root/tmp/.X11-unix/X0"; then
  echo "Xvfb did not start:" >&2
  cat "$out/xvfb.log" >&2
  exit 1
fi
# Waits until the page is drawn, then saves the screen. The splash (a logo on a plain background)
# has under two hundred colours; a page with its text, several hundred more.
screenshot() {  # name
  local colors
  painted() {
    colors=$(convert "xwd:$root/tmp/xvfb/Xvfb_screen0" -format '%k' info: 2>/dev/null || echo 0)
    [ "$colors" -gt 400 ]
  }
  if wait_for 150 painted; then
    convert "xwd:$root/tmp/xvfb/Xvfb_screen0" "$out/$1.png"
    pass "screenshot $out/$1.png ($colors colours)"
  else
    convert "xwd:$root/tmp/xvfb/Xvfb_screen0" "$out/$1.png" 2>/dev/null || true
    fail "the page was not drawn ($colors colours), see $out/$1.png"
  fi
}

# The update service on the address the package was built with.
mkdir -p "$site/binaries"
python3 -m http.server --bind 127.0.0.1 --directory "$site" 39880 >"$out/requests.log" 2>&1 &
pids+=($!)
wait_for 100 curl -so /dev/null http://127.0.0.1:39880/ || { echo "the manifest server did not start" >&2; exit 1; }

# Publishes a package (a path inside the root) in a manifest signed with the development key.
publish() {  # package
  local name
  name=$(basename "$1")
  cp "$root$1" "$site/binaries/$name"
  minisign -S -q -s "$repo/config/dev-update-key/minisign.key" -m "$site/binaries/$name" \
    -x "$site/binaries/$name.minisig" -t "$name" </dev/null
  python3 - "$(dpkg-deb --field "$site/binaries/$name" Version)" "$name" \
    "$site/binaries/$name.minisig" >"$site/binaries/latest.json.new" <<'EOF'
import json, sys
version, name, signature = sys.argv[1:]
print(json.dumps({
    "version": version,
    "pub_date": "2026-01-01T00:00:00Z",
    "platforms": {"linux-x86_64-deb": {
        "url": "http://127.0.0.1:39880/binaries/" + name,
        "signature": open(signature).read(),
    }},
}))
EOF
  mv "$site/binaries/latest.json.new" "$site/binaries/latest.json"
}

# Starts the program under its own session bus; sets `session` and `program` (the pids of
# dbus-run-session and of tarvine).
start_program() {  # log file
  "${in_root[@]}" dbus-run-session -- tarvine >"$1" 2>&1 &
  session=$!
  pids+=("$session")
  find_program() {
    program=$(ps -o pid=,comm= --ppid "$session" | awk '$2 == "tarvine" { print $1 }')
    [ -n "$program" ]
  }
  if wait_for 100 find_program; then
    pids+=("$program")
  else
    program=""
  fi
}
stop_program() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
}

current=$(installed_version)

# 1. Start, page, manifest with nothing newer.
echo "# tarvine $current, as installed"
publish "$package"
start_program "$out/tarvine-1.log"
if [ -n "$program" ] && wait_for 300 page_served; then
  pass "tarvine (pid $program) runs, binds 127.0.0.1:$port and serves its page"
else
  fail "tarvine did not serve its page"
  cat "$out/tarvine-1.log"
  exit 1
fi
if wait_for 150 requested /binaries/latest.json 1; then
  pass "it asked the update manifest"
else
  fail "it never asked the update manifest"
fi
screenshot started
if [ "$(requests "/binaries/$(basename "$package")")" -eq 0 ]; then
  pass "offered its own version, it downloaded nothing"
else
  fail "offered its own version, it downloaded the package anyway"
fi
stop_program
if alive "$session"; then fail "tarvine did not stop"; else pass "tarvine stopped"; fi

finish() {
  echo "# program output: $out/tarvine-*.log; requests: $out/requests.log"
  [ "$failures" -eq 0 ] && exit 0
  exit 1
}
[ -n "$next_package" ] || finish
next=$(dpkg-deb --field "$root$next_package" Version)
next_name=$(basename "$next_package")
publish "$next_package"
# Starts the program offered $next and waits until it has downloaded the package; sets exe_before
# to the inode of the program file the process runs.
start_offered() {  # log file
  local downloads
  downloads=$(requests "/binaries/$next_name")
  start_program "$1"
  exe_before=$(stat -L -c %i "/proc/$program/exe")
  if wait_for 300 requested "/binaries/$next_name" $((downloads + 1)); then
    pass "offered $next, it downloaded $next_name"
  else
    fail "offered $next, it never downloaded $next_name"
  fi
}

# 2. Without a system bus pkexec cannot ask polkit, so dpkg never runs: the program says so and
#    goes on running its own version.
echo "# offered $next, with no system bus"
start_offered "$out/tarvine-2.log"
if wait_for 300 grep -q "update: install: dpkg -i ended with status 127" "$out/tarvine-2.log"; then
  pass "it reported that pkexec failed (status 127)"
else
  fail "no pkexec failure reported"
fi
if [ "$(installed_version)" == "$current" ] && page_served &&
  [ "$(stat -L -c %i "/proc/$program/exe")" == "$exe_before" ]; then
  pass "$current stays installed and the program runs on"
else
  fail "after the failed install: tarvine $(installed_version) installed, page served: $(page_served && echo yes || echo no)"
fi
stop_program

# 3. The system bus and polkit, as init starts them on a desktop system: pkexec asks polkit, which
#    lets root run dpkg. The program installs the package and restarts into it in the same process.
echo "# offered $next, with the system bus and polkit"
mkdir -p "$root/run/dbus"
"${in_root[@]}" dbus-daemon --system --nofork --nopidfile >"$out/system-bus.log" 2>&1 &
pids+=($!)
wait_for 100 test -S "$root/run/dbus/system_bus_socket" || fail "the system bus did not start"
# polkitd starts as root and switches to its own user.
"${in_root[@]}" /usr/lib/polkit-1/polkitd --no-debug >"$out/polkitd.log" 2>&1 &
pids+=($!)
polkit_up() {
  "${in_root[@]}" dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q true
}
wait_for 100 polkit_up || fail "polkitd did not come up (see $out/polkitd.log)"
start_offered "$out/tarvine-3.log"
manifest_asks=$(requests /binaries/latest.json)
if wait_for 300 version_is "$next"; then
  pass "dpkg has installed tarvine $next"
else
  fail "tarvine $(installed_version) is installed, not $next"
fi
restarted() {
  local running
  running=$(stat -L -c %i "/proc/$program/exe" 2>/dev/null) &&
    [ "$running" != "$exe_before" ] && [ "$running" == "$(stat -c %i "$root/usr/bin/tarvine")" ]
}
if wait_for 300 restarted; then
  pass "the same process (pid $program) now runs the installed $next program"
  if wait_for 300 page_served; then
    pass "the restarted program serves its page"
  else
    fail "the restarted program does not serve its page"
  fi
  # The new program checks at start too and, being the version offered, downloads nothing.
  if wait_for 150 requested /binaries/latest.json $((manifest_asks + 1)); then
    pass "the restarted program asked the manifest again"
  else
    fail "the restarted program never asked the manifest"
  fi
  screenshot updated
  if [ "$(requests "/binaries/$next_name")" -eq 2 ]; then
    pass "it downloaded nothing more"
  else
    fail "$next_name was downloaded $(requests "/binaries/$next_name") times in all, not twice"
  fi
else
  fail "the process did not restart into the new program"
fi
stop_program
finish
