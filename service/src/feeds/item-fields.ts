import { createHash } from "node:crypto";

/** A file an item carries (podcast audio, a video, a PDF, a picture), as the feed describes it. */
export interface Enclosure {
  url: string;
  /** Media type as the feed states it, lower case; null when it states none. */
  type: string | null;
  /** Size in bytes; null when unknown (feeds often write 0 for that). */
  length: number | null;
}

export interface EnclosureSource {
  url?: unknown;
  type?: unknown;
  length?: unknown;
}

const str = (v: unknown): string | null => (typeof v === "string" && v.trim() ? v.trim() : null);

/**
 * Every enclosure of an item, addresses made absolute against the item's base, each address once
 * (the first description of it wins).
 */
export function collectEnclosures(sources: EnclosureSource[], absolute: (u: string) => string | null): Enclosure[] {
  const out: Enclosure[] = [];
  const seen = new Set<string>();
  for (const s of sources) {
    const raw = str(s?.url);
    const url = raw ? absolute(raw) : null;
    if (!url || seen.has(url)) continue;
    seen.add(url);
    const length = typeof s.length === "number" ? s.length : Number(str(s.length) ?? Number.NaN);
    out.push({ url, type: str(s.type)?.toLowerCase() ?? null, length: Number.isFinite(length) && length > 0 ? Math.round(length) : null });
  }
  return out;
}

/** Non-empty texts, trimmed and with inner whitespace collapsed, each once (case aside), in order. */
export function distinctTexts(values: unknown[]): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const v of values) {
    const t = str(v)?.replace(/\s+/g, " ");
    if (!t || seen.has(t.toLowerCase())) continue;
    seen.add(t.toLowerCase());
    out.push(t);
  }
  return out;
}

/** The names of a list of people, each as its name or else its e-mail address. */
export function personNames(people: unknown): (string | null)[] {
  if (!Array.isArray(people)) return [];
  return people.map((p) => (typeof p === "string" ? p : (str(p?.name) ?? str(p?.email))));
}

const digest = (parts: (string | null)[]) => createHash("sha256").update(JSON.stringify(parts)).digest("hex");

/**
 * Fingerprint of what a reader sees of an item: when a feed edits an item it keeps its key but
 * this changes, so the stored copy can be updated in place.
 */
export function contentHash(title: string, content: string | null, link: string | null): string {
  return digest([title, content, link]);
}

/**
 * The key of an item that has neither id nor link: made from what it carries, so the same item
 * read again is recognised.
 */
export function contentKey(title: string | null, content: string | null, enclosures: Enclosure[]): string {
  return `urn:sha256:${digest([title, content, ...enclosures.map((e) => e.url)])}`;
}
