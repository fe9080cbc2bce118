# shellcheck shell=bash
# Discover inside the real program, sourced by web-session.sh after reading.sh (it uses that
# script's helpers: on_page, on_page_until, check, service_get, json, js_string). An address typed
# into Discover's search field subscribes through the program's relay to a catalogue feed the
# reference service serves itself; the program's alert stream brings the success toast, and the new
# feed shows in the sidebar with its unread count.

step "discover: subscribe by address"
discover_feed="$api/demo/catalog/feeds/slow-rails.xml"
on_page "go('/discover'); return null;" >/dev/null
check "Discover shows its search field" true \
  "$(on_page_until 30 true "return !!document.querySelector('input[type=search][placeholder=\"Search or paste a feed URL\"]');")"
on_page "fill(document.querySelector('input[type=search]'), $(js_string "$discover_feed")); return null;" >/dev/null
check "the flow says it is subscribing to the address" "\"Subscribing to ${discover_feed:0:40}...\"" \
  "$(on_page_until 30 "\"Subscribing to ${discover_feed:0:40}...\"" "const s = document.querySelector('[data-testid=subscribe-panel] [role=status]'); return s && s.textContent.trim();")"
check "the service holds the subscription" "1" \
  "$(service_get /v1/sidebar | json "sum(1 for s in d['subscriptions'] if s['title'] == 'Slow Rails')")"
check "the alert stream's success shows as a toast" true \
  "$(on_page_until 30 true "return shown('Subscribed to Slow Rails');")"
check "the new feed shows in the sidebar with its two unread articles" '"2 unread"' \
  "$(on_page_until 30 '"2 unread"' "expand('Uncategorized'); await sleep(200); const link = [...sidebar().querySelectorAll('a')].find((a) => a.textContent.includes('Slow Rails')); return link ? link.querySelector('.tabular-nums')?.textContent.trim() ?? 'no count' : null;")"
