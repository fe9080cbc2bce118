// Lint rules for the web application. Besides the usual checks they keep the
// source tree's shape: the shared frame (components/, lib/) never reaches into
// a feature, and a feature uses another only through its public index.ts.

import { readdirSync } from "node:fs";
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import importX from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import reactHooks from "eslint-plugin-react-hooks";
import next from "@next/eslint-plugin-next";
import prettier from "eslint-config-prettier";
import globals from "globals";

const features = readdirSync(new URL("./features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const boundaryZones = [
  {
    target: "./components",
    from: "./features",
    message: "The shared frame must not depend on a feature: pass the feature's part in from the route file.",
  },
  {
    target: "./lib",
    from: "./features",
    message: "Shared code must not depend on a feature.",
  },
  ...features.flatMap((feature) =>
    features
      .filter((other) => other !== feature)
      .map((other) => ({
        target: `./features/${feature}`,
        from: `./features/${other}`,
        except: ["./index.ts", "./index.tsx"],
        message: `Use features/${other} through its index.ts only.`,
      })),
  ),
];

const sonnerImport = {
  name: "sonner",
  message: "Raise toasts through @/lib/toast, which loads the library on first use.",
};

export default tseslint.config(
  { ignores: [".next/**", "out/**", "node_modules/**", "next-env.d.ts", "public/**", "cache/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,mjs,mts}"],
    languageOptions: {
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { "import-x": importX, "react-hooks": reactHooks, "@next/next": next },
    settings: {
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.json" })],
    },
    rules: {
      ...next.configs.recommended.rules,
      // Empty catches mark deliberate "storage or shell unavailable: carry on" spots.
      "no-empty": ["error", { allowEmptyCatch: true }],
      // Full page loads after a session change are deliberate: they drop every cache.
      "@next/next/no-location-assign-relative-destination": "off",
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones: boundaryZones }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // A component function past this length does several things: its hooks and parts move out
    // beside it, within its feature. Test files are left out: a table of cases may run long.
    files: ["**/*.tsx"],
    ignores: ["**/*.test.tsx"],
    rules: {
      "max-lines-per-function": ["error", { max: 150, skipBlankLines: true, skipComments: true }],
    },
  },
  {
    // The toast library loads with the first toast; a direct import would put it in every page again.
    files: ["**/*.{ts,tsx}"],
    ignores: ["lib/toast.ts"],
    rules: { "no-restricted-imports": ["error", { paths: [sonnerImport] }] },
  },
  {
    // Code of every signed-in page reads the session from its own store; the
    // full authentication client loads with @/lib/auth/load-client when a
    // screen acts with it (the sign-in screens import it, as they act at once).
    files: [
      "app/layout.tsx",
      "app/providers.tsx",
      "app/(app)/layout.tsx",
      "components/**/*.{ts,tsx}",
      "lib/api/**/*.{ts,tsx}",
      "features/sidebar/**/*.{ts,tsx}",
      "features/player/**/*.{ts,tsx}",
      "features/account/**/*.{ts,tsx}",
      "features/auth/components/identity-dialog.tsx",
    ],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: [sonnerImport],
          patterns: [
            {
              group: ["@/lib/auth/client", "**/auth/client"],
              message: "Read the session through @/lib/auth/session; act through @/lib/auth/load-client.",
            },
          ],
        },
      ],
    },
  },
  prettier,
);
