import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { readFeedDocument } from "./feed-reading.js";

/**
 * A corpus of small feed documents written for this project, one shape each (test-corpus/):
 * every format and its modules, the charsets feeds are written in, and the slips of hand-made
 * feeds. Each is read the way a fetched feed is, and what a careful reader expects of it
 * (expected.json) is compared field by field; fields a case does not name are not compared.
 */
interface CorpusCase {
  file: string;
  content_type: string;
  /** When set, the document is no feed and must be refused. */
  refused?: boolean;
  feed?: Record<string, unknown>;
  items: Record<string, unknown>[];
}

const DIR = new URL("./test-corpus/", import.meta.url);
const cases = JSON.parse(readFileSync(new URL("expected.json", DIR), "utf8")) as CorpusCase[];
const read = (c: CorpusCase) =>
  readFeedDocument({
    bytes: readFileSync(new URL(c.file, DIR)),
    contentType: c.content_type,
    url: `https://corpus.example.test/${c.file}`,
    known: [],
    keepAfter: null,
    language: null,
  });

describe("the feed corpus", () => {
  it.each(cases.filter((c) => !c.refused).map((c) => [c.file, c] as const))("reads %s as a careful reader would", (_file, c) => {
    const { items, ...feed } = read(c);
    if (c.feed) expect(feed).toMatchObject(c.feed);
    expect(items).toHaveLength(c.items.length);
    c.items.forEach((expected, i) => expect(items[i]).toMatchObject(expected));
  });

  it.each(cases.filter((c) => c.refused).map((c) => [c.file, c] as const))("refuses %s, which is no feed", (_file, c) => {
    expect(() => read(c)).toThrow("does not appear to be a valid RSS/Atom feed");
  });
});
