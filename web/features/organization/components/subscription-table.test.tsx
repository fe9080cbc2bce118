// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { SWRConfig, mutate } from "swr";
import { toast } from "@/lib/toast";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { swrFetcher } from "@/lib/api/client";
import type { Subscription } from "@/lib/api/records";
import { reloadSidebar } from "@/lib/api/sidebar";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { SubscriptionTableView } from "./subscription-table";

// Rendering whole tables is slow on a busy machine; the limit only keeps a hung test from waiting forever.
vi.setConfig({ testTimeout: 30_000 });

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("@/lib/api/sidebar", () => ({ reloadSidebar: vi.fn() }));

const feed = (n: number, changes: Partial<Subscription> = {}): Subscription => ({
  id: `s${n}`,
  title: `Feed ${String(n).padStart(2, "0")}`,
  source_type: "web",
  unread_count: 1,
  folder_id: null,
  is_active: true,
  is_pinned: false,
  notify_on_new: false,
  ...changes,
});

interface Sent {
  method: string;
  path: string;
  query: URLSearchParams;
  body: unknown;
}

/** A stand-in for the service's subscription endpoints over a list the test owns. */
function fakeService(
  library: Subscription[],
  refuse: Partial<Record<string, { status: number; message: string }>> = {},
) {
  const sent: Sent[] = [];
  let rows = [...library];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = new URL(String(input), "http://localhost");
      const path = url.pathname.replace(/^\/v1/, "");
      const method = init?.method ?? "GET";
      const body = typeof init?.body === "string" ? JSON.parse(init.body) : undefined;
      sent.push({ method, path, query: url.searchParams, body });
      const reply = (status: number, data: unknown) =>
        new Response(JSON.stringify(data), { status, headers: { "content-type": "application/json" } });
      const refusal = refuse[`${method} ${path}`];
      if (refusal) return reply(refusal.status, { message: refusal.message });
      if (method === "GET" && path === "/subscriptions") {
        const limit = Number(url.searchParams.get("limit"));
        const offset = Number(url.searchParams.get("offset"));
        const listed = url.searchParams.get("failing") === "true" ? rows.filter((r) => (r.error_count ?? 0) > 0) : rows;
        return reply(200, { data: listed.slice(offset, offset + limit), pagination: { total: listed.length } });
      }
      if (method === "DELETE" && path.startsWith("/subscriptions/")) {
        rows = rows.filter((row) => `/subscriptions/${row.id}` !== path);
        return reply(200, { message: "Unsubscribed" });
      }
      if (method === "DELETE" && path === "/subscriptions") {
        const ids = new Set((body as { subscription_ids: string[] }).subscription_ids);
        rows = rows.filter((row) => !ids.has(row.id));
        return reply(200, { message: `Unsubscribed from ${ids.size} feeds` });
      }
      if (method === "PATCH" && path === "/subscriptions") return reply(200, { message: "updated" });
      if (method === "PATCH" && path.startsWith("/subscriptions/")) {
        rows = rows.map((row) =>
          `/subscriptions/${row.id}` === path ? { ...row, ...(body as object), moved_at: null } : row,
        );
        return reply(
          200,
          rows.find((row) => `/subscriptions/${row.id}` === path),
        );
      }
      return reply(404, { message: `no route ${method} ${path}` });
    }),
  );
  return { sent, writes: () => sent.filter((s) => s.method !== "GET") };
}

function renderTable() {
  return render(
    <SWRConfig value={{ fetcher: swrFetcher, dedupingInterval: 0 }}>
      <SubscriptionTableView kind="feeds" />
    </SWRConfig>,
  );
}

const row = (title: string) => screen.getByRole("link", { name: title }).closest("tr")!;
const statusOf = (title: string) => within(row(title)).getByText(/^(Active|Muted)$/).textContent;

/** Opens a Radix menu from the keyboard, as jsdom has no pointer layout. */
/** Opens a menu from the keyboard; its first opening loads it. */
async function openMenu(name: string) {
  const trigger = screen.getByRole("button", { name });
  act(() => {
    trigger.focus();
    fireEvent.keyDown(trigger, { key: "Enter" });
  });
  return screen.findByRole("menu");
}

beforeEach(async () => {
  // Every test starts from an empty response cache and a fresh store.
  await mutate(() => true, undefined, { revalidate: false });
  useSubscriptionStore.getState().reset();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

describe("the feeds table's bulk actions", () => {
  const library = [feed(1), feed(2), feed(3)];

  beforeEach(() => {
    useSubscriptionStore
      .getState()
      .initialize({ subscriptions: library, folders: [], subscription_count: 3, total_unread: 3 });
  });

  it("shows a bulk mute at once and takes it back, in the table and the sidebar store, when the service refuses", async () => {
    const service = fakeService(library, { "PATCH /subscriptions": { status: 500, message: "Database is busy" } });
    renderTable();
    await screen.findByText("Feed 01");
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Feed 01" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Feed 02" }));

    const menu = await openMenu("Bulk actions");
    // Every selected feed is active: nothing to unmute.
    expect(within(menu).queryByRole("menuitem", { name: "Unmute" })).toBeNull();
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Mute" }));

    expect([statusOf("Feed 01"), statusOf("Feed 02"), statusOf("Feed 03")]).toEqual(["Muted", "Muted", "Active"]);
    expect(useSubscriptionStore.getState().subscriptions.s1.is_active).toBe(false);

    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Database is busy"));
    expect([statusOf("Feed 01"), statusOf("Feed 02")]).toEqual(["Active", "Active"]);
    expect(useSubscriptionStore.getState().subscriptions.s1.is_active).toBe(true);
    expect(reloadSidebar).toHaveBeenCalled();
    expect(service.writes()).toEqual([
      expect.objectContaining({
        method: "PATCH",
        path: "/subscriptions",
        body: { subscription_ids: ["s1", "s2"], is_active: false },
      }),
    ]);
  });

  it("unsubscribes the selection from the table and the sidebar and shows the service's message", async () => {
    const service = fakeService(library, {});
    renderTable();
    await screen.findByText("Feed 01");
    fireEvent.click(screen.getByRole("checkbox", { name: "Select all rows on this page" }));
    fireEvent.click(within(await openMenu("Bulk actions")).getByRole("menuitem", { name: "Unsubscribe" }));
    const question = await screen.findByRole("alertdialog");
    expect(within(question).getByText("Unsubscribe from feeds?")).toBeTruthy();
    fireEvent.click(within(question).getByRole("button", { name: "Unsubscribe" }));

    expect(useSubscriptionStore.getState().subscriptions).toEqual({});
    expect(screen.queryByText("Feed 02")).toBeNull();
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Unsubscribed from 3 feeds"));
    expect(service.writes()).toEqual([
      expect.objectContaining({
        method: "DELETE",
        path: "/subscriptions",
        body: { subscription_ids: ["s1", "s2", "s3"] },
      }),
    ]);
    // The list asked again after the change is empty too: the library's empty state.
    await screen.findByText("Add your first feed");
    expect(useSubscriptionStore.getState().subscriptionCount).toBe(0);
  });
});

describe("the feeds table's failing feeds", () => {
  const failing = feed(2, {
    error_count: 3,
    last_error: "The site answered 404 Not Found",
    failing_since: new Date(Date.now() - 3 * 60 * 60 * 1000).toISOString(),
    next_check_at: new Date(Date.now() + 2 * 60 * 60 * 1000 + 60_000).toISOString(),
  });
  const library = [failing, feed(1), feed(3)];

  it("shows why a feed fails and when it is checked next, and filters the failing ones", async () => {
    const service = fakeService(library);
    renderTable();
    await screen.findByText("Feed 01", {}, { timeout: 10_000 });
    expect(within(row("Feed 02")).getByText("The site answered 404 Not Found")).toBeTruthy();
    expect(within(row("Feed 02")).getByText("Next check in 2 h")).toBeTruthy();
    expect(within(row("Feed 01")).queryByText(/Next check/)).toBeNull();

    const filter = screen.getByRole("button", { name: "Failing" });
    expect(filter.getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(filter);
    await waitFor(() => expect(screen.queryByText("Feed 01")).toBeNull(), { timeout: 10_000 });
    expect(screen.getByText("Feed 02")).toBeTruthy();
    expect(filter.getAttribute("aria-pressed")).toBe("true");
    expect(service.sent.at(-1)!.query.get("failing")).toBe("true");
  });
});

describe("the feeds table's moved feeds", () => {
  it("notes a feed that moved until the reader dismisses it", async () => {
    const moved = feed(1, { moved_from: "http://old.example/rss", moved_at: "2026-03-01T00:00:00Z" });
    const service = fakeService([moved, feed(2)]);
    renderTable();
    await screen.findByText("Feed 01", {}, { timeout: 10_000 });
    expect(within(row("Feed 01")).getByText("Moved to a new address").getAttribute("title")).toBe(
      "Was http://old.example/rss",
    );
    expect(within(row("Feed 02")).queryByText("Moved to a new address")).toBeNull();

    const menu = await openMenu("Actions for Feed 01");
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Dismiss move notice" }));
    await waitFor(() => expect(within(row("Feed 01")).queryByText("Moved to a new address")).toBeNull(), {
      timeout: 10_000,
    });
    expect(service.writes()).toEqual([
      expect.objectContaining({ method: "PATCH", path: "/subscriptions/s1", body: { moved_from: null } }),
    ]);
  });
});

describe("paging", () => {
  it("moves to the page before when the only row of the last page is unsubscribed", async () => {
    const library = Array.from({ length: 16 }, (_, i) => feed(i + 1));
    useSubscriptionStore
      .getState()
      .initialize({ subscriptions: library, folders: [], subscription_count: 16, total_unread: 16 });
    const service = fakeService(library);
    renderTable();
    await screen.findByText("Feed 01");
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    await screen.findByText("Feed 16");
    expect(screen.getByText("Page 2")).toBeTruthy();

    fireEvent.click(within(await openMenu("Actions for Feed 16")).getByRole("menuitem", { name: "Unsubscribe" }));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Unsubscribe" }));

    await screen.findByText("Page 1");
    await screen.findByText("Feed 15");
    expect(screen.getByText("Showing 1-15 of 15")).toBeTruthy();
    expect(toast.success).toHaveBeenCalledWith("Feed unsubscribed");
    const pagesAsked = service.sent.filter((s) => s.method === "GET").map((s) => s.query.get("offset"));
    expect(pagesAsked.at(-1)).toBe("0");
  });
});
