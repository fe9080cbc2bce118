import { defineConfig } from "@playwright/test";
import { CHROMIUM } from "./harness/stack.mjs";

// Debian's Chromium, never a downloaded browser. One worker: each file starts
// its own service and bundle server, and the machine is small.
export default defineConfig({
  testDir: ".",
  testMatch: "**/*.test.ts",
  workers: 1,
  // A journey that fails is run once more on a fresh service and browser. A pass on the second
  // run is reported as flaky, with the first run's error and page diagnostics, so a rare hang
  // shows in the log without sinking the whole run.
  retries: 1,
  timeout: 120_000,
  expect: { timeout: 15_000 },
  reporter: [["list"]],
  outputDir: "../test-results/web",
  use: {
    browserName: "chromium",
    launchOptions: CHROMIUM,
    viewport: { width: 1280, height: 860 },
    trace: "off",
  },
});
