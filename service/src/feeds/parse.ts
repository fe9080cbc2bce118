import { decodeHTML } from "entities";
import { parseFeed } from "feedsmith";
import type { FetchResult } from "./fetcher.js";
import { collectEnclosures, contentHash, contentKey, distinctTexts, personNames, type Enclosure, type EnclosureSource } from "./item-fields.js";
import { feedDate } from "./feed-dates.js";
import { feedPlatform, itemPlatformMetadata } from "./platform.js";
import { asHtml, decodeDocument, decodeTitle, firstImageSrc, languageTag, looksLikeHtml, plainSummary, plainTitle, resolveHtmlUrls, textKind } from "../text/text.js";
import { normaliseFeedXml } from "./xml-normalise.js";
import { escapeStrayLessThan, mendFeedXml } from "./xml-repair.js";
import { documentHubLinks, type AnnouncedHub, type HubLinks } from "./websub/announce.js";

export type { Enclosure } from "./item-fields.js";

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
  /** Every author's name, in the feed's order; `author` joins them. */
  authors?: string[];
  /** The publisher's own categories of the item (RSS category, dc:subject, Atom category, JSON Feed tags). */
  categories?: string[];
  /** Every file the item carries, with its media type and size. */
  enclosures?: Enclosure[];
  /** Changes whenever the title, content or link does: an edited item is recognised by it. */
  content_hash?: string;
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
  /** The hub and self links the document carries. */
  hubLinks?: HubLinks;
  /** The hub that pushes the feed's updates, with its headers' links counted (set where it is fetched). */
  websub?: AnnouncedHub | null;
  items: ParsedItem[];
}

const text = (v: unknown): string | null => {
  if (v == null) return null;
  if (typeof v === "string") return v.trim() || null;
  if (typeof v === "object" && "value" in (v as object)) return text((v as { value: unknown }).value);
  return null;
};

/** A JSON Feed title: plain text, though publishers escape some twice. */
const title = (v: unknown): string | null => {
  const t = text(v);
  return t ? decodeTitle(t) || null : null;
};

/** An RSS or RDF title: often HTML, shown as its text; else text that may be escaped twice. */
const htmlTitle = (v: unknown): string | null => {
  const t = text(v);
  if (!t) return null;
  return (looksLikeHtml(t) ? plainTitle(t, "html") : decodeTitle(t)) || null;
};

/** An Atom text construct (`{value, type}`) as a one-line title. */
const constructTitle = (c: any): string | null => {
  const t = text(c);
  return t ? plainTitle(t, textKind(text(c?.type))) || null : null;
};

/** An Atom text construct as HTML, its relative addresses resolved against its own base. */
const constructHtml = (c: any, base: string): string | null => {
  const t = text(c);
  if (!t) return null;
  const kind = textKind(text(c?.type));
  const html = asHtml(t, kind);
  return kind === "text" ? html : resolveHtmlUrls(html, absolute(text(c?.xml?.base), base) ?? base);
};

const resolved = (html: string | null, base: string): string | null => (html ? resolveHtmlUrls(html, base) : null);
const asHtmlText = (t: string | null): string | null => (t ? asHtml(t, "text") : null);

const iso = (v: unknown): string | null => {
  const s = text(v);
  return s ? feedDate(s) : null;
};

/** The first of the item's dates that reads as one. */
const firstDate = (...candidates: unknown[]): string | null => {
  for (const c of candidates) {
    const d = iso(c);
    if (d) return d;
  }
  return null;
};

/** Media RSS files of an item, alone or in groups, as enclosures. */
function mediaContents(it: any): EnclosureSource[] {
  const media = it.media ?? {};
  return [...(media.contents ?? []), ...(media.groups ?? []).flatMap((g: any) => g?.contents ?? [])].map((m: any) => ({
    url: m?.url,
    type: m?.type,
    length: m?.fileSize,
  }));
}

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

type RawItem = Omit<ParsedItem, "content_hash"> & { images: (string | null)[] };

/** What every format gives about one item beyond its own fields, in the same shape. */
interface ItemBasics {
  key: string | null;
  /** The link as written: keys stored before stay the keys of the same items. */
  link: string | null;
  /** RSS items without id or link have long been keyed by their title as written. */
  titleKey?: string | null;
  title: string | null;
  content: string | null;
  enclosures: Enclosure[];
}

/** The item's key: its id, else its link, else one made from its content. */
const itemKey = (b: ItemBasics) => b.key ?? b.link ?? b.titleKey ?? contentKey(b.title, b.content, b.enclosures);

/**
 * The feed library's reading of a document, as lenient as readers have long been: one cut off
 * before its end is read as far as its entries arrived whole, and one the library refuses is
 * tried again with bare "<" characters of its text escaped.
 */
function readFeedDocument(body: string): { format: string; feed: any } {
  const read = (text: string) => parseFeed(normaliseFeedXml(mendFeedXml(text))) as { format: string; feed: any };
  try {
    return read(body);
  } catch {
    const mended = escapeStrayLessThan(body);
    try {
      if (mended) return read(mended);
    } catch {
      // Refused as well: the document is no feed.
    }
    throw new Error("does not appear to be a valid RSS/Atom feed");
  }
}

/** Parses RSS, Atom, RDF or JSON Feed text; throws when the text is none of them. */
export function parseFeedText(body: string, baseUrl: string): ParsedFeed {
  const { format, feed } = readFeedDocument(body);
  // Items as read, with the images a post card would show kept aside until the platform is known.
  const items: RawItem[] = [];
  let feedTitle: string | null = null;
  let website: string | null = null;
  let description: string | null = null;
  let avatar: string | null = null;
  let artist: string | null = null;
  let language: string | null = null;
  let archived = false;
  // Relative addresses are resolved against the base in force: the document's address, or an
  // `xml:base` of the feed, refined by the item's and then by the content element's own.
  const feedBase = absolute(text(feed.xml?.base), baseUrl) ?? baseUrl;

  if (format === "rss" || format === "rdf") {
    feedTitle = htmlTitle(feed.title) ?? htmlTitle(feed.dc?.titles?.[0]);
    website = text(feed.link);
    description = text(feed.description) ?? text(feed.dc?.descriptions?.[0]);
    avatar = text(feed.itunes?.image) ?? text(feed.image?.url);
    artist = text(feed.itunes?.author);
    language = text(feed.language) ?? text(feed.dc?.languages?.[0]);
    archived = hasArchive(feed.atom?.links);
    for (const it of feed.items ?? []) {
      const base = absolute(text(it.xml?.base), feedBase) ?? feedBase;
      const abs = (u: string | null) => absolute(u, base);
      const summary = text(it.description) ?? text(it.dc?.descriptions?.[0]) ?? text(it.itunes?.summary) ?? text(it.dcterms?.abstracts?.[0]);
      const content = resolved(text(it.content?.encoded) ?? summary, base);
      const rssEnclosures: any[] = it.enclosures ?? (it.enclosure ? [it.enclosure] : []);
      const enclosures = collectEnclosures([...rssEnclosures, ...mediaContents(it)], abs);
      const audio = mediaEnclosure(rssEnclosures.map((e) => ({ url: abs(text(e?.url)), type: e?.type })));
      const image = rssEnclosures.find((e) => isImage(text(e?.type)));
      const guid = text(it.guid);
      // A guid is the item's permanent address unless it says otherwise.
      const permalink = it.guid?.isPermaLink !== false && guid && /^https?:\/\//i.test(guid) ? guid : null;
      const link = abs(text(it.link) ?? permalink);
      const ownTitle = htmlTitle(it.title) ?? htmlTitle(it.dc?.titles?.[0]) ?? htmlTitle(it.itunes?.title);
      const authors = distinctTexts([...personNames(it.authors), ...(it.dc?.creators ?? []), text(it.itunes?.author)]);
      items.push({
        guid: itemKey({ key: guid ?? text(it.rdf?.about), link: text(it.link), titleKey: text(it.title), title: ownTitle, content, enclosures }),
        item_type: audio ? "episode" : "article",
        // Posts of social platforms have no title: their text's beginning stands in for one.
        title: ownTitle ?? plainSummary(content, 80) ?? "Untitled",
        canonical_url: link,
        author: authors.join(", ") || null,
        authors,
        categories: distinctTexts([...(it.categories ?? []).map((c: any) => c?.name), ...(it.dc?.subjects ?? [])]),
        enclosures,
        published_at: firstDate(it.pubDate, it.dc?.dates?.[0], it.dcterms?.issued?.[0], it.dcterms?.created?.[0], it.dcterms?.modified?.[0]),
        summary: plainSummary(summary ?? content),
        content,
        media_url: abs(leadImage(it, content, text(image?.url))),
        audio_url: audio?.url ?? null,
        media_mime: audio?.type ?? null,
        artwork_url: abs(text(it.itunes?.image)),
        duration_seconds: typeof it.itunes?.duration === "number" ? Math.round(it.itunes.duration) : null,
        episode_number: typeof it.itunes?.episode === "number" ? it.itunes.episode : null,
        explicit: it.itunes?.explicit === true,
        language: text(it.dc?.languages?.[0]) ?? text(it.dc?.language),
        images: postImages(it, rssEnclosures).map(abs),
      });
    }
  } else if (format === "atom") {
    feedTitle = constructTitle(feed.title);
    const alt = (feed.links ?? []).find((l: any) => !l.rel || l.rel === "alternate");
    website = absolute(text(alt?.href), feedBase);
    description = feed.subtitle ? constructTitle(feed.subtitle) : null;
    avatar = absolute(text(feed.icon) ?? text(feed.logo), feedBase);
    language = text(feed.xml?.lang);
    archived = hasArchive(feed.links);
    for (const it of feed.entries ?? []) {
      const base = absolute(text(it.xml?.base), feedBase) ?? feedBase;
      const abs = (u: string | null) => absolute(u, base);
      const content = constructHtml(it.content, base) ?? constructHtml(it.summary, base);
      const summary = constructHtml(it.summary, base);
      const link = (it.links ?? []).find((l: any) => !l.rel || l.rel === "alternate");
      const linkEnclosures = (it.links ?? []).filter((l: any) => l.rel === "enclosure").map((l: any) => ({ url: abs(text(l.href)), type: l.type, length: l.length }));
      const enclosures = collectEnclosures([...linkEnclosures, ...mediaContents(it)], abs);
      const audio = mediaEnclosure(linkEnclosures);
      const image = linkEnclosures.find((e: any) => isImage(text(e.type)));
      const videoLink = text(it.yt?.videoId) ? `https://www.youtube.com/watch?v=${text(it.yt?.videoId)}` : null;
      const canonical = abs(text(link?.href)) ?? videoLink;
      // An entry without authors of its own has those of its source, else of the feed.
      const people = [it.authors, it.source?.authors, feed.authors].find((a) => Array.isArray(a) && a.length > 0);
      const authors = distinctTexts([...personNames(people), ...(it.dc?.creators ?? [])]);
      const ownTitle = it.title ? constructTitle(it.title) : null;
      items.push({
        guid: itemKey({ key: text(it.id), link: text(link?.href), title: ownTitle, content, enclosures }),
        item_type: audio ? "episode" : "article",
        title: ownTitle ?? plainSummary(content, 80) ?? "Untitled",
        canonical_url: canonical,
        author: authors.join(", ") || null,
        authors,
        categories: distinctTexts([...(it.categories ?? []).map((c: any) => c?.label ?? c?.term), ...(it.dc?.subjects ?? [])]),
        enclosures,
        published_at: firstDate(it.published, it.dcterms?.issued?.[0], it.dcterms?.created?.[0], it.updated, it.dcterms?.modified?.[0]),
        summary: plainSummary(summary ?? content),
        content,
        media_url: abs(leadImage(it, content, text(image?.url))),
        audio_url: audio?.url ?? null,
        media_mime: audio?.type ?? null,
        artwork_url: null,
        duration_seconds: null,
        language: text(it.xml?.lang),
        images: postImages(it, linkEnclosures).map(abs),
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
      const abs = (u: string | null) => absolute(u, baseUrl);
      const attachments: any[] = it.attachments ?? [];
      const media = mediaEnclosure(attachments.map((a) => ({ url: a?.url, type: a?.mime_type })));
      const att = media ? attachments.find((a) => text(a?.url) === media.url) : undefined;
      const html = text(it.content_html);
      const content = html ? resolved(html, baseUrl) : asHtmlText(text(it.content_text));
      const enclosures = collectEnclosures(
        attachments.map((a) => ({ url: a?.url, type: a?.mime_type, length: a?.size_in_bytes })),
        abs,
      );
      const link = abs(text(it.url));
      const people = [it.authors, it.author ? [it.author] : null, feed.authors, feed.author ? [feed.author] : null].find((a) => Array.isArray(a) && a.length > 0);
      const authors = distinctTexts(personNames(people));
      items.push({
        guid: itemKey({ key: text(it.id), link: text(it.url), title: text(it.title), content, enclosures }),
        item_type: media ? "episode" : "article",
        title: title(it.title) ?? plainSummary(content, 80) ?? "Untitled",
        canonical_url: link,
        author: authors.join(", ") || null,
        authors,
        categories: distinctTexts(Array.isArray(it.tags) ? it.tags : []),
        enclosures,
        published_at: firstDate(it.date_published, it.date_modified),
        summary: plainSummary(text(it.summary)) ?? plainSummary(content),
        content,
        media_url: abs(text(it.image) ?? text(it.banner_image) ?? firstImageSrc(content)),
        audio_url: media ? abs(media.url) : null,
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

  const site = absolute(website, feedBase);
  const feedLanguage = languageTag(language);
  const platform = feedPlatform(site);
  const icon = absolute(avatar, feedBase);
  const resolvedTitle = feedTitle ?? site ?? baseUrl;
  const valid = items.map(
    ({ images, ...i }): ParsedItem => ({
      ...i,
      content_hash: contentHash(i.title, i.content, i.canonical_url),
      language: languageTag(i.language) ?? feedLanguage,
      platform_metadata: itemPlatformMetadata(platform, {
        link: i.canonical_url,
        mediaUrls: images.filter((u): u is string => !!u),
        feedTitle: resolvedTitle,
        avatarUrl: icon,
      }),
    }),
  );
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
    hubLinks: documentHubLinks(format, feed, feedBase),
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
