import { Hono } from "hono";
import { sql } from "kysely";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { idList, jsonBody, limitParam, newId, nowIso, offsetParam, queryOf } from "../../lib/validate.js";

const name = z.string().trim().min(1).max(64);
const ListParams = z.object({ limit: limitParam(100, 1000), offset: offsetParam });

export function tagRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();

  const withCounts = (userId: string) =>
    db
      .selectFrom("tags as t")
      .leftJoin("item_tags as it", "it.tag_id", "t.id")
      .select(["t.id", "t.name", "t.created_at", sql<number>`count(it.item_id)`.as("article_count")])
      .where("t.user_id", "=", userId)
      .groupBy(["t.id", "t.name", "t.created_at"]);

  async function one(userId: string, id: string) {
    const t = await withCounts(userId).where("t.id", "=", id).executeTakeFirst();
    if (!t) throw notFound("Tag");
    return { ...t, article_count: Number(t.article_count) };
  }

  app.get("/", async (c) => {
    const q = queryOf(c, ListParams);
    const userId = c.get("userId");
    const rows = await withCounts(userId).orderBy("t.created_at", "desc").orderBy("t.id").limit(q.limit).offset(q.offset).execute();
    const total = Number(
      (await db.selectFrom("tags").select(sql<number>`count(*)`.as("n")).where("user_id", "=", userId).executeTakeFirst())?.n ?? 0,
    );
    return c.json({
      data: rows.map((r) => ({ ...r, article_count: Number(r.article_count) })),
      pagination: { total, limit: q.limit, offset: q.offset, has_more: q.offset + rows.length < total },
    });
  });

  app.post("/", async (c) => {
    const body = await jsonBody(c, z.object({ name }));
    const userId = c.get("userId");
    const existing = await db.selectFrom("tags").select("id").where("user_id", "=", userId).where("name", "=", body.name).executeTakeFirst();
    if (existing) throw new ApiError(409, "CONFLICT", "A tag with this name already exists", undefined, { id: existing.id });
    const id = newId();
    await db.insertInto("tags").values({ id, user_id: userId, name: body.name, created_at: nowIso() }).execute();
    return c.json(await one(userId, id), 201);
  });

  app.delete("/", async (c) => {
    const { tag_ids } = await jsonBody(c, z.object({ tag_ids: idList.pipe(z.array(z.string()).min(1)) }));
    const res = await db.deleteFrom("tags").where("user_id", "=", c.get("userId")).where("id", "in", tag_ids).executeTakeFirst();
    const n = Number(res.numDeletedRows);
    return c.json({ message: `Deleted ${n} tag${n === 1 ? "" : "s"}`, deleted: n });
  });

  app.get("/:id", async (c) => c.json(await one(c.get("userId"), c.req.param("id"))));

  app.patch("/:id", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    const body = await jsonBody(c, z.object({ name }));
    await one(userId, id);
    const clash = await db
      .selectFrom("tags")
      .select("id")
      .where("user_id", "=", userId)
      .where("name", "=", body.name)
      .where("id", "!=", id)
      .executeTakeFirst();
    if (clash) throw new ApiError(409, "CONFLICT", "A tag with this name already exists");
    await db.updateTable("tags").set({ name: body.name }).where("user_id", "=", userId).where("id", "=", id).execute();
    return c.json(await one(userId, id));
  });

  app.delete("/:id", async (c) => {
    const res = await db.deleteFrom("tags").where("user_id", "=", c.get("userId")).where("id", "=", c.req.param("id")).executeTakeFirst();
    if (Number(res.numDeletedRows) === 0) throw notFound("Tag");
    return c.json({ message: "Tag deleted" });
  });

  return app;
}
