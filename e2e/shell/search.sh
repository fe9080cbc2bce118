# shellcheck shell=bash
# Search inside the real program, sourced by web-session.sh after reading.sh, with that script's
# helpers (on_page, on_page_until, check, service_get, json, js_string, step). Ctrl+K opens the
# command palette in WebKit; a word of an article's body finds it there, in the service's order,
# and Enter opens it; /search finds it too and marks the word. The first check that fails ends the
# script, naming its step.

search_word="schedules"
search_title="One inbox for everything you follow"
# What the service answers for the word: the palette ("All", up to 10 articles) must list the same
# articles in the same order.
search_expected=$(service_get "/v1/search/articles?q=$search_word&limit=10" |
  json "json.dumps([i['title'] for i in d['data']], ensure_ascii=False, separators=(',', ':'))")
search_first_id=$(service_get "/v1/search/articles?q=$search_word&limit=1" | json "d['data'][0]['id']")
search_dom='
const palette = () => dialog("Command Palette");
const options = () => [...(palette() || document).querySelectorAll("[role=option]")];
const key = (target, init) => target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
'

step "search: Ctrl+K opens the command palette and finds an article by a word of its body"
check "the service finds the demo article by its body word" true \
  "$(printf '%s' "$search_expected" | json "json.dumps('$search_title' in d)")"
on_page "go('/search'); return null;" >/dev/null
check "/search is shown, its field focused" '["Search",true]' \
  "$(on_page_until 30 '["Search",true]' 'return [heading(document.querySelector("main")), document.activeElement?.placeholder === "Start typing to search..."];')"
check "Ctrl+K opens the palette with its field focused" true \
  "$(on_page "$search_dom key(document.activeElement, { key: 'k', ctrlKey: true });
return !!(await until(() => palette() && document.activeElement?.getAttribute('role') === 'combobox'));")"
check "Ctrl+K again closes it" true \
  "$(on_page "$search_dom key(document.activeElement, { key: 'k', ctrlKey: true }); return !!(await until(() => !palette()));")"
on_page "$search_dom key(document.body, { key: 'k', ctrlKey: true }); await until(palette);
fill(document.activeElement, '$search_word'); return null;" >/dev/null
check "the palette lists the service's articles for the word, in its order" "$search_expected" \
  "$(on_page_until 30 "$search_expected" "$search_dom return options().map((o) => o.querySelector('.font-medium').textContent);")"
check "Enter opens the first one on its own route" "[\"/articles/$search_first_id\",\"?surface=search\",true]" \
  "$(on_page_until 30 "[\"/articles/$search_first_id\",\"?surface=search\",true]" "$search_dom
if (palette()) key(document.activeElement, { key: 'Enter' });
await until(() => location.pathname.startsWith('/articles/') && heading(), 100);
return [location.pathname, location.search, !palette()];")"

step "search: /search finds it too, the word marked"
on_page "go('/search?q=$search_word&tab=articles'); return null;" >/dev/null
check "the Articles tab lists the article with the word marked" true \
  "$(on_page_until 30 true "const link = [...document.querySelectorAll('[role=tabpanel] a')].find((a) => a.textContent.includes($(js_string "$search_title")));
return !!link && [...link.querySelectorAll('mark')].some((m) => m.textContent.toLowerCase() === '$search_word');")"
