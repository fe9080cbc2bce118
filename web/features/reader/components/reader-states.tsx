"use client";

// What the reader shows instead of an item: placeholders while it loads, and
// the failure states with their way out.

import { Component, type ReactNode } from "react";
import { AppLink } from "@/components/ui/app-link";
import { Button } from "@/components/ui/button";
import { isNetworkError } from "@/lib/api/errors";

export { ArticlePlaceholder as ReaderPlaceholder } from "@/components/screens/article-placeholder";

/** The lines of text still on their way, under a header already shown. */
export function BodyPlaceholder() {
  return (
    <div aria-busy="true" aria-label="Loading article text" className="animate-pulse">
      {[96, 88, 92, 70].map((width) => (
        <div key={width} className="mb-3 h-4 rounded bg-surface" style={{ width: `${width}%` }} />
      ))}
    </div>
  );
}

type Failure = { title: string; text: string };

/** The desktop shell's answer for an article it never kept while the service could be reached. */
export const NOT_AVAILABLE_OFFLINE = "NOT_AVAILABLE_OFFLINE";

export function loadFailure(error: unknown, offline: boolean): Failure {
  const status = (error as { status?: number } | null)?.status;
  const code = (error as { code?: string } | null)?.code;
  if (code === NOT_AVAILABLE_OFFLINE)
    return {
      title: "Not available offline",
      text: "This article was not kept on this computer. It opens once the service can be reached again.",
    };
  if (offline || code === "NETWORK_ERROR" || isNetworkError(error))
    return { title: "Offline", text: "You're offline and this article couldn't be fetched." };
  if (status === 404)
    return { title: "Article no longer available", text: "This article may have been removed or expired." };
  return { title: "Failed to load", text: "Something went wrong while fetching this article." };
}

export function ReaderError({ failure, onRetry }: { failure: Failure; onRetry(): void }) {
  return (
    <div role="alert" className="mx-auto flex max-w-md flex-col items-center gap-3 px-4 py-16 text-center">
      <h2 className="text-xl font-semibold text-ink">{failure.title}</h2>
      <p className="text-sm text-muted">{failure.text}</p>
      <div className="mt-2 flex gap-2">
        <Button onClick={onRetry}>Try Again</Button>
        <AppLink
          href="/inbox"
          className="inline-flex items-center rounded-lg border border-line px-4 py-2 text-sm font-medium text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
        >
          Go to Inbox
        </AppLink>
      </div>
    </div>
  );
}

/** A content area that throws while rendering shows its own failure, not the whole page's. */
export class ContentBoundary extends Component<{ children: ReactNode; resetKey: string }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidUpdate(previous: { resetKey: string }) {
    if (previous.resetKey !== this.props.resetKey && this.state.failed) this.setState({ failed: false });
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" className="flex flex-col items-start gap-2 rounded-lg border border-line p-4">
        <p className="text-sm text-ink">Content failed to load</p>
        <Button variant="secondary" onClick={() => this.setState({ failed: false })}>
          Retry
        </Button>
      </div>
    );
  }
}

/** A request beside the text failed (translation, narration): what failed, and trying again. */
export function RetryBanner({ children, onRetry }: { children: ReactNode; onRetry(): void }) {
  return (
    <div role="alert" className="mb-4 flex items-center gap-3 rounded-lg border border-line p-3 text-sm">
      {children}
      <button type="button" className="text-accent underline-offset-4 hover:underline" onClick={onRetry}>
        Retry
      </button>
    </div>
  );
}
