import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setPendingAbandonedHandler, usePlayerStore } from "./player-store";
import { entryFromQueue } from "../lib/entry";
import type { PlayerEntry } from "../lib/entry";

const store = usePlayerStore.getState;

const narration = entryFromQueue({ item_id: "a1", item_type: "article", title: "A", audio_url: null });
const episode: PlayerEntry = {
  ...entryFromQueue({ item_id: "e1", item_type: "episode", title: "E", audio_url: "https://pod.test/e1.mp3" }),
  duration: 1800,
  playbackPosition: 600,
  lastPlayedAt: null,
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2026-12-13T12:00:00Z"));
  store().reset();
});
afterEach(() => vi.useRealTimers());

describe("player operations", () => {
  it("plays from the resume position and loads paused on hydrate", () => {
    store().play({ ...episode, lastPlayedAt: "2026-12-13T10:00:00Z" }, { fromQueue: true });
    expect(store()).toMatchObject({ currentTime: 585, isPlaying: true, fromQueue: true });
    store().hydrate(episode);
    expect(store()).toMatchObject({ currentTime: 600, isPlaying: false, fromQueue: false });
  });

  it("skips within the entry", () => {
    store().play(episode);
    store().seek(1790);
    store().skip(30);
    expect(store().currentTime).toBe(1800);
    store().seek(10);
    store().skip(-15);
    expect(store().currentTime).toBe(0);
  });

  it("cannot play an entry without audio", () => {
    store().hydrate(narration);
    store().resume();
    expect(store().isPlaying).toBe(false);
  });
});

describe("a narration waiting to start", () => {
  it("is given up after 30 s and the queue is asked for again", () => {
    const abandoned = vi.fn();
    setPendingAbandonedHandler(abandoned);
    store().setPendingAutoplay(narration, true);
    vi.advanceTimersByTime(29_999);
    expect(store().pendingAutoplay?.entry.itemId).toBe("a1");
    vi.advanceTimersByTime(1);
    expect(store().pendingAutoplay).toBeNull();
    expect(abandoned).toHaveBeenCalledTimes(1);
  });

  it("is no longer waited for once something plays", () => {
    const abandoned = vi.fn();
    setPendingAbandonedHandler(abandoned);
    store().setPendingAutoplay(narration, true);
    vi.advanceTimersByTime(10_000);
    store().play(episode);
    vi.advanceTimersByTime(30_000);
    expect(store().pendingAutoplay).toBeNull();
    expect(abandoned).not.toHaveBeenCalled();
  });

  it("a newer wait gets its own 30 s", () => {
    const abandoned = vi.fn();
    setPendingAbandonedHandler(abandoned);
    store().setPendingAutoplay(narration, true);
    vi.advanceTimersByTime(20_000);
    const other = { ...narration, itemId: "a2", episodeId: "a2" };
    store().setPendingAutoplay(other, true);
    vi.advanceTimersByTime(20_000);
    expect(store().pendingAutoplay?.entry.itemId).toBe("a2");
    vi.advanceTimersByTime(10_000);
    expect(store().pendingAutoplay).toBeNull();
    expect(abandoned).toHaveBeenCalledTimes(1);
  });
});
