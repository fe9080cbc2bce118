// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { entryFromNarration } from "../lib/entry";
import { usePlayerStore } from "../store/player-store";
import { MiniPlayerBar } from "./mini-player";

vi.mock("@/components/ui/app-link", () => ({
  AppLink: ({ href, children, ...rest }: { href: string; children: React.ReactNode }) => (
    <a href={href} {...rest}>
      {children}
    </a>
  ),
}));

const narration = {
  itemId: "a1",
  audioUrl: "http://127.0.0.1:1/tts/a1.mp3",
  duration: 120,
  title: "Storm cuts the valley's power",
  podcastTitle: "Valley Courier",
  artworkUrl: null,
  subscriptionId: null,
  ttsBasis: null,
  ttsSurface: "content" as const,
};

beforeEach(() => {
  useSubscriptionStore.getState().reset();
  usePlayerStore.getState().reset();
});
afterEach(cleanup);

describe("the mini player", () => {
  it("leads from what plays to the full player", () => {
    usePlayerStore.getState().hydrate(entryFromNarration(narration));
    render(<MiniPlayerBar />);
    const link = screen.getByRole("link", { name: "Now playing: Storm cuts the valley's power" });
    expect(link.getAttribute("href")).toBe("/now-playing");
    expect(link.textContent).toBe("Storm cuts the valley's powerValley Courier");
  });

  it("draws how far the entry has played, never past its end", () => {
    usePlayerStore.getState().hydrate(entryFromNarration(narration));
    render(<MiniPlayerBar />);
    const line = () =>
      (screen.getByRole("region", { name: "Mini player" }).querySelector("[style]") as HTMLElement).style.width;
    act(() => usePlayerStore.getState().reportTime(30));
    expect(line()).toBe("25%");
    act(() => usePlayerStore.getState().reportDuration(60));
    expect(line()).toBe("50%");
    act(() => usePlayerStore.getState().reportTime(90));
    expect(line()).toBe("100%");
  });

  it("shows nothing while nothing is loaded", () => {
    const { container } = render(<MiniPlayerBar />);
    expect(container.childElementCount).toBe(0);
  });
});
