#!/usr/bin/env bash
# The web application signed in inside the real desktop program, against the reference service.
#
#   e2e/shell/web-session.sh <build>/shell/tarvine
#
# Uses tarvine-e2e next to tarvine (the program with a test-only control object on the session
# bus) and starts the reference service from service/ with a fresh database in the private data
# directory. The page signs in to the demo account through its own sign-in form; then: the token
# the shell keeps is the one the page reads back, and it survives a reload with the page's web
# storage wiped; an api_request from the page reaches the service with that bearer token; the
# tray badge shows the unread count the service reports; the preferences screen, reached through
# the user menu's "Settings" and the "Preferences" tab, saves "Dark": the theme word is written
# natively and the window, painted white before, paints black (read from screenshots); the program
# quits and starts again, and the window is black from its first answer on, never white in
# between; with the service stopped a save of "Light" is rejected and the page shows it is
# offline, and once the service is back the health monitor's event brings the page back online and
# the save goes through. Then the reading journey of reading.sh runs in the same session: lists,
# reader, hostile content and translation, then search.sh: the command palette and a search.
# Screenshots of the signed-in window are left in $TARVINE_E2E_OUT (default: a fresh temporary
# directory).
#
# Ports 39871 (the program) and 39880 (the service, the API address compiled into the program)
# are fixed: the script waits for a while for both to be free, then gives up.
set -euo pipefail

tarvine=$(realpath "${1:?usage: e2e/shell/web-session.sh <path to tarvine>}")
tarvine_e2e="$(dirname "$tarvine")/tarvine-e2e"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# shellcheck source=lib.sh
. "$here/lib.sh"
e2e_enter_session "$0" "$@"
e2e_private_dirs tarvine-e2e-web

api=http://127.0.0.1:39880
demo_email=demo@tarvine.local
demo_password="tarvine-demo"
app_data=$XDG_DATA_HOME/io.tarvine.app
# The automation journey's webhook receiver; the service may send to it although it is on loopback.
webhook_receiver=http://127.0.0.1:39881
export TARVINE_SERVICE_FETCH_ALLOW_ORIGINS=$webhook_receiver

e2e_wait_for_free_ports

# The service keeps its database in $XDG_DATA_HOME/tarvine-service, fresh here. No scheduled feed
# refreshes: the unread count stays what the demo library was seeded with.
service=""

# Asks the page (an async function body) until its JSON answer is `want`, for up to `seconds`;
# prints the last answer. While a document is replaced an answer may be an error: asked again.
page_until() {  # seconds want body
  local deadline=$((SECONDS + $1)) answer=""
  while :; do
    answer=$(page "$3" 2>&1 || true)
    [ "$answer" == "$2" ] && break
    [ $SECONDS -lt "$deadline" ] || break
    sleep 0.2
  done
  printf '%s\n' "$answer"
}

# Helpers prepended to page scripts: polling inside the page, filling a form field the way typing
# does (React keeps its own copy of the value), and finding buttons by their text.
dom='
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, tries = 200) => {
  for (let i = 0; i < tries; i++) { const v = test(); if (v) return v; await sleep(50); }
  return null;
};
const fill = (input, value) => {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
const button = (text, scope = document) =>
  scope && [...scope.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const enabled = (text) => { const b = button(text); return b && !b.disabled && b; };
'
signed_in='return [location.pathname, !!document.querySelector("button[aria-label^=\"User menu\"]")];'
shell_token='return await window.__TARVINE__.invoke("get_session_token");'
badge() { state | cut -d, -f2 | tr -d " '"; }
window_color() { hook WindowColor | sed -E "s/^\('(.*)',\)$/\1/"; }
stored_theme() { cat "$app_data/theme-preference.json" 2>/dev/null || echo "(none)"; }
# Native effects follow the page's command a moment later; asks until the value matches.
native_until() {  # want command...
  local value=""
  for _ in $(seq 200); do
    value=$("${@:2}")
    [ "$value" == "$1" ] && break
    sleep 0.1
  done
  printf '%s\n' "$value"
}

# Records each colour the window takes, one line per change, in the background from the program's
# first answer on (its set-up step has applied the stored theme by then), so that a colour shown
# for a moment at start-up is seen; `watcher` is its pid.
watch_window_color() {  # file
  local last="" color
  : >"$1"
  while :; do
    color=$(window_color 2>/dev/null || true)
    if [ -n "$color" ] && [ "$color" != "$last" ]; then
      echo "$color" >>"$1"
      last=$color
    fi
    sleep 0.05
  done &
  watcher=$!
  pids+=("$watcher")
}

# 1. The service, Xvfb and the program.
start_service
pass "the reference service answers /health with a fresh database in $XDG_DATA_HOME/tarvine-service"
e2e_start_xvfb
# The web view reaches everything outside loopback through this proxy, which answers itself and
# logs the address: the reading journey checks that hostile content loads nothing that way.
python3 "$here/proxy.py" "$work/proxy.port" "$work/proxy.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/proxy.port" ] && break; sleep 0.1; done
touch "$work/proxy.log"
# Started again in the journey: its output goes on in the same log.
: >"$out/tarvine.log"
start_program() {
  TARVINE_E2E_PROXY="http://127.0.0.1:$(cat "$work/proxy.port")" "$tarvine_e2e" >>"$out/tarvine.log" 2>&1 &
  app=$!
  pids+=("$app")
  e2e_wait_for_program "$app"
}
start_program

# 2. Signed out, the page offers its sign-in form; it signs in there.
# The form is in the page's HTML before its script takes it over; filled earlier, a submit would
# go to the address bar. React's own properties on the element tell that it has been taken over.
form=$(page_until 30 '["/sign-in",true]' 'const form = document.querySelector("form");
return [location.pathname, !!form && !!form.querySelector("input[type=password]") &&
        Object.keys(form).some((key) => key.startsWith("__reactProps"))];')
expect_eq "signed out, the page shows its sign-in form" '["/sign-in",true]' "$form"
expect_eq "the shell holds no token yet" null "$(page "$shell_token")"
page "$dom
fill(document.querySelector('form input[type=email]'), '$demo_email');
fill(document.querySelector('form input[type=password]'), '$demo_password');
await sleep(100);  // React renders the typed values before the submit handler reads them
document.querySelector('form button[type=submit]').click();
return null;" >/dev/null
frame=$(page_until 60 '["/",true]' "$signed_in")
expect_eq "after signing in from the page the signed-in frame shows" '["/",true]' "$frame"

# 3. The token is the shell's: read back through the bridge, on disk in the program's data
# directory, and still there after a reload that starts without any web storage.
token=$(page "$shell_token" | python3 -c 'import json,sys; print(json.load(sys.stdin) or "")')
if [ ${#token} -ge 16 ]; then
  pass "get_session_token returns the token the page stored"
else
  fail "get_session_token returned [$token]"
fi
expect_eq "set_session_token wrote it to the program's data directory" "$token" \
  "$(cat "$app_data/session-token" 2>/dev/null)"
# Cleared and reloaded in one go, so that no page code runs in between to store anything again.
page "window.__e2eOld = true; localStorage.clear(); sessionStorage.clear(); location.reload();
      return null;" >/dev/null 2>&1 || true
expect_eq "the reload replaced the document" false \
  "$(page_until 30 false 'return "__e2eOld" in window;')"
expect_eq "after a reload with web storage cleared the page is still signed in" '["/",true]' \
  "$(page_until 60 '["/",true]' "$signed_in")"
expect_eq "and reads the same token from the shell" "\"$token\"" "$(page "$shell_token")"

# 4. api_request adds the bearer token: the service's session endpoint, asked through the
# program with no header of the page's own, answers with the session of that token (the token
# the shell keeps is the session's own token followed by its signature). Without the header the
# same endpoint knows no session.
reflected=$(page "const answer = await window.__TARVINE__.invoke('api_request', {req: {path: '/api/auth/get-session', method: 'GET', headers: {}}});
const body = JSON.parse(new TextDecoder().decode(new Uint8Array(answer.body)));
return [answer.status, !!body && '$token'.startsWith(body.session.token + '.'), body && body.user.email];")
expect_eq "api_request reaches the service as \"Authorization: Bearer <token>\"" \
  "[200,true,\"$demo_email\"]" "$reflected"
expect_eq "(the same endpoint without the header answers no session)" null \
  "$(curl -fsS "$api/api/auth/get-session")"

# 5. The badge: the page counts the unread articles from the sidebar summary and sets the badge;
# the tray shows the count the service reports for this account.
unread=$(curl -fsS -H "Authorization: Bearer $token" "$api/v1/sidebar" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["total_unread"])')
if [ "$unread" -gt 0 ] && [ "$unread" -lt 1000 ]; then
  expect_eq "the tray badge shows the $unread unread articles the page counted" "$unread" \
    "$(native_until "$unread" badge)"
else
  fail "the demo library should have between 1 and 999 unread articles, has [$unread]"
fi
import -window root "$out/web-session.png"
pass "screenshot: $out/web-session.png"

# 6. The theme, reached as a newcomer reaches it: the user menu, its "Settings", then the
# "Preferences" tab, where the demo account's record says "System" (light here). Saving "Dark"
# stores the word natively and turns the window from white to black, as painted on the screen.
expect_eq "the page's light theme set the window's colour to white" "rgb(255,255,255)" \
  "$(native_until "rgb(255,255,255)" window_color)"
open_preferences() {  # the theme the screen shows chosen
  page "$dom
const menuButton = await until(() => document.querySelector('button[aria-label^=\"User menu\"]'));
menuButton.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, cancelable: true, button: 0, pointerType: 'mouse'}));
(await until(() => [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((item) => item.textContent.trim() === 'Settings'))).click();
return null;" >/dev/null
  expect_eq "the user menu's \"Settings\" opens the account screen with the settings tabs" \
    '["/settings/account","Account"]' \
    "$(page_until 60 '["/settings/account","Account"]' "const tab = document.querySelector('nav[aria-label=Settings] a[aria-current=page]');
return [location.pathname, tab && tab.textContent.trim()];")"
  page "$dom
(await until(() => [...document.querySelectorAll('nav[aria-label=Settings] a')].find((a) => a.textContent.trim() === 'Preferences'))).click();
return null;" >/dev/null
  expect_eq "its \"Preferences\" tab shows the theme choice, \"$1\" chosen" \
    "[\"/settings/preferences\",\"$1\",true]" \
    "$(page_until 60 "[\"/settings/preferences\",\"$1\",true]" "$dom
const chosen = document.querySelector('[role=radiogroup][aria-label=Theme] [aria-checked=true]');
return [location.pathname, chosen && chosen.textContent.trim(), !!button('Save Preferences')];")"
}
choose_theme() {  # label: picks a theme and presses Save
  page "$dom
(await until(() => button('$1', document.querySelector('[role=radiogroup][aria-label=Theme]')))).click();
(await until(() => enabled('Save Preferences'))).click();
return true;" >/dev/null
}
# The colour the window paints where no page covers it: a document without a background takes the
# page's place, the screen is captured and the pixel at the middle of the program's window read
# ("rgb(r,g,b)"), again until it is `want` while the document may not have been painted yet; then
# the preferences screen is loaded again.
window_pixel() {  # screenshot file
  local id info x y w h
  for id in $(xwininfo -root -children | awk '/"Tarvine"/ {print $1}'); do
    info=$(xwininfo -id "$id")
    grep -q "Map State: IsViewable" <<<"$info" || continue
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    import -window root "$1"
    convert "$1" -crop "1x1+$((x + w / 2))+$((y + h / 2))" -depth 8 \
      -format 'rgb(%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)])' info:
    return
  done
}
painted_color() {  # screenshot file name, want
  local blank=http://localhost:39871/e2e-window-colour value=""
  hook LoadBytes "<!doctype html><title>window colour</title>" text/html "$blank" >/dev/null
  page_until 30 '"complete"' "return location.href === '$blank' && document.readyState;" >/dev/null
  for _ in $(seq 20); do
    value=$(window_pixel "$out/$1")
    [ "$value" == "$2" ] && break
    sleep 0.25
  done
  printf '%s\n' "$value"
  hook Load "http://localhost:39871/settings/preferences" >/dev/null
  page_until 60 true "$dom return !!button('Save Preferences');" >/dev/null
}
saved='return document.body.innerText.includes("Preferences saved successfully");'
open_preferences System
expect_eq "the window paints white where no page covers it" "rgb(255,255,255)" \
  "$(painted_color window-light.png "rgb(255,255,255)")"
choose_theme Dark
expect_eq "saving Dark succeeds" true "$(page_until 30 true "$saved")"
expect_eq "set_theme_preference stored the word \"dark\"" '{"theme":"dark"}' \
  "$(native_until '{"theme":"dark"}' stored_theme)"
expect_eq "the window's colour is black" "rgb(0,0,0)" "$(native_until "rgb(0,0,0)" window_color)"
expect_eq "and the window paints black where no page covers it" "rgb(0,0,0)" \
  "$(painted_color window-dark.png "rgb(0,0,0)")"

# 7. Dark survives a restart. The program quits from its tray and starts again; from its first
# answer until the preferences screen shows the record, the window takes no other colour than
# black: the stored word applied at start-up, then the page's own mirror and the record. Without
# the stored word the program would start on the desktop's colour, white here.
hook TrayItem "Quit" >/dev/null || true
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
e2e_stop "$app"
watch_window_color "$work/restart-colors"
start_program
expect_eq "after the restart the page is signed in" '["/",true]' "$(page_until 60 '["/",true]' "$signed_in")"
open_preferences Dark
e2e_stop "$watcher"
expect_eq "the window was black from the program's first answer on, with no other colour between" \
  "rgb(0,0,0)" "$(paste -sd' ' "$work/restart-colors")"
expect_eq "the page starts in the dark theme it stored" '["dark","dark"]' \
  "$(page "return [document.documentElement.classList.contains('dark') ? 'dark' : 'light', localStorage.getItem('theme')];")"

# 8. Offline and back: with the service stopped, saving "Light" is rejected by the program and the
# page shows it is offline; the service starting again brings it back through the health monitor.
page "window.__e2eBanners = [];
new MutationObserver(() => {
  for (const status of document.querySelectorAll('[role=status]')) {
    const line = status.textContent.trim();
    if (line && !window.__e2eBanners.includes(line)) window.__e2eBanners.push(line);
  }
}).observe(document.body, {subtree: true, childList: true, characterData: true});
return null;" >/dev/null
e2e_stop "$service"
if port_in_use 39880; then fail "the service still listens after being stopped"; fi
choose_theme Light
offline="return document.body.innerText.includes(\"You're offline\");"
expect_eq "a rejected save turns the page offline (\"You're offline\")" true \
  "$(page_until 30 true "$offline")"
if grep -q "^api_request send failed: " "$out/tarvine.log"; then
  pass "the program rejected the request: $(grep -m1 "^api_request send failed: " "$out/tarvine.log")"
else
  fail "no failed api_request in the program's output"
fi
expect_eq "the rejected save changed neither the stored theme nor the window" \
  '{"theme":"dark"} rgb(0,0,0)' "$(stored_theme) $(window_color)"

start_service
pass "the reference service is back"
# The monitor probes every 5 s; its event is the only way back online inside the shell.
expect_eq "the health monitor's network-status event brings the page back online" false \
  "$(page_until 30 false "$offline")"
expect_eq "the page showed \"Back online\"" true \
  "$(page "return window.__e2eBanners.includes('Back online');")"
page "$dom (await until(() => enabled('Save Preferences'))).click(); return true;" >/dev/null
expect_eq "saving Light goes through once online" true "$(page_until 30 true "$saved")"
expect_eq "set_theme_preference stored the word \"light\"" '{"theme":"light"}' \
  "$(native_until '{"theme":"light"}' stored_theme)"
expect_eq "the window's colour is white again" "rgb(255,255,255)" \
  "$(native_until "rgb(255,255,255)" window_color)"

# shellcheck source=reading.sh
. "$here/reading.sh"
# shellcheck source=glance.sh
. "$here/glance.sh"
# shellcheck source=opml.sh
. "$here/opml.sh"
# shellcheck source=discover.sh
. "$here/discover.sh"
# shellcheck source=automation.sh
. "$here/automation.sh"
# shellcheck source=account.sh
. "$here/account.sh"
# shellcheck source=organization.sh
. "$here/organization.sh"
# shellcheck source=search.sh
. "$here/search.sh"

e2e_finish
