// The reading screens over the demo library — the sidebar, each list layout
// (list, magazine, grid, social) and the reader (article, newsletter issue,
// video, social post) — at three widths, light and dark: a screenshot of each
// and axe's serious and critical findings. Not a test: a way to look.
//
//   node tools/reading-shots.mjs [output directory]     (default ../test-results/reading)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import AxeBuilder from "@axe-core/playwright";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const OUT = path.resolve(process.argv[2] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", "reading"));
const DEMO = { email: "demo@tarvine.local", password: "tarvine-demo" };

const stack = await startStack({ demo: true });
const browser = await chromium.launch(CHROMIUM);
let findings = 0;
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
      const { data: items } = await api("GET", "/items?limit=100&item_type=article");
      const find = (test) => items.find(test);
      const page = await context.newPage();

      const shoot = async (label, route, ready) => {
        await page.goto(`${stack.web.origin}${route}`);
        await page.waitForLoadState("networkidle");
        if (ready) await ready();
        await page.waitForTimeout(400);
        await page.screenshot({ path: path.join(OUT, `${label}-${width}-${scheme}.png`) });
        // Frames hold remote content that may run no script: axe checks the page's own document.
        const results = await new AxeBuilder({ page }).options({ iframes: false }).setLegacyMode(true).analyze();
        const grave = results.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
        findings += grave.length;
        for (const v of grave) {
          const where = v.nodes.map((n) => `${n.target.join(" ")} (${n.any[0]?.message ?? n.failureSummary})`);
          console.log(`  ${label}-${width}-${scheme}: ${v.id}: ${where.join(", ")}`);
        }
        console.log(`${label}-${width}-${scheme}.png`);
      };

      for (const layout of ["list", "magazine", "grid"]) {
        await api("PATCH", "/user/preferences", { article_layout: layout, app_layout: "focus" });
        await shoot(`inbox-${layout}`, "/inbox");
      }
      await api("PATCH", "/user/preferences", { article_layout: "magazine", app_layout: "split" });
      await shoot("inbox-social", "/inbox/social");
      await shoot("inbox-split", "/inbox", async () => {
        await page.getByRole("region", { name: "Articles" }).locator('a[href^="/articles/"]').first().click();
        await page.waitForTimeout(600);
      });
      const reader = [
        ["article", find((i) => i.title === "One inbox for everything you follow")],
        ["newsletter", find((i) => i.feeds?.[0]?.source_type === "newsletter" && i.title?.startsWith("Issue #3"))],
        ["video", find((i) => i.title === "A two-minute tour of the reader")],
        ["post", find((i) => i.platform_metadata && /mastodon|bluesky|telegram/.test(JSON.stringify(i.platform_metadata)))],
      ];
      for (const [label, item] of reader) {
        if (!item) console.log(`  no ${label} in the demo library`);
        else await shoot(`reader-${label}`, `/articles/${item.id}`);
      }
      if (width >= 768) {
        // The sidebar with its folders open.
        await shoot("sidebar", "/inbox", async () => {
          if (width < 1280) await page.getByRole("button", { name: "Expand sidebar" }).click();
          const closed = page.getByRole("button", { name: /^Expand (?!sidebar$)/ });
          while ((await closed.count()) > 0) await closed.first().click();
        });
      }
      await context.close();
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
console.log(`${findings} serious or critical finding(s)`);
