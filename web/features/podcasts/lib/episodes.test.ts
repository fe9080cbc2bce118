// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { emptyText, episodeQuery } from "./episodes";

describe("the stored episode filter", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it.each([
    [{ state: { filter: "played" }, version: 0 }, "played"],
    [{ state: { filter: "unplayed" }, version: 0 }, "unplayed"],
    [{ state: { filter: "listened" }, version: 0 }, "all"],
    [{ state: { filter: 3 }, version: 0 }, "all"],
    [{ version: 0 }, "all"],
  ])("%j reads as %s", async (stored, expected) => {
    localStorage.setItem("tarvine:episode-filter", JSON.stringify(stored));
    const { useEpisodeFilter } = await import("./episodes");
    expect(useEpisodeFilter.getState().filter).toBe(expected);
  });

  it("is written in the stored form", async () => {
    const { useEpisodeFilter } = await import("./episodes");
    useEpisodeFilter.getState().setFilter("unplayed");
    expect(JSON.parse(localStorage.getItem("tarvine:episode-filter") ?? "null")).toEqual({
      state: { filter: "unplayed" },
      version: 0,
    });
  });
});

describe("episode list requests", () => {
  const show = { kind: "show", subscriptionId: "s1", filter: "all", sort: "newest", q: "" } as const;

  it("asks for a show's episodes by filter, order and search", () => {
    expect(episodeQuery(show)).toEqual({
      item_type: "episode",
      subscription_ids: "s1",
      order_by: "newest",
      q: undefined,
      is_read: undefined,
      limit: 30,
    });
    expect(episodeQuery({ ...show, filter: "unplayed", sort: "oldest", q: "  tones " })).toMatchObject({
      is_read: "unread",
      order_by: "oldest",
      q: "tones",
    });
    expect(episodeQuery({ ...show, filter: "played" }).is_read).toBe("read");
    expect(episodeQuery({ kind: "saved" })).toMatchObject({ is_saved: "true", order_by: "saved" });
  });

  it.each([
    [show, "Episodes will appear here."],
    [{ ...show, filter: "unplayed" }, "No unplayed episodes."],
    [{ ...show, filter: "played" }, "No played episodes."],
    [{ ...show, filter: "played", q: "x" }, "No episodes match your search."],
  ] as const)("empty text for %j", (scope, expected) => {
    expect(emptyText(scope)).toBe(expected);
  });
});
