# shellcheck shell=bash
# At a Glance inside the real program, sourced by web-session.sh after reading.sh, whose helpers
# (check, on_page, on_page_until, service_get, service_patch, json, step) and signed-in demo
# session it uses. The wall of stories in WebKit, a story's picture through the program's image
# relay, and a story kept open for 1.5 s marking its items read in the service.

step "glance: the wall of stories"
service_patch /v1/user/preferences '{"glance_view":"stories"}'
# The story to read: the one with the most sources among those with unread items.
read -r story_key story_unread < <(service_get "/v1/stories?limit=24" | json "' '.join(str(v) for v in max(
  ([s['cluster_key'], sum(not i['is_read'] for i in s['items']), len({f['id'] for i in s['items'] for f in i['feeds']})]
   for s in d['data'] if any(not i['is_read'] for i in s['items'])), key=lambda s: s[2])[:2])")
story_count=$(service_get "/v1/stories?limit=24" | json "len(d['data'])")
glance_dom="$reading_dom"'
const wall = () => document.querySelector("section[aria-label=Stories]");
const storyCard = (key) => wall() && wall().querySelector(`article[data-story-key="${key}"]`);
'
page "location.assign('/'); return null;" >/dev/null 2>&1 || true
check "the start screen shows every story the service has as a card" "[\"At a Glance\",$story_count]" \
  "$(page_until 60 "[\"At a Glance\",$story_count]" "$glance_dom return [heading(), wall() ? wall().querySelectorAll('article').length : 0];")"
check "a story's picture comes through the program's image relay and is drawn" true \
  "$(page_until 30 true "$glance_dom return [...wall().querySelectorAll('article img')].some((img) => img.getAttribute('src').startsWith('/_image/') && img.complete && img.naturalWidth > 0);")"

step "glance: a story kept open marks its items read"
check "the chosen story has unread items in the service" true "$([ "${story_unread:-0}" -gt 0 ] && echo true || echo false)"
check "opening the story shows its items in a dialog" true \
  "$(page_until 20 true "$glance_dom const card = storyCard('$story_key'); if (card && !document.querySelector('[role=dialog]')) card.querySelector('button').click();
const d = await until(() => document.querySelector('[role=dialog]')); return !!d && d.querySelectorAll('a[href*=\"surface=story\"]').length > 0;")"
story_read() { service_get "/v1/stories?limit=24" | json "all(i['is_read'] for s in d['data'] if s['cluster_key'] == '$story_key' for i in s['items'])"; }
check "after 1.5 s the service has every item of the story read" True "$(native_until True story_read)"
check "the card is dimmed as read and the dialog closes on Escape" true \
  "$(page_until 20 true "$glance_dom if (document.querySelector('[role=dialog]')) press('Escape'); await sleep(200);
return !document.querySelector('[role=dialog]') && storyCard('$story_key').dataset.read === 'true';")"
