import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["src/**/*.test.ts"],
    // Each test file opens its own temporary database and service instance, so files need no
    // module isolation from each other; sharing loaded modules saves most of the start-up time.
    pool: "forks",
    isolate: false,
    testTimeout: 20000,
    hookTimeout: 20000,
  },
});
