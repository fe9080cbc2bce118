// Screenshots of the reader (an article, a post, a newsletter issue, the notes
// dialog, the split pane) at three widths, light and dark, against a fresh
// reference service with part of the demo library. Not a test: a way to look.
//
//   node tools/reader-shots.mjs [output directory]     (default ../test-results/screens)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const OUT = path.resolve(process.argv[2] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", "screens"));
const FEEDS = ["field-notes.xml", "social.xml", "notas.xml"];

const stack = await startStack();
const browser = await chromium.launch(CHROMIUM);
try {
  await mkdir(OUT, { recursive: true });
  let n = 0;
  for (const scheme of ["light", "dark"]) {
    for (const width of [1440, 1100, 700]) {
      const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
      await stack.routeContext(context);
      const page = await context.newPage();
      const api = (method, p, data) => context.request.fetch(`${stack.web.origin}${p}`, { method, data, headers: { origin: stack.web.origin } }).then((r) => r.json());
      const email = `reader-shots-${n++}@example.test`;
      await context.request.post(`${stack.web.origin}/api/auth/sign-up/email`, { headers: { origin: stack.web.origin }, data: { email, password: "correct horse battery", name: "" } });
      const mail = await (await fetch(`${stack.service.origin}/dev/mailbox?email=${encodeURIComponent(email)}`)).json();
      const otp = mail.messages.find((m) => m.kind === "email-verification").code;
      await context.request.post(`${stack.web.origin}/api/auth/email-otp/verify-email`, { headers: { origin: stack.web.origin }, data: { email, otp } });
      for (const feed of FEEDS) await api("POST", "/v1/discovery", { url: `http://127.0.0.1:${stack.service.port}/demo/feeds/${feed}` });
      const { data } = await api("GET", "/v1/items?limit=100&item_type=article");
      const byTitle = (t) => data.find((i) => i.title?.startsWith(t));
      const letter = await api("POST", "/v1/subscriptions/newsletters", { title: "The Quiet Inbox" });
      const delivered = await fetch(`${stack.service.origin}/dev/newsletters/deliver`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ to: letter.newsletter_address, subject: "Issue #5: Reading at dawn", html: '<table width="100%" style="background:#f4efe6"><tr><td style="padding:24px;font-family:Georgia"><h1 style="color:#2f4f4f">Reading at dawn</h1><p>An issue with its own layout, shown as it was sent.</p><p><a href="https://example.org/?utm_source=x">Read more</a></p></td></tr></table>' }),
      }).then((r) => r.json());
      const shots = [
        ["article", `/articles/${byTitle("One inbox").id}`],
        ["spanish", `/articles/${byTitle("Leer sin prisa").id}`],
        ["post", `/articles/${byTitle("Good morning").id}`],
        ["newsletter", `/articles/${delivered.item_id}`],
      ];
      for (const [label, route] of shots) {
        await page.goto(`${stack.web.origin}${route}`);
        await page.waitForLoadState("networkidle");
        await page.waitForTimeout(400);
        await page.screenshot({ path: path.join(OUT, `reader-${label}-${width}-${scheme}.png`) });
      }
      await page.goto(`${stack.web.origin}/articles/${byTitle("One inbox").id}`);
      await page.waitForLoadState("networkidle");
      await page.keyboard.press("n");
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(OUT, `reader-notes-${width}-${scheme}.png`) });
      await page.goto(`${stack.web.origin}/feeds/${byTitle("One inbox").feeds[0].id}`);
      await page.waitForLoadState("networkidle");
      await page.getByText("One inbox for everything you follow").first().click();
      await page.waitForTimeout(800);
      await page.screenshot({ path: path.join(OUT, `reader-pane-${width}-${scheme}.png`) });
      await context.close();
      console.log(`${width} ${scheme}`);
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
