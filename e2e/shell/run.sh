#!/usr/bin/env bash
# End-to-end test of the real desktop program under Xvfb with a private session bus.
#
#   e2e/shell/run.sh <build>/shell/tarvine
#
# Uses tarvine and, next to it, tarvine-e2e (the same program with a test-only control object on
# the session bus). Shows: no display fails with the windowing message; the program starts,
# binds the loopback port and loads its page; a command invoked from the page answers; an
# iframe of an allowed embed host cannot reach any command, and a denied host is never loaded;
# the page's introduction notification and a notification the page creates reach the desktop's
# notification service; remote HTML and SVG relayed under the program's origin get no bridge
# and reach no command, not even through a message sent from the bridge's own script world;
# close hides the window and the process lives on; a second launch with one "tarvine:" link
# exits 0 and the page receives "deep-link://new-url"; the tray's "Show Window" brings the
# window back; "Quit" ends the hidden program with 0 and the window state is saved. A
# screenshot of the window is left in $TARVINE_E2E_OUT (default: a fresh temporary directory).
#
# Port 39871 is fixed in the program: nothing else may use it while this runs. Every file the
# program writes goes to private XDG directories; every process started here is stopped by pid.
set -euo pipefail

tarvine=$(realpath "${1:?usage: e2e/shell/run.sh <path to tarvine>}")
tarvine_e2e="$(dirname "$tarvine")/tarvine-e2e"
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=lib.sh
. "$here/lib.sh"
e2e_enter_session "$0" "$@"
e2e_private_dirs tarvine-e2e

if port_in_use; then
  echo "port 39871 is in use; stop whatever holds it before running this test" >&2
  exit 1
fi

# 1. Without a display the program stops at once with the windowing layer's message.
set +e
no_display=$(env -u DISPLAY "$tarvine" 2>&1)
status=$?
set -e
if [ $status -ne 0 ] && [[ $no_display == *"Failed to initialize gtk backend!"* ]]; then
  pass "no display: exit $status with \"Failed to initialize gtk backend!\""
else
  fail "no display: exit $status, output [$no_display]"
fi

# 2. Xvfb on a free display, and the loopback proxy standing in for the embed hosts.
e2e_start_xvfb

python3 "$here/proxy.py" "$work/proxy.port" "$work/proxy.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/proxy.port" ] && break; sleep 0.1; done
touch "$work/proxy.log"

# A desktop notification service on the private bus, which records every notification.
/usr/bin/python3 -m dbusmock --session -t notification_daemon -l "$work/notify.log" \
  >"$work/dbusmock.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  gdbus introspect --session --dest org.freedesktop.Notifications \
    --object-path /org/freedesktop/Notifications >/dev/null 2>&1 && break
  sleep 0.1
done

# 3. The first instance, with a window state left by an earlier run to restore.
mkdir -p "$XDG_CONFIG_HOME/io.tarvine.app"
echo '{"main":{"x":40,"y":30,"width":1200,"height":800,"maximized":false}}' \
  > "$XDG_CONFIG_HOME/io.tarvine.app/.window-state.json"
TARVINE_E2E_PROXY="http://127.0.0.1:$(cat "$work/proxy.port")" "$tarvine_e2e" \
  >"$out/tarvine.log" 2>&1 &
app=$!
pids+=($app)

e2e_wait_for_program "$app"

# The view shows about:blank until the first load commits; ask again until the page is there.
for _ in $(seq 100); do
  loaded=$(page "return [location.origin, document.readyState, /Tarvine$/.test(document.title), !!window.__TARVINE__, navigator.userAgent, innerWidth, innerHeight];" 2>&1 || true)
  [[ $loaded == '["http://localhost:39871","complete",true'* ]] && break
  sleep 0.1
done
expect_eq "the start page loaded with the bridge, the user agent and the restored window size" \
  '["http://localhost:39871","complete",true,true,"Tarvine/0.17.1 (Linux)",1200,800]' "$loaded"

answers=$(page "const t = window.__TARVINE__; return [await t.invoke('get_stored_theme'), await t.invoke('set_badge', {count: 1500}), await t.invoke('set_badge', {count: 3.5}).catch(e => e), await t.invoke('launch_rockets').catch(e => e), await t.app.getVersion(), t.os.platform()];")
expect_eq "commands invoked from the page answer" \
  '["system",null,"invalid args `count` for command `set_badge`: invalid type: floating point `3.5`, expected i32","Command launch_rockets not allowed by ACL","0.17.1","linux"]' \
  "$answers"
# The page sets the badge itself too (from its unread count), so look right after the call.
expect_eq "set_badge put 1.5K on the tray" "'1.5K'" "$(state | cut -d, -f2 | tr -d ' ')"

# 4. Embedded frames: an allowed embed host loads but reaches nothing; a denied host never loads.
probe=$(page "return await new Promise((resolve) => {
  addEventListener('message', (e) => { if (e.data && e.data.probe) resolve(e.data); });
  for (const src of ['http://player.vimeo.com/e2e-embed', 'http://blocked.example/e2e-embed']) {
    const frame = document.createElement('iframe'); frame.src = src; document.body.appendChild(frame);
  }
  setTimeout(() => resolve('no report from the embedded frame'), 20000);
});")
expect_eq "an embed-host iframe finds no bridge and cannot reach the page's" \
  '{"probe":true,"origin":"http://player.vimeo.com","api":"undefined","internals":"undefined","channel":"absent","post":"blocked","parentApi":"blocked","parentEvent":"blocked"}' \
  "$probe"
sleep 1
if [[ $(state) == *"'777'"* ]]; then
  fail "the embedded frame set the badge"
else
  pass "the iframe's attempts changed nothing"
fi
if grep -q "blocked.example" "$work/proxy.log"; then
  fail "the navigation guard let http://blocked.example through"
else
  pass "the navigation guard kept http://blocked.example from loading"
fi
import -window root "$out/tarvine-window.png"
pass "screenshot: $out/tarvine-window.png"

# 5. An embed host as the top document gets no bridge either.
hook Eval "location.href = 'http://player.vimeo.com/e2e-top'; return null;" >/dev/null 2>&1 || true
for _ in $(seq 100); do [[ $(state) == *player.vimeo.com* ]] && break; sleep 0.1; done
top=$(page "for (let i = 0; i < 100 && document.readyState !== 'complete'; i++) await new Promise(r => setTimeout(r, 50)); return [location.origin, typeof window.__TARVINE__];")
expect_eq "no bridge in an embed host shown as the top document" '["http://player.vimeo.com","undefined"]' "$top"
hook Eval "location.href = 'http://localhost:39871/'; return null;" >/dev/null 2>&1 || true
for _ in $(seq 100); do [[ $(state) == *"localhost:39871"* ]] && break; sleep 0.1; done
back=$(page "for (let i = 0; i < 200 && !(document.readyState === 'complete' && window.__TARVINE__); i++) await new Promise(r => setTimeout(r, 50)); return await window.__TARVINE__.invoke('get_stored_theme');")
expect_eq "back on the program's page the bridge answers again" '"system"' "$back"

# 6. Notifications: the page's first-run introduction went out on its own (the web view alone
#    would have denied the permission), and a notification the page creates is shown.
notified() {  # text: waits a while for a Notify call carrying it
  for _ in $(seq 100); do grep -q "$1" "$work/notify.log" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
if notified '"Tarvine" "Notifications are enabled"'; then
  pass "the page's introduction showed \"Notifications are enabled\""
else
  fail "no introduction notification: $(cat "$work/notify.log" 2>/dev/null)"
fi
permission=$(page "const before = Notification.permission; const asked = await Notification.requestPermission(); new Notification('e2e title', {body: 'e2e body'}); return [before, asked, await window.__TARVINE__.notification.isPermissionGranted()];")
expect_eq "the page's Notification answers from the shell's permission" '["granted","granted",true]' "$permission"
if notified '"e2e title" "e2e body"'; then
  pass "new Notification() in the page reached the notification service"
else
  fail "the page's notification was not shown: $(cat "$work/notify.log" 2>/dev/null)"
fi

# 7. Remote content the relays pass on under the program's origin never reaches the bridge. The
#    link-preview relay fetches from the web origin (a stand-in on its port serving HTML and
#    SVG); the image relay refuses loopback and leaves an empty document at its path. Each
#    either runs no script at all (the relay's sandbox) or finds no bridge and has a message
#    sent from the bridge's own script world refused; nothing it runs can set the badge.
if port_in_use 39880; then
  fail "port 39880 is in use: no stand-in for the web origin"
fi
python3 "$here/proxy.py" "$work/origin.port" "$work/origin.log" 39880 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/origin.port" ] && break; sleep 0.1; done
touch "$work/origin.log"
forged="const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.tarvine) return 'no channel';
  const call = {cmd: 'get_stored_theme', args: {}, origin: 'http://localhost:39871', address: 'http://localhost:39871/'};
  return JSON.parse(await handlers.tarvine.postMessage(JSON.stringify(call)));"
expect_eq "on the program's page a message from the bridge's world answers" '{"ok":"system"}' \
  "$(page_in_world tarvine-bridge "$forged" 2>&1)"
image_key=$(printf 'http://127.0.0.1:1/relayed-html' | base64 -w0 | tr '+/' '-_' | tr -d '=')
for address in http://localhost:39871/unfurl/relayed-html http://localhost:39871/unfurl/relayed-svg \
  "http://localhost:39871/_image/$image_key"; do
  hook Load "$address" >/dev/null
  for _ in $(seq 100); do [[ $(state) == *"'$address')" ]] && break; sleep 0.1; done
  # A document the relay serves sandboxed runs no script at all, not even the test's own.
  seen=$(page "for (let i = 0; i < 100 && document.readyState !== 'complete'; i++) await new Promise(r => setTimeout(r, 50)); await new Promise(r => setTimeout(r, 500)); return [location.href, typeof window.__TARVINE__, typeof window.__TARVINE_INTERNALS__];" 2>&1 || true)
  if [[ $seen == *E2E.ScriptError* && $(state) == *"'$address')" ]]; then
    pass "the relayed document $address runs no script"
  else
    expect_eq "no bridge in the relayed document $address" "[\"$address\",\"undefined\",\"undefined\"]" "$seen"
  fi
  refused=$(page_in_world tarvine-bridge "$forged" 2>&1 || true)
  if [[ $refused == *E2E.ScriptError* && $(state) == *"'$address')" ]]; then
    pass "no script of the bridge's world runs in $address"
  else
    expect_eq "a message from the bridge's world in $address is refused" \
      '{"error":"Command get_stored_theme not allowed by ACL"}' "$refused"
  fi
  if [[ $(state) == *"'778'"* ]]; then
    fail "the relayed document $address set the badge"
  else
    pass "the relayed document $address changed nothing"
  fi
done
# The bridge's own defence, without the relay's sandbox: the same HTML and SVG as documents at
# relay addresses, loaded with no headers at all, so that their scripts run.
for relayed in "relayed.html text/html http://localhost:39871/_image/aHR0cHM6Ly9ldmlsLmV4YW1wbGUv" \
  "relayed.svg image/svg+xml http://localhost:39871/unfurl/https%3A%2F%2Fevil.example%2F"; do
  read -r fixture type address <<<"$relayed"
  hook LoadBytes "$(cat "$here/fixtures/$fixture")" "$type" "$address" >/dev/null
  for _ in $(seq 100); do [[ $(state) == *"'$address')" ]] && break; sleep 0.1; done
  seen=$(page "for (let i = 0; i < 100 && document.readyState !== 'complete'; i++) await new Promise(r => setTimeout(r, 50)); await new Promise(r => setTimeout(r, 500)); return [location.href, typeof window.__TARVINE__, typeof window.__TARVINE_INTERNALS__];" 2>&1 || true)
  expect_eq "no bridge in unsandboxed $fixture at $address" "[\"$address\",\"undefined\",\"undefined\"]" "$seen"
  expect_eq "a message from the bridge's world in unsandboxed $fixture is refused" \
    '{"error":"Command get_stored_theme not allowed by ACL"}' "$(page_in_world tarvine-bridge "$forged" 2>&1 || true)"
  if [[ $(state) == *"'778'"* ]]; then
    fail "unsandboxed $fixture at a relay address set the badge"
  else
    pass "unsandboxed $fixture at a relay address changed nothing"
  fi
done
if grep -q "/unfurl/relayed-svg" "$work/origin.log"; then
  pass "the preview relay passed on the web origin's HTML and SVG"
else
  fail "the web origin's stand-in saw no preview request"
fi
hook Load "http://localhost:39871/" >/dev/null
for _ in $(seq 100); do [[ $(state) == *"'http://localhost:39871/')" ]] && break; sleep 0.1; done
back=$(page "for (let i = 0; i < 200 && !(document.readyState === 'complete' && window.__TARVINE__); i++) await new Promise(r => setTimeout(r, 50)); return await window.__TARVINE__.invoke('get_stored_theme');")
expect_eq "back on the program's page after the relayed documents" '"system"' "$back"
# Framed by the program's page, relayed HTML would share the page's origin and so its bridge; the
# relay's sandbox gives it an origin of its own and no script.
framed=$(page "const frame = document.createElement('iframe'); frame.src = '/unfurl/relayed-html-framed';
  await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); setTimeout(resolve, 5000); });
  await new Promise(r => setTimeout(r, 500));
  let reach; try { reach = typeof frame.contentWindow.document; } catch (e) { reach = 'blocked'; }
  return reach;")
expect_eq "the page cannot reach into a framed relayed document" '"blocked"' "$framed"
if [[ $(state) == *"'778'"* ]]; then
  fail "a framed relayed document set the badge"
else
  pass "a framed relayed document changed nothing"
fi

# 8. Close hides; the process lives.
page "window.__e2eLinks = []; await window.__TARVINE__.deepLink.onOpenUrl((urls) => window.__e2eLinks.push(urls)); return true;" >/dev/null
hook Close >/dev/null
sleep 0.5
if kill -0 "$app" 2>/dev/null && [[ $(state) == "(false,"* ]]; then
  pass "closing the window hides it and the program runs on"
else
  fail "after close: $(state 2>&1)"
fi

# 9. A second launch with one link hands over and exits 0; the page hears the link.
set +e
# A link the pages leave alone: a sign-in link would make the page sign in and reload.
"$tarvine" "tarvine://e2e/hand-over" >"$out/second.log" 2>&1
second=$?
set -e
expect_eq "the second launch exits 0" 0 "$second"
links=$(page "for (let i = 0; i < 100 && window.__e2eLinks.length === 0; i++) await new Promise(r => setTimeout(r, 50)); return [window.__e2eLinks, await window.__TARVINE__.deepLink.getCurrent()];")
expect_eq "the page received deep-link://new-url and the current link" \
  '[[["tarvine://e2e/hand-over"]],["tarvine://e2e/hand-over"]]' "$links"
expect_eq "the second launch brought the window to the front" "(true" "$(state | cut -d, -f1)"

# 10. Two arguments forward nothing but still show the window.
hook Close >/dev/null
"$tarvine" "tarvine://a" "tarvine://b" >/dev/null 2>&1 || fail "second launch with two links"
sleep 0.5
expect_eq "two arguments forward no link" '[["tarvine://e2e/hand-over"]]' \
  "$(page 'return window.__e2eLinks;')"
expect_eq "and the window comes to the front" "(true" "$(state | cut -d, -f1)"

# 11. Hide, bring back through the tray, hide again and quit through the tray.
hook Close >/dev/null
hook TrayItem "Show Window" >/dev/null
sleep 0.3
expect_eq "the tray's Show Window brings the window back" "(true" "$(state | cut -d, -f1)"
hook Close >/dev/null
sleep 0.3
hook TrayItem "Quit" >/dev/null || true
set +e
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app"
quit_status=$?
set -e
expect_eq "Quit ends the hidden program with 0" 0 "$quit_status"

state_file="$XDG_CONFIG_HOME/io.tarvine.app/.window-state.json"
if python3 -c 'import json,sys; m=json.load(open(sys.argv[1]))["main"]; assert (m["width"], m["height"]) == (1200, 800)' "$state_file" 2>/dev/null; then
  pass "the window state was saved: $(cat "$state_file")"
else
  fail "no window state in $state_file"
fi
entry="$XDG_DATA_HOME/applications/tarvine-e2e-handler.desktop"
if grep -q '^MimeType=x-scheme-handler/tarvine;$' "$entry" 2>/dev/null; then
  pass "the URL scheme was registered in $entry"
else
  fail "no scheme handler entry at $entry"
fi

e2e_finish
