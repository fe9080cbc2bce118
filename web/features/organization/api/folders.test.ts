import { mutate } from "swr";
import { cache } from "swr/_internal";
import { toast } from "@/lib/toast";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "@/lib/api/client";
import type { Folder, Subscription } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { bulkDeleteFolders, deleteFolder } from "./folders";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("@/lib/api/sidebar", () => ({ reloadSidebar: vi.fn() }));
vi.mock("@/lib/api/client", () => ({ api: { delete: vi.fn() } }));

const folder = (id: string, parent_id: string | null, depth: number): Folder => ({
  id,
  name: id,
  parent_id,
  depth,
  unread_count: 0,
});
const feed = (id: string, folder_id: string | null): Subscription => ({ id, title: id, unread_count: 2, folder_id });

// News holds Local (a subfolder) and one feed; Local holds another.
const folders = [folder("news", null, 0), folder("local", "news", 1), folder("sport", null, 0)];
const feeds = [feed("daily", "news"), feed("town", "local"), feed("loose", null)];
const FOLDER_PAGE = "/folders?limit=20&offset=0";
const FEED_PAGE = "/subscriptions?all=true&source_type=feed&limit=15&offset=0";

const cached = <T>(key: string) => cache.get(key)?.data as { data: T[]; pagination: { total: number } };
const state = () => useSubscriptionStore.getState();

beforeEach(async () => {
  state().initialize({ subscriptions: feeds, folders, subscription_count: 3, total_unread: 6 });
  await mutate(FOLDER_PAGE, { data: folders, pagination: { total: 3 } }, { revalidate: false });
  await mutate(FEED_PAGE, { data: feeds, pagination: { total: 3 } }, { revalidate: false });
});
afterEach(() => vi.clearAllMocks());

describe("deleting folders", () => {
  it("keeps the contents: subfolders rise to the top and feeds become uncategorized, in the store and the cached lists", async () => {
    let seen: unknown;
    vi.mocked(api.delete).mockImplementation(async () => {
      // What the page shows while the request is under way.
      seen = {
        store: [state().folders.local, state().subscriptions.daily.folder_id, state().subscriptions.town.folder_id],
        folders: cached<Folder>(FOLDER_PAGE),
        feeds: cached<Subscription>(FEED_PAGE).data.map((s) => [s.id, s.folder_id]),
      };
      return { message: "Folder deleted" };
    });
    const outcome = await deleteFolder(folders[0]);
    expect(outcome.ok).toBe(true);
    expect(api.delete).toHaveBeenCalledWith("/folders/news");
    expect(seen).toEqual({
      store: [{ ...folders[1], parent_id: null, depth: 0 }, null, "local"],
      folders: {
        data: [{ ...folders[1], parent_id: null, depth: 0 }, folders[2]],
        pagination: { total: 2 },
      },
      feeds: [
        ["daily", null],
        ["town", "local"],
        ["loose", null],
      ],
    });
    expect(state().folders.news).toBeUndefined();
    expect(toast.success).toHaveBeenCalledWith("Folder deleted");
  });

  it("puts everything back, and names the failure, when the service refuses a bulk delete", async () => {
    vi.mocked(api.delete).mockRejectedValue(new Error("Database is busy"));
    const outcome = await bulkDeleteFolders(["news", "sport"]);
    expect(outcome.ok).toBe(false);
    expect(api.delete).toHaveBeenCalledWith("/folders", { folder_ids: ["news", "sport"] });
    expect(toast.error).toHaveBeenCalledWith("Database is busy");
    expect(Object.keys(state().folders).sort()).toEqual(["local", "news", "sport"]);
    expect(state().subscriptions.daily.folder_id).toBe("news");
    expect(cached<Folder>(FOLDER_PAGE)).toEqual({ data: folders, pagination: { total: 3 } });
    expect(cached<Subscription>(FEED_PAGE).data).toEqual(feeds);
  });
});
