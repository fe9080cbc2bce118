#!/usr/bin/env bash
# Audio in the real desktop program, and the desktop's media controls, under Xvfb with a private
# session bus.
#
#   e2e/shell/media.sh <build>/shell/tarvine
#
# Speech (eSpeak NG) is encoded here as an episode in each format shows publish (Ogg Opus, MP3,
# AAC in MP4, Opus in WebM; ffmpeg) and served by a loopback stand-in for a podcast host. The
# page (through tarvine-e2e's control object) plays them in one audio element and fills the web
# view's media session as the player does. Shows: each reaches "playing" and advances with no
# sound device (GStreamer's automatic sink falls back to a silent one); the web view publishes
# the session as an MPRIS player named "Tarvine" with the episode's title and show; an MPRIS
# client (playerctl) pauses, plays, stops and seeks back and forth, each reaching the page's
# media-session actions; the player follows the element from episode to episode.
#
# Port 39871 is fixed in the program: nothing else may use it while this runs. Every process
# started here is stopped by pid.
set -euo pipefail

tarvine=$(realpath "${1:?usage: e2e/shell/media.sh <path to tarvine>}")
tarvine_e2e="$(dirname "$tarvine")/tarvine-e2e"
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=lib.sh
. "$here/lib.sh"
e2e_begin tarvine-media "$0" "$@"

# 1. One short piece of speech, about 14 s, encoded in each format.
mkdir -p "$work/media"
espeak-ng -s 110 -w "$work/media/speech.wav" \
  "This episode plays inside the desktop program. It counts slowly to twenty so that there is
   time to pause, to seek forward and to seek back. One, two, three, four, five, six, seven,
   eight, nine, ten, eleven, twelve, thirteen, fourteen, fifteen, sixteen, seventeen, eighteen,
   nineteen, twenty."
encode() {  # file ffmpeg-output-options...
  ffmpeg -hide_banner -loglevel error -y -i "$work/media/speech.wav" "${@:2}" "$work/media/$1"
}
encode episode.opus -c:a libopus -b:a 32k
encode episode.mp3 -c:a libmp3lame -b:a 64k
encode episode.m4a -c:a aac -b:a 64k
encode episode.webm -c:a libopus -b:a 32k

python3 "$here/media_host.py" "$work/media" "$work/media.port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/media.port" ] && break; sleep 0.1; done
host="http://127.0.0.1:$(cat "$work/media.port")"

# 2. The program.
e2e_start_xvfb
"$tarvine_e2e" >"$out/tarvine.log" 2>&1 &
app=$!
pids+=($app)
e2e_wait_for_program "$app"
for _ in $(seq 100); do
  [[ $(page "return document.readyState;" 2>/dev/null || true) == '"complete"' ]] && break
  sleep 0.1
done

# The page's player as far as the desktop sees it: one audio element for every episode, the
# session's metadata (the show as album and artist) and its actions, which log what reached them.
page "const audio = new Audio();
  const log = [];
  const session = navigator.mediaSession;
  const actions = {
    play: () => audio.play(),
    pause: () => audio.pause(),
    stop: () => audio.pause(),
    seekto: (d) => { audio.currentTime = d.seekTime; },
    seekbackward: (d) => { audio.currentTime = Math.max(0, audio.currentTime - (d.seekOffset ?? 15)); },
    seekforward: (d) => { audio.currentTime = Math.min(audio.duration, audio.currentTime + (d.seekOffset ?? 30)); },
  };
  for (const [name, act] of Object.entries(actions)) {
    session.setActionHandler(name, (details) => { log.push(name + (details.seekOffset ? ' ' + details.seekOffset : '')); act(details); });
  }
  audio.addEventListener('playing', () => { session.playbackState = 'playing'; });
  audio.addEventListener('pause', () => { session.playbackState = 'paused'; });
  window.e2ePlayer = {
    audio,
    log,
    async load(src, title, show) {
      session.metadata = new MediaMetadata({ title, artist: show, album: show });
      audio.src = src;
      const started = new Promise((resolve) => audio.addEventListener('playing', () => resolve('playing'), { once: true }));
      try { await audio.play(); } catch (error) { return String(error); }
      return started;
    },
    async settle(test) {
      for (let i = 0; i < 200 && !test(audio); i++) await new Promise((r) => setTimeout(r, 50));
      return test(audio);
    },
  };
  return null;" >/dev/null

# The state the checks compare: whether the element plays and its position to a tenth of a second.
element() {
  page "const a = window.e2ePlayer.audio; return (a.paused ? 'paused' : 'playing') + ' ' + a.currentTime.toFixed(1);"
}
settle() {  # script test on the element `a`
  page "return await window.e2ePlayer.settle((a) => $1);"
}

# 3. Ogg Opus.
opus=$(page "return [await window.e2ePlayer.load('$host/episode.opus', 'Opus Episode', 'Demo Show'), await window.e2ePlayer.settle((a) => a.currentTime > 1), window.e2ePlayer.audio.error];")
expect_eq "an Ogg Opus episode reaches \"playing\" and its time advances" '["playing",true,null]' "$opus"

# 4. The web view's MPRIS player on the session bus.
player=""
for _ in $(seq 100); do
  player=$(playerctl -l 2>/dev/null | head -n1 || true)
  [ -n "$player" ] && break
  sleep 0.1
done
if [ -z "$player" ]; then
  fail "no MPRIS player appeared on the session bus"
  e2e_finish
fi
# `mpris` asks the player (its answer is compared), `control` tells it (a refusal is a failure).
mpris() { playerctl -p "$player" "$@" 2>&1 || true; }
control() { playerctl -p "$player" "$@" || fail "playerctl $* was refused"; }
identity=$(gdbus call --session --dest "org.mpris.MediaPlayer2.$player" --object-path /org/mpris/MediaPlayer2 \
  --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 Identity 2>&1 || true)
expect_eq "the MPRIS player calls itself Tarvine" "(<'Tarvine'>,)" "$identity"
expect_eq "MPRIS shows the episode's title and show, and that it plays" \
  "Opus Episode|Demo Show|Demo Show|Playing" "$(mpris metadata --format '{{title}}|{{artist}}|{{album}}|{{status}}')"

control play-pause
expect_eq "MPRIS play-pause pauses the page's element" true "$(settle 'a.paused')"
expect_eq "MPRIS reports it paused" Paused "$(mpris status)"
control play-pause
expect_eq "MPRIS play-pause plays it again" true "$(settle '!a.paused')"
expect_eq "MPRIS reports it playing" Playing "$(mpris status)"

# Seeks are relative, counted from where the paused element stands.
control pause
settle 'a.paused' >/dev/null
page "window.e2ePlayer.audio.currentTime = 2; return null;" >/dev/null
control position 5+
expect_eq "MPRIS seek forward 5 s moves the page's element from 2 s to 7 s" true "$(settle 'Math.abs(a.currentTime - 7) < 0.05')"
control position 3-
expect_eq "MPRIS seek back 3 s moves it to 4 s" true "$(settle 'Math.abs(a.currentTime - 4) < 0.05')"
position=$(mpris position)
expect_eq "MPRIS reports the position the page's element stands at" '"paused 4.0"|4.0' "$(element)|$(printf '%.1f' "$position")"
control position 60-
expect_eq "a seek back past the start stops at 0" true "$(settle 'a.currentTime === 0')"

control play
settle '!a.paused && a.currentTime > 0.5' >/dev/null
control stop
expect_eq "MPRIS stop pauses the page's element" true "$(settle 'a.paused')"
expect_eq "every MPRIS command reached the page's media-session actions" \
  '["pause","play","pause","seekforward 5","seekbackward 3","seekbackward 60","play","stop"]' \
  "$(page "return window.e2ePlayer.log;")"

# 5. The other formats, in the same element: each plays, and the player follows it.
for episode in "episode.mp3|MP3" "episode.m4a|AAC" "episode.webm|WebM"; do
  file=${episode%|*} format=${episode#*|}
  started=$(page "return [await window.e2ePlayer.load('$host/$file', '$format Episode', 'Demo Show'), await window.e2ePlayer.settle((a) => a.currentTime > 1), window.e2ePlayer.audio.error];")
  expect_eq "the $format episode reaches \"playing\" and its time advances" '["playing",true,null]' "$started"
  for _ in $(seq 50); do [ "$(mpris metadata title)" == "$format Episode" ] && break; sleep 0.1; done
  expect_eq "MPRIS shows the $format episode's title" "$format Episode|Playing" "$(mpris metadata --format '{{title}}|{{status}}')"
done
control play-pause
expect_eq "MPRIS play-pause pauses the last episode" true "$(settle 'a.paused')"

e2e_finish
