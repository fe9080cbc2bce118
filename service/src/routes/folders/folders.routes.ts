import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { idList, jsonBody, limitParam, newId, nowIso, offsetParam, queryOf } from "../../lib/validate.js";
import { deleteFolders, MAX_DEPTH, moveFolders } from "../../folders/tree.js";
import { folderRecords } from "../../folders/records.js";
import { folderSubtree, listFolderRows } from "../../reading/records.js";

const name = z.string().trim().min(1).max(100);
// null is the top level; an empty id is a mistake, not "no parent".
const parentId = z.string().min(1).max(200).nullable().optional();

const Create = z.object({ name, parent_id: parentId });
const Patch = z.object({ name: name.optional(), parent_id: parentId, is_pinned: z.boolean().optional() }).strict();
const BulkPatch = z.object({ folder_ids: idList.pipe(z.array(z.string()).min(1)), parent_id: parentId, is_pinned: z.boolean().optional() }).strict();
const BulkDelete = z.object({ folder_ids: idList.pipe(z.array(z.string()).min(1)) });
const ListParams = z.object({ limit: limitParam(100, 1000), offset: offsetParam });

export function folderRoutes({ db }: Services) {
  const app = new Hono<AppEnv>();

  const records = (userId: string) => folderRecords(db, userId);
  async function one(userId: string, id: string) {
    const f = (await records(userId)).find((r) => r.id === id);
    if (!f) throw notFound("Folder");
    return f;
  }

  app.get("/", async (c) => {
    const q = queryOf(c, ListParams);
    const all = await records(c.get("userId"));
    const data = all.slice(q.offset, q.offset + q.limit);
    return c.json({ data, pagination: { total: all.length, limit: q.limit, offset: q.offset, has_more: q.offset + data.length < all.length } });
  });

  app.post("/", async (c) => {
    const body = await jsonBody(c, Create);
    const userId = c.get("userId");
    let depth = 0;
    if (body.parent_id) {
      const parent = await db.selectFrom("folders").selectAll().where("user_id", "=", userId).where("id", "=", body.parent_id).executeTakeFirst();
      if (!parent) throw new ApiError(400, "UNKNOWN_FOLDER", "Parent folder not found");
      depth = parent.depth + 1;
      if (depth > MAX_DEPTH) throw new ApiError(400, "FOLDER_TOO_DEEP", `Folders can be nested at most ${MAX_DEPTH + 1} levels deep`);
    }
    const id = newId();
    await db
      .insertInto("folders")
      .values({ id, user_id: userId, name: body.name, parent_id: body.parent_id ?? null, depth, is_pinned: 0, created_at: nowIso() })
      .execute();
    return c.json(await one(userId, id), 201);
  });

  app.patch("/", async (c) => {
    const body = await jsonBody(c, BulkPatch);
    const userId = c.get("userId");
    if (body.parent_id !== undefined) await moveFolders(db, userId, body.folder_ids, body.parent_id);
    if (body.is_pinned !== undefined) {
      await db.updateTable("folders").set({ is_pinned: body.is_pinned ? 1 : 0 }).where("user_id", "=", userId).where("id", "in", body.folder_ids).execute();
    }
    return c.json({ message: "Folders updated" });
  });

  app.delete("/", async (c) => {
    const { folder_ids } = await jsonBody(c, BulkDelete);
    const n = await deleteFolders(db, c.get("userId"), folder_ids);
    return c.json({ message: `Deleted ${n} folder${n === 1 ? "" : "s"}`, deleted: n });
  });

  app.get("/:id", async (c) => c.json(await one(c.get("userId"), c.req.param("id"))));

  app.patch("/:id", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    const body = await jsonBody(c, Patch);
    await one(userId, id);
    if (body.parent_id !== undefined) await moveFolders(db, userId, [id], body.parent_id);
    const set: Record<string, unknown> = {};
    if (body.name !== undefined) set.name = body.name;
    if (body.is_pinned !== undefined) set.is_pinned = body.is_pinned ? 1 : 0;
    if (Object.keys(set).length) await db.updateTable("folders").set(set).where("user_id", "=", userId).where("id", "=", id).execute();
    return c.json(await one(userId, id));
  });

  app.delete("/:id", async (c) => {
    const n = await deleteFolders(db, c.get("userId"), [c.req.param("id")]);
    if (n === 0) throw notFound("Folder");
    return c.json({ message: "Folder deleted" });
  });

  app.put("/:id/subscriptions", async (c) => {
    const userId = c.get("userId");
    const id = c.req.param("id");
    const { is_active } = await jsonBody(c, z.object({ is_active: z.boolean() }));
    await one(userId, id);
    const rows = await listFolderRows(db, userId);
    const tree = [...folderSubtree(rows, [id])];
    const res = await db
      .updateTable("subscriptions")
      .set({ is_active: is_active ? 1 : 0 })
      .where("user_id", "=", userId)
      .where("folder_id", "in", tree)
      .executeTakeFirst();
    const n = Number(res.numUpdatedRows);
    return c.json({ message: `${is_active ? "Unmuted" : "Muted"} ${n} feed${n === 1 ? "" : "s"}`, updated: n });
  });

  return app;
}
