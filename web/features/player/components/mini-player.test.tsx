// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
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

beforeEach(() => {
  useSubscriptionStore.getState().reset();
  usePlayerStore.getState().reset();
});
afterEach(cleanup);

describe("the mini player", () => {
  it("leads from what plays to the full player", () => {
    usePlayerStore.getState().hydrate(
      entryFromNarration({
        itemId: "a1",
        audioUrl: "http://127.0.0.1:1/tts/a1.mp3",
        duration: 120,
        title: "Storm cuts the valley's power",
        podcastTitle: "Valley Courier",
        artworkUrl: null,
        subscriptionId: null,
        ttsBasis: null,
        ttsSurface: "content",
      }),
    );
    render(<MiniPlayerBar />);
    const link = screen.getByRole("link", { name: "Now playing: Storm cuts the valley's power" });
    expect(link.getAttribute("href")).toBe("/now-playing");
    expect(link.textContent).toBe("Storm cuts the valley's powerValley Courier");
  });

  it("shows nothing while nothing is loaded", () => {
    const { container } = render(<MiniPlayerBar />);
    expect(container.childElementCount).toBe(0);
  });
});
