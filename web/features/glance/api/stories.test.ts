import { beforeEach, describe, expect, it, vi } from "vitest";
import { mutate } from "swr";
import { cache } from "swr/_internal";
import type { Item, Subscription } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import type { GlanceStory } from "../lib/story";

const api = vi.hoisted(() => ({ post: vi.fn(), patch: vi.fn(), get: vi.fn() }));
const toasts = vi.hoisted(() => [] as string[]);
const reloadSidebar = vi.hoisted(() => vi.fn());
vi.mock("@/lib/api/client", () => ({ api, swrFetcher: vi.fn() }));
vi.mock("@/lib/api/sidebar", async (original) => ({
  ...(await original<typeof import("@/lib/api/sidebar")>()),
  reloadSidebar,
}));
vi.mock("@/lib/toast", () => ({
  toast: {
    success: (message: string) => toasts.push(`ok: ${message}`),
    error: (message: string) => toasts.push(`error: ${message}`),
  },
}));

const { BRIEFING_KEY, STORIES_KEY, markStoryRead } = await import("./stories");

const feed = (id: string, unread: number): Subscription => ({ id, title: id, unread_count: unread });
const item = (id: string, sub: string, is_read = false): Item => ({
  id,
  item_type: "article",
  title: id,
  is_read,
  is_saved: false,
  feeds: [{ id: sub }],
});
// One event from three feeds, one of its items already read; another story shares nothing with it.
const story: GlanceStory = {
  cluster_key: "bridge",
  label: "Bridge reopens",
  items: [item("1", "a"), item("2", "b"), item("3", "a", true), item("4", "c")],
};
const other: GlanceStory = { cluster_key: "orchard", items: [item("9", "a")] };
const LIST_KEY = "$inf$/items?limit=24";

const store = () => useSubscriptionStore.getState();
const counts = () => ["a", "b", "c"].map((id) => store().subscriptions[id].unread_count);
const readIn = (key: string, field: "data" | "stories") =>
  (cache.get(key)?.data as Record<string, GlanceStory[]>)[field].map((s) => s.items.map((i) => i.is_read));
const listRead = () => (cache.get(LIST_KEY)?.data as { data: Item[] }[])[0].data.map((i) => i.is_read);

beforeEach(async () => {
  vi.clearAllMocks();
  toasts.length = 0;
  store().reset();
  store().initialize({
    subscriptions: [feed("a", 5), feed("b", 2), feed("c", 1)],
    folders: [],
    subscription_count: 3,
    total_unread: 8,
  });
  await mutate(STORIES_KEY, { data: [story, other] }, { revalidate: false });
  await mutate(BRIEFING_KEY, { stories: [story], window_hours: 24 }, { revalidate: false });
  await mutate(LIST_KEY, [{ data: [item("1", "a"), item("9", "a"), item("4", "c")] }], { revalidate: false });
});

describe("markStoryRead", () => {
  it("reads the story everywhere at once, lowering each unread item's first feed by one, then tells the service", async () => {
    let during: unknown = null;
    api.post.mockImplementation(async () => {
      during = {
        counts: counts(),
        total: store().totalUnread,
        stories: readIn(STORIES_KEY, "data"),
        briefing: readIn(BRIEFING_KEY, "stories"),
        list: listRead(),
      };
      return { message: "Story marked as read" };
    });
    expect(await markStoryRead(story)).toBe(true);
    expect(api.post).toHaveBeenCalledExactlyOnceWith("/stories/bridge/read");
    expect(during).toEqual({
      counts: [4, 1, 0],
      total: 5,
      stories: [[true, true, true, true], [false]],
      briefing: [[true, true, true, true]],
      list: [true, false, true],
    });
    expect(counts()).toEqual([4, 1, 0]);
    expect(toasts).toEqual([]);
    expect(reloadSidebar).not.toHaveBeenCalled();
  });

  it("a refusal puts counts, stories and lists back, reloads the sidebar and names the failure", async () => {
    api.post.mockRejectedValue(new Error("HTTP 500"));
    expect(await markStoryRead(story)).toBe(false);
    expect(counts()).toEqual([5, 2, 1]);
    expect(store().totalUnread).toBe(8);
    expect(readIn(STORIES_KEY, "data")).toEqual([[false, false, true, false], [false]]);
    expect(readIn(BRIEFING_KEY, "stories")).toEqual([[false, false, true, false]]);
    expect(listRead()).toEqual([false, false, false]);
    expect(toasts).toEqual(["error: Failed to mark story as read"]);
    expect(reloadSidebar).toHaveBeenCalledOnce();
  });

  it("a story already read asks nothing of the service", async () => {
    const read: GlanceStory = { cluster_key: "done", items: [item("5", "a", true)] };
    expect(await markStoryRead(read)).toBe(true);
    expect(api.post).not.toHaveBeenCalled();
    expect(counts()).toEqual([5, 2, 1]);
  });

  it("puts the key into the path as one encoded segment", async () => {
    api.post.mockResolvedValue({});
    await markStoryRead({ cluster_key: "a/b c", items: [item("6", "b")] });
    expect(api.post).toHaveBeenCalledWith("/stories/a%2Fb%20c/read");
  });
});
