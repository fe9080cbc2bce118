import { generateOpml, parseOpml } from "feedsmith";
import { ApiError } from "../lib/errors.js";
import type { TaskRunner } from "../lib/worker-pool.js";

export interface OpmlEntry {
  url: string;
  title: string | null;
  folder: string | null;
}

export const invalidOpml = (detail?: string) => new ApiError(400, "INVALID_OPML", "The file is not a valid OPML document", detail);

/** The feeds of an OPML file with the top-level group each sits in (our folders are flat here). */
export function readOpml(text: string): OpmlEntry[] {
  let doc: { body?: { outlines?: any[] } };
  try {
    doc = parseOpml(text) as typeof doc;
  } catch {
    throw invalidOpml();
  }
  const out: OpmlEntry[] = [];
  const walk = (outlines: any[] | undefined, folder: string | null) => {
    for (const o of outlines ?? []) {
      if (o.xmlUrl) out.push({ url: String(o.xmlUrl).trim(), title: o.title ?? o.text ?? null, folder });
      if (o.outlines?.length) walk(o.outlines, folder ?? o.title ?? o.text ?? null);
    }
  };
  walk(doc.body?.outlines, null);
  return out;
}

/** Only absolute http and https addresses can be subscribed to. */
export function isFeedAddress(u: string): boolean {
  try {
    const p = new URL(u);
    return p.protocol === "http:" || p.protocol === "https:";
  } catch {
    return false;
  }
}

export interface ExportedFeed {
  title: string;
  url: string;
  website: string | null;
  folderId: string | null;
}

/** An OPML document with one group per folder (in the order given) and the loose feeds after them. */
export function writeOpml(feeds: ExportedFeed[], folders: { id: string; name: string }[], created: Date): string {
  const outline = (f: ExportedFeed) => ({ type: "rss", text: f.title, title: f.title, xmlUrl: f.url, ...(f.website ? { htmlUrl: f.website } : {}) });
  const known = new Set(folders.map((f) => f.id));
  return generateOpml({
    head: { title: "Tarvine subscriptions", dateCreated: created },
    body: {
      outlines: [
        ...folders
          .map((folder) => ({ text: folder.name, title: folder.name, outlines: feeds.filter((f) => f.folderId === folder.id).map(outline) }))
          .filter((g) => g.outlines.length),
        ...feeds.filter((f) => !f.folderId || !known.has(f.folderId)).map(outline),
      ],
    },
  } as never);
}

/** What OPML runs on the service's worker threads. */
export const opmlTasks = {
  /** The feeds an OPML file lists; null when it is no OPML document. */
  readOpml(text: string) {
    try {
      return readOpml(text);
    } catch (err) {
      if (err instanceof ApiError) return null;
      throw err;
    }
  },
};

/** The worker threads as OPML uses them. */
export type OpmlWorkers = TaskRunner<typeof opmlTasks>;
