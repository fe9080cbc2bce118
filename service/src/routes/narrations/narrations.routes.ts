import { join } from "node:path";
import { Hono } from "hono";
import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { mediaFile } from "../../lib/media-file.js";

const TYPES: Record<string, string> = { opus: "audio/ogg", wav: "audio/wav" };

/**
 * The narrations' audio, by unguessable names (the player sends no credentials). One still being
 * made (here or on another instance) streams as it grows, like a live broadcast; a finished one is a file with byte ranges.
 */
export function narrationFiles({ settings, narrator }: Services) {
  const app = new Hono();
  app.get("/:file", async (c) => {
    const file = c.req.param("file");
    const ext = /^[0-9a-f-]{36}\.(opus|wav)$/.exec(file)?.[1];
    if (!ext) throw notFound("Narration");
    const growing = await narrator.growing(file);
    if (growing) return c.body(growing, 200, { "content-type": TYPES[ext], "cache-control": "no-store", "accept-ranges": "none" });
    const res = await mediaFile(c, join(settings.sharedDir, "narrations", file), TYPES[ext], "private, max-age=86400");
    if (!res) throw notFound("Narration");
    return res;
  });
  return app;
}
