// The search screens over the demo library — /search (All and a tab), the
// article search with its save control, the saved-search table and dialogs,
// and the command palette — at three widths, light and dark. Not a test: a
// way to look.
//
//   node tools/search-shots.mjs [word] [output directory]     (default "reader", ../test-results/search)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const WORD = process.argv[2] ?? "reader";
const OUT = path.resolve(process.argv[3] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", "search"));
const DEMO = { email: "demo@tarvine.local", password: "tarvine-demo" };

const stack = await startStack({ demo: true });
const browser = await chromium.launch(CHROMIUM);
try {
  await mkdir(OUT, { recursive: true });
  for (const scheme of ["light", "dark"]) {
    for (const width of [1440, 1100, 700]) {
      const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
      await stack.routeContext(context);
      const headers = { origin: stack.web.origin };
      const signIn = await context.request.post(`${stack.web.origin}/api/auth/sign-in/email`, { headers, data: DEMO });
      if (!signIn.ok()) throw new Error(`sign-in: ${signIn.status()}`);
      const api = (method, p, data) =>
        context.request.fetch(`${stack.web.origin}/v1${p}`, { method, data, headers }).then((r) => r.json());
      for (const name of ["Morning reading", "Saved podcasts", "Unread from the lab"]) {
        await api("POST", "/saved-searches", { name, query_data: { query: name.split(" ")[0].toLowerCase() } });
      }
      const page = await context.newPage();
      const shoot = async (label, route, ready) => {
        if (route) {
          await page.goto(`${stack.web.origin}${route}`);
          await page.waitForLoadState("networkidle");
        }
        if (ready) await ready();
        await page.waitForTimeout(500);
        await page.screenshot({ path: path.join(OUT, `${label}-${width}-${scheme}.png`) });
        console.log(`${label}-${width}-${scheme}.png`);
      };
      await shoot("search-empty", "/search");
      await shoot("search-all", `/search?q=${encodeURIComponent(WORD)}`);
      await shoot("search-feeds", "/search?q=a&tab=feeds");
      await shoot("inbox-search", "/inbox", async () => {
        await page.getByRole("button", { name: "Article actions" }).click();
        await page.getByRole("menuitem", { name: "Filter articles" }).click();
        await page.getByPlaceholder("Search articles...").fill(WORD);
        await page.getByRole("button", { name: "Apply" }).click();
        await page.waitForURL(/inbox\/search/);
      });
      await shoot("save-dialog", null, () => page.getByRole("button", { name: "Save", exact: true }).click());
      await shoot("saved-searches", "/automation/searches");
      await shoot("rename-dialog", null, async () => {
        await page.getByRole("button", { name: /^Actions for / }).first().click();
        await page.getByRole("menuitem", { name: "Rename" }).click();
      });
      await shoot("palette", "/search", async () => {
        await page.keyboard.press("Control+k");
        await page.keyboard.type(WORD);
      });
      await context.close();
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
