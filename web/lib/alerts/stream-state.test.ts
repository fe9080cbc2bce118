import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStreamReporter, STREAM_REPORT_DELAY_MS, type StreamState } from "./stream-state";

describe("stream state reporter", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it("publishes a change only after the delay, and only the last of quick changes", () => {
    const seen: StreamState[] = [];
    const reporter = createStreamReporter((s) => seen.push(s));
    reporter.report("connected");
    vi.advanceTimersByTime(STREAM_REPORT_DELAY_MS - 1);
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(seen).toEqual(["connected"]);

    // Every poll says "connected" again: nothing new to publish.
    reporter.report("connected");
    vi.advanceTimersByTime(STREAM_REPORT_DELAY_MS);
    expect(seen).toEqual(["connected"]);

    reporter.report("disconnected");
    vi.advanceTimersByTime(100);
    reporter.report("connected");
    vi.advanceTimersByTime(STREAM_REPORT_DELAY_MS);
    // A drop shorter than the delay is never heard of.
    expect(seen).toEqual(["connected"]);
    reporter.report("disconnected");
    vi.advanceTimersByTime(STREAM_REPORT_DELAY_MS);
    expect(seen).toEqual(["connected", "disconnected"]);
  });

  it("publishes nothing once cancelled", () => {
    const seen: StreamState[] = [];
    const reporter = createStreamReporter((s) => seen.push(s));
    reporter.report("disconnected");
    reporter.cancel();
    vi.advanceTimersByTime(STREAM_REPORT_DELAY_MS * 2);
    expect(seen).toEqual([]);
  });
});
