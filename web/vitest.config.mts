import { defineConfig } from "vitest/config";

export default defineConfig({
  // The "@/..." imports of the pages, as tsconfig.json maps them.
  resolve: { tsconfigPaths: true },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", ".next/**", "out/**"],
    setupFiles: ["./vitest.setup.ts"],
  },
});
