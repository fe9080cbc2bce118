import { parseFeed } from "feedsmith";

export interface ParsedItem {
  guid: string;
  item_type: "article" | "episode";
  title: string;
  canonical_url: string | null;
  author: string | null;
  published_at: string | null;
  summary: string | null;
  content: string | null;
  media_url: string | null;
  audio_url: string | null;
  media_mime: string | null;
  artwork_url: string | null;
  duration_seconds: number | null;
  episode_number?: number | null;
  explicit?: boolean;
}

export interface ParsedFeed {
  format: string;
  title: string;
  website: string | null;
  description: string | null;
  avatar_url: string | null;
  artist: string | null;
  language: string | null;
  /** "podcast" when the items carry audio, otherwise "web". */
  source_type: string;
  items: ParsedItem[];
}

const text = (v: unknown): string | null => {
  if (v == null) return null;
  if (typeof v === "string") return v.trim() || null;
  if (typeof v === "object" && "value" in (v as object)) return text((v as { value: unknown }).value);
  return null;
};

const iso = (v: unknown): string | null => {
  const s = text(v);
  if (!s) return null;
  const d = new Date(s);
  return Number.isNaN(d.getTime()) ? null : d.toISOString();
};

/** Plain text of an HTML fragment, shortened, for list summaries. */
export function plainSummary(html: string | null, max = 280): string | null {
  if (!html) return null;
  const t = html
    .replace(/<(script|style)[^>]*>[\s\S]*?<\/\1>/gi, " ")
    .replace(/<[^>]+>/g, " ")
    .replace(/&nbsp;/g, " ")
    .replace(/&amp;/g, "&")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/\s+/g, " ")
    .trim();
  if (!t) return null;
  return t.length > max ? `${t.slice(0, max - 1).trimEnd()}…` : t;
}

function firstImage(html: string | null): string | null {
  if (!html) return null;
  const m = /<img[^>]+src=["']([^"']+)["']/i.exec(html);
  return m ? m[1] : null;
}

function absolute(u: string | null, base: string): string | null {
  if (!u) return null;
  try {
    return new URL(u, base).toString();
  } catch {
    return null;
  }
}

/** Parses RSS, Atom, RDF or JSON Feed text; throws when the text is none of them. */
export function parseFeedText(body: string, baseUrl: string): ParsedFeed {
  let parsed: { format: string; feed: any };
  try {
    parsed = parseFeed(body) as { format: string; feed: any };
  } catch {
    throw new Error("does not appear to be a valid RSS/Atom feed");
  }
  const { format, feed } = parsed;
  const items: ParsedItem[] = [];
  let title: string | null = null;
  let website: string | null = null;
  let description: string | null = null;
  let avatar: string | null = null;
  let artist: string | null = null;
  let language: string | null = null;

  if (format === "rss" || format === "rdf") {
    title = text(feed.title);
    website = text(feed.link);
    description = text(feed.description);
    avatar = text(feed.itunes?.image) ?? text(feed.image?.url);
    artist = text(feed.itunes?.author);
    language = text(feed.language);
    for (const it of feed.items ?? []) {
      const content = text(it.content?.encoded) ?? text(it.description);
      const enclosure = (it.enclosures ?? [])[0] ?? it.enclosure;
      const encType = text(enclosure?.type);
      const encUrl = text(enclosure?.url);
      const isAudio = !!encUrl && (encType?.startsWith("audio/") || encType?.startsWith("video/") || !!it.itunes);
      const link = text(it.link);
      items.push({
        guid: text(it.guid) ?? link ?? text(it.title) ?? "",
        item_type: isAudio ? "episode" : "article",
        title: text(it.title) ?? "Untitled",
        canonical_url: absolute(link, baseUrl),
        author: text(it.author) ?? text(it.dc?.creator) ?? text(it.dc?.creators?.[0]) ?? text(it.itunes?.author),
        published_at: iso(it.pubDate) ?? iso(it.dc?.date) ?? iso(it.dc?.dates?.[0]),
        summary: plainSummary(text(it.description) ?? content),
        content,
        media_url: absolute(
          text(it.media?.thumbnails?.[0]?.url) ?? (encType?.startsWith("image/") ? encUrl : null) ?? firstImage(content),
          baseUrl,
        ),
        audio_url: isAudio ? absolute(encUrl, baseUrl) : null,
        media_mime: isAudio ? encType : null,
        artwork_url: absolute(text(it.itunes?.image), baseUrl),
        duration_seconds: typeof it.itunes?.duration === "number" ? Math.round(it.itunes.duration) : null,
        episode_number: typeof it.itunes?.episode === "number" ? it.itunes.episode : null,
        explicit: it.itunes?.explicit === true,
      });
    }
  } else if (format === "atom") {
    title = text(feed.title);
    const alt = (feed.links ?? []).find((l: any) => !l.rel || l.rel === "alternate");
    website = text(alt?.href);
    description = text(feed.subtitle);
    avatar = text(feed.icon) ?? text(feed.logo);
    for (const it of feed.entries ?? []) {
      const content = text(it.content) ?? text(it.summary);
      const link = (it.links ?? []).find((l: any) => !l.rel || l.rel === "alternate");
      const enc = (it.links ?? []).find((l: any) => l.rel === "enclosure");
      const encType = text(enc?.type);
      const isAudio = !!enc && (encType?.startsWith("audio/") || encType?.startsWith("video/"));
      items.push({
        guid: text(it.id) ?? text(link?.href) ?? "",
        item_type: isAudio ? "episode" : "article",
        title: text(it.title) ?? "Untitled",
        canonical_url: absolute(text(link?.href), baseUrl),
        author: text(it.authors?.[0]?.name),
        published_at: iso(it.published) ?? iso(it.updated),
        summary: plainSummary(text(it.summary) ?? content),
        content,
        media_url: absolute(firstImage(content), baseUrl),
        audio_url: isAudio ? absolute(text(enc.href), baseUrl) : null,
        media_mime: isAudio ? encType : null,
        artwork_url: null,
        duration_seconds: null,
      });
    }
  } else if (format === "json") {
    title = text(feed.title);
    website = text(feed.home_page_url);
    description = text(feed.description);
    avatar = text(feed.icon) ?? text(feed.favicon);
    artist = text(feed.authors?.[0]?.name) ?? text(feed.author?.name);
    language = text(feed.language);
    for (const it of feed.items ?? []) {
      const att = (it.attachments ?? [])[0];
      const attType = text(att?.mime_type);
      const isAudio = !!att && (attType?.startsWith("audio/") || attType?.startsWith("video/"));
      const content = text(it.content_html) ?? text(it.content_text);
      items.push({
        guid: text(it.id) ?? text(it.url) ?? "",
        item_type: isAudio ? "episode" : "article",
        title: text(it.title) ?? plainSummary(content, 80) ?? "Untitled",
        canonical_url: absolute(text(it.url), baseUrl),
        author: text(it.authors?.[0]?.name) ?? text(it.author?.name),
        published_at: iso(it.date_published) ?? iso(it.date_modified),
        summary: text(it.summary) ?? plainSummary(content),
        content,
        media_url: absolute(text(it.image) ?? text(it.banner_image) ?? firstImage(content), baseUrl),
        audio_url: isAudio ? absolute(text(att.url), baseUrl) : null,
        media_mime: isAudio ? attType : null,
        artwork_url: null,
        duration_seconds: typeof att?.duration_in_seconds === "number" ? Math.round(att.duration_in_seconds) : null,
      });
    }
  } else {
    throw new Error("does not appear to be a valid RSS/Atom feed");
  }

  const valid = items.filter((i) => i.guid);
  const episodes = valid.filter((i) => i.item_type === "episode").length;
  return {
    format,
    title: title ?? website ?? baseUrl,
    website: absolute(website, baseUrl),
    description,
    avatar_url: absolute(avatar, baseUrl),
    artist,
    language,
    source_type: episodes > 0 && episodes >= valid.length / 2 ? "podcast" : "web",
    items: valid,
  };
}

export interface FeedLink {
  url: string;
  title: string | null;
  type: string;
}

/** Feed addresses advertised by an HTML page through `<link rel="alternate">`. */
export function findFeedLinks(html: string, baseUrl: string): FeedLink[] {
  const out: FeedLink[] = [];
  const seen = new Set<string>();
  for (const m of html.matchAll(/<link\b[^>]*>/gi)) {
    const tag = m[0];
    const attr = (name: string) => {
      const r = new RegExp(`\\b${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s>]+))`, "i").exec(tag);
      return r ? (r[1] ?? r[2] ?? r[3] ?? "").trim() : null;
    };
    const rel = (attr("rel") ?? "").toLowerCase().split(/\s+/);
    const type = (attr("type") ?? "").toLowerCase();
    const href = attr("href");
    if (!rel.includes("alternate") || !href) continue;
    if (!/^application\/(rss\+xml|atom\+xml|feed\+json|rdf\+xml)$/.test(type) && type !== "application/json") continue;
    const url = absolute(decodeEntities(href), baseUrl);
    if (!url || seen.has(url)) continue;
    seen.add(url);
    out.push({ url, title: attr("title"), type });
  }
  return out;
}

function decodeEntities(s: string) {
  return s.replace(/&amp;/g, "&").replace(/&quot;/g, '"').replace(/&#39;/g, "'");
}
