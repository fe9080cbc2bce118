// The article-list benchmark in headless Chromium: the bundle from the test harness's server on the
// desktop program's page origin, so that the page talks to the reference service at `service
// origin` (the address compiled into the bundle) directly, as it does in the program. Routing the
// requests through the browser driver instead would add its round trips to every answer timed.
//
//   node bench/lists/chromium.mjs <library.json> <service origin>

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { CHROMIUM, WEB_OUT, builtAddresses } from "../../e2e/web/harness/stack.mjs";
import { startStaticServer } from "../../e2e/web/harness/static-server.mjs";
import { report } from "./figures.mjs";
import { processFamily } from "./main-thread.mjs";
import { measureLists, probeSource, sizesFromEnv } from "./measure.mjs";

// Playwright is the end-to-end suite's dependency; no second copy for the benchmark.
const { chromium } = createRequire(new URL("../../e2e/web/package.json", import.meta.url))("playwright-core");

const [libraryFile, serviceOrigin] = process.argv.slice(2);
if (!libraryFile || !serviceOrigin) throw new Error("usage: chromium.mjs <library.json> <service origin>");
const library = JSON.parse(readFileSync(libraryFile, "utf8"));
const sizes = sizesFromEnv();

if (new URL(serviceOrigin).origin !== builtAddresses().apiBase) {
  throw new Error(`the bundle talks to ${builtAddresses().apiBase}, not to the service at ${serviceOrigin}`);
}
// The program's page origin, which the service trusts; run.sh checks that nothing holds the port.
const PAGE_PORT = 39871;
const web = await startStaticServer({ root: WEB_OUT, servicePort: Number(new URL(serviceOrigin).port), port: PAGE_PORT });
const browser = await chromium.launch(CHROMIUM);
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  // The session cookie belongs to the host, whatever the port: the page's requests to the service carry it.
  const signIn = await context.request.post(`${serviceOrigin}/api/auth/sign-in/email`, {
    headers: { origin: web.origin, "content-type": "application/json" },
    data: { email: library.email, password: library.password },
  });
  if (!signIn.ok()) throw new Error(`sign-in: ${signIn.status()} ${await signIn.text()}`);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  await cdp.send("Performance.enable");
  const call = (name, ...args) =>
    page.evaluate(`${probeSource}; window.__listBench[${JSON.stringify(name)}](...${JSON.stringify(args)})`);
  const backend = {
    call,
    async load(path, until, ...args) {
      await page.goto(`${web.origin}${path}`, { waitUntil: "commit" });
      const at = await call(until, ...args);
      if (at === null) throw new Error(`what ${path} shows was there before the probe could watch for it`);
      return at;
    },
    async memory() {
      await cdp.send("HeapProfiler.collectGarbage");
      const { usedSize } = await cdp.send("Runtime.getHeapUsage");
      const { nodes } = await cdp.send("Memory.getDOMCounters");
      return { bytes: usedSize, nodes, what: "the JavaScript heap in use after a forced collection" };
    },
    /** The browser's renderer processes (started under this one): one of them runs the page. */
    pageThreads() {
      const renderers = processFamily(process.pid).filter((pid) => {
        try {
          // Chromium rewrites its command line as one string, its arguments joined by spaces.
          return /(^|[\s\0])--type=renderer([\s\0]|$)/.test(readFileSync(`/proc/${pid}/cmdline`, "utf8"));
        } catch {
          return false;
        }
      });
      if (renderers.length === 0) throw new Error("the browser has no renderer process");
      return renderers;
    },
    async work() {
      const { metrics } = await cdp.send("Performance.getMetrics");
      const value = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
      return {
        script: value("ScriptDuration"),
        style: value("RecalcStyleDuration"),
        layout: value("LayoutDuration"),
        all: value("TaskDuration"),
      };
    },
  };
  const run = await measureLists(backend, library, sizes);
  console.log(report(run, ["long tasks from the Long Tasks API; frame times are requestAnimationFrame deltas"]));
} finally {
  await browser.close();
  await web.close();
}
