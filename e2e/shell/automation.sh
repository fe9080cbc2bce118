# shellcheck shell=bash
# The automation journey inside the real program, sourced by web-session.sh with the page signed in
# to the demo account. It needs that script's helpers (page, page_until, expect_eq, pass, fail) and
# variables (api, token, dom, work, pids, webhook_receiver).
#
# A webhook made for a loopback receiver; "Send test event" pressed on the webhook's own screen in
# the program's web view; the receiver gets the delivery with a valid Standard Webhooks signature
# and the screen's event log shows it delivered.

echo "# automation: a webhook test event sent from the program's screen"
receiver_port=${webhook_receiver##*:}
: >"$work/webhook.log"
python3 "$here/fixtures/webhook_receiver.py" "$receiver_port" "$work/webhook.secret" "$work/webhook.log" &
pids+=($!)
for _ in $(seq 50); do port_in_use "$receiver_port" && break; sleep 0.1; done

hook=$(curl -fsS -X POST -H "Authorization: Bearer $token" -H "content-type: application/json" \
  -d "{\"url\":\"$webhook_receiver/hook\",\"name\":\"Program receiver\",\"events\":[\"article.new\"]}" \
  "$api/v1/webhooks")
hook_id=$(printf '%s' "$hook" | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
printf '%s' "$hook" | python3 -c 'import json,sys; print(json.load(sys.stdin)["secret"])' >"$work/webhook.secret"

page "location.assign('/webhooks/$hook_id'); return null;" >/dev/null 2>&1 || true
expect_eq "the webhook's screen shows its name and an empty event log" true \
  "$(page_until 60 true "$dom return document.querySelector('h1')?.textContent === 'Program receiver' &&
    document.body.innerText.includes('Deliveries will appear here when your events fire.') && !!button('Send test event');")"
page "$dom button('Send test event').click(); return null;" >/dev/null
expect_eq "the page reports the test event sent" true \
  "$(page_until 30 true 'return document.body.innerText.includes("Test event sent");')"
for _ in $(seq 100); do [ -s "$work/webhook.log" ] && break; sleep 0.1; done
expect_eq "the receiver got the test event with a valid signature" '{"type": "webhook.test", "verified": true}' \
  "$(head -n1 "$work/webhook.log")"
expect_eq "the event log shows it delivered" true \
  "$(page_until 30 true "return [...document.querySelectorAll('ul[aria-label=Deliveries] li')].some((li) =>
    li.innerText.includes('Test event') && li.innerText.includes('Delivered') && li.innerText.includes('HTTP 200'));")"
