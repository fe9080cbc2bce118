"use client";

import { AppLink as Link } from "@/components/ui/app-link";

/** A rendering error inside a signed-in screen. */
export default function AppError() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 px-6 text-center">
      <h1 className="text-xl font-semibold text-ink">Page failed to load</h1>
      <p className="text-sm text-muted">An unexpected error occurred. Please try again.</p>
      <div className="mt-2 flex gap-2">
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink hover:opacity-90"
        >
          Retry
        </button>
        <Link
          href="/"
          className="rounded-lg border border-line px-4 py-2 text-sm font-medium text-ink hover:bg-surface"
        >
          Go Home
        </Link>
      </div>
    </div>
  );
}
