// The article-list benchmark in the desktop program's own WebKit: drives tarvine-e2e (the release
// program with the test-only control object on the session bus), already running, signed in and
// showing its start page.
//
//   node bench/lists/webkit.mjs <library.json> <pid of tarvine-e2e>

import { readFileSync } from "node:fs";
import { report } from "./figures.mjs";
import { measureLists, sizesFromEnv } from "./measure.mjs";
import { programBackend } from "./webkit-program.mjs";

const [libraryFile, programPid] = process.argv.slice(2);
if (!libraryFile || !programPid) throw new Error("usage: webkit.mjs <library.json> <pid of tarvine-e2e>");
const library = JSON.parse(readFileSync(libraryFile, "utf8"));
const sizes = sizesFromEnv();
const backend = programBackend(programPid);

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
