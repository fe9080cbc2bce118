import { getConnInfo } from "@hono/node-server/conninfo";
import { Hono } from "hono";
import type { Services } from "../../lib/context.js";
import { ApiError } from "../../lib/errors.js";

/** The peer address of the socket; in-process requests (tests, the feed fetcher) have none. */
export function remoteAddress(c: Parameters<typeof getConnInfo>[0]): string {
  try {
    return getConnInfo(c).remote.address ?? "127.0.0.1";
  } catch {
    return "127.0.0.1";
  }
}

/** True when the request came over a loopback socket (or in process, which is local too). */
export function isLoopbackClient(c: Parameters<typeof getConnInfo>[0]): boolean {
  const address = remoteAddress(c);
  return address === "127.0.0.1" || address === "::1" || address === "::ffff:127.0.0.1";
}

/** Development helpers; never reachable from another machine. */
export function devRoutes({ mailbox }: Services) {
  const app = new Hono();
  app.use("*", async (c, next) => {
    if (!isLoopbackClient(c)) throw new ApiError(403, "FORBIDDEN", "Only available on loopback");
    await next();
  });
  app.get("/mailbox", (c) => {
    const email = c.req.query("email");
    if (!email) throw new ApiError(400, "BAD_REQUEST", "Query parameter email is required");
    return c.json({ messages: mailbox.for(email) });
  });
  return app;
}
