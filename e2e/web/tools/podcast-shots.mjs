// Screenshots of the podcast screens and the player at three widths, light
// and dark, with the demo account's show. Not a test: a way to look at them.
//
//   node tools/podcast-shots.mjs [output directory]     (default ../test-results/podcast-screens)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const OUT = path.resolve(
  process.argv[2] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", "podcast-screens"),
);
const WIDTHS = [1440, 1100, 700];
const SCHEMES = ["light", "dark"];

const stack = await startStack({ demo: true });
const browser = await chromium.launch(CHROMIUM);
try {
  await mkdir(OUT, { recursive: true });
  for (const scheme of SCHEMES) {
    for (const width of WIDTHS) {
      const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
      await stack.routeContext(context);
      const page = await context.newPage();
      const shot = async (label) => {
        await page.waitForLoadState("networkidle");
        await page.waitForTimeout(400);
        const name = `${label}-${width}-${scheme}.png`;
        await page.screenshot({ path: path.join(OUT, name) });
        console.log(name);
      };
      await page.goto(`${stack.web.origin}/sign-in`);
      await page.getByLabel("Email").fill("demo@tarvine.local");
      await page.getByLabel("Password").fill("tarvine-demo");
      await page.getByLabel("Password").press("Enter");
      await page.waitForURL((url) => !url.pathname.startsWith("/sign-in"));

      // The demo shows are subscribed once their media are made, a little after the service starts.
      for (let i = 0; i < 120; i += 1) {
        const shows = await page.evaluate(async () => {
          const sidebar = await (await fetch("/v1/sidebar", { credentials: "include" })).json();
          return sidebar.subscriptions.filter((s) => s.source_type === "podcast").length;
        });
        if (shows >= 2) break;
        await page.waitForTimeout(1000);
      }
      // Every pass starts from an empty queue (the account is shared between passes).
      await page.evaluate(() => fetch("/v1/playback-queue", { method: "DELETE", credentials: "include" }));
      await page.goto(`${stack.web.origin}/now-playing`);
      await shot("now-playing-empty");
      await page.goto(`${stack.web.origin}/podcasts`);
      await shot("podcasts");
      await page.getByRole("link", { name: /Loopback Radio/ }).last().click();
      await page.getByRole("button", { name: "Play episode" }).first().click();
      await page.waitForTimeout(800);
      await page.getByRole("button", { name: /Episode actions/ }).nth(1).click();
      await page.getByRole("menuitem", { name: "Add to queue" }).click();
      await page.getByRole("button", { name: "Pause episode" }).first().click();
      await shot("show");
      await page.getByRole("button", { name: /Episode actions/ }).nth(2).click();
      await shot("episode-menu");
      await page.keyboard.press("Escape");
      if (width < 768) {
        // The mini player above the bottom bar leads to the full player.
        await page.getByRole("link", { name: /^Now playing:/ }).click();
      } else {
        await page.getByRole("link", { name: "Podcasts", exact: true }).first().click();
        await shot("podcasts-playing");
        await page.getByRole("link", { name: "Now Playing" }).click();
      }
      if (width < 1024) await page.getByRole("button", { name: "Open Up Next" }).click();
      await shot("now-playing");
      await page.goto(`${stack.web.origin}/podcasts/saved`);
      await shot("saved");
      // The video show: its clip plays inside the now-playing page.
      await page.goto(`${stack.web.origin}/podcasts`);
      await page.getByRole("link", { name: /Tarvine Screencasts/ }).last().click();
      await page.getByRole("button", { name: "Play episode" }).first().click();
      await page.waitForTimeout(800);
      if (width < 768) await page.getByRole("link", { name: /^Now playing:/ }).click();
      else {
        await page.getByRole("link", { name: "Podcasts", exact: true }).first().click();
        await page.getByRole("link", { name: "Now Playing" }).click();
      }
      await page.waitForTimeout(1500);
      await shot("now-playing-video");
      await context.close();
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
