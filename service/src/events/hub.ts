import { logger } from "../lib/logger.js";

/**
 * Per-user fan-out of alert events to the open `/notifications` streams. Events are not kept for
 * clients: one that is not connected when something happens learns about it from its next sidebar
 * load. With a relay (several instances on one database) an event goes through it and reaches the
 * streams of every instance, this one's included, in the order the relay gives; without one it is
 * delivered here at once.
 */
export interface AlertEvent {
  name: string;
  payload: unknown;
}

type Listener = (e: AlertEvent) => void;

/** Carries events between the instances: `send` raises one, and the relay calls `deliver` on every hub. */
export interface AlertRelay {
  send(userId: string, event: AlertEvent): void;
  close(): Promise<void>;
}

export class EventHub {
  private readonly listeners = new Map<string, Set<Listener>>();
  private relay: AlertRelay | null = null;

  /** Sends what is published through `relay` from now on. */
  relayThrough(relay: AlertRelay) {
    this.relay = relay;
  }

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
    if (this.relay) this.relay.send(userId, { name, payload });
    else this.deliver(userId, { name, payload });
  }

  /** Hands an event to this instance's streams of the user. */
  deliver(userId: string, event: AlertEvent) {
    const set = this.listeners.get(userId);
    if (!set) return;
    for (const fn of [...set]) {
      try {
        fn(event);
      } catch (err) {
        logger.error({ err }, "alert listener failed");
      }
    }
  }

  connections(userId: string): number {
    return this.listeners.get(userId)?.size ?? 0;
  }

  /** The users with a stream open on this instance. */
  listeningUsers(): string[] {
    return [...this.listeners.keys()];
  }

  async close() {
    await this.relay?.close();
  }
}
