/** A link preview read from the Open Graph (and similar) tags of a page. */
export interface Preview {
  url: string;
  title: string | null;
  description: string | null;
  site_name: string | null;
  art: string | null;
  duration: number | null;
  media: { type: string; url: string }[];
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
