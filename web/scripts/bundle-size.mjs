// Prints the bundle's script weight and, for every route, the JavaScript a
// first visit loads (gzip) next to an empty App Router page built with the same
// Next.js version. The route's first-load scripts are the ones Next.js lists
// for it when it builds (.next/diagnostics/route-bundle-stats.json): the
// framework, the layouts' and the page's chunks, without the polyfills that
// only browsers without module support load. Run after `npm run build`:
//
//   node scripts/bundle-size.mjs                (builds the baseline in a temporary directory)
//   node scripts/bundle-size.mjs --no-baseline  (per-route figures only)

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";

const WEB = path.resolve(import.meta.dirname, "..");
const GOAL_RATIO = 1.4;
const GOAL_RAW_KIB = 2048;

function walk(dir, out = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full, out);
    else out.push(full);
  }
  return out;
}

const gzipSizes = new Map();
function gz(file) {
  if (!gzipSizes.has(file)) gzipSizes.set(file, gzipSync(readFileSync(file), { level: 9 }).length);
  return gzipSizes.get(file);
}

function fail(message) {
  console.error(`bundle-size: ${message}`);
  process.exit(1);
}

/** Every route of a built project with the gzip size of its first-load scripts, largest first. */
function routeFirstLoads(projectDir) {
  const statsFile = path.join(projectDir, ".next", "diagnostics", "route-bundle-stats.json");
  if (!existsSync(statsFile))
    fail(`${path.relative(WEB, statsFile) || statsFile} is missing: run \`npm run build\` first`);
  const stats = JSON.parse(readFileSync(statsFile, "utf8"));
  return stats
    .map(({ route, firstLoadChunkPaths }) => ({
      route,
      bytes: firstLoadChunkPaths.reduce((sum, chunk) => sum + gz(path.join(projectDir, chunk)), 0),
    }))
    .sort((a, b) => b.bytes - a.bytes || a.route.localeCompare(b.route));
}

/** The exported bundle must come from the same build as the route table beside it. */
function checkSameBuild() {
  const buildId = readFileSync(path.join(WEB, ".next", "BUILD_ID"), "utf8").trim();
  if (!existsSync(path.join(WEB, "out", "_next", "static", buildId)))
    fail("out/ and .next/ come from different builds: run `npm run build` again");
}

function scriptWeight(outDir) {
  const scripts = walk(outDir).filter((f) => f.endsWith(".js"));
  return {
    count: scripts.length,
    raw: scripts.reduce((sum, f) => sum + readFileSync(f).length, 0),
    gzip: scripts.reduce((sum, f) => sum + gz(f), 0),
  };
}

/** The first-load scripts of an empty App Router page, built with this Next.js. */
function buildBaseline() {
  // Inside web/ (under the ignored .next directory) so that the bundler finds
  // web/node_modules within its root, exactly as for the real bundle.
  mkdirSync(path.join(WEB, ".next"), { recursive: true });
  const dir = mkdtempSync(path.join(WEB, ".next", "empty-baseline-"));
  try {
    mkdirSync(path.join(dir, "app"));
    writeFileSync(
      path.join(dir, "app", "layout.tsx"),
      'export default function L({ children }: { children: React.ReactNode }) { return <html lang="en"><body>{children}</body></html>; }\n',
    );
    writeFileSync(path.join(dir, "app", "page.tsx"), "export default function P() { return <main />; }\n");
    writeFileSync(
      path.join(dir, "next.config.mjs"),
      `export default { output: "export", turbopack: { root: ${JSON.stringify(WEB)} } };\n`,
    );
    writeFileSync(path.join(dir, "tsconfig.json"), readFileSync(path.join(WEB, "tsconfig.json")));
    writeFileSync(path.join(dir, "package.json"), '{ "private": true }\n');
    execFileSync(path.join(WEB, "node_modules", ".bin", "next"), ["build"], {
      cwd: dir,
      stdio: process.env.BASELINE_VERBOSE ? "inherit" : "ignore",
      env: { ...process.env, NEXT_TELEMETRY_DISABLED: "1" },
    });
    const page = routeFirstLoads(dir).find((r) => r.route === "/");
    if (!page) fail("the empty page's build lists no route /");
    return page.bytes;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;

checkSameBuild();
const weight = scriptWeight(path.join(WEB, "out"));
console.log(
  `scripts: ${weight.count} files, ${kib(weight.raw)} raw, ${kib(weight.gzip)} gzip (goal: raw under ${GOAL_RAW_KIB} KiB)`,
);
const routes = routeFirstLoads(WEB);
const baseline = process.argv.includes("--no-baseline") ? null : buildBaseline();
if (baseline !== null) console.log(`empty App Router page (same Next.js): ${kib(baseline)} gzip first-load`);
console.log(`first-load JS per route, gzip${baseline === null ? "" : `, and the ratio to the empty page`}:`);
const width = Math.max(...routes.map((r) => r.route.length));
for (const { route, bytes } of routes) {
  const ratio = baseline === null ? "" : `  ${(bytes / baseline).toFixed(2)}x`;
  console.log(`  ${route.padEnd(width)}  ${kib(bytes).padStart(10)}${ratio}`);
}
const largest = routes[0];
if (baseline !== null)
  console.log(
    `largest route: ${largest.route} ${kib(largest.bytes)} = ${(largest.bytes / baseline).toFixed(2)}x the empty page (goal: at most ${GOAL_RATIO.toFixed(2)}x)`,
  );
else console.log(`largest route: ${largest.route} ${kib(largest.bytes)}`);
