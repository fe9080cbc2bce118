import { describe, expect, it } from "vitest";
import { extractiveSummary } from "./summarise.js";

const ARTICLE = `<h1>Harbour</h1>
<p>The harbour wall was repaired this spring after the winter storms. Crews worked at low tide for six weeks.</p>
<script>var tracking = "The harbour wall harbour wall harbour wall.";</script>
<p>Fishermen say the repaired harbour wall now keeps the harbour calm in a westerly gale. Gulls watched from the roofs.</p>
<p>The council will inspect the harbour wall again next winter. Tea was served at the opening.</p>`;

describe("extractive summary", () => {
  it("quotes the sentences that carry the article's main words, in their order", () => {
    const summary = extractiveSummary(ARTICLE, "en");
    expect(summary).toBe(
      "The harbour wall was repaired this spring after the winter storms. Fishermen say the repaired harbour wall now keeps the harbour calm in a westerly gale.",
    );
  });

  it.each([
    ["no text", null],
    ["a short text", "<p>One sentence here. And a second one here.</p>"],
    ["markup without text", "<p><img src='a.png'></p><script>alert('a very long sentence that is not text at all')</script>"],
  ])("gives none for %s", (_what, html) => {
    expect(extractiveSummary(html)).toBeNull();
  });

  it("stays short when the sentences are long", () => {
    const long = `<p>${Array.from({ length: 6 }, (_, i) => `Sentence ${i} about reading ${"and reading more ".repeat(30)}ends here.`).join(" ")}</p>`;
    expect(extractiveSummary(long)!.length).toBeLessThanOrEqual(400);
  });
});
