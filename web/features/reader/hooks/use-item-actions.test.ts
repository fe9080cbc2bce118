import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Item } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import type { ReaderList } from "../lib/reader-list";

const swr = vi.hoisted(() => ({ mutate: vi.fn() }));
vi.mock("swr", async (original) => ({ ...(await original<typeof import("swr")>()), mutate: swr.mutate }));

const { markOpenedRead } = await import("./use-item-actions");

const item = (extra: Partial<Item> = {}): Item => ({
  id: "1",
  item_type: "article",
  title: "One",
  is_read: false,
  is_saved: false,
  feeds: [{ id: "a" }],
  ...extra,
});

/** A list holding the given copy of the item. */
function listHolding(held: Item): ReaderList {
  let copy = held;
  return {
    ids: [held.id],
    hasMore: false,
    loadMore: async () => [held.id],
    item: (id) => (id === copy.id ? copy : undefined),
    changeItem: (_id, change) => {
      copy = change(copy);
    },
  };
}

const unreadOfA = () => useSubscriptionStore.getState().subscriptions.a.unread_count;
const sidebarReloads = () => swr.mutate.mock.calls.filter(([key]) => key === "/sidebar").length;

beforeEach(() => {
  swr.mutate.mockClear();
  useSubscriptionStore.getState().reset();
  useSubscriptionStore.getState().initialize({
    subscriptions: [{ id: "a", title: "a", folder_id: null, unread_count: 5 }],
    folders: [],
    subscription_count: 1,
    total_unread: 5,
  });
});

describe("opening an item", () => {
  it.each([
    ["held unread by its list: one fewer on its feed, no reload", listHolding(item()), {}, 4, 0, true],
    ["held read by its list: nothing changes", listHolding(item({ is_read: true })), {}, 5, 0, true],
    ["global: never counted", listHolding(item({ is_global: true })), { is_global: true }, 5, 0, false],
    // The service marked it read when it was fetched; only its counts can tell what changed.
    ["opened without its list: the sidebar is reloaded", undefined, {}, 5, 1, undefined],
  ] as const)("%s", (_name, list, extra, unread, reloads, readInList) => {
    markOpenedRead(item({ is_read: true, ...extra }), list);
    expect(unreadOfA()).toBe(unread);
    expect(useSubscriptionStore.getState().totalUnread).toBe(unread);
    expect(sidebarReloads()).toBe(reloads);
    expect(list?.item("1")?.is_read).toBe(readInList);
  });
});
