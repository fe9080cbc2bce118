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
# media-session actions; the player follows the element from episode to episode. Last, signed
# in to the reference service's demo library (started from service/ with a fresh database), the
# page's own player plays the demo show's Opus and MP3 episodes from their rows, and MPRIS shows
# and drives it the same way.
#
# Ports 39871 (the program) and 39880 (the service, the API address compiled into the program)
# are fixed: nothing else may use them while this runs. Every process started here is stopped by
# pid.
set -euo pipefail

tarvine=$(realpath "${1:?usage: e2e/shell/media.sh <path to tarvine>}")
tarvine_e2e="$(dirname "$tarvine")/tarvine-e2e"
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=lib.sh
. "$here/lib.sh"
e2e_begin tarvine-media "$0" "$@"

# The reference service (for the last part) starts first: it makes its demo shows' media while
# the rest runs. Its database and media go to $XDG_DATA_HOME/tarvine-service, fresh here.
if port_in_use 39880; then
  echo "port 39880 is in use; stop whatever holds it before running this test" >&2
  exit 1
fi
(cd "$here/../../service" && TARVINE_SERVICE_REFRESH_MINUTES=0 exec node --import tsx src/index.ts) \
  >"$out/service.log" 2>&1 &
service=$!
pids+=("$service")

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
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/media.port" ] && break; sleep 0.1; done
host="http://127.0.0.1:$(cat "$work/media.port")"

# 2. The program.
e2e_start_xvfb
"$tarvine_e2e" >"$out/tarvine.log" 2>&1 &
app=$!
pids+=("$app")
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
# Named after the program's identifier (the web view adds ".Sandboxed" from its sandbox), so a
# key binding can name it without the instance number.
stem=${player%.instance-*}
if [[ $stem == io.tarvine.app* ]]; then
  expect_eq "the player answers to its name without the instance ($stem)" Playing \
    "$(playerctl -p "$stem" status 2>&1)"
else
  fail "the player is not named after the program: $player"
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

# 6. The page's own player, signed in to the demo library: an Ogg Opus episode of the demo show
# started from its row plays, and MPRIS shows it and drives it; then an MP3 episode follows.
for _ in $(seq 600); do
  grep -q "demo podcasts ready" "$out/service.log" && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.2
done
if ! grep -q "demo podcasts ready" "$out/service.log"; then
  fail "the reference service did not make its demo shows"; cat "$out/service.log"; e2e_finish
fi
token=$(cat "$XDG_DATA_HOME/tarvine-service/demo-session-token")
page "await window.__TARVINE__.invoke('set_session_token', {token: '$token'}); location.assign('/podcasts'); return null;" \
  >/dev/null 2>&1 || true
# Presses the play button in the row of the episode with this title, once the list shows it.
# Each question to the page waits at most 10 s (the bus call itself times out at 25 s).
play_episode() {  # title
  local answer=""
  for _ in 1 2 3 4 5 6; do
    answer=$(page "const row = (b) => { let n = b.parentElement;
        while (n && n.querySelectorAll('button[aria-label=\"Play episode\"]').length === 1) {
          if (n.textContent.includes('$1')) return true;
          n = n.parentElement;
        }
        return false; };
      for (let i = 0; i < 200; i++) {
        const button = location.pathname === '/podcasts' &&
          [...document.querySelectorAll('button[aria-label=\"Play episode\"]')].find(row);
        if (button) { button.click(); return true; }
        await new Promise((r) => setTimeout(r, 50));
      }
      return false;" 2>&1 || true)
    [ "$answer" == true ] && break
  done
  printf '%s\n' "$answer"
}
# The page's one media element, as `a` for the test.
on_element() {  # test
  page "for (let i = 0; i < 200; i++) {
      const a = document.querySelector('audio, video');
      if (a && ($1)) return true;
      await new Promise((r) => setTimeout(r, 50));
    }
    return false;" 2>&1 || true
}
# The document changed, so the web view has a new player on the bus.
find_player() {  # title it shows
  for _ in $(seq 100); do
    for player in $(playerctl -l 2>/dev/null); do
      [ "$(mpris metadata title)" == "$1" ] && return 0
    done
    sleep 0.1
  done
  fail "no MPRIS player shows \"$1\""
}

episode3="Episode 3: Listening instead of reading"
expect_eq "the podcasts screen offers the demo show's Opus episode, and it starts" true "$(play_episode "$episode3")"
expect_eq "the page's player reaches \"playing\" and its time advances" true "$(on_element '!a.paused && a.currentTime > 1')"
find_player "$episode3"
expect_eq "MPRIS shows the page player's episode, its show and that it plays" \
  "$episode3|Loopback Radio|Playing" "$(mpris metadata --format '{{title}}|{{artist}}|{{status}}')"
control pause
expect_eq "MPRIS pause pauses the page's player" true "$(on_element 'a.paused')"
expect_eq "and the episode's row offers to play it again" true \
  "$(page "return document.querySelectorAll('button[aria-label=\"Pause episode\"]').length === 0;")"
paused_at=$(page "return document.querySelector('audio').currentTime;")
control position 4+
expect_eq "MPRIS seek forward 4 s moves the page's player 4 s on" true \
  "$(on_element "Math.abs(a.currentTime - ($paused_at + 4)) < 0.6")"
control play
expect_eq "MPRIS play resumes it" true "$(on_element '!a.paused')"

episode2="Episode 2: One inbox for everything"
expect_eq "the MP3 episode starts from its row" true "$(play_episode "$episode2")"
expect_eq "the page's player plays the MP3 episode" true \
  "$(on_element "!a.paused && a.currentTime > 1 && a.currentSrc.endsWith('.mp3')")"
for _ in $(seq 50); do [ "$(mpris metadata title)" == "$episode2" ] && break; sleep 0.1; done
expect_eq "MPRIS follows to the MP3 episode" "$episode2|Playing" "$(mpris metadata --format '{{title}}|{{status}}')"
control stop
expect_eq "MPRIS stop pauses the page's player" true "$(on_element 'a.paused')"

e2e_finish
