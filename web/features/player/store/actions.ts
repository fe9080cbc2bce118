// Player operations that also tell the service something.

import { markPlayedFromQueue, refetchQueue } from "../api/queue";
import type { PlayerEntry } from "../lib/entry";
import { usePlayerStore } from "./player-store";

/** Plays a queue entry: the player takes it, the service takes it out of the queue. */
export function playQueued(entry: PlayerEntry): Promise<void> {
  usePlayerStore.getState().play(entry, { fromQueue: true });
  return markPlayedFromQueue(entry.itemId).catch(() => refetchQueue());
}
