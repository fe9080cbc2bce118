import { describe, expect, it } from "vitest";
import { discoverAddressFor } from "@/lib/subscribe-link";
import { initialLanguage, matchingLanguages } from "./languages";
import { readDiscoverQuery, withoutOneOffKeys } from "./query";
import { sharedByKey } from "./shared-requests";

describe("query keys of /discover", () => {
  it("takes a hand-off link with a bare address to the subscribe flow and keeps only utm_source", () => {
    const handedOff = new URL(discoverAddressFor("?url=blog.example%2Ffeed&utm_source=ext"), "http://localhost");
    expect(handedOff.pathname).toBe("/discover");
    expect([...handedOff.searchParams.keys()]).toEqual(["url", "utm_source"]);
    expect(readDiscoverQuery(handedOff.search).url).toBe("https://blog.example/feed");
    expect(withoutOneOffKeys(handedOff.pathname, handedOff.search)).toBe("/discover?utm_source=ext");
  });

  it("reads every key, and search mode whatever its value", () => {
    expect(readDiscoverQuery("?search=")).toMatchObject({ search: true });
    expect(readDiscoverQuery("?folderId=f9")).toMatchObject({ search: false, folderId: "f9" });
    expect(readDiscoverQuery("?outlet=o1&podcast=p2&search=1&folderId=f9&source=podcast")).toEqual({
      url: null,
      outlet: "o1",
      podcast: "p2",
      search: true,
      folderId: "f9",
      source: "podcast",
    });
    expect(readDiscoverQuery("?url=%20%20").url).toBeNull();
  });

  it.each([
    ["?search=cats&folderId=f1", "/discover?folderId=f1"],
    ["?outlet=o1&podcast=p1", "/discover"],
    ["?folderId=f1&source=x", null],
    ["", null],
  ])("%s leaves %s", (search, expected) => {
    expect(withoutOneOffKeys("/discover", search)).toBe(expected);
  });
});

describe("languages", () => {
  it.each([
    ["en-GB", "en"],
    ["pt_BR", "pt"],
    ["DE", "de"],
    ["ja-JP", null],
    ["it", null],
    ["", null],
    [undefined, null],
  ])("the web view's %s starts with %s", (view, expected) => {
    expect(initialLanguage(view)).toBe(expected);
  });

  it("suggests languages by name or code", () => {
    expect(matchingLanguages("fre")).toEqual([{ code: "fr", name: "French" }]);
    expect(matchingLanguages("ko").map((l) => l.code)).toEqual(["ko"]);
    expect(matchingLanguages("j")).toEqual([]);
  });
});

describe("sharedByKey", () => {
  it("gives concurrent callers for one key the same request, and asks again once it settled", async () => {
    const calls: string[] = [];
    const release: Array<() => void> = [];
    const run = sharedByKey(
      (address: string) =>
        new Promise<string>((resolve) => {
          calls.push(address);
          release.push(() => resolve(`done ${address}`));
        }),
      (address) => address,
    );
    const first = run("a.example");
    const second = run("a.example");
    const other = run("b.example");
    expect(calls).toEqual(["a.example", "b.example"]);
    release.forEach((r) => r());
    expect(await Promise.all([first, second, other])).toEqual(["done a.example", "done a.example", "done b.example"]);
    const later = run("a.example");
    expect(calls).toEqual(["a.example", "b.example", "a.example"]);
    release[2]();
    await expect(later).resolves.toBe("done a.example");
  });

  it("lets a failed request be tried again", async () => {
    let attempt = 0;
    const run = sharedByKey(
      async () => {
        attempt += 1;
        if (attempt === 1) throw new Error("down");
        return "up";
      },
      () => "k",
    );
    await expect(run(undefined)).rejects.toThrow("down");
    await expect(run(undefined)).resolves.toBe("up");
  });
});
