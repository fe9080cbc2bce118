import { beforeEach, describe, expect, it } from "vitest";
import type { Folder, Subscription } from "../api/records";
import { snapshotSubscriptions, useSubscriptionStore } from "./subscriptions";

const feed = (id: string, unread: number, extra: Partial<Subscription> = {}): Subscription => ({
  id,
  title: id,
  unread_count: unread,
  ...extra,
});
const folder = (id: string, parent: string | null, depth: number): Folder => ({
  id,
  name: id,
  parent_id: parent,
  depth,
  unread_count: 0,
});

const store = () => useSubscriptionStore.getState();

beforeEach(() => {
  store().reset();
  store().initialize({
    subscriptions: [
      feed("web", 5, { folder_id: "top" }),
      feed("news", 2, { source_type: "newsletter" }),
      feed("pod", 7, { source_type: "podcast", folder_id: "top" }),
    ],
    folders: [folder("top", null, 0), folder("mid", "top", 1), folder("low", "mid", 2)],
    subscription_count: 3,
    total_unread: 7,
  });
});

describe("subscription store", () => {
  it("takes the summary's numbers and clears loading and error", () => {
    store().setLoading(true);
    store().setError("Failed to load feeds");
    store().initialize({ subscriptions: [feed("a", 1)], folders: [], subscription_count: 1, total_unread: 1 });
    expect(store()).toMatchObject({ subscriptionCount: 1, totalUnread: 1, isInitialized: true, error: null });
    expect(store().isLoading).toBe(false);
  });

  it.each([
    ["raises a web feed and the total", "web", 3, 8, 10],
    ["never takes a count below zero, nor the total by more than the count", "web", -20, 0, 2],
    ["leaves the total alone for a podcast", "pod", 4, 11, 7],
    ["ignores unknown ids", "nope", 4, undefined, 7],
  ])("incrementUnread %s", (_case, id, delta, count, total) => {
    store().incrementUnread(id, delta, "2026-12-13T06:00:00Z");
    expect(store().subscriptions[id]?.unread_count).toBe(count);
    expect(store().totalUnread).toBe(total);
    if (count !== undefined) expect(store().subscriptions[id].last_update).toBe("2026-12-13T06:00:00Z");
  });

  it("resetUnreadCounts lowers the total by the former counts, podcasts excluded", () => {
    store().resetUnreadCounts(["web", "pod", "missing"]);
    expect(store().subscriptions.web.unread_count).toBe(0);
    expect(store().subscriptions.pod.unread_count).toBe(0);
    expect(store().totalUnread).toBe(2);
  });

  it("adds and removes subscriptions with their counts, podcasts excluded", () => {
    store().addSubscription(feed("fresh", 4));
    store().addSubscription(feed("show", 9, { source_type: "podcast" }));
    expect(store()).toMatchObject({ subscriptionCount: 5, totalUnread: 11 });
    store().removeSubscription("web");
    store().removeSubscription("show");
    store().removeSubscription("unknown");
    expect(store()).toMatchObject({ subscriptionCount: 3, totalUnread: 6 });
  });

  it("merges updates and keeps the total in step with changed counts", () => {
    store().updateSubscription("web", { is_pinned: true, unread_count: 1 });
    store().batchUpdateSubscriptions(["web", "news"], { is_active: false });
    expect(store().subscriptions.web).toMatchObject({ is_pinned: true, is_active: false, unread_count: 1 });
    expect(store().subscriptions.news.is_active).toBe(false);
    expect(store().totalUnread).toBe(3);
  });

  it("removeFolderCascade lifts subfolders to the top, their own subfolders with them, and uncategorizes its feeds", () => {
    store().addFolder(folder("other", null, 0));
    store().updateFolder("other", { name: "Other" });
    store().removeFolder("other");
    store().removeFolderCascade("top");
    const { folders, subscriptions } = store();
    expect(Object.keys(folders).sort()).toEqual(["low", "mid"]);
    expect(folders.mid).toMatchObject({ parent_id: null, depth: 0 });
    expect(folders.low).toMatchObject({ parent_id: "mid", depth: 1 });
    expect(subscriptions.web.folder_id).toBeNull();
    expect(subscriptions.pod.folder_id).toBeNull();
  });

  it("snapshot undo restores maps and totals; reset empties everything", () => {
    const undo = snapshotSubscriptions();
    store().removeFolderCascade("top");
    store().resetUnreadCounts(["web", "news"]);
    undo();
    expect(store().folders.top).toBeDefined();
    expect(store().subscriptions.web).toMatchObject({ folder_id: "top", unread_count: 5 });
    expect(store().totalUnread).toBe(7);
    store().reset();
    expect(store()).toMatchObject({ subscriptions: {}, folders: {}, totalUnread: 0, isInitialized: false });
  });
});
