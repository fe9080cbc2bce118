#!/usr/bin/env bash
# The Debian package on a clean Debian 12 system: installs it with apt into a throwaway copy of a
# minimal bookworm root (so the declared dependencies, and nothing else, come from the mirror),
# starts it there and, given a second package with a higher version, checks that the installed
# program updates itself to it and restarts (e2e/package/check-in-root.sh does that part).
#
#   e2e/package/run.sh <tarvine_X_amd64.deb> [<tarvine_Y_amd64.deb, Y > X>]
#
# The minimal root is made once with debootstrap into build/package-check/ and reused; downloaded
# packages are kept there too. The mirror is the one the host's apt uses. The program runs in a
# private network namespace, so its fixed ports never meet anything on the host. Screenshots and
# logs are left in build/package-check/out/.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -- "$0" "$@"
fi
# Every mount below lives in a private mount namespace: whatever happens to this script, none of
# them is left on the host.
if [ -z "${TARVINE_PACKAGE_CHECK_NS:-}" ]; then
  exec env TARVINE_PACKAGE_CHECK_NS=1 unshare --mount --propagation private -- "$0" "$@"
fi

package=$(realpath "${1:?usage: e2e/package/run.sh <package.deb> [<newer package.deb>]}")
next_package=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=$repo/build/package-check
base=$cache/bookworm-minbase
archives=$cache/apt-archives
out=$cache/out
root=$cache/root.$$

log() { echo "package-check: $*"; }

# The host's Debian 12 sources ("<uri> <suite> <component>" lines), as apt itself reads them.
host_sources() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(TARGET_OF)' |
    awk '$4 == "deb" && $2 ~ /^bookworm(-|$)/ { print $1, $2, $3 }' | sort -u
}

make_base() {
  [ -f "$base/.complete" ] && return
  local mirror
  mirror=$(host_sources | awk '$2 == "bookworm" { print $1; exit }')
  if [ -z "$mirror" ]; then
    echo "package-check: the host's apt sources name no bookworm mirror" >&2
    exit 1
  fi
  log "making a minimal Debian 12 root in $base (once)"
  rm -rf --one-file-system "$base"
  mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    exit 1
  }
  host_sources | awk '{ print "deb", $1, $2, $3 }' >"$base/etc/apt/sources.list"
  # The root is cleaned of downloaded packages: they are kept in $archives instead.
  rm -f "$base"/var/cache/apt/archives/*.deb
  touch "$base/.complete"
}

mounts=()
mount_at() {  # target mount-arguments...
  mkdir -p "$1"
  mount "${@:2}" "$1"
  mounts+=("$1")
}

# Processes whose root is the throwaway copy were all started by this script; any still running
# (a crashed check's leftovers) are stopped by pid before the copy is unmounted.
stop_processes_in_root() {
  local pid
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" == "$root" ]; then
      log "stopping leftover process $pid ($(cat "/proc/$pid/comm" 2>/dev/null))"
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}

cleanup() {
  stop_processes_in_root
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -R "${mounts[$i]}" 2>/dev/null || umount -R -l "${mounts[$i]}" 2>/dev/null || true
  done
  if [ -d "$root" ]; then
    if findmnt -rn -o TARGET | grep -q "^$root"; then
      echo "package-check: something is still mounted under $root; not removing it" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  fi
}
trap cleanup EXIT

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

make_base
mkdir -p "$archives/partial" "$out"
rm -f "$out"/*

log "copying the minimal root"
cp -a "$base" "$root"
mount_at "$root/proc" -t proc proc
mount_at "$root/sys" -t sysfs sysfs
mount_at "$root/dev" --rbind /dev
mount_at "$root/run" -t tmpfs tmpfs
mount_at "$root/var/cache/apt/archives" --bind "$archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Packages are only unpacked and configured here: their services are not started in a chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

in_root apt-get update -qq
cp "$package" "$root/tmp/"
log "apt-get install ./$(basename "$package") (without recommended packages)"
before=$(in_root dpkg-query -W -f '${Package}\n' | wc -l)
if ! in_root apt-get install -y -q --no-install-recommends "./tmp/$(basename "$package")" \
  >"$out/apt-install.log" 2>&1; then
  tail -n 30 "$out/apt-install.log" >&2
  exit 1
fi
after=$(in_root dpkg-query -W -f '${Package}\n' | wc -l)
log "installed $(in_root dpkg-query -W -f '${Package} ${Version}' tarvine) and $((after - before - 1)) dependencies"
if missing=$(in_root ldd /usr/bin/tarvine | grep 'not found'); then
  echo "package-check: libraries the program needs are missing: $missing" >&2
  exit 1
fi

# Test tools, installed after the package so they cannot stand in for one of its dependencies:
# the X server and a session bus.
in_root apt-get install -y -q --no-install-recommends xvfb dbus >"$out/apt-tools.log" 2>&1 || {
  tail -n 30 "$out/apt-tools.log" >&2
  exit 1
}
if [ -n "$next_package" ]; then
  cp "$next_package" "$root/tmp/"
fi

# Everything that runs the program runs without the network.
unshare --net -- "$here/check-in-root.sh" "$root" "$out" "/tmp/$(basename "$package")" \
  ${next_package:+"/tmp/$(basename "$next_package")"}
