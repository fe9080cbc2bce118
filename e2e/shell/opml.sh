# shellcheck shell=bash
# Subscription-list import and export inside the real program, sourced by web-session.sh after
# reading.sh, signed in to the demo account. It uses that script's helpers (page, page_until, go
# through `$dom`, expect_eq) and variables (api, token, out). A file picked on the account screen
# travels to the service as api_request's multipart list, is previewed and imported; then "Export
# OPML" ends, through the alert stream and download_and_save_file, in a file in the download
# directory ($HOME/Downloads here: the private home has no user-dirs.dirs).

opml_step() { echo "# opml: $*"; }
opml_dom="$dom"'
const shown = (text) => document.body.innerText.includes(text);
const chips = () => { const list = document.querySelector("[role=dialog] ul[aria-label=\"Feeds in the file\"]");
  return list ? [...list.querySelectorAll("li")].map((li) => li.textContent.trim()) : null; };
'
demo_feeds="$api/demo/feeds"

opml_step "a file picked on the account screen is previewed through api_request and imported"
page "location.assign('/settings/account'); return null;" >/dev/null
expect_eq "the account screen offers the OPML rows" true \
  "$(page_until 60 true "$opml_dom return !!button('Choose File') && !!enabled('Export OPML');")"
opml_file='<?xml version="1.0"?><opml version="2.0"><head/><body>
<outline text="Tones" xmlUrl="'"$demo_feeds"'/signal-tones.xml"/>
<outline text="Notes" xmlUrl="'"$demo_feeds"'/field-notes.xml"/>
<outline text="Bad" xmlUrl="not a url"/></body></opml>'
page "$opml_dom
const input = document.querySelector('input[type=file]');
const files = new DataTransfer();
files.items.add(new File([$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$opml_file")], 'desktop.opml', { type: 'text/xml' }));
input.files = files.files;
input.dispatchEvent(new Event('change', { bubbles: true }));
return null;" >/dev/null
expect_eq "the preview dialog counts the file's feeds" '["1 New","1 Subscribed","0 Duplicates","1 Invalid"]' \
  "$(page_until 30 '["1 New","1 Subscribed","0 Duplicates","1 Invalid"]' "$opml_dom return chips();")"
page "$opml_dom (await until(() => enabled('Import 1 feed'))).click(); return null;" >/dev/null
job=$(page_until 60 '"Partial"' "$opml_dom
return location.pathname.startsWith('/imports/') && shown('desktop.opml') && shown('Partial') ? 'Partial' : location.pathname;")
expect_eq "the import's page shows the finished job" '"Partial"' "$job"
expect_eq "with the invalid address explained" true "$(page "$opml_dom return shown('Invalid URL');")"
imported=$(curl -fsS -H "Authorization: Bearer $token" "$api/v1/opml?limit=1" |
  python3 -c 'import json,sys; j=json.load(sys.stdin)["data"][0]; print(j["filename"], j["imported_feeds"], j["duplicate_feeds"], j["failed_feeds"], j["total_feeds"])')
expect_eq "the service counted every feed of the file" "desktop.opml 1 1 1 3" "$imported"

opml_step "Export OPML saves the library in the download directory"
mkdir -p "$HOME/Downloads"
export_name="feeds-$(date -u +%F).opml"
page "location.assign('/settings/account'); return null;" >/dev/null
page_until 60 true "$opml_dom return !!enabled('Export OPML');" >/dev/null
page "$opml_dom (await until(() => enabled('Export OPML'))).click(); return null;" >/dev/null
expect_eq "the page says the file was saved" true \
  "$(page_until 60 true "$opml_dom return shown('OPML file saved to Downloads');")"
if [ -f "$HOME/Downloads/$export_name" ] && grep -q "xmlUrl=\"$demo_feeds/signal-tones.xml\"" "$HOME/Downloads/$export_name"; then
  pass "download_and_save_file wrote $export_name, with the imported feed, to \$HOME/Downloads"
else
  fail "no $export_name with the imported feed in \$HOME/Downloads: $(ls -A "$HOME/Downloads")"
fi
