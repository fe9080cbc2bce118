import { describe, expect, it } from "vitest";
import type { AudioVersion, Item } from "@/lib/api/records";
import { findRehydration } from "./rehydrate";

const item = (id: string, type: "episode" | "article", lastPlayed: string, audio: string | null): Item => ({
  id,
  item_type: type,
  title: id,
  is_read: false,
  is_saved: false,
  feeds: [{ id: "sub", title: "Show" }],
  audio_url: audio,
  playback_position: 120,
  last_played_at: lastPlayed,
});

const EPISODE = item("e1", "episode", "2026-12-13T10:00:00.000Z", "https://pod.test/e1.mp3");
const ARTICLE = item("a1", "article", "2026-12-13T11:00:00.000Z", null);
const READY: AudioVersion = { status: "ready", url: "https://svc.test/a1.ogg", surface: "content" };

function run(episode: Item | null, article: Item | null, version: AudioVersion | Error) {
  return findRehydration({
    lastInProgress: async (type) => (type === "episode" ? episode : article),
    narration: async () => {
      if (version instanceof Error) throw version;
      return version;
    },
  });
}

describe("picking up at start", () => {
  it("loads the article's narration when it was played more recently", async () => {
    const found = await run(EPISODE, ARTICLE, READY);
    expect(found?.entry).toMatchObject({ itemId: "a1", kind: "article", audioUrl: READY.url, playbackPosition: 120 });
    expect(found?.fromQueue).toBe(true);
  });

  it.each([
    ["its narration is not ready", { status: "pending" } as AudioVersion],
    ["its narration has no address", { status: "ready", url: null } as AudioVersion],
    ["its narration cannot be fetched", new Error("offline")],
  ])("falls back to the episode when %s", async (_case, version) => {
    expect((await run(EPISODE, ARTICLE, version))?.entry.itemId).toBe("e1");
  });

  it("loads the episode when it was played last", async () => {
    const older = { ...ARTICLE, last_played_at: "2026-12-13T09:00:00.000Z" };
    expect((await run(EPISODE, older, READY))?.entry).toMatchObject({ itemId: "e1", kind: "episode" });
  });

  it("loads nothing when the episode has no audio and there is no article", async () => {
    expect(await run({ ...EPISODE, audio_url: null }, null, READY)).toBeNull();
  });
});
