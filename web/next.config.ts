import path from "node:path";
import type { NextConfig } from "next";
import { loadPublicEnv } from "./lib/build-config";

// The service addresses are fixed when the bundle is built, from the same
// file the native shell is compiled with. TARVINE_CONFIG picks the build
// ("default" for the loopback reference service, "release" for production);
// the finished bundle has no run-time switch.
const configName = process.env.TARVINE_CONFIG ?? "default";
const publicEnv = loadPublicEnv(path.join(__dirname, "..", "config"), configName);

const nextConfig: NextConfig = {
  // The shell serves plain files from memory: no Node server, no route
  // handlers, no middleware. Everything lands in out/.
  output: "export",
  env: publicEnv,
  // There is no image optimizer behind a static export.
  images: { unoptimized: true },
  // The repository root, not web/: the pages import the declarations they
  // share with the service from ../contract. Packages still resolve from
  // web/node_modules, the nearest to every importing file.
  turbopack: { root: path.join(__dirname, "..") },
};

export default nextConfig;
