// The article-list benchmark in the desktop program's own WebKit: drives tarvine-e2e (the release
// program with the test-only control object on the session bus), already running, signed in and
// showing its start page.
//
//   node bench/lists/webkit.mjs <library.json> <pid of tarvine-e2e>

import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { report } from "./figures.mjs";
import { processFamily } from "./main-thread.mjs";
import { measureLists, probeSource, sizesFromEnv } from "./measure.mjs";

const run = promisify(execFile);
const [libraryFile, programPid] = process.argv.slice(2);
if (!libraryFile || !programPid) throw new Error("usage: webkit.mjs <library.json> <pid of tarvine-e2e>");
const library = JSON.parse(readFileSync(libraryFile, "utf8"));
const sizes = sizesFromEnv();
const ORIGIN = "http://localhost:39871";

async function hook(method, ...args) {
  try {
    const { stdout } = await run(
      "gdbus",
      ["call", "--session", "--timeout", "900", "--dest", "io.tarvine.app.E2E", "--object-path", "/io/tarvine/app/E2E",
        "--method", `io.tarvine.app.E2E.${method}`, ...args],
      { maxBuffer: 16 << 20 },
    );
    return stdout.trim();
  } catch (error) {
    // The command line holds the whole probe: only the program's answer says what went wrong.
    throw new Error(`${method}: ${error.stderr?.trim() || error.message}`);
  }
}

/** Runs an async function body in the page and answers its JSON value. */
async function page(body) {
  // The body goes as a quoted GVariant string (JSON's escapes are GVariant's); the answer comes
  // back as ('<json>',) with quotes and backslashes escaped.
  const answer = await hook("Eval", JSON.stringify(body));
  const quoted = /^\((['"])(.*)\1,\)$/s.exec(answer);
  if (!quoted) throw new Error(`unexpected answer from the page: ${answer.slice(0, 200)}`);
  return JSON.parse(quoted[2].replace(/\\(.)/g, "$1"));
}

const call = (name, ...args) =>
  page(`${probeSource}; return await window.__listBench[${JSON.stringify(name)}](...${JSON.stringify(args)});`);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The program's WebKit web processes: they run the page. */
function webProcesses() {
  const web = processFamily(programPid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
  if (web.length === 0) throw new Error("the program has no WebKit web process");
  return web;
}

function webProcessPss() {
  let kib = 0;
  for (const pid of webProcesses()) kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  return kib * 1024;
}

const backend = {
  call,
  async load(path, until, ...args) {
    await page("window.__listBenchOld = true; return null;");
    await hook("Load", JSON.stringify(`${ORIGIN}${path}`));
    // The probe goes in as soon as the new document answers, long before its rows can arrive
    // (they wait for the bundle's scripts and two answers of the service).
    for (let i = 0; ; i++) {
      const fresh = await page(
        `return !('__listBenchOld' in window) && location.pathname === ${JSON.stringify(path)};`,
      ).catch(() => false);
      if (fresh) break;
      if (i > 2000) throw new Error(`${path} did not load`);
      await sleep(5);
    }
    const at = await call(until, ...args);
    if (at === null) throw new Error(`what ${path} shows was there before the probe could watch for it`);
    return at;
  },
  async memory() {
    return { bytes: webProcessPss(), what: "the proportional set size of WebKit's web process (the page cannot force a collection)" };
  },
  pageThreads: webProcesses,
};

const figures = await measureLists(backend, library, sizes);
const longTasks = figures.scroll.first.longTasks !== null;
console.log(
  report(figures, [
    "frame times are requestAnimationFrame deltas measured by a script in the page, as in Chromium",
    longTasks
      ? "long tasks from the Long Tasks API"
      : "this WebKit has no Long Tasks API: frames longer than 50 ms stand in for long tasks",
    "memory is the web process's PSS, not a JavaScript heap after a forced collection as in Chromium",
  ]),
);
