import { describe, expect, it } from "vitest";
import { discoverAddress, discoverAddressFor } from "./subscribe-link";

describe("discoverAddressFor", () => {
  it.each([
    [
      "?url=https%3A%2F%2Fblog.example%2Ffeed&source=ext&utm_medium=x&other=1",
      "/discover?url=https%3A%2F%2Fblog.example%2Ffeed&source=ext&utm_medium=x",
    ],
    ["?podcast=p9&outlet=o1", "/discover?outlet=o1"],
    ["?podcast=p9", "/discover?podcast=p9"],
    ["", "/discover"],
    ["?junk=1", "/discover"],
  ])("%s", (search, address) => {
    expect(discoverAddressFor(search)).toBe(address);
  });
});

describe("discoverAddress", () => {
  it.each<[object | null, boolean, string]>([
    [null, true, "/discover?search=1"],
    [null, false, "/discover"],
    [{ folderId: "f 1", source: "sidebar" }, false, "/discover?folderId=f+1&source=sidebar"],
    [{ folderId: 42 }, false, "/discover?folderId=42"],
    [{ folderId: { evil: true }, source: null }, false, "/discover"],
  ])("%j from the keyboard: %s", (detail, keyboard, address) => {
    expect(discoverAddress(detail, keyboard)).toBe(address);
  });
});
