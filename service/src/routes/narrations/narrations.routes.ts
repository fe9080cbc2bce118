import { createReadStream, existsSync } from "node:fs";
import { join } from "node:path";
import { Readable } from "node:stream";
import { Hono } from "hono";
import type { Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";
import { narrationDir } from "../../reading/narrate.js";

/** The narrations' audio files, by their unguessable names (the player sends no credentials). */
export function narrationFiles({ settings }: Services) {
  const app = new Hono();
  app.get("/:file", (c) => {
    const file = c.req.param("file");
    if (!/^[0-9a-f-]{36}\.wav$/.test(file)) throw notFound("Narration");
    const path = join(narrationDir(settings.dataDir), file);
    if (!existsSync(path)) throw notFound("Narration");
    return c.body(Readable.toWeb(createReadStream(path)) as ReadableStream, 200, {
      "content-type": "audio/wav",
      "cache-control": "private, max-age=86400",
    });
  });
  return app;
}
