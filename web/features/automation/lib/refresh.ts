import type { StreamState } from "@/lib/alerts/stream-state";

/**
 * How often a webhook's statistics and event log are refetched: the stream's
 * "webhook_delivery_update" refetches them while it is connected; without it
 * they are polled, slowly when the stream is known to be down.
 */
export function deliveryRefreshMs(stream: StreamState): number {
  switch (stream) {
    case "connected":
      return 0;
    case "disconnected":
      return 60_000;
    case "unknown":
      return 15_000;
  }
}
