import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";
const stack = await startStack({ demo: true });
const browser = await chromium.launch(CHROMIUM);
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await stack.routeContext(context);
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log("pageerror:", e.message));
  await page.goto(`${stack.web.origin}/sign-in`);
  await page.getByLabel("Email").fill("demo@tarvine.local");
  await page.getByLabel("Password").fill("tarvine-demo");
  await page.getByLabel("Password").press("Enter");
  await page.waitForURL((url) => !url.pathname.startsWith("/sign-in"));
  for (let i = 0; i < 120; i++) { const n = await page.evaluate(async () => (await (await fetch("/v1/sidebar",{credentials:"include"})).json()).subscriptions.filter(s=>s.source_type==="podcast").length); if (n>=2) break; await page.waitForTimeout(1000); }
  const items = await page.evaluate(async () => (await (await fetch("/v1/items?limit=50&item_type=article", { credentials: "include" })).json()).data);
  const article = items.find((i) => i.title === "One inbox for everything you follow");
  await page.goto(`${stack.web.origin}/articles/${article.id}`);
  await page.getByRole("button", { name: "Listen to article" }).click();
  await page.waitForTimeout(4000);
  console.log("narration", await page.evaluate(() => { const el = document.querySelector("audio, video"); return el && { src: el.currentSrc, t: el.currentTime, paused: el.paused, err: el.error?.message }; }));
  console.log(await page.getByRole("button", { name: /narration|Listen/ }).allTextContents());
  await page.getByRole("link", { name: "Podcasts", exact: true }).first().click();
  await page.getByRole("link", { name: "Now Playing" }).first().click();
  await page.waitForTimeout(1000);
  await page.screenshot({ path: "/tmp/narr.png" });
  const eps = await page.evaluate(async () => (await (await fetch("/v1/items?limit=5&item_type=episode", { credentials: "include" })).json()).data);
  await page.goto(`${stack.web.origin}/articles/${eps[0].id}`);
  await page.getByRole("button", { name: "Play", exact: true }).first().click();
  await page.waitForTimeout(2000);
  console.log("episode", await page.evaluate(() => { const el = document.querySelector("audio, video"); return el && { src: el.currentSrc, t: el.currentTime, paused: el.paused }; }));
} finally { await browser.close(); await stack.stop(); }
