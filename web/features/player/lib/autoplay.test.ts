import { describe, expect, it, vi } from "vitest";
import type { Item, QueueEntry } from "@/lib/api/records";
import { afterCompletion, type AutoplayDeps } from "./autoplay";
import { entryFromItem, entryFromNarration } from "./entry";

const episode = (id: string, audio = true): Item => ({
  id,
  item_type: "episode",
  title: `Episode ${id}`,
  is_read: false,
  is_saved: false,
  feeds: [{ id: "show", title: "Show" }],
  audio_url: audio ? `https://pod.test/${id}.mp3` : null,
});

const queued = (id: string, type: "episode" | "article" = "episode", audio = true): QueueEntry => ({
  item_id: id,
  item_type: type,
  title: id,
  audio_url: audio ? `https://pod.test/${id}.ogg` : null,
});

function deps(overrides: Partial<AutoplayDeps> & { queueEntries?: QueueEntry[]; current?: string | null }) {
  const calls: string[] = [];
  const d: AutoplayDeps = {
    autoplayNext: true,
    queue: async () => overrides.queueEntries ?? [],
    removeFromQueue: vi.fn(async (id: string) => void calls.push(`remove ${id}`)),
    playFromQueue: vi.fn(async (entry) => void calls.push(`play-queued ${entry.itemId}`)),
    waitForNarration: vi.fn((entry) => void calls.push(`wait ${entry.itemId}`)),
    requestNarration: vi.fn(async (id: string) => void calls.push(`narrate ${id}`)),
    showEpisodes: vi.fn(async () => [episode("e4"), episode("e3", false), episode("e2"), episode("e1")]),
    play: vi.fn((entry) => void calls.push(`play ${entry.itemId}`)),
    currentItemId: () => (overrides.current === undefined ? "e1" : overrides.current),
    ...overrides,
  };
  return { d, calls };
}

const finishedEpisode = { entry: entryFromItem(episode("e1")), fromQueue: false };
const finishedNarration = {
  entry: entryFromNarration({
    itemId: "a1",
    audioUrl: "https://svc.test/a1.ogg",
    duration: 60,
    title: "Article",
    podcastTitle: null,
    artworkUrl: null,
    ttsBasis: null,
    ttsSurface: "content",
  }),
  fromQueue: false,
};

describe("after an entry ends", () => {
  it("with autoplay off only takes the finished episode out of the queue", async () => {
    const { d, calls } = deps({ autoplayNext: false, queueEntries: [queued("e1"), queued("e9")] });
    await afterCompletion(finishedEpisode, d);
    expect(calls).toEqual(["remove e1"]);
  });

  it("plays the queue's next entry, skipping the finished one", async () => {
    const { d, calls } = deps({ queueEntries: [queued("e1"), queued("e7"), queued("e8")] });
    await afterCompletion(finishedEpisode, d);
    expect(calls).toEqual(["remove e1", "play-queued e7"]);
  });

  it("waits for a narration not generated yet and starts the next article's early", async () => {
    const { d, calls } = deps({
      queueEntries: [queued("a2", "article", false), queued("e7"), queued("a3", "article", false)],
    });
    await afterCompletion(finishedEpisode, d);
    expect(calls).toEqual(["wait a2", "narrate a2", "narrate a3"]);
  });

  it("without a queue plays the show's next episode that has audio", async () => {
    const { d, calls } = deps({ current: "e1" });
    await afterCompletion(finishedEpisode, d);
    expect(d.showEpisodes).toHaveBeenCalledWith("show");
    // e3 has no audio: e2 follows e1.
    expect(calls).toEqual(["play e2"]);
    const { d: d2, calls: calls2 } = deps({ current: "e1" });
    await afterCompletion(
      { ...finishedEpisode, entry: entryFromItem(episode("e2")) },
      { ...d2, currentItemId: () => "e2" },
    );
    expect(calls2).toEqual(["play e4"]);
  });

  it("does not replace something the listener started meanwhile", async () => {
    const { d, calls } = deps({ current: "other" });
    await afterCompletion(finishedEpisode, d);
    expect(calls).toEqual([]);
  });

  it("after a narration not started from the queue, the queue is left alone", async () => {
    const { d, calls } = deps({ queueEntries: [queued("e7")] });
    await afterCompletion(finishedNarration, d);
    expect(calls).toEqual([]);
    expect(d.showEpisodes).not.toHaveBeenCalled();
  });

  it("after a narration started from the queue, the queue goes on", async () => {
    const { d, calls } = deps({ queueEntries: [queued("e7")] });
    await afterCompletion({ ...finishedNarration, fromQueue: true }, d);
    expect(calls).toEqual(["play-queued e7"]);
  });
});
