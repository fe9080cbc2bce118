// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Item } from "@/lib/api/records";
import { EpisodeBlock } from "./content-blocks";

afterEach(cleanup);

const episode: Item = {
  id: "e1",
  item_type: "episode",
  title: "Harbour hours",
  is_read: false,
  is_saved: false,
  audio_url: "https://cdn.example/e1.mp3",
  duration_seconds: 1800,
  feeds: [{ id: "s1", title: "Harbour talk", source_type: "podcast" }],
};

describe("the reader's episode block", () => {
  it.each([
    ["Rewind 15s", -15],
    ["Skip 30s", 30],
  ])("moves the playback with %s", (name, seconds) => {
    const onSkip = vi.fn();
    render(<EpisodeBlock item={episode} onPlay={vi.fn()} onSkip={onSkip} />);
    fireEvent.click(screen.getByRole("button", { name }));
    expect(onSkip).toHaveBeenCalledExactlyOnceWith(seconds);
  });

  it("offers no skipping without a player to hand it to", () => {
    render(<EpisodeBlock item={episode} />);
    for (const name of ["Rewind 15s", "Skip 30s"])
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
  });
});
