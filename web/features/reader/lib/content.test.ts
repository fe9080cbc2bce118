import { describe, expect, it } from "vitest";
import type { Item } from "@/lib/api/records";
import { contentKind, isPlainArticle, showsLeadImage, telegramPreviewAddress, vimeoId, youtubeId } from "./content";

function item(fields: Partial<Item>): Item {
  return {
    id: "i1",
    item_type: "article",
    title: "T",
    is_read: false,
    is_saved: false,
    feeds: [{ id: "f1", source_type: "rss" }],
    ...fields,
  };
}

describe("content kind, tested in order", () => {
  it.each<[string, Partial<Item>, string, boolean]>([
    [
      "newsletter with content",
      { feeds: [{ id: "f", source_type: "newsletter" }], content: "<p>x</p>" },
      "newsletter",
      true,
    ],
    [
      "newsletter without content is an article",
      { feeds: [{ id: "f", source_type: "newsletter" }], summary: "s" },
      "article",
      true,
    ],
    [
      "newsletter that is also an episode stays a newsletter",
      { feeds: [{ id: "f", source_type: "newsletter" }], content: "<p>x</p>", audio_url: "https://a/x.mp3" },
      "newsletter",
      false,
    ],
    ["episode", { item_type: "episode" }, "episode", false],
    [
      "article with audio",
      { audio_url: "https://a/x.mp3", platform_metadata: { youtube: { video_id: "abcdefgh" } } },
      "episode",
      false,
    ],
    [
      "youtube before vimeo",
      { platform_metadata: { youtube: { video_id: "abcdefgh" }, vimeo: { video_id: "1" } } },
      "youtube",
      false,
    ],
    ["vimeo", { platform_metadata: { vimeo: { video_id: "76979871" } } }, "vimeo", false],
    ["video", { platform_metadata: { video: { video_url: "https://v.example/a.mp4" } } }, "video", false],
    [
      "youtube entry without id falls through to the post",
      { platform_metadata: { youtube: {}, mastodon: { handle: "a" } } },
      "mastodon",
      false,
    ],
    ["telegram", { platform_metadata: { telegram: { channel: "c" } } }, "telegram", false],
    ["bluesky", { platform_metadata: { bluesky: {} } }, "bluesky", false],
    [
      "podcast metadata is still an article, but not a plain one",
      { platform_metadata: { podcast: {} } as Item["platform_metadata"] },
      "article",
      false,
    ],
    ["plain article", { content: "<p>x</p>" }, "article", true],
  ])("%s", (_name, fields, kind, plain) => {
    const it = item(fields);
    expect(contentKind(it)).toBe(kind);
    expect(isPlainArticle(it)).toBe(plain);
  });
});

describe("lead image", () => {
  it.each([
    ["https://img/a.jpg", "<p>text</p>", true],
    ["https://img/a.jpg", '<p>text<IMG src="b.jpg"></p>', false],
    [null, "<p>text</p>", false],
    ["https://img/a.jpg", null, true],
  ])("media %s with %s", (media, html, shown) => {
    expect(showsLeadImage({ media_url: media }, html)).toBe(shown);
  });
});

it("embeds only ids of the form the hosts issue", () => {
  expect(youtubeId(item({ platform_metadata: { youtube: { video_id: "dQw4w9WgXcQ" } } }))).toBe("dQw4w9WgXcQ");
  expect(youtubeId(item({ platform_metadata: { youtube: { video_id: 'x" onload="a' } } }))).toBeNull();
  expect(vimeoId(item({ platform_metadata: { vimeo: { video_id: "76979871" } } }))).toBe("76979871");
  expect(vimeoId(item({ platform_metadata: { vimeo: { video_id: "../evil" } } }))).toBeNull();
});

describe("a Telegram post's preview address", () => {
  it.each([
    ["https://t.me/tarvine/42", "https://t.me/tarvine/42"],
    ["https://telegram.me/tarvine/42", "https://telegram.me/tarvine/42"],
    ["http://t.me/tarvine/42", null],
    ["https://t.me.example.test/tarvine/42", null],
    ["https://example.test/t.me/42", null],
    ["not an address", null],
    [null, null],
  ])("%s → %s", (canonical_url, address) => {
    expect(telegramPreviewAddress({ canonical_url })).toBe(address);
  });
});
