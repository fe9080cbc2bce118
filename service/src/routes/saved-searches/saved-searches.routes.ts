import { Hono } from "hono";
import { z } from "zod";
import type { SavedSearchRow } from "../../db/schema.js";
import type { AppEnv, Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { idList, jsonBody, limitParam, newId, nowIso, offsetParam, queryOf } from "../../lib/validate.js";
import {
  deleteSavedSearches,
  findSavedSearch,
  findSavedSearches,
  insertSavedSearch,
  toSavedSearch,
  updateSavedSearch,
} from "../../saved-searches/saved-searches.js";

const name = z.string().trim().min(1).max(64);
const chosenIds = z.array(z.string().min(1).max(200)).max(500);
const options = z.array(z.object({ label: z.string().max(500), value: z.string().min(1).max(200) }).strict()).max(500);
/** A day as the date field gives it, or a full time stamp. */
const day = z
  .string()
  .max(40)
  .refine((v) => v === "" || !Number.isNaN(Date.parse(v)), "not a date");

/**
 * The article filter a search was saved with: only the filter's own fields, each of its own kind,
 * so that whatever applies a saved search can trust what it reads back.
 */
const queryData = z
  .object({
    query: z.string().max(500),
    include_global: z.boolean(),
    include_body: z.boolean(),
    is_read: z.enum(["all", "read", "unread"]),
    is_saved: z.enum(["all", "true", "false"]),
    subscription_ids: chosenIds,
    subscription_options: options,
    tag_ids: chosenIds,
    tag_options: options,
    folder_ids: chosenIds,
    folder_options: options,
    from_date: day,
    to_date: day,
  })
  .partial()
  .strict();

export function savedSearchRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();
  const one = async (userId: string, id: string) => {
    const r = await findSavedSearch(db, userId, id);
    if (!r) throw notFound("Saved search");
    return r;
  };

  app.get("/", async (c) => {
    const q = queryOf(c, z.object({ limit: limitParam(50, 500), offset: offsetParam }));
    return c.json(await findSavedSearches(db, c.get("userId"), undefined, q.limit, q.offset));
  });

  app.post("/", async (c) => {
    const body = await jsonBody(c, z.object({ name, query_data: queryData }));
    const row: SavedSearchRow = {
      id: newId(),
      user_id: c.get("userId"),
      name: body.name,
      query_data: JSON.stringify(body.query_data),
      created_at: nowIso(),
      updated_at: nowIso(),
    };
    await insertSavedSearch(db, row);
    return c.json(toSavedSearch(row), 201);
  });

  app.delete("/", async (c) => {
    const { search_ids } = await jsonBody(c, z.object({ search_ids: idList.pipe(z.array(z.string()).min(1)) }));
    const n = await deleteSavedSearches(db, c.get("userId"), search_ids);
    return c.json({ message: `Deleted ${n} saved search${n === 1 ? "" : "es"}`, deleted: n });
  });

  app.get("/:id", async (c) => c.json(toSavedSearch(await one(c.get("userId"), c.req.param("id")))));

  app.patch("/:id", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    const body = await jsonBody(c, z.object({ name: name.optional(), query_data: queryData.optional() }).strict());
    await one(userId, id);
    const set: Partial<SavedSearchRow> = { updated_at: nowIso() };
    if (body.name !== undefined) set.name = body.name;
    if (body.query_data !== undefined) set.query_data = JSON.stringify(body.query_data);
    await updateSavedSearch(db, userId, id, set);
    return c.json(toSavedSearch(await one(userId, id)));
  });

  app.delete("/:id", async (c) => {
    if ((await deleteSavedSearches(db, c.get("userId"), [c.req.param("id")])) === 0) throw notFound("Saved search");
    return c.json({ message: "Saved search deleted" });
  });

  return app;
}
