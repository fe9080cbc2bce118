import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { limitParam, offsetParam, queryBool, queryOf } from "../../lib/validate.js";
import { searchHandlers } from "./search.handlers.js";

// Control characters mean nothing in a search, and PostgreSQL refuses a NUL in any text it is sent.
const searchText = z
  .string()
  .max(500)
  .default("")
  .transform((s) => s.replace(/[\u0000-\u001f\u007f]/g, " ").trim());
const Q = z.object({ q: searchText, limit: limitParam(20, 200), offset: offsetParam });

/** Search across the user's own library: articles, feeds, folders, tags and saved searches. */
export function searchRoutes(services: Services) {
  const app = new Hono<AppEnv>();
  const search = searchHandlers(services);

  app.get("/", async (c) => {
    const { q, limit } = queryOf(c, Q);
    return c.json(await search.everything(c.get("userId"), q, limit));
  });

  app.get("/articles", async (c) => {
    const { q, limit } = queryOf(c, Q);
    const cursor = c.req.query("cursor");
    return c.json(await search.articles(c.get("userId"), q, limit, cursor || undefined));
  });

  app.get("/feeds", async (c) => {
    const q = queryOf(c, Q.extend({ source_type: z.enum(["feed", "podcast", "newsletter", "web", "social"]).optional(), failing: queryBool.optional() }));
    return c.json(await search.feeds(c.get("userId"), q.q, q.source_type, q.limit, q.offset, q.failing));
  });

  app.get("/folders", async (c) => {
    const q = queryOf(c, Q);
    return c.json(await search.folders(c.get("userId"), q.q, q.limit, q.offset));
  });

  app.get("/tags", async (c) => {
    const q = queryOf(c, Q);
    return c.json(await search.tags(c.get("userId"), q.q, q.limit, q.offset));
  });

  app.get("/saved-searches", async (c) => {
    const q = queryOf(c, Q);
    return c.json(await search.savedSearches(c.get("userId"), q.q, q.limit, q.offset));
  });

  return app;
}
