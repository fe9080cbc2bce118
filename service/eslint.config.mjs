// Lint rules for the reference service. They keep its layering, nothing else: no import cycles
// (type-only ones included), a resource's routes never reach into another resource's routes, and
// nothing below the routes (domain, data access, lib) depends on a route module; the ground floor
// (lib/, db/, text/, events/) imports no domain folder, no route, not the settings and not the
// service's assembly. Shared logic lives below the routes; src/app.ts and src/routes/v1.ts are the
// only places that import route modules (`*.routes.ts`), tests included: what a test needs from a
// resource lives in its handlers or below. Handlers import no Hono.

import { readdirSync } from "node:fs";
import tseslint from "typescript-eslint";
import importX from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";

const src = new URL("./src/", import.meta.url);
const entries = readdirSync(src, { withFileTypes: true });
const resources = readdirSync(new URL("./routes/", src), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
// Everything in src/ except the routes and the application that mounts them.
const belowRoutes = entries.filter((entry) => entry.name !== "routes" && entry.name !== "app.ts").map((entry) => `./src/${entry.name}`);
// The ground floor: what every layer may use, and which itself uses nothing of the product above.
const floor = ["lib", "db", "text", "events"];
// Everything else in src/ (domain folders, routes, the settings and the assembly in service.ts).
// The test harness is left out: floor tests build the whole service through it.
const aboveFloor = entries.filter((entry) => !floor.includes(entry.name) && entry.name !== "test").map((entry) => `./src/${entry.name}`);

const zones = [
  {
    target: belowRoutes,
    from: "./src/routes",
    message: "Only the routes depend on route modules: move what is shared into a domain module below them.",
  },
  {
    target: floor.map((dir) => `./src/${dir}`),
    from: aboveFloor,
    message: "lib/, db/, text/ and events/ are the ground floor: they import nothing above them. Take what is needed as a parameter, or move the shared part down.",
  },
  {
    target: "./src/feeds",
    from: ["./src/webhooks", "./src/stories"],
    message: "Feeds tell of new items through the listener declared in feeds/new-items.ts; the webhooks and the stories depend on feeds, never the reverse.",
  },
  ...resources.map((resource) => ({
    target: `./src/routes/${resource}`,
    from: resources.filter((other) => other !== resource).map((other) => `./src/routes/${other}`),
    message: "A resource's routes never import another resource's routes: share through a domain module.",
  })),
];

const routeModules = {
  group: ["**/*.routes.js", "**/*.routes"],
  message: "Route modules are mounted by src/app.ts and src/routes/v1.ts only: import the handlers or the domain module instead.",
};
// Handlers take checked input and answer bodies; paths, requests and status codes stay in the routes.
const httpFramework = { group: ["hono", "hono/*"], message: "Handlers know no Hono: leave the request and the response to the route." };

export default tseslint.config(
  { ignores: ["node_modules/**"] },
  {
    files: ["**/*.ts", "**/*.mjs"],
    languageOptions: { parser: tseslint.parser },
    plugins: { "import-x": importX },
    settings: {
      // Without these the plugin reads only .js files and follows no import of a TypeScript module.
      "import-x/extensions": [".ts", ".mjs", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts"] },
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.json" })],
    },
    rules: {
      // Type-only imports count too: a cycle of types still ties two modules together.
      "import-x/no-cycle": ["error", { ignoreExternal: true, includeTypes: true }],
      "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones }],
    },
  },
  {
    files: ["src/**/*.ts"],
    ignores: ["src/app.ts", "src/routes/v1.ts"],
    rules: { "no-restricted-imports": ["error", { patterns: [routeModules] }] },
  },
  {
    // A later block replaces the rule's options for its files, so this one repeats the route rule.
    files: ["src/routes/**/*.handlers.ts"],
    rules: { "no-restricted-imports": ["error", { patterns: [routeModules, httpFramework] }] },
  },
  {
    files: ["src/**/*.ts"],
    ignores: ["**/*.test.ts"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "CallExpression[callee.property.name='json'] > ObjectExpression > Property[key.name='error']",
          message: "Build error answers with errorBody (or throw an ApiError), so every one has error, message and detail.",
        },
      ],
    },
  },
);
