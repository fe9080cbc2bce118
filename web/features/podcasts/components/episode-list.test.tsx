// @vitest-environment jsdom
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Item } from "@/lib/api/records";
import { EpisodeList } from "./episode-list";

// What the list's request answers so far, set by each test.
const pages = vi.hoisted(() => ({ current: { isLoading: true, items: [] as Item[] } }));
vi.mock("../api/episodes", () => ({
  useEpisodePages: () => ({
    ...pages.current,
    firstPageFailed: false,
    hasMore: false,
    loadingMore: false,
    paging: "idle",
    loadMore: () => {},
    retry: () => {},
  }),
  markPlayed: vi.fn(),
  toggleSaved: vi.fn(),
}));

// When the rows' code (which brings the sanitiser) is asked for.
const rowsCode = vi.hoisted(() => ({ requested: false }));
vi.mock("./episode-rows", async (original) => {
  rowsCode.requested = true;
  return original();
});

afterEach(cleanup);

const hostileNotes: Item = {
  id: "e1",
  item_type: "episode",
  title: "Harbour sounds",
  summary: '<p>Gulls at dawn.<img src="x" onerror="alert(1)"><script>steal()</script></p>',
  feeds: [],
  is_read: false,
  is_saved: false,
  audio_url: "https://cdn.example/e1.mp3",
};

describe("EpisodeList", () => {
  it("asks for the rows' code while the episodes load, then shows them with sanitised notes", async () => {
    pages.current = { isLoading: true, items: [] };
    const { rerender } = render(<EpisodeList query={{ item_type: "episode" }} empty="None yet." label="Episodes" />);
    // The code travels beside the request, not after its answer.
    await waitFor(() => expect(rowsCode.requested).toBe(true));
    expect(await screen.findByRole("list", { name: "Loading episodes" })).toBeTruthy();

    pages.current = { isLoading: false, items: [hostileNotes] };
    rerender(<EpisodeList query={{ item_type: "episode" }} empty="None yet." label="Episodes" />);
    const list = await screen.findByRole("list", { name: "Episodes" });
    expect(within(list).getByText("Harbour sounds")).toBeTruthy();
    const notes = list.querySelector("[data-remote-content]");
    expect(notes?.textContent).toBe("Gulls at dawn.");
    expect(notes?.querySelector("script, [onerror]")).toBeNull();
  });

  it("shows its empty text when the answer holds no episode", () => {
    pages.current = { isLoading: false, items: [] };
    render(<EpisodeList query={{ item_type: "episode" }} empty="None yet." label="Episodes" />);
    expect(screen.getByText("None yet.")).toBeTruthy();
  });
});
