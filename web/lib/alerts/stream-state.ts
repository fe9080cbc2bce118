// Whether the alert stream is delivering, as the rest of the page sees it.
// The stream reports every change at once; the page hears of it 500 ms later,
// so a stream that reconnects quickly never makes views switch how they
// refresh back and forth.

import { create } from "zustand";

export type StreamState = "unknown" | "connected" | "disconnected";

export const STREAM_REPORT_DELAY_MS = 500;

interface StreamStateStore {
  state: StreamState;
}

export const useStreamState = create<StreamStateStore>(() => ({ state: "unknown" }));

/** Reports the stream's state to the page after the delay; a later report replaces a pending one. */
export function createStreamReporter(
  publish: (state: StreamState) => void = (state) => useStreamState.setState({ state }),
  // Called as functions: WebKit refuses setTimeout called as a method of any object but the window.
  timers: { set: typeof setTimeout; clear: typeof clearTimeout } = {
    set: ((handler: () => void, ms?: number) => setTimeout(handler, ms)) as typeof setTimeout,
    clear: (id) => clearTimeout(id),
  },
) {
  let current: StreamState | null = null;
  let published: StreamState | null = null;
  let pending: ReturnType<typeof setTimeout> | null = null;
  return {
    report(state: StreamState) {
      if (state === current) return;
      current = state;
      if (pending !== null) timers.clear(pending);
      pending = timers.set(() => {
        pending = null;
        if (state === published) return;
        published = state;
        publish(state);
      }, STREAM_REPORT_DELAY_MS);
    },
    /** Drops a report still waiting (the stream's owner is going away). */
    cancel() {
      if (pending !== null) timers.clear(pending);
      pending = null;
    },
  };
}
