import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    // Each test file opens its own temporary database and service instance, so files need no
    // module isolation from each other; sharing loaded modules saves most of the start-up time.
    pool: "forks",
    isolate: false,
    testTimeout: 20000,
    hookTimeout: 20000,
    // The same tests run twice: on SQLite files, and on a private PostgreSQL server started for the
    // run. `npm test -- --project sqlite` runs only the first.
    projects: [
      { extends: true, test: { name: "sqlite", include: ["src/**/*.test.ts", "cluster/**/*.test.ts"] } },
      {
        extends: true,
        test: {
          name: "postgres",
          // Everything that opens a database; the settings, feed parser, feed corpus and dates, logger, TOTP helper, worker pool
          // and HTML depth tests do not.
          include: ["src/**/*.test.ts"],
          exclude: [
            "src/env.test.ts",
            "src/feeds/parse.test.ts",
            "src/feeds/corpus.test.ts",
            "src/feeds/feed-dates.test.ts",
            "src/text/summarise.test.ts",
            "src/lib/logger.test.ts",
            "src/test/totp.test.ts",
            "src/db/retry.test.ts",
            "src/lib/worker-pool.test.ts",
            "src/text/html-depth.test.ts",
          ],
          globalSetup: ["src/test/postgres-server.ts"],
        },
      },
    ],
  },
});
