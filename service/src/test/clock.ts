import type { Clock } from "../lib/clock.js";

/** A clock that moves only when told: `advance` runs whatever falls due, in time order. */
export class ManualClock implements Clock {
  // Starts at the real time: receivers check that a signed timestamp is recent.
  private time = Date.now();
  private readonly due: { at: number; run: () => void; id: number }[] = [];
  private nextId = 0;

  now() {
    return this.time;
  }

  later(ms: number, run: () => void) {
    const id = this.nextId++;
    this.due.push({ at: this.time + ms, run, id });
    return () => {
      const i = this.due.findIndex((d) => d.id === id);
      if (i >= 0) this.due.splice(i, 1);
    };
  }

  /** Milliseconds until the next scheduled run, or null when nothing waits. */
  nextIn(): number | null {
    return this.due.length ? Math.min(...this.due.map((d) => d.at)) - this.time : null;
  }

  advance(ms: number) {
    const until = this.time + ms;
    for (;;) {
      this.due.sort((a, b) => a.at - b.at || a.id - b.id);
      const next = this.due[0];
      if (!next || next.at > until) break;
      this.due.shift();
      this.time = next.at;
      next.run();
    }
    this.time = until;
  }
}
