# shellcheck shell=bash
# The account screen inside the real program, sourced by web-session.sh after the reading journey,
# with the page signed in to the demo account. It needs that script's helpers (page, page_until,
# expect_eq) and variables (api, token, dom).
#
# The program signed in from its own web view, so its session carries the web view's user agent;
# the sessions list names it "Tarvine on Linux", marks it as this device and offers no revoke.

account_dom="$dom"'
const sessionRows = () => [...document.querySelectorAll("[data-testid=session-row]")];
const current = () => sessionRows().find((r) => r.textContent.includes("This device"));
'
echo "# account: the program's own session in the sessions list"
expect_eq "the service recorded the web view's user agent for the program's session" '"Tarvine/0.17.1 (Linux)"' \
  "$(curl -fsS -H "Authorization: Bearer $token" "$api/api/auth/my-sessions" |
    python3 -c 'import json,sys; print(json.dumps([s["userAgent"] for s in json.load(sys.stdin) if s["isCurrent"]][0]))')"
page "location.assign('/settings/account'); return null;" >/dev/null 2>&1 || true
expect_eq "the account screen lists the program's own session as \"Tarvine on Linux\", first" \
  '["Tarvine on Linux","/browsers/generic.svg",0,false]' \
  "$(page_until 60 '["Tarvine on Linux","/browsers/generic.svg",0,false]' "$account_dom
const row = current();
if (!row) return null;
return [row.textContent.replace('This device', '').replace(/Active.*$/, '').trim(), row.querySelector('img').getAttribute('src'),
  sessionRows().indexOf(row), [...row.querySelectorAll('button')].some((b) => b.textContent.includes('Revoke'))];")"
