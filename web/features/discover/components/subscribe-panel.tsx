"use client";

import { Check, Loader2, Rss } from "lucide-react";
import { Button } from "@/components/ui/button";
import type { SubscribeFlow } from "../hooks/use-subscribe-flow";

/** Where the subscribe-by-address flow shows how it is going, and the candidate feeds to choose from. */
export function SubscribePanel({ flow }: { flow: SubscribeFlow }) {
  const { state, candidates, choose } = flow;
  if (state.kind === "idle") return null;
  return (
    <section
      aria-label="Subscribe by address"
      className="rounded-xl border border-line bg-raised p-4"
      data-testid="subscribe-panel"
    >
      <p className="mb-1 truncate text-xs text-muted" title={state.address}>
        {state.address}
      </p>
      <div role="status" aria-live="polite" className="text-sm">
        {state.kind === "working" && (
          <span className="inline-flex items-center gap-2 text-muted">
            <Loader2 className="size-4 animate-spin" aria-hidden />
            Looking for feeds...
          </span>
        )}
        {state.kind === "done" && (
          <span className="inline-flex items-center gap-2 text-ink">
            <Check className="size-4 text-accent" aria-hidden />
            {state.message}
          </span>
        )}
        {(state.kind === "pending" || state.kind === "candidates") && <span className="text-ink">{state.message}</span>}
        {state.kind === "failed" && <span className="text-danger">{state.message}</span>}
      </div>
      {state.kind === "candidates" && (
        <ul className="mt-3 divide-y divide-line" aria-label="Feeds found">
          {state.feeds.map((feed) => {
            const status = candidates[feed.url];
            return (
              <li key={feed.url} className="flex items-center gap-3 py-2">
                <Rss className="size-4 shrink-0 text-muted" aria-hidden />
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium text-ink">{feed.title || feed.url}</p>
                  <p className="truncate text-xs text-muted">{feed.url}</p>
                  {status?.message && (
                    <p className={status.state === "failed" ? "text-xs text-danger" : "text-xs text-muted"}>
                      {status.message}
                    </p>
                  )}
                </div>
                <Button
                  variant={status?.state === "subscribed" ? "secondary" : "primary"}
                  disabled={status?.state === "working" || status?.state === "subscribed"}
                  onClick={() => void choose(feed)}
                  aria-label={`Subscribe to ${feed.title || feed.url}`}
                >
                  {status?.state === "subscribed"
                    ? "Subscribed"
                    : status?.state === "working"
                      ? "Subscribing..."
                      : "Subscribe"}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
