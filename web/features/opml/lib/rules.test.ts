import { describe, expect, it } from "vitest";
import {
  counted,
  displayAddress,
  feedLetter,
  isOpmlFileName,
  isTerminal,
  jobRefreshInterval,
  statusLabel,
} from "./rules";

describe("import rules", () => {
  it.each([
    ["feeds.opml", true],
    ["feeds.OPML", true],
    ["export.Xml", true],
    ["feeds.txt", false],
    ["feeds.opml.txt", false],
    ["opml", false],
  ])("file %j is taken: %j", (name, taken) => {
    expect(isOpmlFileName(name)).toBe(taken);
  });

  it.each([
    ["completed", "Completed", true],
    ["completed_with_errors", "Partial", true],
    ["failed", "Failed", true],
    ["rolled_back", "Rolled Back", true],
    ["processing", "Processing", false],
    ["pending", "Pending", false],
    ["queued", "Unknown", false],
    [null, "Unknown", false],
  ])("status %j reads %j, terminal %j", (status, label, terminal) => {
    expect(statusLabel(status)).toBe(label);
    expect(isTerminal(status)).toBe(terminal);
    // The job page stops asking once the status can no longer change.
    if (status) expect(jobRefreshInterval({ status })).toBe(terminal ? 0 : 5000);
  });

  it("words counts and addresses", () => {
    expect([0, 1, 2].map((n) => counted(n, "Duplicate", "Duplicates"))).toEqual([
      "0 Duplicates",
      "1 Duplicate",
      "2 Duplicates",
    ]);
    expect(displayAddress("https://example.test/feed.xml//")).toBe("example.test/feed.xml");
    expect(displayAddress("feed://example.test/")).toBe("example.test");
    expect(displayAddress("not a url")).toBe("not a url");
    expect([feedLetter("  ars"), feedLetter(""), feedLetter(null)]).toEqual(["A", "U", "U"]);
  });
});
