// What happens when an entry plays to its end: it leaves the queue, and with
// "autoplay next" on the queue's next entry (or, for an episode with nothing
// queued, the show's next episode) starts. Every outside effect comes in
// through `AutoplayDeps`, so the order can be checked without a page.

import type { Item, QueueEntry } from "@/lib/api/records";
import { entryFromItem, entryFromQueue, type PlayerEntry } from "./entry";

export interface FinishedEntry {
  entry: PlayerEntry;
  fromQueue: boolean;
}

export interface AutoplayDeps {
  autoplayNext: boolean;
  queue(): Promise<QueueEntry[]>;
  removeFromQueue(itemId: string): Promise<void>;
  /** Plays a queue entry and takes it out of the queue. */
  playFromQueue(entry: PlayerEntry): Promise<void>;
  waitForNarration(entry: PlayerEntry): void;
  requestNarration(itemId: string): Promise<void>;
  /** The show's newest episodes, newest first. */
  showEpisodes(subscriptionId: string): Promise<Item[]>;
  play(entry: PlayerEntry): void;
  /** The item the player holds now (something else may have started meanwhile). */
  currentItemId(): string | null;
}

/** The show's episode after the finished one (newest first: the one listed before it) that can play. */
export function showSuccessor(episodes: readonly Item[], finishedId: string): Item | null {
  const index = episodes.findIndex((episode) => episode.id === finishedId);
  if (index < 0) return null;
  for (let i = index - 1; i >= 0; i -= 1) {
    if (episodes[i].audio_url) return episodes[i];
  }
  return null;
}

export async function afterCompletion(finished: FinishedEntry, deps: AutoplayDeps): Promise<void> {
  const finishedId = finished.entry.itemId;
  const queue = await deps.queue().catch(() => [] as QueueEntry[]);
  if (queue.some((entry) => entry.item_id === finishedId)) await deps.removeFromQueue(finishedId).catch(() => {});
  if (!deps.autoplayNext) return;

  const rest = queue.filter((entry) => entry.item_id !== finishedId);
  if (finished.entry.kind === "episode" || finished.fromQueue) {
    const [next, ...after] = rest;
    if (next) {
      const entry = entryFromQueue(next);
      if (entry.audioUrl) {
        await deps.playFromQueue(entry);
      } else {
        deps.waitForNarration(entry);
        await deps.requestNarration(entry.itemId).catch(() => {});
      }
      // The article after it is narrated early so that it is ready in turn.
      const upcoming = after.find((entry) => entry.item_type === "article" && !entry.audio_url);
      if (upcoming) await deps.requestNarration(upcoming.item_id).catch(() => {});
      return;
    }
  }

  if (finished.entry.kind !== "episode" || !finished.entry.subscriptionId) return;
  const episodes = await deps.showEpisodes(finished.entry.subscriptionId).catch(() => [] as Item[]);
  const successor = showSuccessor(episodes, finishedId);
  // The listener may have started something else while the list loaded.
  if (successor && deps.currentItemId() === finishedId) deps.play(entryFromItem(successor));
}
