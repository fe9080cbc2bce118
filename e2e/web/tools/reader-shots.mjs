// Screenshots of the reader (an article, a post, a newsletter issue, the notes
// dialog, the split pane) at three widths, light and dark, against a fresh
// reference service with part of the demo library.
//
//   node tools/reader-shots.mjs [output directory]     (default ../test-results/screens)

import { takeShots } from "./shots.mjs";

const FEEDS = ["field-notes.xml", "social.xml", "notas.xml"];
const ISSUE =
  '<table width="100%" style="background:#f4efe6"><tr><td style="padding:24px;font-family:Georgia"><h1 style="color:#2f4f4f">Reading at dawn</h1><p>An issue with its own layout, shown as it was sent.</p><p><a href="https://example.org/?utm_source=x">Read more</a></p></td></tr></table>';

await takeShots({ dir: "screens" }, async ({ page, stack, width, scheme, shoot, signUp, api }) => {
  await signUp(`reader-shots-${scheme}-${width}@example.test`);
  for (const feed of FEEDS) await api("POST", "/discovery", { url: `http://127.0.0.1:${stack.service.port}/demo/feeds/${feed}` });
  const { data } = await api("GET", "/items?limit=100&item_type=article");
  const byTitle = (t) => data.find((i) => i.title?.startsWith(t));
  const letter = await api("POST", "/subscriptions/newsletters", { title: "The Quiet Inbox" });
  const delivered = await fetch(`${stack.service.origin}/dev/newsletters/deliver`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ to: letter.newsletter_address, subject: "Issue #5: Reading at dawn", html: ISSUE }),
  }).then((r) => r.json());
  const article = byTitle("One inbox");
  await shoot("reader-article", `/articles/${article.id}`);
  await shoot("reader-spanish", `/articles/${byTitle("Leer sin prisa").id}`);
  await shoot("reader-post", `/articles/${byTitle("Good morning").id}`);
  await shoot("reader-newsletter", `/articles/${delivered.item_id}`);
  await shoot("reader-notes", `/articles/${article.id}`, () => page.keyboard.press("n"));
  await shoot("reader-pane", `/feeds/${article.feeds[0].id}`, async () => {
    await page.getByText("One inbox for everything you follow").first().click();
    await page.waitForTimeout(400);
  });
});
