# shellcheck shell=bash
# The organization screens inside the real program, sourced by web-session.sh after reading.sh,
# whose helpers (on_page, on_page_until, check, service_get, json, subscription_id) it uses.
#
# The feeds table drawn by WebKit from the service's page, two feeds muted with one bulk action
# and the change seen in the service and in the sidebar, then unmuted again the same way.

feed_active() { service_get "/v1/subscriptions/$1" | json "d['is_active']"; }
both_active() { echo "$(feed_active "$social") $(feed_active "$videos")"; }

# shellcheck disable=SC2016 # a page script: its ${…} are JavaScript's
organization_dom='
const table = () => document.querySelector("main table");
const box = (title) => table() && table().querySelector(`input[aria-label="Select ${title}"]`);
const bulk = async (entry) => {
  const trigger = labelled("Bulk actions", document.querySelector("main"));
  if (!trigger) return false;
  trigger.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  const item = await until(() => [...document.querySelectorAll("[role=menuitem]")].find((m) => m.textContent.trim() === entry));
  if (item) item.click();
  return !!item;
};
'

step "organization: one bulk action in the feeds table, seen in the service"
social=$(subscription_id "Tarvine Social")
videos=$(subscription_id "Tarvine Videos")
on_page "go('/organization/feeds'); return null;" >/dev/null
check "the feeds table shows the demo feeds" '[true,true]' \
  "$(on_page_until 30 '[true,true]' "$organization_dom return [!!box('Tarvine Social'), !!box('Tarvine Videos')];")"
check "two feeds selected, \"Bulk actions\" offers \"Mute\" and mutes them" true \
  "$(on_page "$organization_dom box('Tarvine Social').click(); box('Tarvine Videos').click(); await sleep(100); return await bulk('Mute');")"
check "the program shows \"Feeds updated\"" true "$(on_page_until 20 true 'return shown("Feeds updated");')"
check "the service holds both muted" "False False" "$(native_until "False False" both_active)"
check "the table shows them \"Muted\"" 2 \
  "$(on_page_until 20 2 "return [...document.querySelectorAll('main td span')].filter((s) => s.textContent.trim() === 'Muted').length;")"
check "unmuting them again the same way" true \
  "$(on_page "$organization_dom box('Tarvine Social').click(); box('Tarvine Videos').click(); await sleep(100); return await bulk('Unmute');")"
check "the service holds both active again" "True True" "$(native_until "True True" both_active)"
