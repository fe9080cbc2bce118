import { logger } from "../lib/logger.js";

/**
 * Per-user fan-out of alert events to the open `/notifications` streams. Events are not stored: a
 * client that is not connected when something happens learns about it from its next sidebar load.
 */
export interface AlertEvent {
  name: string;
  payload: unknown;
}

type Listener = (e: AlertEvent) => void;

export class EventHub {
  private readonly listeners = new Map<string, Set<Listener>>();

  subscribe(userId: string, fn: Listener): () => void {
    let set = this.listeners.get(userId);
    if (!set) {
      set = new Set();
      this.listeners.set(userId, set);
    }
    set.add(fn);
    return () => {
      const s = this.listeners.get(userId);
      if (!s) return;
      s.delete(fn);
      if (s.size === 0) this.listeners.delete(userId);
    };
  }

  publish(userId: string, name: string, payload: unknown) {
    const set = this.listeners.get(userId);
    if (!set) return;
    for (const fn of [...set]) {
      try {
        fn({ name, payload });
      } catch (err) {
        logger.error({ err }, "alert listener failed");
      }
    }
  }

  connections(userId: string): number {
    return this.listeners.get(userId)?.size ?? 0;
  }
}
