#!/usr/bin/env bash
# Installs the Debian packages and npm packages the build, the tests and the benchmarks need.
# Idempotent: it asks apt only for packages that are missing and runs `npm ci` only when a
# project's node_modules is older than its lock file.
#
#   scripts/install-deps.sh [build|test|bench|run|package]   (default: test)
set -euo pipefail

profile=${1:-test}
root=$(cd "$(dirname "$0")/.." && pwd)

build_pkgs=(
  build-essential cmake ninja-build pkg-config clang clang-format clang-tidy libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libdbus-1-dev
  libboost1.81-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libbrotli-dev
  libgtest-dev libgmock-dev curl
  libsqlite3-dev  # the offline store (shell/src/offline)
)
# The web view plays episodes through GStreamer: Ogg, Opus, Vorbis and WebM (base, good), MP3
# (good), AAC and MP4 (libav), and the parsers and fake video sink it looks for (bad).
runtime_pkgs=(
  libayatana-appindicator3-1 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  gstreamer1.0-plugins-bad
  lsof xdg-utils desktop-file-utils ca-certificates libglib2.0-bin procps
)
test_pkgs=(
  python3 xvfb xauth dbus dbus-x11 chromium python3-dbusmock minisign imagemagick
  locales  # the shell's tests format numbers under de_DE.UTF-8 (generated below)
  postgresql  # the service tests run a private server for their PostgreSQL pass
  haproxy  # the load balancer in front of the service's instances in the cluster test
  playerctl  # the media test's MPRIS client (it encodes its episodes with the service's ffmpeg)
)
# The reference service translates offline with Apertium and these language pairs, reads
# articles aloud with eSpeak NG, and encodes speech and the demo shows' media with FFmpeg
# (Opus, MP3, WebM).
service_pkgs=(apertium apertium-eng-spa apertium-eng-cat apertium-fr-es espeak-ng ffmpeg)
bench_pkgs=(nginx-light wrk hyperfine)
# make package-check: a clean Debian root to install the package into, the update key's signer,
# the manifest server, a private network namespace and the screenshot.
package_pkgs=(debootstrap minisign python3 iproute2 imagemagick)

wanted=("${build_pkgs[@]}" "${runtime_pkgs[@]}")
case "$profile" in
  build) ;;
  run) wanted+=(dbus xvfb xauth "${service_pkgs[@]}") ;;
  test) wanted+=("${test_pkgs[@]}" "${service_pkgs[@]}") ;;
  bench) wanted+=("${test_pkgs[@]}" "${service_pkgs[@]}" "${bench_pkgs[@]}") ;;
  package) wanted+=("${package_pkgs[@]}") ;;
  *) echo "install-deps: unknown profile '$profile' (build, test, bench, run or package)" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, for the tests that show labels and CSS keep a decimal point.
if [[ " ${wanted[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "install-deps: generating the de_DE.UTF-8 locale"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ]; then
  echo "install-deps: Node.js 20 or newer is required (found ${node_major}); install it and run again" >&2
  exit 1
fi

# npm projects: install from the committed lock file when node_modules is missing or stale.
for dir in web service e2e/web; do
  [ -f "$root/$dir/package-lock.json" ] || continue
  stamp="$root/$dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$root/$dir/package-lock.json" -nt "$stamp" ]; then
    echo "install-deps: npm ci in $dir"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
