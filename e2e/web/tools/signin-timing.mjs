// Time from navigation start to an interactive sign-in form in headless
// Chromium, with LCP, CLS and the delay of a first interaction. Serves the
// bundle from `tarvine-serve` when its path is given (the desktop program's
// own server), else from the test harness's static server.
//
//   node tools/signin-timing.mjs [path/to/tarvine-serve] [runs]

import { spawn } from "node:child_process";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, WEB_OUT, builtAddresses } from "../harness/stack.mjs";
import { freePort } from "../harness/service.mjs";
import { startStaticServer } from "../harness/static-server.mjs";

const servePath = process.argv[2] && !/^\d+$/.test(process.argv[2]) ? path.resolve(process.argv[2]) : null;
const runs = Number(process.argv.find((a) => /^\d+$/.test(a)) ?? 7);

async function startServe() {
  const port = await freePort();
  const child = spawn(servePath, [String(port)], { stdio: "ignore" });
  const exited = new Promise((_, reject) => {
    child.once("error", (err) => reject(new Error(`cannot start ${servePath}: ${err.message}`)));
    child.once("exit", (code) => reject(new Error(`${servePath} exited (${code}) before it answered`)));
  });
  exited.catch(() => {});
  const close = async () => void (child.pid && child.exitCode === null && process.kill(child.pid, "SIGTERM"));
  const origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${origin}/sign-in`)).ok) return { origin, close };
    } catch {}
    await Promise.race([new Promise((r) => setTimeout(r, 100)), exited]);
  }
  await close();
  throw new Error(`${servePath} did not answer on ${origin} within 10 s`);
}

const server = servePath ? await startServe() : await startStaticServer({ root: WEB_OUT, servicePort: 9 });
const browser = await chromium.launch(CHROMIUM);
const samples = [];
try {
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
    // No service behind the page: its session query fails at once, as offline.
    await context.route(new RegExp(`^${builtAddresses().apiBase}/`), (route) => route.abort());
    await context.addInitScript(() => {
      window.__vitals = { lcp: 0, cls: 0, inp: 0 };
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.__vitals.lcp = entry.startTime;
      }).observe({ type: "largest-contentful-paint", buffered: true });
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.__vitals.cls += entry.value;
      }).observe({ type: "layout-shift", buffered: true });
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.__vitals.inp = Math.max(window.__vitals.inp, entry.duration);
      }).observe({ type: "event", buffered: true, durationThreshold: 16 });
    });
    const page = await context.newPage();
    await page.goto(`${server.origin}/sign-in`);
    const button = page.getByRole("button", { name: "Sign In", exact: true });
    await button.waitFor();
    const interactive = await page.evaluate(() => performance.now());
    await page.getByLabel("Email").click();
    await page.keyboard.type("a");
    await page.waitForTimeout(200);
    const vitals = await page.evaluate(() => window.__vitals);
    samples.push({ interactive, ...vitals });
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const median = (key) => {
  const sorted = samples.map((s) => s[key]).sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
console.log(`sign-in form interactive (${servePath ? "tarvine-serve" : "harness server"}, median of ${runs}): ${median("interactive").toFixed(0)} ms`);
console.log(`LCP ${median("lcp").toFixed(0)} ms (good <= 2500), CLS ${median("cls").toFixed(3)} (good <= 0.1), first input ${median("inp").toFixed(0)} ms (INP good <= 200)`);
