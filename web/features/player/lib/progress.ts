// Saving how far the listener got. Reports are triggered often (a timer,
// pause, hiding the page, the end); the saver sends one only when the
// position moved at least a few seconds from what the service last stored.

import { progressToReport } from "./rules";

export interface ProgressReport {
  itemId: string;
  position: number;
  duration: number | null;
}

export interface ProgressSaver {
  /** Starts tracking an entry whose stored position the service already knows. */
  track(itemId: string | null, storedPosition: number): void;
  save(position: number, duration: number | null): Promise<void>;
}

/** `send` answers with the position the service stored; failures are dropped and tried at the next trigger. */
export function createProgressSaver(send: (report: ProgressReport) => Promise<number>): ProgressSaver {
  let itemId: string | null = null;
  let lastSaved: number | null = null;
  return {
    track(id, storedPosition) {
      itemId = id;
      lastSaved = Math.floor(storedPosition);
    },
    async save(position, duration) {
      const id = itemId;
      if (!id) return;
      const seconds = progressToReport(position, lastSaved);
      if (seconds === null) return;
      // Counted as saved at once, so two triggers in a row send one report.
      const before = lastSaved;
      lastSaved = seconds;
      const known = typeof duration === "number" && Number.isFinite(duration) && duration > 0;
      try {
        const stored = await send({ itemId: id, position: seconds, duration: known ? Math.round(duration) : null });
        if (itemId === id && typeof stored === "number") lastSaved = stored;
      } catch {
        if (itemId === id && lastSaved === seconds) lastSaved = before;
      }
    },
  };
}
