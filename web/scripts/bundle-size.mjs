// Prints the bundle's script weight: all scripts, and the first-load scripts
// of every exported route (gzip), against an empty App Router page built with
// the same Next.js version. Run after `npm run build`:
//
//   node scripts/bundle-size.mjs            (builds the baseline in a temporary directory)
//   node scripts/bundle-size.mjs --no-baseline

import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";

const WEB = path.resolve(import.meta.dirname, "..");

function walk(dir, out = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full, out);
    else out.push(full);
  }
  return out;
}

const gz = (file) => gzipSync(readFileSync(file), { level: 9 }).length;

/** First-load scripts of one document: every script it references. */
function firstLoad(outDir, htmlFile) {
  const html = readFileSync(htmlFile, "utf8");
  const scripts = new Set([...html.matchAll(/<script[^>]+src="([^"]+\.js)"/g)].map((m) => m[1]));
  let bytes = 0;
  for (const src of scripts) {
    const file = path.join(outDir, src.replace(/^\//, ""));
    if (existsSync(file)) bytes += gz(file);
  }
  return bytes;
}

function measure(outDir) {
  const files = walk(outDir);
  const scripts = files.filter((f) => f.endsWith(".js"));
  const total = scripts.reduce((sum, f) => sum + readFileSync(f).length, 0);
  const totalGzip = scripts.reduce((sum, f) => sum + gz(f), 0);
  const routes = files
    .filter((f) => f.endsWith(".html") && !f.endsWith("404.html"))
    .map((f) => ({ route: path.relative(outDir, f), firstLoad: firstLoad(outDir, f) }))
    .sort((a, b) => b.firstLoad - a.firstLoad);
  return { scripts: scripts.length, total, totalGzip, routes };
}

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
    return firstLoad(path.join(dir, "out"), path.join(dir, "out", "index.html"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
const result = measure(path.join(WEB, "out"));
console.log(
  `scripts: ${result.scripts} files, ${kb(result.total)} raw, ${kb(result.totalGzip)} gzip (goal: raw under 2048 KiB)`,
);
const largest = result.routes[0];
console.log(
  `first-load JS, largest route: ${largest.route} ${kb(largest.firstLoad)} gzip; smallest: ${result.routes.at(-1).route} ${kb(result.routes.at(-1).firstLoad)}`,
);
if (!process.argv.includes("--no-baseline")) {
  const baseline = buildBaseline();
  console.log(`empty App Router page (same Next.js): ${kb(baseline)} gzip first-load`);
  console.log(`largest route / baseline: ${(largest.firstLoad / baseline).toFixed(2)}x (goal: at most 1.40x)`);
}
if (process.argv.includes("--routes")) for (const r of result.routes) console.log(`  ${r.route}: ${kb(r.firstLoad)}`);
