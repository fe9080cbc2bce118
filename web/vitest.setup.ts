// Runs before every test file: gives the pages the variables next.config.ts
// inlines at build time, from the loopback build's configuration.
import path from "node:path";
import { loadPublicEnv } from "./lib/build-config";

Object.assign(process.env, loadPublicEnv(path.join(__dirname, "..", "config"), "default"));
