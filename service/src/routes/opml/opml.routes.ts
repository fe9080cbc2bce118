import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv, Services } from "../../lib/context.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { limitParam, offsetParam, queryOf } from "../../lib/validate.js";
import { listFolderRows, listSubscriptions } from "../../reading/records.js";
import { readOpml, writeOpml } from "../../opml/document.js";
import { ExportFiles, exportFileName } from "../../opml/exports.js";
import { analyse, jobRecord, rollBackImport, startImport } from "../../opml/imports.js";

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

export function opmlRoutes(services: Services) {
  const { db, hub } = services;
  const exports = new ExportFiles(services.settings.dataDir);
  const app = new Hono<AppEnv>();

  app.post("/preview", async (c) => {
    const { text } = await fileOf(c);
    const a = await analyse(db, c.get("userId"), readOpml(text));
    const urls = (list: { url: string }[]) => list.map((e) => e.url);
    return c.json({ new_feeds: a.fresh.length, already_subscribed: urls(a.already), duplicate_in_file: urls(a.duplicate), invalid_urls: urls(a.invalid) });
  });

  app.post("/upload", async (c) => {
    const { name, text } = await fileOf(c);
    const job = await startImport(services, c.get("userId"), name, readOpml(text));
    return c.json({ import_id: job.id, status: job.status }, 202);
  });

  app.get("/", async (c) => {
    const q = queryOf(c, z.object({ limit: limitParam(20, 200), offset: offsetParam }));
    const userId = c.get("userId");
    const [rows, count] = await Promise.all([
      db.selectFrom("opml_jobs").selectAll().where("user_id", "=", userId).orderBy("created_at", "desc").orderBy("id").limit(q.limit).offset(q.offset).execute(),
      db.selectFrom("opml_jobs").select((eb) => eb.fn.countAll<number>().as("n")).where("user_id", "=", userId).executeTakeFirstOrThrow(),
    ]);
    const total = Number(count.n);
    return c.json({ data: rows.map(jobRecord), pagination: { total, limit: q.limit, offset: q.offset, has_more: q.offset + rows.length < total } });
  });

  app.get("/status/:id", async (c) => {
    const r = await db.selectFrom("opml_jobs").selectAll().where("user_id", "=", c.get("userId")).where("id", "=", c.req.param("id")).executeTakeFirst();
    if (!r) throw notFound("Import");
    return c.json(jobRecord(r));
  });

  app.post("/:id/rollback", async (c) => {
    const removed = await rollBackImport(db, hub, c.get("userId"), c.req.param("id"));
    if (removed === null) throw notFound("Import");
    return c.json({ message: `Removed ${removed} feed${removed === 1 ? "" : "s"}`, removed });
  });

  app.post("/export", async (c) => {
    const userId = c.get("userId");
    const [subs, folders] = await Promise.all([listSubscriptions(db, userId), listFolderRows(db, userId)]);
    const feeds = subs.filter((s) => s.source_type !== "newsletter").map((s) => ({ title: s.title, url: s.feed_url, website: s.website, folderId: s.folder_id }));
    const now = new Date();
    const name = await exports.save(writeOpml(feeds, folders, now));
    hub.publish(userId, "opml_export_complete", { filename: exportFileName(now), download_url: `${services.settings.publicOrigin}/opml-exports/${name}` });
    return c.json({ message: "Export started. You will be notified when ready to download." }, 202);
  });

  return app;
}

/** The download of an export: the unguessable link is the permission, since downloads carry no token. */
export function opmlExportDownloads(services: Pick<Services, "settings">) {
  const exports = new ExportFiles(services.settings.dataDir);
  const app = new Hono();
  app.get("/:name", async (c) => {
    const file = await exports.open(c.req.param("name"));
    if (!file) throw notFound("Export");
    return c.body(new Uint8Array(file.body), 200, { "content-type": "text/x-opml; charset=utf-8", "content-disposition": `attachment; filename="${file.filename}"`, "cache-control": "no-store" });
  });
  return app;
}
