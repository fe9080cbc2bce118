# shellcheck shell=bash
# The reading journey inside the real program, sourced by web-session.sh once the page is signed in
# to the demo account and online. It needs that script's helpers (page, page_until, native_until,
# badge, start_service), its variables (api, token, service, work, out) and the loopback proxy it
# hands the program, which logs every address the web view tries to load outside loopback.
#
# A feed's second page by scrolling, with read on scroll lowering the list's count, the sidebar's
# and the tray badge the program shows; an article in the split pane and on its own route, J and K
# in both; S, N (800 characters kept, 801 refused) and T with a new tag, each checked in the
# service; "Mark all as read" taken back when the program cannot reach the service, then done; the
# hostile article and newsletter issue inert; a Spanish article translated and back; the demo
# library's pictures drawn. The first check that fails ends the script, naming its step.

step() { echo "# $*"; }
# A check the rest of the journey builds on: on failure it stops here.
check() {  # description expected actual
  expect_eq "$@"
  if [ "$2" != "$3" ]; then
    echo "the reading journey stopped at: $1"
    e2e_finish
  fi
}

service_get() { curl -fsS -H "Authorization: Bearer $token" "$api$1"; }
service_patch() {  # path json
  curl -fsS -X PATCH -H "Authorization: Bearer $token" -H "content-type: application/json" \
    -d "$2" "$api$1" >/dev/null
}
# Prints a Python expression over the JSON on standard input, bound to `d`.
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
subscription_id() { service_get /v1/sidebar | json "[s['id'] for s in d['subscriptions'] if s['title'] == '$1'][0]"; }
feed_unread() { service_get /v1/sidebar | json "[s['unread_count'] for s in d['subscriptions'] if s['id'] == '$1'][0]"; }
total_unread() { service_get /v1/sidebar | json "d['total_unread']"; }
item_field() { service_get "/v1/items/$1" | json "json.dumps(d['$2'], separators=(',', ':'))"; }
# The feed's articles newest first, one "id<TAB>title" line each, as the list orders them.
feed_items() {  # subscription id, count
  service_get "/v1/items?subscription_ids=$1&item_type=article&limit=$2" |
    json "'\n'.join(i['id'] + '\t' + (i['title'] or '') for i in d['data'])"
}
js_string() { python3 -c 'import json,sys; print(json.dumps(sys.argv[1], ensure_ascii=False))' "$1"; }

# Page helpers for the reader and the lists, added to the session script's own. Keys are sent as the
# browser sends them, press then release, to the focused element (the reader acts on release).
reading_dom="$dom"'
const region = () => document.querySelector("section[aria-label=Articles]");
const row = (id) => region() && region().querySelector(`a[data-article-id="${id}"]`);
const heading = (scope = document) => { const h = scope && scope.querySelector("h1"); return h ? h.textContent.trim() : null; };
const pane = () => document.querySelector("[data-reader=pane]");
const dialog = (title) => [...document.querySelectorAll("[role=dialog]")].find((d) => d.textContent.includes(title));
const labelled = (name, scope = document) => scope &&
  [...scope.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") || b.textContent.trim()) === name);
const press = (key) => {
  const target = document.activeElement || document.body;
  for (const type of ["keydown", "keyup"]) {
    target.dispatchEvent(new KeyboardEvent(type, { key, bubbles: true, cancelable: true }));
  }
};
const shown = (text) => document.body.innerText.includes(text);
const sidebar = () => document.querySelector("[aria-labelledby=sidebar-feeds-heading]");
const expand = (folder) => { const button = labelled(`Expand ${folder}`, sidebar()); if (button) button.click(); };
const sidebarCount = (id) => {
  const link = sidebar() && sidebar().querySelector(`a[href^="/feeds/${id}"]`);
  if (!link) return "no row";
  const count = link.querySelector(".tabular-nums");
  return count ? count.textContent.trim() : "no count";
};
const headerCount = () => {
  const line = [...document.querySelectorAll("main p, main span, main div")].find((e) => / unread$/.test(e.textContent.trim()) && e.children.length === 0);
  return line ? line.textContent.trim() : null;
};
const go = (path) => { window.next.router.push(path); };
// Only the rows in view exist: scrolls down from the top until the row of the article does.
const reveal = async (id) => {
  region().scrollTo(0, 0);
  for (let i = 0; i < 40; i++) {
    const found = await until(() => row(id), 4);
    if (found) return found;
    region().scrollBy(0, region().clientHeight / 2);
  }
  return null;
};
'
# Runs a page script with the helpers.
on_page() { page "$reading_dom $1"; }
on_page_until() { page_until "$1" "$2" "$reading_dom $3"; }

# 8. The reading journey.
step "reading: a feed scrolled to its second page, read on scroll"
service_patch /v1/user/preferences '{"read_on_scroll":true,"article_layout":"list","app_layout":"split"}'
digest=$(subscription_id "Tarvine Daily Digest")
mapfile -t digest_items < <(feed_items "$digest" 48)
item_id() { printf '%s\n' "${digest_items[$1]}" | cut -f1; }
item_title() { printf '%s\n' "${digest_items[$1]}" | cut -f2; }
digest_unread=$(feed_unread "$digest")
total=$(total_unread)
check "the demo digest has two pages of unread articles" "80 48" "$digest_unread ${#digest_items[@]}"
# A new document, so that the page reads the preferences just set.
page "location.assign('/feeds/$digest'); return null;" >/dev/null 2>&1 || true
check "the feed's list shows its title and newest article" "[\"Tarvine Daily Digest\",true]" \
  "$(on_page_until 60 "[\"Tarvine Daily Digest\",true]" "return [heading(document.querySelector('main')), !!row('$(item_id 0)')];")"
check "the list's header counts the feed's unread articles" "\"$digest_unread unread\"" \
  "$(on_page_until 20 "\"$digest_unread unread\"" 'return headerCount();')"
check "the sidebar row counts them too" "\"$digest_unread unread\"" \
  "$(on_page_until 20 "\"$digest_unread unread\"" "expand('News'); return sidebarCount('$digest');")"
check "the program's tray badge shows the service's total of $total" "$total" "$(native_until "$total" badge)"
check "the list's pictures come through the program's image relay and are drawn" true \
  "$(on_page_until 30 true 'return [...region().querySelectorAll("img")].some((img) => img.complete && img.naturalWidth > 0 && img.getAttribute("src").startsWith("/"));')"

second_page=$(item_id 24)
check "scrolling to the end loads the second page" true "$(on_page "
for (let i = 0; i < 60; i++) {
  region().scrollTo(0, region().scrollHeight);
  if (await until(() => row('$second_page'), 10)) return true;
}
return false;")"
read_count=$((digest_unread - 24))
check "read on scroll: the header counts the first page read" "\"$read_count unread\"" \
  "$(on_page_until 20 "\"$read_count unread\"" 'return headerCount();')"
check "read on scroll: the sidebar row too" "\"$read_count unread\"" \
  "$(on_page_until 20 "\"$read_count unread\"" "return sidebarCount('$digest');")"
check "read on scroll: set_badge reached the program with the total less 24" "$((total - 24))" \
  "$(native_until "$((total - 24))" badge)"
check "read on scroll: the service marked exactly the first page read" "$read_count" "$(feed_unread "$digest")"

step "reading: the split pane, J and K"
check "choosing an article shows it in the pane beside the list" "[\"$(item_title 1)\",\"/feeds/$digest\"]" \
  "$(on_page_until 20 "[\"$(item_title 1)\",\"/feeds/$digest\"]" "(await reveal('$(item_id 1)')).click(); await until(pane); return [heading(pane()), location.pathname];")"
check "J shows the next article in the pane" "\"$(item_title 2)\"" \
  "$(on_page_until 20 "\"$(item_title 2)\"" "press('j'); return await until(() => heading(pane()) === $(js_string "$(item_title 2)") && heading(pane()), 40);")"
check "K shows the previous one again" "\"$(item_title 1)\"" \
  "$(on_page_until 20 "\"$(item_title 1)\"" "press('k'); return await until(() => heading(pane()) === $(js_string "$(item_title 1)") && heading(pane()), 40);")"
check "Escape closes the pane" true "$(on_page "press('Escape'); return !!(await until(() => !pane()));")"

step "reading: an article on its own route, J and K"
service_patch /v1/user/preferences '{"app_layout":"focus"}'
page "location.assign('/feeds/$digest'); return null;" >/dev/null 2>&1 || true
article_path() { echo "/articles/$(item_id "$1")"; }
check "in the focus layout the article opens on its own route" "[\"$(article_path 3)\",\"?surface=list\",\"$(item_title 3)\"]" \
  "$(on_page_until 60 "[\"$(article_path 3)\",\"?surface=list\",\"$(item_title 3)\"]" "
if (location.pathname.startsWith('/feeds/') && await until(region)) { const link = await reveal('$(item_id 3)'); if (link) link.click(); }
await until(() => location.pathname.startsWith('/articles/') && heading(), 100);
return [location.pathname, location.search, heading()];")"
check "J goes to the next article's route" "[\"$(article_path 4)\",\"$(item_title 4)\"]" \
  "$(on_page_until 20 "[\"$(article_path 4)\",\"$(item_title 4)\"]" "press('j');
await until(() => heading() === $(js_string "$(item_title 4)"), 100); return [location.pathname, heading()];")"
check "K goes back" "[\"$(article_path 3)\",\"$(item_title 3)\"]" \
  "$(on_page_until 20 "[\"$(article_path 3)\",\"$(item_title 3)\"]" "press('k');
await until(() => heading() === $(js_string "$(item_title 3)"), 100); return [location.pathname, heading()];")"

step "reading: save, notes and tags on the reader"
notes_feed=$(subscription_id "Tarvine Field Notes")
inbox_article=$(service_get "/v1/items?subscription_ids=$notes_feed&limit=50" |
  json "[i['id'] for i in d['data'] if i['title'] == 'One inbox for everything you follow'][0]")
on_page "go('/articles/$inbox_article'); return null;" >/dev/null
check "the article's route shows it, titled in the window" \
  '["One inbox for everything you follow","One inbox for everything you follow | Tarvine"]' \
  "$(on_page_until 30 '["One inbox for everything you follow","One inbox for everything you follow | Tarvine"]' 'return [heading(), document.title];')"
check "its lead picture comes through the program's image relay and is drawn" true \
  "$(on_page_until 30 true 'const img = document.querySelector("article img[width=\"896\"]");
return !!img && img.getAttribute("src").startsWith("/") && img.complete && img.naturalWidth > 0;')"
check "S saves the article: the reader offers \"Unsave\"" true \
  "$(on_page "press('s'); return !!(await until(() => labelled('Unsave')));")"
check "the service keeps it saved" true "$(native_until true item_field "$inbox_article" is_saved)"
check "S again unsaves it" true "$(on_page "press('s'); return !!(await until(() => labelled('Save')));")"
check "the service keeps it unsaved" false "$(native_until false item_field "$inbox_article" is_saved)"

notes_state='const d = dialog("Article Notes"); const save = d && [...d.querySelectorAll("button[type=submit]")][0];
return d && [shown("Notes must be 800 characters or less"), (d.querySelector("#notes-count") || d).textContent.match(/\d+ \/ 800/)?.[0], !!save && save.disabled];'
on_page "press('n'); await until(() => dialog('Article Notes')); return null;" >/dev/null
check "N opens the notes; 801 characters are refused" '[true,"801 / 800",true]' \
  "$(on_page "fill(dialog('Article Notes').querySelector('textarea'), 'x'.repeat(801)); await sleep(100); $notes_state")"
check "800 characters are accepted" '[false,"800 / 800",false]' \
  "$(on_page "fill(dialog('Article Notes').querySelector('textarea'), 'y'.repeat(800)); await sleep(100); $notes_state")"
on_page "dialog('Article Notes').querySelector('button[type=submit]').click(); return null;" >/dev/null
check "the notes dialog closes on Save" true "$(on_page_until 20 true "return !dialog('Article Notes');")"
check "the service keeps the 800 characters" "\"$(printf 'y%.0s' $(seq 800))\"" \
  "$(native_until "\"$(printf 'y%.0s' $(seq 800))\"" item_field "$inbox_article" notes)"

on_page "press('t'); await until(() => dialog('Manage Tags')); fill(dialog('Manage Tags').querySelector('input[aria-label=\"Search tags\"]'), 'Shell reading'); return null;" >/dev/null
check "T opens the tags; a new name is offered for creation" true \
  "$(on_page "const create = await until(() => labelled('Create \"Shell reading\"', dialog('Manage Tags'))); if (create) create.click(); return !!create;")"
on_page "(await until(() => labelled('Save', dialog('Manage Tags')))).click(); return null;" >/dev/null
check "Save closes the tags dialog and shows the tag on the article" true \
  "$(on_page_until 20 true "return !dialog('Manage Tags') && [...document.querySelectorAll('[aria-label=Tags] a')].some((a) => a.textContent.trim() === 'Shell reading');")"
check "the service created the tag and gave it to the article" '["Shell reading"]' \
  "$(service_get "/v1/items/$inbox_article" | json "json.dumps([t['name'] for t in d['tags']])")"

step "reading: mark all as read, taken back when the service cannot be reached"
gazette=$(subscription_id "The Loopback Gazette")
gazette_unread=$(feed_unread "$gazette")
total=$(total_unread)
on_page "go('/feeds/$gazette'); return null;" >/dev/null
check "the feed's list counts its unread articles" "\"$gazette_unread unread\"" \
  "$(on_page_until 30 "\"$gazette_unread unread\"" 'return headerCount();')"
check "so does its sidebar row" "\"$gazette_unread unread\"" \
  "$(on_page_until 20 "\"$gazette_unread unread\"" "expand('News'); return sidebarCount('$gazette');")"
check "and the badge the service's total" "$total" "$(native_until "$total" badge)"
mark_all_read="const trigger = labelled('Article actions', document.querySelector('main'));
trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
const entry = await until(() => [...document.querySelectorAll('[role=menuitem]')].find((m) => m.textContent.trim() === 'Mark all as read'));
if (entry) entry.click();
return !!entry;"
e2e_stop "$service"
check "with the service stopped, \"Mark all as read\" is chosen from the list's menu" true "$(on_page "$mark_all_read")"
check "the failure is named" true "$(on_page_until 30 true 'return shown("Failed to mark articles as read");')"
check "the list's count is taken back" "\"$gazette_unread unread\"" \
  "$(on_page_until 20 "\"$gazette_unread unread\"" 'return headerCount();')"
check "the sidebar row's count is taken back" "\"$gazette_unread unread\"" \
  "$(on_page_until 20 "\"$gazette_unread unread\"" "return sidebarCount('$gazette');")"
check "the badge is taken back" "$total" "$(native_until "$total" badge)"
start_service
check "the health monitor brings the page back online" false \
  "$(page_until 30 false "return document.body.innerText.includes(\"You're offline\");")"
check "the service still counts the feed unread" "$gazette_unread" "$(feed_unread "$gazette")"
check "\"Mark all as read\" again, with the service back" true "$(on_page "$mark_all_read")"
check "it goes through" true "$(on_page_until 30 true 'return shown("Marked all as read");')"
check "the list's count drops to 0" '"0 unread"' "$(on_page_until 20 '"0 unread"' 'return headerCount();')"
check "the sidebar row shows no count" '"no count"' "$(on_page_until 20 '"no count"' "return sidebarCount('$gazette');")"
check "the badge drops by the feed's count" "$((total - gazette_unread))" \
  "$(native_until "$((total - gazette_unread))" badge)"
check "the service marked them read" 0 "$(feed_unread "$gazette")"

step "reading: hostile HTML in an article and in a newsletter issue stays inert"
# Any dialog the page's own world opened would be recorded here; the documents stay the same
# from now on (in-page navigation), so the record stays too.
on_page "window.__e2eDialogs = [];
for (const name of ['alert', 'confirm', 'prompt', 'print']) window[name] = () => { window.__e2eDialogs.push(name); };
return null;" >/dev/null
inert='return [location.href, window.__pwned === undefined, window.__e2eDialogs.length];'
sampler=$(service_get "/v1/items?subscription_ids=$notes_feed&limit=50" |
  json "[i['id'] for i in d['data'] if i['title'] == 'Hostile HTML sampler'][0]")
: >"$work/proxy.log"
on_page "go('/articles/$sampler'); return null;" >/dev/null
check "the hostile article shows its harmless text" true \
  "$(on_page_until 30 true 'const body = document.querySelector("[data-remote-content]"); return !!body && body.textContent.includes("inline style beacon");')"
check "no link of it leads into the program or runs script" 0 \
  "$(on_page "return document.querySelectorAll('[data-remote-content] a[href^=\"tarvine:\"], [data-remote-content] a[href^=\"javascript:\"], [data-remote-content] a[href^=\"/\"]').length;")"
sleep 1
check "nothing of it ran, opened a dialog or navigated" "[\"http://localhost:39871/articles/$sampler\",true,0]" "$(on_page "$inert")"

quiet=$(subscription_id "The Quiet Inbox")
issue=$(service_get "/v1/items?subscription_ids=$quiet&limit=50" |
  json "[i['id'] for i in d['data'] if i['title'] == 'Issue #4: Hostile HTML sampler'][0]")
on_page "go('/articles/$issue'); return null;" >/dev/null
check "the hostile newsletter issue is shown in a frame that may run no script" \
  '"allow-popups allow-popups-to-escape-sandbox"' \
  "$(on_page_until 30 '"allow-popups allow-popups-to-escape-sandbox"' 'const frame = document.querySelector("iframe[title^=\"Newsletter issue\"]"); return frame && frame.getAttribute("sandbox");')"
sleep 1
check "nothing of it ran, opened a dialog or navigated" "[\"http://localhost:39871/articles/$issue\",true,0]" "$(on_page "$inert")"
check "the window still shows the page's own address" "http://localhost:39871/articles/$issue" \
  "$(state | sed -E "s/^\(.*, '(.*)'\)$/\1/")"
# What markup can make the page load (pictures, style sheets, frames; not its own script's
# requests) comes from its own origin, the relayed pictures among it. The frame's loads are not in
# the page's timeline, but none of them may leave loopback past the proxy.
check "the page loaded no markup resource from another origin" "[]" \
  "$(on_page "return [...new Set(performance.getEntriesByType('resource').filter((e) => !['fetch', 'xmlhttprequest', 'beacon'].includes(e.initiatorType)).map((e) => new URL(e.name).origin))].filter((o) => o !== location.origin);")"
check "the web view loaded nothing from outside loopback" "" "$(sort -u "$work/proxy.log")"

step "reading: a Spanish article translated"
notas=$(subscription_id "Notas del Bucle")
spanish=$(service_get "/v1/items?subscription_ids=$notas&limit=50" |
  json "[i['id'] for i in d['data'] if i['title'] == 'Leer sin prisa'][0]")
on_page "go('/articles/$spanish'); return null;" >/dev/null
check "the Spanish article offers \"Translate\"" '["Leer sin prisa",true]' \
  "$(on_page_until 30 '["Leer sin prisa",true]' "return [heading(), !!labelled('Translate')];")"
on_page "press('l'); return null;" >/dev/null
check "L translates it" true "$(on_page_until 90 true "return !!labelled('Translated from Español');")"
check "the title is translated" true "$(on_page "return heading() !== 'Leer sin prisa' && !!heading();")"
check "L again shows the original" '"Leer sin prisa"' \
  "$(on_page_until 20 '"Leer sin prisa"' "press('l'); await sleep(300); return heading();")"
