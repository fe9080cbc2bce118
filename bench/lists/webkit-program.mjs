// Driving the desktop program's own WebKit: tarvine-e2e (the release program with the test-only
// control object on the session bus), already running and signed in. Shared by the benchmarks
// that measure in it.

import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { processFamily } from "./main-thread.mjs";
import { probeSource } from "./measure.mjs";

const run = promisify(execFile);
export const ORIGIN = "http://localhost:39871";

export async function hook(method, ...args) {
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
export async function page(body) {
  // The body goes as a quoted GVariant string (JSON's escapes are GVariant's); the answer comes
  // back as ('<json>',) with quotes and backslashes escaped.
  const answer = await hook("Eval", JSON.stringify(body));
  const quoted = /^\((['"])(.*)\1,\)$/s.exec(answer);
  if (!quoted) throw new Error(`unexpected answer from the page: ${answer.slice(0, 200)}`);
  return JSON.parse(quoted[2].replace(/\\(.)/g, "$1"));
}

export const call = (name, ...args) =>
  page(`${probeSource}; return await window.__listBench[${JSON.stringify(name)}](...${JSON.stringify(args)});`);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The program's WebKit web processes: they run the page. */
export function webProcesses(programPid) {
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

export function webProcessPss(programPid) {
  let kib = 0;
  for (const pid of webProcesses(programPid)) kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  return kib * 1024;
}

/**
 * A fresh document at `path`; answers what the probe's function `until` does once the content it
 * waits for is painted.
 */
export async function load(path, until, ...args) {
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
}

/** The backend measure.mjs drives, for the program whose process id is `programPid`. */
export function programBackend(programPid) {
  return {
    call,
    load,
    async memory() {
      return { bytes: webProcessPss(programPid), what: "the proportional set size of WebKit's web process (the page cannot force a collection)" };
    },
    pageThreads: () => webProcesses(programPid),
  };
}
