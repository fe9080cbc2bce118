import { describe, expect, it } from "vitest";
import { itemArtwork } from "./item-artwork";

describe("itemArtwork", () => {
  it.each([
    ["its own artwork first", { artwork_url: "a", media_url: "m", feeds: [{ avatar_url: "f" }] }, "a"],
    ["its image without artwork", { artwork_url: null, media_url: "m", feeds: [{ avatar_url: "f" }] }, "m"],
    ["a narrated article falls back to its feed's icon", { media_url: null, feeds: [{ avatar_url: "f" }] }, "f"],
    ["empty addresses count as none", { artwork_url: "", media_url: "", feeds: [{ avatar_url: "f" }] }, "f"],
    ["nothing at all", { feeds: [] }, null],
  ])("%s", (_case, item, expected) => {
    expect(itemArtwork(item)).toBe(expected);
  });
});
