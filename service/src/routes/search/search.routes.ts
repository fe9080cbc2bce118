import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { limitParam, offsetParam, queryOf } from "../../lib/validate.js";
import { toItemRecords } from "../../reading/items.js";
import { searchArticles } from "./article-search.js";
import { findSavedSearches } from "../../saved-searches/saved-searches.js";
import { folderRecords } from "../../folders/records.js";
import { subscriptionTable } from "../../subscriptions/table.js";

// Control characters mean nothing in a search, and PostgreSQL refuses a NUL in any text it is sent.
const searchText = z
  .string()
  .max(500)
  .default("")
  .transform((s) => s.replace(/[\u0000-\u001f\u007f]/g, " ").trim());
const Q = z.object({ q: searchText, limit: limitParam(20, 200), offset: offsetParam });

const contains = (hay: (string | null | undefined)[], q: string) => {
  const needle = q.toLowerCase();
  return hay.some((h) => h?.toLowerCase().includes(needle));
};

function page<T>(all: T[], limit: number, offset: number) {
  const data = all.slice(offset, offset + limit);
  return { data, pagination: { total: all.length, limit, offset, has_more: offset + data.length < all.length } };
}

/** Search across the user's own library: articles, feeds, folders, tags and saved searches. */
export function searchRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();

  async function articles(userId: string, q: string, limit: number, cursor?: string) {
    const { hits, pagination } = await searchArticles(db, userId, q, limit, cursor);
    const records = await toItemRecords(db, userId, hits.map((h) => h.row));
    return { data: records.map((r, i) => ({ ...r, highlights: hits[i].highlights })), pagination };
  }
  async function folders(userId: string, q: string) {
    return (await folderRecords(db, userId)).filter((f) => !q || contains([f.name], q));
  }
  async function tags(userId: string, q: string) {
    const rows = await db.selectFrom("tags").select(["id", "name", "created_at"]).where("user_id", "=", userId).orderBy("name").execute();
    return rows.filter((t) => !q || contains([t.name], q));
  }

  app.get("/", async (c) => {
    const { q, limit } = queryOf(c, Q);
    const userId = c.get("userId");
    if (!q) return c.json({ data: [] });
    const [a, f, fo, t, s] = await Promise.all([
      articles(userId, q, Math.min(limit, 10)),
      subscriptionTable(db, userId, { q, limit: 10, offset: 0 }),
      folders(userId, q),
      tags(userId, q),
      findSavedSearches(db, userId, q, 10, 0),
    ]);
    const data = [
      ...f.data.map((d) => ({ type: "feed", data: d })),
      ...fo.slice(0, 10).map((d) => ({ type: "folder", data: d })),
      ...t.slice(0, 10).map((d) => ({ type: "tag", data: d })),
      ...s.data.map((d) => ({ type: "saved_search", data: d })),
      ...a.data.map((d) => ({ type: "article", data: d })),
    ];
    return c.json({ data });
  });

  app.get("/articles", async (c) => {
    const { q, limit } = queryOf(c, Q);
    const cursor = c.req.query("cursor");
    const res = await articles(c.get("userId"), q, limit, cursor || undefined);
    return c.json({ ...res, has_more: res.pagination.has_more });
  });

  app.get("/feeds", async (c) => {
    const q = queryOf(c, Q.extend({ source_type: z.enum(["feed", "podcast", "newsletter", "web", "social"]).optional() }));
    return c.json(await subscriptionTable(db, c.get("userId"), { q: q.q, sourceType: q.source_type, limit: q.limit, offset: q.offset }));
  });

  app.get("/folders", async (c) => {
    const q = queryOf(c, Q);
    return c.json(page(await folders(c.get("userId"), q.q), q.limit, q.offset));
  });

  app.get("/tags", async (c) => {
    const q = queryOf(c, Q);
    return c.json(page(await tags(c.get("userId"), q.q), q.limit, q.offset));
  });

  app.get("/saved-searches", async (c) => {
    const q = queryOf(c, Q);
    return c.json(await findSavedSearches(db, c.get("userId"), q.q || undefined, q.limit, q.offset));
  });

  return app;
}
