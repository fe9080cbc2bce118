// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { relayKey } from "@/lib/image-relay";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { entryFromNarration, type NarrationHandOff } from "../lib/entry";
import { usePlayerStore } from "../store/player-store";
import { CompactPlayerBar } from "./compact-player";

vi.mock("@/components/ui/app-link", () => ({
  AppLink: ({ href, children, ...rest }: { href: string; children: React.ReactNode }) => (
    <a href={href} {...rest}>
      {children}
    </a>
  ),
}));

const narration = (extra: Partial<NarrationHandOff> = {}): NarrationHandOff => ({
  itemId: "a1",
  audioUrl: "http://127.0.0.1:1/tts/a1.mp3",
  duration: 120,
  title: "Storm cuts the valley's power",
  podcastTitle: "Valley Courier",
  artworkUrl: null,
  subscriptionId: "s1",
  ttsBasis: null,
  ttsSurface: "content",
  ...extra,
});

const feed = { id: "s1", title: "Valley Courier", unread_count: 0, folder_id: null };

beforeEach(() => {
  useSubscriptionStore.getState().reset();
  usePlayerStore.getState().reset();
});
afterEach(cleanup);

const artwork = () => screen.getByRole("region", { name: "Player" }).querySelector("img")?.getAttribute("src");

describe("the compact player", () => {
  // What stands for a narration: its own picture, else its feed's icon.
  it.each([
    [
      "its own picture",
      { artworkUrl: "https://x.example/lead.png" },
      {},
      `/images/${relayKey("https://x.example/lead.png")}`,
    ],
    [
      "the feed's avatar",
      {},
      { avatar_url: "https://x.example/avatar.png" },
      `/images/${relayKey("https://x.example/avatar.png")}`,
    ],
    [
      "the feed's site icon",
      {},
      { website: "https://courier.example/news" },
      `/images/${relayKey("https://courier.example/favicon.ico")}`,
    ],
  ])("shows %s as the narration's artwork", (_case, entry, feedFields, src) => {
    useSubscriptionStore.getState().addSubscription({ ...feed, ...feedFields });
    usePlayerStore.getState().hydrate(entryFromNarration(narration(entry)));
    render(<CompactPlayerBar />);
    expect(artwork()).toBe(src);
  });

  it("shows the feed's initials when the feed has no picture at all", () => {
    useSubscriptionStore.getState().addSubscription(feed);
    usePlayerStore.getState().hydrate(entryFromNarration(narration()));
    render(<CompactPlayerBar />);
    expect(screen.getByRole("region", { name: "Player" }).textContent).toContain("VA");
  });

  it("offers its controls by name and announces playback changes politely, not its first appearance", () => {
    usePlayerStore.getState().hydrate(entryFromNarration(narration()));
    render(<CompactPlayerBar />);
    for (const name of ["Rewind 15s", "Play", "Skip 30s"]) expect(screen.getByRole("button", { name })).toBeTruthy();
    expect(screen.getByRole("link", { name: "Expand player" }).getAttribute("href")).toBe("/now-playing");
    const status = screen.getByRole("status");
    expect(status.getAttribute("aria-live")).toBe("polite");
    expect(status.textContent).toBe("");
    act(() => usePlayerStore.getState().resume());
    expect(status.textContent).toBe("Playing: Storm cuts the valley's power");
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
    act(() => usePlayerStore.getState().pause());
    expect(status.textContent).toBe("Paused: Storm cuts the valley's power");
  });
});
