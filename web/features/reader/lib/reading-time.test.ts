import { describe, expect, it } from "vitest";
import { readingMinutes, readingTimeText } from "./reading-time";

const words = (n: number) => Array.from({ length: n }, (_, i) => `word${i}`).join(" ");

describe("readingMinutes", () => {
  it.each<[string, string | null | undefined, number | null]>([
    ["no body", null, null],
    ["markup without words", "<p> </p><img src='a.png'><hr>", null],
    ["a few words still take a minute", "<p>Hello there</p>", 1],
    ["230 words are one minute", `<p>${words(230)}</p>`, 1],
    ["231 words round up to two", `<p>${words(231)}</p>`, 2],
    ["tags are not words", `<p>${words(200)}</p>${"<span class='x'></span>".repeat(500)}`, 1],
    [
      "scripts and styles are not read",
      `<p>${words(10)}</p><script>${words(2000)}</script><style>${words(2000)}</style>`,
      1,
    ],
    ["punctuation alone is not a word", `<p>${words(230)} — — — ... !!</p>`, 1],
    ["unspaced scripts count by character", `<p>${"漢".repeat(1001)}</p>`, 3],
  ])("%s", (_case, html, minutes) => {
    expect(readingMinutes(html)).toBe(minutes);
  });

  it("is worded as the header shows it", () => {
    expect(readingTimeText(`<p>${words(700)}</p>`)).toBe("4 min read");
    expect(readingTimeText("")).toBeNull();
  });
});
