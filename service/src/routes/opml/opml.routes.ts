import { Hono } from "hono";
import { z } from "zod";
import type { AppEnv } from "../../lib/app-env.js";
import type { Services } from "../../services.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { limitParam, offsetParam, queryOf } from "../../lib/validate.js";
import { ExportFiles } from "../../opml/exports.js";
import { opmlHandlers } from "./opml.handlers.js";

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
  const app = new Hono<AppEnv>();
  const opml = opmlHandlers(services);

  app.post("/preview", async (c) => {
    const { text } = await fileOf(c);
    return c.json(await opml.preview(c.get("userId"), text));
  });

  app.post("/upload", async (c) => {
    const { name, text } = await fileOf(c);
    return c.json(await opml.upload(c.get("userId"), name, text), 202);
  });

  app.get("/", async (c) => {
    const q = queryOf(c, z.object({ limit: limitParam(20, 200), offset: offsetParam }));
    return c.json(await opml.list(c.get("userId"), q.limit, q.offset));
  });

  app.get("/status/:id", async (c) => c.json(await opml.status(c.get("userId"), c.req.param("id"))));

  app.post("/:id/rollback", async (c) => c.json(await opml.rollBack(c.get("userId"), c.req.param("id"))));

  app.post("/export", async (c) => c.json(await opml.export(c.get("userId")), 202));

  return app;
}

/** The download of an export: the unguessable link is the permission, since downloads carry no token. */
export function opmlExportDownloads(services: Pick<Services, "settings">) {
  const exports = new ExportFiles(services.settings.sharedDir);
  const app = new Hono();
  app.get("/:name", async (c) => {
    const file = await exports.open(c.req.param("name"));
    if (!file) throw notFound("Export");
    return c.body(new Uint8Array(file.body), 200, { "content-type": "text/x-opml; charset=utf-8", "content-disposition": `attachment; filename="${file.filename}"`, "cache-control": "no-store" });
  });
  return app;
}
