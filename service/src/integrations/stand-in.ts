import { Hono } from "hono";
import { errorBody } from "../lib/errors.js";
import { isService, SERVICES, type ServiceId } from "./read-later.js";

export interface SavedArticle {
  service: ServiceId;
  authorization: string;
  url: string;
  title: string | null;
}

/** How many saves the stand-in remembers; it is a test double, not a store. */
const KEEP = 100;

/**
 * A loopback stand-in for the read-later services, so that sending works offline for tests and the
 * demo. It answers `POST /<service id>` like the services: any credential is accepted except one
 * that contains "revoked", which is refused with 401 as a service does for a withdrawn token.
 */
export function readLaterStandIn() {
  const saved: SavedArticle[] = [];
  const app = new Hono();
  app.post("/:service", async (c) => {
    const service = c.req.param("service");
    if (!isService(service)) return c.json(errorBody("NOT_FOUND", "unknown service"), 404);
    const authorization = c.req.header("authorization") ?? "";
    if (!authorization || authorization.includes("revoked")) return c.json(errorBody("UNAUTHORIZED", "invalid token"), 401);
    let body: { url?: unknown; title?: unknown };
    try {
      body = await c.req.json();
    } catch {
      return c.json(errorBody("BAD_REQUEST", "invalid body"), 400);
    }
    if (typeof body.url !== "string") return c.json(errorBody("BAD_REQUEST", "url is required"), 400);
    saved.push({ service, authorization, url: body.url, title: typeof body.title === "string" ? body.title : null });
    if (saved.length > KEEP) saved.splice(0, saved.length - KEEP);
    return c.json({ message: `Saved to ${SERVICES[service].name}` });
  });
  return { app, saved };
}
