// The service plus the bundle server, and the browser-side rewrite that sends
// the compiled-in service address to them.

import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { REPO_ROOT, freePort, startService } from "./service.mjs";
import { startStaticServer } from "./static-server.mjs";

export const WEB_OUT = path.join(REPO_ROOT, "web", "out");

/** The addresses the bundle was built with (the default configuration). */
export function builtAddresses() {
  const config = JSON.parse(readFileSync(path.join(REPO_ROOT, "config", "default.json"), "utf8"));
  return { apiBase: new URL(config.api_base).origin, authBase: config.auth_base };
}

export const CHROMIUM = {
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-dev-shm-usage"],
};

/** Sends a browser context's requests for the compiled-in service origin to `origin` instead. */
export async function routeServiceTo(context, origin) {
  const compiled = builtAddresses().apiBase;
  const pattern = new RegExp(`^${compiled.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}/`);
  await context.route(pattern, (route) => route.continue({ url: route.request().url().replace(compiled, origin) }));
}

export async function startStack({ demo = false, serviceEnv = {} } = {}) {
  if (!existsSync(path.join(WEB_OUT, "index.html"))) {
    throw new Error(`no web bundle in ${WEB_OUT}: run "cd web && npm run build" first`);
  }
  // The pages' origin is known before the service starts, so that the service trusts it as it
  // trusts the real web host (callback addresses name it).
  const webPort = await freePort();
  const service = await startService({ demo, trustedOrigins: [`http://127.0.0.1:${webPort}`], env: serviceEnv });
  let web;
  try {
    web = await startStaticServer({ root: WEB_OUT, servicePort: service.port, port: webPort });
  } catch (error) {
    await service.stop();
    throw error;
  }
  return {
    service,
    web,
    /** Sends the browser's requests for the compiled-in service origin to this stack. */
    routeContext: (context) => routeServiceTo(context, web.origin),
    async stop() {
      await web.close();
      await service.stop();
    },
  };
}
