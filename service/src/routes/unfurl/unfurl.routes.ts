import { Hono } from "hono";
import type { Services } from "../../lib/context.js";
import { notFound } from "../../lib/errors.js";

export interface Preview {
  url: string;
  title: string | null;
  description: string | null;
  site_name: string | null;
  art: string | null;
  duration: number | null;
  media: { type: string; url: string }[];
}

/** The address inside a preview key: unpadded base64url of its UTF-8 bytes. */
export function decodeKey(key: string): string | null {
  if (!/^[A-Za-z0-9_-]+={0,2}$/.test(key) || key.length > 4096) return null;
  const text = Buffer.from(key, "base64url").toString("utf8");
  try {
    const u = new URL(text);
    return u.protocol === "http:" || u.protocol === "https:" ? u.toString() : null;
  } catch {
    return null;
  }
}

function meta(html: string, ...names: string[]): string | null {
  for (const tag of html.match(/<meta\b[^>]*>/gi) ?? []) {
    const key = /\b(?:property|name)\s*=\s*["']([^"']+)["']/i.exec(tag)?.[1]?.toLowerCase();
    if (!key || !names.includes(key)) continue;
    const content = /\bcontent\s*=\s*["']([^"']*)["']/i.exec(tag)?.[1];
    if (content) return content.replace(/&amp;/g, "&").replace(/&quot;/g, '"').trim() || null;
  }
  return null;
}

/** Reads the Open Graph and similar tags of a page into a preview. */
export function previewFromHtml(url: string, html: string): Preview {
  const title = meta(html, "og:title", "twitter:title") ?? /<title[^>]*>([^<]*)<\/title>/i.exec(html)?.[1]?.trim() ?? null;
  const art = meta(html, "og:image", "og:image:url", "twitter:image");
  const duration = Number(meta(html, "og:video:duration", "video:duration", "duration"));
  const media: Preview["media"] = [];
  const video = meta(html, "og:video", "og:video:url", "og:video:secure_url");
  if (art) media.push({ type: "photo", url: new URL(art, url).toString() });
  if (video) media.push({ type: "video", url: new URL(video, url).toString() });
  return {
    url,
    title,
    description: meta(html, "og:description", "description", "twitter:description"),
    site_name: meta(html, "og:site_name"),
    art: art ? new URL(art, url).toString() : null,
    duration: Number.isFinite(duration) && duration > 0 ? Math.round(duration) : null,
    media,
  };
}

const TTL_MS = 300_000;

/** Link previews for embedded media, fetched through the guarded fetcher and kept for five minutes. */
export function unfurlRoutes({ fetcher }: Services) {
  const app = new Hono();
  const cache = new Map<string, { at: number; preview: Preview | null }>();

  app.get("/:key", async (c) => {
    const url = decodeKey(c.req.param("key"));
    if (!url) throw notFound("Preview");
    const hit = cache.get(url);
    let preview: Preview | null;
    if (hit && Date.now() - hit.at < TTL_MS) preview = hit.preview;
    else {
      preview = null;
      try {
        const res = await fetcher.fetch(url);
        if (res.status < 400 && /html/i.test(res.contentType)) preview = previewFromHtml(res.url, res.body);
      } catch {
        preview = null;
      }
      if (cache.size > 1000) cache.clear();
      cache.set(url, { at: Date.now(), preview });
    }
    if (!preview) throw notFound("Preview");
    return c.json(preview, 200, { "cache-control": "public, max-age=300" });
  });
  return app;
}
