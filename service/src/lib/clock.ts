/**
 * Time as the background schedules see it. The service runs on the system clock; tests hand in a
 * manual one so that a schedule of minutes or hours passes without waiting.
 */
export interface Clock {
  now(): number;
  /** Runs `run` after `ms` milliseconds; the answer cancels it. */
  later(ms: number, run: () => void): () => void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  later(ms, run) {
    const timer = setTimeout(run, ms);
    // A pending retry must not keep a finished process alive.
    timer.unref?.();
    return () => clearTimeout(timer);
  },
};
