import { serveStatic } from "@hono/node-server/serve-static";
import type { Context } from "hono";

/**
 * Answers with an audio or video file so a media element can seek in it: byte ranges (206 with
 * Content-Range, 416 for a range past the end), the media type given here rather than guessed
 * from the name, and the cache policy the caller chooses.
 */
export async function mediaFile(c: Context, path: string, type: string, cacheControl: string): Promise<Response | undefined> {
  c.header("cache-control", cacheControl);
  const res = await serveStatic({ path })(c, async () => {});
  if (!res) return undefined;
  res.headers.set("content-type", type);
  res.headers.set("accept-ranges", "bytes");
  return res;
}
