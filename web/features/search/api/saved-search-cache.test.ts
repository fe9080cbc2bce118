import { describe, expect, it } from "vitest";
import type { CacheAccess } from "@/lib/api/cache-patch";
import type { SavedSearch } from "../lib/query-data";
import { changeSavedSearch, insertSavedSearch, removeSavedSearches } from "./saved-search-cache";

const search = (id: string, name = id): SavedSearch => ({ id, name, query_data: { query: name } });

/** A cache holding the kinds of answers saved searches appear in, and an unrelated one. */
function fakeCache() {
  const store = new Map<string, unknown>([
    ["/saved-searches?limit=20", { data: [search("a"), search("b")], pagination: { total: 3 } }],
    ["/saved-searches?limit=20&offset=20", { data: [search("c")] }],
    ["$inf$/search/saved-searches?q=a&limit=50", [{ data: [search("a")] }]],
    [
      "/search?q=a",
      {
        data: [
          { type: "feed", data: { id: "a" } },
          { type: "saved_search", data: search("a") },
        ],
      },
    ],
    ["/tags?limit=20", { data: [search("a")] }],
  ]);
  const access: CacheAccess = {
    cache: { keys: () => store.keys(), get: (key) => ({ data: store.get(key) }) },
    mutate: (key, data) => store.set(key, data),
  };
  const names = (key: string) => {
    const data = store.get(key) as { data: { id: string; name?: string; type?: string; data?: SavedSearch }[] };
    const page = Array.isArray(data) ? (data[0] as typeof data) : data;
    return page.data.map((e) => (e.type ? `${e.type}:${e.data!.name ?? e.data!.id}` : (e.name ?? e.id)));
  };
  return { store, access, names };
}

describe("saved searches in the response cache", () => {
  it("puts a new search at the top of the unfiltered first page only, and takes it back", () => {
    const { access, names } = fakeCache();
    const undo = insertSavedSearch(search("new"), access);
    expect(names("/saved-searches?limit=20")).toEqual(["new", "a", "b"]);
    expect(names("/saved-searches?limit=20&offset=20")).toEqual(["c"]);
    expect(names("$inf$/search/saved-searches?q=a&limit=50")).toEqual(["a"]);
    undo();
    expect(names("/saved-searches?limit=20")).toEqual(["a", "b"]);
  });

  it("renames a search wherever it is listed, other kinds and other lists untouched", () => {
    const { access, names } = fakeCache();
    changeSavedSearch("a", { name: "Renamed" }, access);
    expect(names("/saved-searches?limit=20")).toEqual(["Renamed", "b"]);
    expect(names("$inf$/search/saved-searches?q=a&limit=50")).toEqual(["Renamed"]);
    expect(names("/search?q=a")).toEqual(["feed:a", "saved_search:Renamed"]);
    expect(names("/tags?limit=20")).toEqual(["a"]);
  });

  it("removes searches from every list, and the undo puts them back", () => {
    const { access, names } = fakeCache();
    const undo = removeSavedSearches(new Set(["a", "c"]), access);
    expect(names("/saved-searches?limit=20")).toEqual(["b"]);
    expect(names("/saved-searches?limit=20&offset=20")).toEqual([]);
    expect(names("/search?q=a")).toEqual(["feed:a"]);
    undo();
    expect(names("/search?q=a")).toEqual(["feed:a", "saved_search:a"]);
    expect(names("/saved-searches?limit=20&offset=20")).toEqual(["c"]);
  });
});
