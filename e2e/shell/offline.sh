#!/usr/bin/env bash
# Reading offline in the real desktop program, against the reference service.
#
#   e2e/shell/offline.sh <build>/shell/tarvine
#
# Uses tarvine-e2e next to tarvine and starts the reference service from service/ with a fresh
# database. Signed in to the demo account with the service running, the page reads the inbox, an
# article with its lead picture (saved with S), a Spanish article translated with L, and the saved
# list. Then the service stops and the program quits and starts again without it: it opens signed
# in, says it is offline and when what it shows was kept, shows the kept inbox, the saved list and
# the saved article with its picture drawn, and the translation asked for earlier; an article never
# opened says "Not available offline"; a link to a screen never kept keeps the "You're offline"
# toast; an episode queued while online, whose audio the keeper downloaded ahead of time, plays. An article is marked read from the inbox's selection. Once the service is back the health
# monitor's recovery sends the mark, and the service has it. The store's files are owner-only.
# A screenshot of the offline window is left in $TARVINE_E2E_OUT.
#
# Ports 39871 (the program) and 39880 (the service) are fixed: the script waits for a while for
# both to be free, then gives up.
set -euo pipefail

tarvine=$(realpath "${1:?usage: e2e/shell/offline.sh <path to tarvine>}")
tarvine_e2e="$(dirname "$tarvine")/tarvine-e2e"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# shellcheck source=lib.sh
. "$here/lib.sh"
e2e_enter_session "$0" "$@"
e2e_private_dirs tarvine-e2e-offline

api=http://127.0.0.1:39880
e2e_wait_for_free_ports

service=""
start_program() {
  "$tarvine_e2e" >>"$out/tarvine.log" 2>&1 &
  app=$!
  pids+=("$app")
  e2e_wait_for_program "$app"
}
quit_program() {
  hook TrayItem "Quit" >/dev/null 2>&1 || true
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  e2e_stop "$app"
}

# Asks the page until its JSON answer is `want`, for up to `seconds`; prints the last answer.
page_until() {  # seconds want body
  local deadline=$((SECONDS + $1)) answer=""
  while :; do
    answer=$(page "$dom $3" 2>&1 || true)
    [ "$answer" == "$2" ] && break
    [ $SECONDS -lt "$deadline" ] || break
    sleep 0.2
  done
  printf '%s\n' "$answer"
}
check() {  # description expected actual: on failure the journey stops here
  expect_eq "$@"
  if [ "$2" != "$3" ]; then
    echo "the offline journey stopped at: $1"
    e2e_finish
  fi
}
token=""
service_get() { curl -fsS -H "Authorization: Bearer $token" "$api$1"; }
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
item_with_title() {  # subscription title, article title
  local feed
  feed=$(service_get /v1/sidebar | json "[s['id'] for s in d['subscriptions'] if s['title'] == '$1'][0]")
  service_get "/v1/items?subscription_ids=$feed&limit=50" | json "[i['id'] for i in d['data'] if i['title'] == '$2'][0]"
}

dom='
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, tries = 100) => {
  for (let i = 0; i < tries; i++) { const v = test(); if (v) return v; await sleep(50); }
  return null;
};
const heading = () => { const h = document.querySelector("main h1"); return h ? h.textContent.trim() : null; };
const labelled = (name, scope = document) => scope &&
  [...scope.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") || b.textContent.trim()) === name);
const press = (key) => {
  const target = document.activeElement || document.body;
  for (const type of ["keydown", "keyup"]) {
    target.dispatchEvent(new KeyboardEvent(type, { key, bubbles: true, cancelable: true }));
  }
};
const shown = (text) => document.body.innerText.includes(text);
const banner = () => [...document.querySelectorAll("[role=status]")].map((s) => s.textContent.trim()).find((t) => t.includes("offline")) || null;
const region = () => document.querySelector("section[aria-label=Articles]");
const row = (id) => region() && region().querySelector(`a[data-article-id="${id}"]`);
const go = (path) => { window.next.router.push(path); };
const leadPicture = () => { const img = document.querySelector("article img[width=\"896\"]");
  return !!img && img.getAttribute("src").startsWith("/_image/") && img.complete && img.naturalWidth > 0; };
const menuEntry = async (menu, entry) => {
  const trigger = labelled(menu, document.querySelector("main"));
  if (!trigger) return false;
  trigger.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  const item = await until(() => [...document.querySelectorAll("[role=menuitem]")].find((m) => m.textContent.trim() === entry));
  if (item) item.click();
  return !!item;
};
'

# 1. The service with its demo library, Xvfb, and the program signed in to the demo account.
start_service
for _ in $(seq 600); do
  [ -s "$XDG_DATA_HOME/tarvine-service/demo-session-token" ] && break
  sleep 0.2
done
token=$(cat "$XDG_DATA_HOME/tarvine-service/demo-session-token")
# An episode of the demo show in the playback queue before the program signs in, so that the
# keeper's pass after the sign-in downloads its audio.
for _ in $(seq 600); do
  grep -q "demo podcasts ready" "$out/service.log" && break
  sleep 0.2
done
episode_json=$(service_get "/v1/items?item_type=episode&order_by=oldest&limit=50" |
  json "json.dumps([[i['id'], i['title']] for i in d['data'] if i.get('audio_url')][0])")
episode=$(json "d[0]" <<<"$episode_json")
# The title as a script's string literal.
episode_title=$(json "json.dumps(d[1])" <<<"$episode_json")
curl -fsS -X POST -H "Authorization: Bearer $token" -H "content-type: application/json" \
  -d "{\"item_id\":\"$episode\"}" "$api/v1/playback-queue" >/dev/null
e2e_start_xvfb
: >"$out/tarvine.log"
start_program
page_until 30 true "return location.origin === 'http://localhost:39871' && document.readyState === 'complete';" >/dev/null
page "await window.__TARVINE__.invoke('set_session_token', {token: '$token'}); location.assign('/inbox'); return null;" \
  >/dev/null 2>&1 || true
curl -fsS -X PATCH -H "Authorization: Bearer $token" -H "content-type: application/json" \
  -d '{"read_on_scroll":false,"article_layout":"list","app_layout":"split"}' "$api/v1/user/preferences" >/dev/null

saved=$(item_with_title "Tarvine Field Notes" "One inbox for everything you follow")
spanish=$(item_with_title "Notas del Bucle" "Leer sin prisa")
# The inbox's newest unread articles other than those two: one to mark read offline, one never opened.
mapfile -t others < <(service_get "/v1/items?is_read=unread&limit=24" |
  json "'\n'.join(i['id'] for i in d['data'] if i['id'] not in ('$saved', '$spanish'))")
to_mark=${others[0]}
never=${others[1]}

# 2. Online: what is read is kept.
check "the inbox lists the article to mark read later" true \
  "$(page_until 60 true "return location.pathname === '/inbox' && !!(await until(() => row('$to_mark')));")"
page "$dom go('/articles/$saved'); return null;" >/dev/null
check "an article opens with its lead picture drawn" '["One inbox for everything you follow",true]' \
  "$(page_until 60 '["One inbox for everything you follow",true]' 'return [heading(), leadPicture()];')"
check "S saves it" true "$(page "$dom press('s'); return !!(await until(() => labelled('Unsave')));")"
check "the service has it saved" True "$(service_get "/v1/items/$saved?mark_read=false" | json "d['is_saved']")"
page "$dom go('/articles/$spanish'); return null;" >/dev/null
check "the Spanish article offers \"Translate\"" '["Leer sin prisa",true]' \
  "$(page_until 60 '["Leer sin prisa",true]' "return [heading(), !!labelled('Translate')];")"
# The first translation may outlast the relay's 30 s on a busy machine; asked again, the service
# answers with the one it finished meanwhile.
translated=false
for _ in 1 2 3; do
  page "$dom press('l'); return null;" >/dev/null
  translated=$(page_until 90 true "return !!labelled('Translated from Español') && heading() !== 'Leer sin prisa';")
  [ "$translated" == true ] && break
  page_until 30 true "return !!labelled('Translate');" >/dev/null
done
check "L translates it" true "$translated"
translated_title=$(page "$dom return heading();")
page "$dom go('/saved'); return null;" >/dev/null
check "the saved list shows the saved article" true \
  "$(page_until 60 true "return location.pathname === '/saved' && !!(await until(() => row('$saved')));")"
page "$dom go('/inbox'); return null;" >/dev/null
check "back to the inbox" true "$(page_until 60 true "return !!(await until(() => row('$to_mark')));")"
sleep 1  # the pictures' copies are kept once they have been sent to the page
kept_audio() {
  find "$XDG_CACHE_HOME/io.tarvine.app/offline/files" -type f -name '*.audio' 2>/dev/null | wc -l
}
check "the keeper downloaded the queued episode's audio" 1 \
  "$(for _ in $(seq 600); do [ "$(kept_audio)" == 1 ] && break; sleep 0.2; done; kept_audio)"

# 3. The service stops; the program quits and starts again without it.
e2e_stop "$service"
if port_in_use 39880; then fail "the service still listens after being stopped"; fi
quit_program
start_program
page_until 30 true "return location.origin === 'http://localhost:39871' && document.readyState === 'complete';" >/dev/null
page "location.assign('/inbox'); return null;" >/dev/null 2>&1 || true
check "started without the service, the program opens signed in on the kept inbox" true \
  "$(page_until 60 true "return location.pathname === '/inbox' && !!(await until(() => row('$to_mark')));")"
banner_text=$(page_until 30 true "return /^You.re offline \u2014 showing what was kept at /.test(banner() || '');")
check "a quiet banner says it is offline and when what it shows was kept" true "$banner_text"
pass "(the banner reads: $(page "$dom return banner();"))"
import -window root "$out/offline.png"
pass "screenshot: $out/offline.png"

page "$dom go('/saved'); return null;" >/dev/null
check "the kept saved list shows the saved article" true \
  "$(page_until 30 true "return location.pathname === '/saved' && !!(await until(() => row('$saved')));")"
page "$dom go('/articles/$saved'); return null;" >/dev/null
check "the saved article opens offline with its picture drawn from what was kept" \
  '["One inbox for everything you follow",true,true]' \
  "$(page_until 30 '["One inbox for everything you follow",true,true]' "return [heading(), leadPicture(), !!labelled('Unsave')];")"
page "$dom go('/articles/$spanish'); return null;" >/dev/null
check "the Spanish article opens offline, offering \"Translate\"" '["Leer sin prisa",true]' \
  "$(page_until 30 '["Leer sin prisa",true]' "return [heading(), !!labelled('Translate')];")"
page "$dom press('l'); return null;" >/dev/null
check "L shows the translation asked for earlier" "$translated_title" \
  "$(page_until 30 "$translated_title" "return !!labelled('Translated from Español') && heading();")"
page "$dom go('/articles/$never'); return null;" >/dev/null
check "an article never opened says \"Not available offline\", not an error" true \
  "$(page_until 30 true 'return shown("Not available offline") && !shown("Something went wrong");')"
check "a link to a kept screen opens" true \
  "$(page_until 30 true "const link = document.querySelector('a[href=\"/inbox\"]'); if (link) link.click();
return location.pathname === '/inbox' && !!(await until(() => row('$to_mark')));")"
check "a link to a screen never kept keeps the \"You're offline\" toast" '["/inbox",true]' \
  "$(page "$dom const link = [...document.querySelectorAll('a')].find((a) => a.getAttribute('href')?.startsWith('/automation'));
if (!link) return 'no automation link';
link.click();
return [location.pathname, !!(await until(() => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes(\"You're offline\"))))];")"

# The queued episode plays from the copy kept ahead of time: the page's one media element loads it
# from the shell, and its time advances.
page "$dom go('/podcasts'); return null;" >/dev/null
check "the queued episode starts from Up Next offline" true \
  "$(page_until 30 true "const play = [...document.querySelectorAll('button')].find((b) =>
  b.getAttribute('aria-label') === 'Play ' + $episode_title && !b.disabled);
if (play) play.click();
return !!play;")"
check "it plays from what was kept: enough data, and its time advances" true \
  "$(page_until 30 true "const a = document.querySelector('audio, video');
return !!a && a.currentSrc.includes('/_audio/') && a.readyState === HTMLMediaElement.HAVE_ENOUGH_DATA &&
  !a.paused && a.currentTime > 1;")"
page "document.querySelector('audio, video')?.pause(); return null;" >/dev/null
page "$dom go('/inbox'); return null;" >/dev/null
check "back to the kept inbox" true "$(page_until 30 true "return !!(await until(() => row('$to_mark')));")"

# 4. Marked read offline from the inbox's selection: queued, and shown read.
check "\"Select\" from the list's menu" true "$(page "$dom return await menuEntry('Article actions', 'Select');")"
page "$dom row('$to_mark').click(); return null;" >/dev/null
check "\"Mark as read\" for the chosen article" true "$(page "$dom await sleep(200); return await menuEntry('Article actions', 'Mark as read');")"
check "no failure is shown" false "$(page "$dom await sleep(1000); return shown('Failed');")"
queued=$(python3 - "$XDG_CACHE_HOME/io.tarvine.app/offline/kept.sqlite3" <<'PY'
import sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
print(db.execute("select count(*) from changes").fetchone()[0])
PY
)
check "the mark waits in the program's queue" 1 "$queued"

# 5. The service is back: the health monitor's recovery sends the mark, once.
start_service
check "the health monitor brings the page back online" null \
  "$(page_until 60 null 'return banner();')"
check "the mark reached the service" True \
  "$(for _ in $(seq 100); do
       value=$(service_get "/v1/items/$to_mark?mark_read=false" | json "d['is_read']")
       [ "$value" == True ] && break
       sleep 0.2
     done; echo "$value")"
check "the page heard the change was sent" true \
  "$(page_until 30 true 'return shown("1 change made offline was sent");')"

# 6. Private: the store's directory and files are the user's alone.
modes=$(stat -c '%a %n' "$XDG_CACHE_HOME/io.tarvine.app/offline" "$XDG_CACHE_HOME/io.tarvine.app/offline/"* \
  "$XDG_CACHE_HOME/io.tarvine.app/offline/files/"* |
  awk '{print $1}' | sort -u | paste -sd' ')
check "the store's directories are 700 and its files (kept audio too) 600" "600 700" "$modes"

quit_program
e2e_finish
