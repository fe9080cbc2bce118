import { decodeHTML } from "entities";
import { parseFeed } from "feedsmith";
import type { FetchResult } from "./fetcher.js";
import { feedPlatform, itemPlatformMetadata } from "./platform.js";
import { decodeDocument, decodeTitle, firstImageSrc, languageTag, plainSummary } from "./text.js";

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
  /** The item's own language tag; the feed's applies when it has none. */
  language?: string | null;
  platform_metadata?: Record<string, unknown> | null;
}

export interface ParsedFeed {
  format: string;
  title: string;
  website: string | null;
  description: string | null;
  avatar_url: string | null;
  artist: string | null;
  language: string | null;
  /** "podcast" when the items carry audio, "social" for a social or video platform's feed, otherwise "web". */
  source_type: string;
  /**
   * True when the feed offers no archive of older items (no "prev-archive" link, no next page):
   * the oldest item stored is the oldest the service will ever have.
   */
  history_capped?: boolean;
  items: ParsedItem[];
}

const text = (v: unknown): string | null => {
  if (v == null) return null;
  if (typeof v === "string") return v.trim() || null;
  if (typeof v === "object" && "value" in (v as object)) return text((v as { value: unknown }).value);
  return null;
};

const title = (v: unknown): string | null => {
  const t = text(v);
  return t ? decodeTitle(t) || null : null;
};

const iso = (v: unknown): string | null => {
  const s = text(v);
  if (!s) return null;
  const d = new Date(s);
  return Number.isNaN(d.getTime()) ? null : d.toISOString();
};

function absolute(u: string | null, base: string): string | null {
  if (!u) return null;
  try {
    return new URL(u, base).toString();
  } catch {
    return null;
  }
}

const isImage = (type: string | null, medium?: string | null) => medium === "image" || !!type?.startsWith("image/");

/** Media types by file extension, for enclosures that state no type (or only a generic one). */
const MEDIA_EXTENSIONS: Record<string, string> = {
  mp3: "audio/mpeg",
  m4a: "audio/mp4",
  aac: "audio/aac",
  ogg: "audio/ogg",
  oga: "audio/ogg",
  opus: "audio/ogg",
  flac: "audio/flac",
  wav: "audio/wav",
  mp4: "video/mp4",
  m4v: "video/mp4",
  mov: "video/quicktime",
  webm: "video/webm",
  mkv: "video/x-matroska",
};
const GENERIC_TYPES = new Set(["", "application/octet-stream", "binary/octet-stream"]);

/**
 * The enclosure an episode is played from, with its media type: the first one typed audio or
 * video, or, when the type is missing or generic, whose address ends in an audio or video
 * extension. Anything else (an image, a PDF) never makes an item an episode.
 */
function mediaEnclosure(enclosures: { url?: unknown; type?: unknown }[]): { url: string; type: string } | null {
  for (const e of enclosures) {
    const url = text(e?.url);
    if (!url) continue;
    const type = (text(e?.type) ?? "").toLowerCase();
    if (/^(audio|video)\//.test(type) || type === "application/ogg") return { url, type };
    if (!GENERIC_TYPES.has(type)) continue;
    const ext = /\.([a-z0-9]+)$/i.exec(url.split(/[?#]/)[0])?.[1]?.toLowerCase();
    const guessed = ext ? MEDIA_EXTENSIONS[ext] : undefined;
    if (guessed) return { url, type: guessed };
  }
  return null;
}

/**
 * The picture that stands for an item in lists: a Media RSS thumbnail or image, an image
 * enclosure, else the first image of its content.
 */
function leadImage(it: any, content: string | null, imageEnclosure: string | null): string | null {
  const media = it.media ?? {};
  const candidates = [
    ...(media.thumbnails ?? []).map((t: any) => text(t?.url)),
    ...(media.contents ?? []).filter((m: any) => isImage(text(m?.type), text(m?.medium))).map((m: any) => text(m?.url)),
    ...(media.groups ?? []).flatMap((g: any) => (g?.contents ?? []).filter((m: any) => isImage(text(m?.type), text(m?.medium))).map((m: any) => text(m?.url))),
    imageEnclosure,
    firstImageSrc(content),
  ];
  return candidates.find((c): c is string => !!c) ?? null;
}

/** Every image a post carries (Media RSS and image enclosures), for social post cards. */
function postImages(it: any, enclosures: any[]): string[] {
  const media = it.media ?? {};
  const urls = [
    ...(media.contents ?? []).filter((m: any) => isImage(text(m?.type), text(m?.medium))).map((m: any) => text(m?.url)),
    ...enclosures.filter((e) => isImage(text(e?.type))).map((e) => text(e?.url)),
  ];
  return [...new Set(urls.filter((u): u is string => !!u))];
}

const hasArchive = (links: any[] | undefined) => (links ?? []).some((l) => l?.rel === "prev-archive");

/** Parses a fetched feed, decoding its bytes by the charset it declares. */
export function parseFetchedFeed(res: Pick<FetchResult, "bytes" | "contentType" | "url">): ParsedFeed {
  return parseFeedText(decodeDocument(res.bytes, res.contentType), res.url);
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
  // Items as read, with the images a post card would show kept aside until the platform is known.
  const items: (ParsedItem & { images: (string | null)[] })[] = [];
  let feedTitle: string | null = null;
  let website: string | null = null;
  let description: string | null = null;
  let avatar: string | null = null;
  let artist: string | null = null;
  let language: string | null = null;
  let archived = false;

  if (format === "rss" || format === "rdf") {
    feedTitle = title(feed.title);
    website = text(feed.link);
    description = text(feed.description);
    avatar = text(feed.itunes?.image) ?? text(feed.image?.url);
    artist = text(feed.itunes?.author);
    language = text(feed.language) ?? text(feed.dc?.languages?.[0]);
    archived = hasArchive(feed.atom?.links);
    for (const it of feed.items ?? []) {
      const content = text(it.content?.encoded) ?? text(it.description);
      const enclosures: any[] = it.enclosures ?? (it.enclosure ? [it.enclosure] : []);
      const audio = mediaEnclosure(enclosures);
      const image = enclosures.find((e) => isImage(text(e?.type)));
      const encUrl = audio?.url;
      const link = text(it.link);
      items.push({
        guid: text(it.guid) ?? link ?? text(it.title) ?? "",
        item_type: encUrl ? "episode" : "article",
        // Posts of social platforms have no title: their text's beginning stands in for one.
        title: title(it.title) ?? plainSummary(content, 80) ?? "Untitled",
        canonical_url: absolute(link, baseUrl),
        author: text(it.author) ?? text(it.dc?.creator) ?? text(it.dc?.creators?.[0]) ?? text(it.itunes?.author),
        published_at: iso(it.pubDate) ?? iso(it.dc?.date) ?? iso(it.dc?.dates?.[0]),
        summary: plainSummary(text(it.description) ?? content),
        content,
        media_url: absolute(leadImage(it, content, text(image?.url)), baseUrl),
        audio_url: encUrl ? absolute(encUrl, baseUrl) : null,
        media_mime: audio?.type ?? null,
        artwork_url: absolute(text(it.itunes?.image), baseUrl),
        duration_seconds: typeof it.itunes?.duration === "number" ? Math.round(it.itunes.duration) : null,
        episode_number: typeof it.itunes?.episode === "number" ? it.itunes.episode : null,
        explicit: it.itunes?.explicit === true,
        language: text(it.dc?.languages?.[0]) ?? text(it.dc?.language),
        images: postImages(it, enclosures).map((u) => absolute(u, baseUrl)),
      });
    }
  } else if (format === "atom") {
    feedTitle = title(feed.title);
    const alt = (feed.links ?? []).find((l: any) => !l.rel || l.rel === "alternate");
    website = text(alt?.href);
    description = text(feed.subtitle);
    avatar = text(feed.icon) ?? text(feed.logo);
    language = text(feed.xml?.lang);
    archived = hasArchive(feed.links);
    for (const it of feed.entries ?? []) {
      const content = text(it.content) ?? text(it.summary);
      const link = (it.links ?? []).find((l: any) => !l.rel || l.rel === "alternate");
      const enclosures = (it.links ?? []).filter((l: any) => l.rel === "enclosure").map((l: any) => ({ url: l.href, type: l.type }));
      const audio = mediaEnclosure(enclosures);
      const image = enclosures.find((e: any) => isImage(text(e.type)));
      const videoLink = text(it.yt?.videoId) ? `https://www.youtube.com/watch?v=${text(it.yt?.videoId)}` : null;
      items.push({
        guid: text(it.id) ?? text(link?.href) ?? "",
        item_type: audio ? "episode" : "article",
        title: title(it.title) ?? "Untitled",
        canonical_url: absolute(text(link?.href) ?? videoLink, baseUrl),
        author: text(it.authors?.[0]?.name),
        published_at: iso(it.published) ?? iso(it.updated),
        summary: plainSummary(text(it.summary) ?? content),
        content,
        media_url: absolute(leadImage(it, content, text(image?.url)), baseUrl),
        audio_url: audio ? absolute(audio.url, baseUrl) : null,
        media_mime: audio?.type ?? null,
        artwork_url: null,
        duration_seconds: null,
        language: text(it.xml?.lang),
        images: postImages(it, enclosures).map((u) => absolute(u, baseUrl)),
      });
    }
  } else if (format === "json") {
    feedTitle = title(feed.title);
    website = text(feed.home_page_url);
    description = text(feed.description);
    avatar = text(feed.icon) ?? text(feed.favicon);
    artist = text(feed.authors?.[0]?.name) ?? text(feed.author?.name);
    language = text(feed.language);
    archived = !!text(feed.next_url);
    for (const it of feed.items ?? []) {
      const attachments: any[] = it.attachments ?? [];
      const media = mediaEnclosure(attachments.map((a) => ({ url: a?.url, type: a?.mime_type })));
      const att = media ? attachments.find((a) => text(a?.url) === media.url) : undefined;
      const content = text(it.content_html) ?? text(it.content_text);
      items.push({
        guid: text(it.id) ?? text(it.url) ?? "",
        item_type: media ? "episode" : "article",
        title: title(it.title) ?? plainSummary(content, 80) ?? "Untitled",
        canonical_url: absolute(text(it.url), baseUrl),
        author: text(it.authors?.[0]?.name) ?? text(it.author?.name),
        published_at: iso(it.date_published) ?? iso(it.date_modified),
        summary: plainSummary(text(it.summary)) ?? plainSummary(content),
        content,
        media_url: absolute(text(it.image) ?? text(it.banner_image) ?? firstImageSrc(content), baseUrl),
        audio_url: media ? absolute(media.url, baseUrl) : null,
        media_mime: media?.type ?? null,
        artwork_url: null,
        duration_seconds: typeof att?.duration_in_seconds === "number" ? Math.round(att.duration_in_seconds) : null,
        language: text(it.language),
        images: [],
      });
    }
  } else {
    throw new Error("does not appear to be a valid RSS/Atom feed");
  }

  const site = absolute(website, baseUrl);
  const feedLanguage = languageTag(language);
  const platform = feedPlatform(site);
  const icon = absolute(avatar, baseUrl);
  const resolvedTitle = feedTitle ?? site ?? baseUrl;
  const valid = items
    .filter((i) => i.guid)
    .map(({ images, ...i }): ParsedItem => ({
      ...i,
      language: languageTag(i.language) ?? feedLanguage,
      platform_metadata: itemPlatformMetadata(platform, {
        link: i.canonical_url,
        mediaUrls: images.filter((u): u is string => !!u),
        feedTitle: resolvedTitle,
        avatarUrl: icon,
      }),
    }));
  const episodes = valid.filter((i) => i.item_type === "episode").length;
  const podcast = episodes > 0 && episodes >= valid.length / 2;
  return {
    format,
    title: resolvedTitle,
    website: site,
    description,
    avatar_url: icon,
    artist,
    language: feedLanguage,
    source_type: podcast ? "podcast" : platform ? "social" : "web",
    history_capped: !archived,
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
    const url = absolute(decodeHTML(href), baseUrl);
    if (!url || seen.has(url)) continue;
    seen.add(url);
    out.push({ url, title: attr("title"), type });
  }
  return out;
}
