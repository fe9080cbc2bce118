// Runs before every test file: gives the pages the variables next.config.ts
// inlines at build time, from the loopback build's configuration.
import path from "node:path";
import { configure } from "@testing-library/react";
import { loadPublicEnv } from "./lib/build-config";

Object.assign(process.env, loadPublicEnv(path.join(__dirname, "..", "config"), "default"));

// A unit test never reaches the network: a request that outlives the fake
// service a test installed fails here instead of going to a real port.
globalThis.fetch = async (input: RequestInfo | URL) => {
  throw new TypeError(`no network in unit tests: ${input instanceof Request ? input.url : String(input)}`);
};

// The machine running the tests may be busy; give rendering more room than
// Testing Library's one second before a wait gives up.
configure({ asyncUtilTimeout: 5000 });
