import { beforeEach, describe, expect, it, vi } from "vitest";
import { mutate } from "swr";
import { cache } from "swr/_internal";
import type { Folder, Item, Subscription } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";

const api = vi.hoisted(() => ({ put: vi.fn(), patch: vi.fn(), delete: vi.fn(), post: vi.fn() }));
const toasts = vi.hoisted(() => [] as string[]);
vi.mock("@/lib/api/client", () => ({ api }));
vi.mock("@/lib/toast", () => ({
  toast: {
    success: (message: string) => toasts.push(`ok: ${message}`),
    error: (message: string) => toasts.push(`error: ${message}`),
  },
}));

const { markAllRead, markAllUnread, removeTarget, setFolderFeedsActive, toggleMute } = await import("./actions");
// The open list's store, as the list screen fills it.
const { useArticleStore } = await import("@/features/articles");

const feed = (id: string, folder: string | null, unread: number, extra: Partial<Subscription> = {}): Subscription => ({
  id,
  title: id,
  folder_id: folder,
  unread_count: unread,
  ...extra,
});
const folder = (id: string, parent: string | null): Folder => ({ id, name: id, parent_id: parent, unread_count: 0 });
const item = (id: string, sub: string): Item => ({
  id,
  item_type: "article",
  title: id,
  is_read: false,
  is_saved: false,
  feeds: [{ id: sub }],
});

const store = () => useSubscriptionStore.getState();
const ITEMS_KEY = "$inf$/items?limit=24";
const reloadSidebar = vi.fn();
const ctx = { reloadSidebar };

beforeEach(async () => {
  vi.clearAllMocks();
  toasts.length = 0;
  store().reset();
  store().initialize({
    subscriptions: [feed("a", "top", 4), feed("b", "child", 6, { source_type: "newsletter" }), feed("c", null, 3)],
    folders: [folder("top", null), folder("child", "top")],
    subscription_count: 3,
    total_unread: 13,
  });
  await mutate(ITEMS_KEY, [{ data: [item("1", "a"), item("2", "b"), item("3", "c")] }], { revalidate: false });
  useArticleStore.getState().reset();
  useArticleStore.getState().receiveFirstPage("inbox", {
    data: [item("1", "a"), item("2", "b"), { ...item("4", "a"), feeds: [{ id: "a" }, { id: "c" }] }, item("3", "c")],
    pagination: { has_more: false, next_cursor: null },
  });
});

const openList = () => useArticleStore.getState().allArticles.map((i) => `${i.id}${i.is_read ? "r" : ""}`);

const readFlags = () => (cache.get(ITEMS_KEY)?.data as { data: Item[] }[])[0].data.map((i) => i.is_read);

describe("sidebar actions", () => {
  it("Mark all as read on a folder covers its subtree at once and sends the folder scope", async () => {
    let seenDuringRequest: number[] = [];
    api.put.mockImplementation(async () => {
      seenDuringRequest = [store().subscriptions.a.unread_count, store().subscriptions.b.unread_count];
      return { message: "ok" };
    });
    await markAllRead({ kind: "folder", folder: store().folders.top }, ctx);
    expect(seenDuringRequest).toEqual([0, 0]);
    expect(api.put).toHaveBeenCalledWith("/items", { is_read: true, folder_ids: ["top"] });
    expect(store().totalUnread).toBe(3);
    expect(readFlags()).toEqual([true, true, false]);
    expect(toasts).toEqual(["ok: All articles marked as read"]);
    expect(reloadSidebar).toHaveBeenCalled();
  });

  it("a refused Mark all as read puts counts, total and cached items back and reloads", async () => {
    api.put.mockRejectedValue(new Error("HTTP 500"));
    await markAllRead({ kind: "feed", feed: store().subscriptions.a }, ctx);
    expect(store().subscriptions.a.unread_count).toBe(4);
    expect(store().totalUnread).toBe(13);
    expect(readFlags()).toEqual([false, false, false]);
    expect(toasts).toEqual(["error: Failed to mark all as read"]);
    expect(reloadSidebar).toHaveBeenCalled();
  });

  it.each([
    ["a web feed", "a", "ok: Feed muted", undefined],
    ["a newsletter, refused", "b", "error: Failed to update newsletter status", new Error("HTTP 500")],
  ])("Mute on %s", async (_case, id, toast, failure) => {
    if (failure) api.patch.mockRejectedValue(failure);
    else api.patch.mockResolvedValue({});
    await toggleMute(store().subscriptions[id], ctx);
    expect(api.patch).toHaveBeenCalledWith(`/subscriptions/${id}`, { is_active: false });
    expect(store().subscriptions[id].is_active).toBe(failure ? undefined : false);
    expect(toasts).toEqual([toast]);
  });

  it("Mute all feeds shows the service's message", async () => {
    api.put.mockResolvedValue({ message: "Muted 2 feeds" });
    await setFolderFeedsActive(store().folders.top, false, ctx);
    expect(api.put).toHaveBeenCalledWith("/folders/top/subscriptions", { is_active: false });
    expect([store().subscriptions.a.is_active, store().subscriptions.b.is_active]).toEqual([false, false]);
    expect(toasts).toEqual(["ok: Muted 2 feeds"]);
  });

  it("deleting a folder lifts its subfolder and uncategorizes its feeds; a refusal restores them", async () => {
    api.delete.mockRejectedValueOnce(new Error("Folder not found"));
    await removeTarget({ kind: "folder", folder: store().folders.top }, ctx);
    expect(store().folders.top).toBeDefined();
    expect(store().subscriptions.a.folder_id).toBe("top");
    expect(toasts).toEqual(["error: Folder not found"]);

    api.delete.mockResolvedValueOnce({ message: "Folder deleted" });
    await removeTarget({ kind: "folder", folder: store().folders.top }, ctx);
    expect(store().folders.top).toBeUndefined();
    expect(store().folders.child).toMatchObject({ parent_id: null, depth: 0 });
    expect(store().subscriptions.a.folder_id).toBeNull();
  });
});

// What the open list shows while the request runs, and after it ends, for
// each sidebar action on feed "a" (item 4 is also in feed "c").
describe("the open list follows sidebar actions", () => {
  const feedA = () => ({ kind: "feed" as const, feed: store().subscriptions.a });
  const readAll = () => useArticleStore.getState().patchItems(["1", "2", "4"], (i) => ({ ...i, is_read: true }));
  const cases = [
    ["Mark all as read", () => markAllRead(feedA(), ctx), "put", () => {}, ["1r", "2", "4r", "3"]],
    ["Mark all as unread", () => markAllUnread(feedA(), ctx), "put", readAll, ["1", "2r", "4", "3"]],
    ["Unsubscribe", () => removeTarget(feedA(), ctx), "delete", () => {}, ["2", "4", "3"]],
  ] as const;

  it.each(
    cases.flatMap(([name, ...rest]) => [
      [`${name}, accepted`, ...rest, true] as const,
      [`${name}, refused`, ...rest, false] as const,
    ]),
  )("%s", async (_name, run, verb, setup, during, accepted) => {
    setup();
    const before = openList();
    let seen: string[] = [];
    api[verb].mockImplementationOnce(async () => {
      seen = openList();
      if (!accepted) throw new Error("HTTP 500");
      return {};
    });
    await run();
    expect(seen).toEqual(during);
    expect(openList()).toEqual(accepted ? during : before);
  });
});
