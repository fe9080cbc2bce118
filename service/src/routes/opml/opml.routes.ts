import { generateOpml, parseOpml } from "feedsmith";
import { Hono } from "hono";
import { z } from "zod";
import type { DB } from "../../db/database.js";
import type { OpmlJobRow } from "../../db/schema.js";
import { discover } from "../../feeds/discovery.js";
import { unsubscribe } from "../../feeds/library.js";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { limitParam, newId, nowIso, offsetParam, queryOf } from "../../lib/validate.js";
import { listFolderRows, listSubscriptions } from "../../reading/records.js";

export interface OpmlEntry {
  url: string;
  title: string | null;
  folder: string | null;
}

/** The feeds of an OPML file with the top-level group each sits in (our folders are flat here). */
export function readOpml(text: string): OpmlEntry[] {
  let doc: { body?: { outlines?: any[] } };
  try {
    doc = parseOpml(text) as typeof doc;
  } catch {
    throw new ApiError(400, "INVALID_OPML", "The file is not a valid OPML document");
  }
  const out: OpmlEntry[] = [];
  const walk = (outlines: any[] | undefined, folder: string | null) => {
    for (const o of outlines ?? []) {
      if (o.xmlUrl) out.push({ url: String(o.xmlUrl).trim(), title: o.title ?? o.text ?? null, folder });
      if (o.outlines?.length) walk(o.outlines, folder ?? o.title ?? o.text ?? null);
    }
  };
  walk(doc.body?.outlines, null);
  return out;
}

function validUrl(u: string) {
  try {
    const p = new URL(u);
    return p.protocol === "http:" || p.protocol === "https:";
  } catch {
    return false;
  }
}

const TERMINAL = new Set(["completed", "completed_with_errors", "failed", "rolled_back"]);

function toJob(r: OpmlJobRow) {
  return {
    id: r.id,
    type: r.type,
    filename: r.filename,
    status: r.status,
    total_feeds: r.total_feeds,
    imported_feeds: r.imported_feeds,
    failed_feeds: r.failed_feeds,
    duplicate_feeds: r.duplicate_feeds,
    progress: r.total_feeds ? Math.round(((r.imported_feeds + r.failed_feeds + r.duplicate_feeds) / r.total_feeds) * 100) : TERMINAL.has(r.status) ? 100 : 0,
    created_at: r.created_at,
    completed_at: r.completed_at,
    failed_feeds_log: JSON.parse(r.failed_feeds_log),
  };
}

async function analyse(db: DB, userId: string, entries: OpmlEntry[]) {
  const subscribed = new Set((await listSubscriptions(db, userId)).map((s) => s.feed_url));
  const seen = new Set<string>();
  const fresh: OpmlEntry[] = [];
  const already: string[] = [];
  const duplicate: string[] = [];
  const invalid: string[] = [];
  for (const e of entries) {
    if (!validUrl(e.url)) invalid.push(e.url);
    else if (seen.has(e.url)) duplicate.push(e.url);
    else if (subscribed.has(e.url)) already.push(e.url);
    else fresh.push(e);
    seen.add(e.url);
  }
  return { fresh, already, duplicate, invalid };
}

async function fileOf(c: { req: { parseBody(): Promise<Record<string, unknown>> } }) {
  let form: Record<string, unknown>;
  try {
    form = await c.req.parseBody();
  } catch {
    throw new ApiError(400, "BAD_REQUEST", "Expected a form with the field file");
  }
  const file = form.file;
  if (!(file instanceof File)) throw new ApiError(400, "BAD_REQUEST", "Expected a form with the field file");
  return { name: file.name || null, text: await file.text() };
}

/** Exported files wait here for the download link (which carries no token) for an hour. */
const exportsStore = new Map<string, { body: string; filename: string; at: number }>();

export function opmlRoutes(services: Services) {
  const { db, hub } = services;
  const app = new Hono<AppEnv>();

  async function runImport(job: OpmlJobRow, entries: OpmlEntry[], duplicates: number) {
    const folders = new Map((await listFolderRows(db, job.user_id)).filter((f) => f.depth === 0).map((f) => [f.name, f.id]));
    const created: string[] = [];
    const failedLog: { title: string | null; url: string; error: string }[] = [];
    let imported = 0;
    for (const e of entries) {
      let folderId: string | null = null;
      if (e.folder) {
        folderId = folders.get(e.folder) ?? null;
        if (!folderId) {
          folderId = newId();
          await db.insertInto("folders").values({ id: folderId, user_id: job.user_id, name: e.folder, parent_id: null, depth: 0, is_pinned: 0, created_at: nowIso() }).execute();
          folders.set(e.folder, folderId);
        }
      }
      const r = await discover(services, job.user_id, e.url, folderId, { feedOnly: true, quiet: true }).catch((err: Error) => ({ status: "failed" as const, message: err.message, subscription_id: undefined }));
      if (r.status === "subscribed" && r.subscription_id) {
        imported++;
        created.push(r.subscription_id);
      } else if (r.status === "failed") failedLog.push({ title: e.title, url: e.url, error: r.message });
      else duplicates++;
      await db
        .updateTable("opml_jobs")
        .set({ imported_feeds: imported, failed_feeds: failedLog.length, duplicate_feeds: duplicates, subscription_ids: JSON.stringify(created) })
        .where("id", "=", job.id)
        .execute();
      hub.publish(job.user_id, "opml_import_progress", { import_id: job.id, imported_feeds: imported, failed_feeds: failedLog.length, total_feeds: job.total_feeds });
    }
    const status = failedLog.length === 0 ? "completed" : imported === 0 ? "failed" : "completed_with_errors";
    await db
      .updateTable("opml_jobs")
      .set({ status, completed_at: nowIso(), failed_feeds_log: JSON.stringify(failedLog) })
      .where("id", "=", job.id)
      .execute();
    if (status === "failed") hub.publish(job.user_id, "opml_import_failed", { import_id: job.id, message: "No feed of the file could be imported" });
    else hub.publish(job.user_id, "opml_import_complete", { import_id: job.id, imported_feeds: imported, failed_feeds: failedLog.length, duplicate_feeds: duplicates });
  }

  app.post("/preview", async (c) => {
    const { text } = await fileOf(c);
    const a = await analyse(db, c.get("userId"), readOpml(text));
    return c.json({ new_feeds: a.fresh.length, already_subscribed: a.already, duplicate_in_file: a.duplicate, invalid_urls: a.invalid });
  });

  app.post("/upload", async (c) => {
    const { name, text } = await fileOf(c);
    const userId = c.get("userId");
    const entries = readOpml(text);
    const a = await analyse(db, userId, entries);
    const job: OpmlJobRow = {
      id: newId(),
      user_id: userId,
      type: "import",
      filename: name,
      status: "processing",
      total_feeds: entries.length,
      imported_feeds: 0,
      failed_feeds: 0,
      duplicate_feeds: 0,
      failed_feeds_log: JSON.stringify(a.invalid.map((url) => ({ title: null, url, error: "Invalid URL format" }))),
      subscription_ids: "[]",
      created_at: nowIso(),
      completed_at: null,
    };
    await db.insertInto("opml_jobs").values(job).execute();
    const duplicates = a.already.length + a.duplicate.length;
    // The import runs after the answer; its progress arrives on the alert stream.
    const done = runImport(job, [...a.fresh], duplicates).catch(async (err) => {
      console.error("opml import failed:", err);
      await db.updateTable("opml_jobs").set({ status: "failed", completed_at: nowIso() }).where("id", "=", job.id).execute();
      hub.publish(userId, "opml_import_failed", { import_id: job.id, message: "Import failed" });
    });
    running.set(job.id, done);
    void done.finally(() => running.delete(job.id));
    return c.json({ import_id: job.id, status: job.status }, 202);
  });

  app.get("/", async (c) => {
    const q = queryOf(c, z.object({ limit: limitParam(20, 200), offset: offsetParam }));
    const userId = c.get("userId");
    const rows = await db.selectFrom("opml_jobs").selectAll().where("user_id", "=", userId).orderBy("created_at", "desc").limit(q.limit).offset(q.offset).execute();
    const total = (await db.selectFrom("opml_jobs").select("id").where("user_id", "=", userId).execute()).length;
    return c.json({ data: rows.map(toJob), pagination: { total, limit: q.limit, offset: q.offset, has_more: q.offset + rows.length < total } });
  });

  app.get("/status/:id", async (c) => {
    const r = await db.selectFrom("opml_jobs").selectAll().where("user_id", "=", c.get("userId")).where("id", "=", c.req.param("id")).executeTakeFirst();
    if (!r) throw notFound("Import");
    return c.json(toJob(r));
  });

  app.post("/:id/rollback", async (c) => {
    const userId = c.get("userId");
    const r = await db.selectFrom("opml_jobs").selectAll().where("user_id", "=", userId).where("id", "=", c.req.param("id")).executeTakeFirst();
    if (!r) throw notFound("Import");
    if (!TERMINAL.has(r.status) || r.status === "rolled_back") throw new ApiError(409, "CONFLICT", `An import that is ${r.status} cannot be rolled back`);
    const removed = await unsubscribe(db, userId, JSON.parse(r.subscription_ids));
    await db.updateTable("opml_jobs").set({ status: "rolled_back" }).where("id", "=", r.id).execute();
    hub.publish(userId, "opml_rollback_complete", {});
    return c.json({ message: `Removed ${removed} feed${removed === 1 ? "" : "s"}`, removed });
  });

  app.post("/export", async (c) => {
    const userId = c.get("userId");
    const [subs, folders] = await Promise.all([listSubscriptions(db, userId), listFolderRows(db, userId)]);
    const outline = (s: (typeof subs)[number]) => ({ type: "rss", text: s.title, title: s.title, xmlUrl: s.feed_url, ...(s.website ? { htmlUrl: s.website } : {}) });
    const feeds = subs.filter((s) => s.source_type !== "newsletter");
    const body = generateOpml({
      head: { title: "Tarvine subscriptions", dateCreated: new Date() },
      body: {
        outlines: [
          ...folders
            .map((f) => ({ text: f.name, title: f.name, outlines: feeds.filter((s) => s.folder_id === f.id).map(outline) }))
            .filter((f) => f.outlines.length),
          ...feeds.filter((s) => !s.folder_id || !folders.some((f) => f.id === s.folder_id)).map(outline),
        ],
      },
    } as never);
    const id = newId();
    const filename = `feeds-${new Date().toISOString().slice(0, 10)}.opml`;
    for (const [k, v] of exportsStore) if (Date.now() - v.at > 3600_000) exportsStore.delete(k);
    exportsStore.set(id, { body, filename, at: Date.now() });
    hub.publish(userId, "opml_export_complete", { filename, download_url: `${services.settings.publicOrigin}/opml-exports/${id}` });
    return c.json({ message: "Export started. You will be notified when ready to download." }, 202);
  });

  return app;
}

const running = new Map<string, Promise<void>>();

/** Waits for imports still running (tests and shutdown). */
export async function settleImports() {
  await Promise.all(running.values());
}

/** The download of an export: the unguessable link is the permission, since downloads carry no token. */
export function opmlExportDownloads() {
  const app = new Hono();
  app.get("/:id", (c) => {
    const e = exportsStore.get(c.req.param("id"));
    if (!e || Date.now() - e.at > 3600_000) throw notFound("Export");
    return c.body(e.body, 200, { "content-type": "text/x-opml; charset=utf-8", "content-disposition": `attachment; filename="${e.filename}"` });
  });
  return app;
}
