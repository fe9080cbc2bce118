"use client";

// What the list shows instead of items: placeholders while the first page
// loads, the empty state of its type, or an invitation to subscribe.

import { clsx } from "clsx";
import { Inbox } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import type { EmptyText, Invitation } from "../lib/empty-states";
import type { ListLayout } from "../lib/layout";

const PLACEHOLDER_COUNT: Record<ListLayout, number> = { list: 12, magazine: 8, grid: 6, social: 5 };

function Bar({ className }: { className: string }) {
  return <div className={clsx("animate-pulse rounded bg-line/70", className)} />;
}

export function ListPlaceholders({ layout, columns }: { layout: ListLayout; columns: number }) {
  const count = PLACEHOLDER_COUNT[layout];
  const rows = Array.from({ length: count }, (_, i) => i);
  return (
    <div aria-busy="true" role="status" aria-label="Loading articles" className="min-h-0 flex-1 overflow-hidden">
      {layout === "grid" ? (
        <div className="grid gap-4 p-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
          {rows.map((i) => (
            <div key={i} className="overflow-hidden rounded-xl border border-line">
              <Bar className="h-36 rounded-none" />
              <div className="space-y-2 p-3">
                <Bar className="h-4 w-4/5" />
                <Bar className="h-3 w-full" />
                <Bar className="h-3 w-2/5" />
              </div>
            </div>
          ))}
        </div>
      ) : (
        rows.map((i) => (
          <div
            key={i}
            className={clsx(
              "flex gap-3 border-b border-line px-4",
              layout === "list" ? "h-[72px] items-center" : "py-4",
            )}
          >
            {layout === "social" && <Bar className="size-10 shrink-0 rounded-full" />}
            <div className="flex-1 space-y-2">
              <Bar className="h-4 w-3/4" />
              <Bar className="h-3 w-full" />
              {layout !== "list" && <Bar className="h-3 w-1/3" />}
            </div>
            {layout === "magazine" && <Bar className="h-20 w-28 shrink-0 rounded-lg" />}
          </div>
        ))
      )}
    </div>
  );
}

export function EmptyState({ state, invitation }: { state: EmptyText; invitation?: Invitation | null }) {
  const shown = invitation ?? state;
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 px-6 py-16 text-center">
      <Inbox className="size-10 text-muted" aria-hidden />
      <h2 className="text-lg font-semibold text-ink">{shown.title}</h2>
      <p className="max-w-sm text-sm text-muted">{shown.text}</p>
      {invitation && (
        <Link
          href={invitation.href}
          className="mt-3 rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink hover:opacity-90 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
        >
          {invitation.action}
        </Link>
      )}
    </div>
  );
}
