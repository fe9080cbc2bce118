// The organization screens over the demo library — the feeds table with two
// rows selected and the bulk menu open, the podcasts, newsletters, folders
// and tags tabs, and the new-newsletter dialog — at three widths, light and
// dark: a screenshot of each and axe's serious and critical findings. Not a
// test: a way to look.
//
//   node tools/organization-shots.mjs [output directory]     (default ../test-results/organization)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import AxeBuilder from "@axe-core/playwright";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const OUT = path.resolve(process.argv[2] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", "organization"));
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
      const signIn = await context.request.post(`${stack.web.origin}/api/auth/sign-in/email`, {
        headers: { origin: stack.web.origin },
        data: DEMO,
      });
      if (!signIn.ok()) throw new Error(`sign-in: ${signIn.status()}`);
      const page = await context.newPage();

      const shoot = async (label, route, ready) => {
        if (route) {
          await page.goto(`${stack.web.origin}${route}`);
          await page.waitForLoadState("networkidle");
        }
        if (ready) await ready();
        await page.waitForTimeout(400);
        await page.screenshot({ path: path.join(OUT, `${label}-${width}-${scheme}.png`) });
        const results = await new AxeBuilder({ page }).analyze();
        const grave = results.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
        findings += grave.length;
        for (const v of grave) console.log(`  ${label}-${width}-${scheme}: ${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
        console.log(`${label}-${width}-${scheme}.png`);
      };

      await shoot("feeds-bulk", "/organization/feeds", async () => {
        const boxes = page.getByRole("main").getByRole("checkbox");
        await boxes.nth(1).check();
        await boxes.nth(2).check();
        await page.getByRole("button", { name: "Bulk actions" }).click();
      });
      await page.keyboard.press("Escape");
      for (const tab of ["podcasts", "newsletters", "folders", "tags"]) await shoot(tab, `/organization/${tab}`);
      await shoot("new-newsletter", "/organization/newsletters", async () => {
        await page.getByRole("button", { name: "New newsletter" }).first().click();
      });
      await context.close();
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
console.log(`${findings} serious or critical findings`);
