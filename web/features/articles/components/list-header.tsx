"use client";

// The list's header: title, the inbox's type chips or the read-state tabs,
// refresh, the "Article actions" menu, and the selection bar.

import type { ReactNode } from "react";
import { clsx } from "clsx";
import { RefreshCw } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import { useReadStateTab } from "@/lib/stores/persisted";
import type { InboxType, ListRoute, ReadState } from "../lib/list-route";

const CHIPS: { type: InboxType; label: string }[] = [
  { type: "web", label: "Web" },
  { type: "social", label: "Social" },
  { type: "newsletter", label: "Newsletters" },
];

const TABS: { tab: ReadState; label: string }[] = [
  { tab: "all", label: "All" },
  { tab: "unread", label: "Unread" },
  { tab: "read", label: "Read" },
];

const pill = (on: boolean) =>
  clsx(
    "rounded-full border px-3 py-1 text-sm transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent",
    on ? "border-accent bg-accent text-accent-ink" : "border-line text-ink hover:bg-surface",
  );

function InboxChips({ current }: { current?: InboxType }) {
  return (
    <nav aria-label="Source type" className="flex flex-wrap gap-2">
      {CHIPS.map(({ type, label }) => (
        <Link
          key={type}
          href={current === type ? "/inbox" : `/inbox/${type}`}
          aria-current={current === type ? "page" : undefined}
          className={pill(current === type)}
        >
          {label}
        </Link>
      ))}
    </nav>
  );
}

/** The list's address for each read state: the base address plus nothing, "/unread" or "/read". */
function ReadTabs({ base, current }: { base: string; current: ReadState }) {
  const setTab = useReadStateTab((s) => s.setTab);
  return (
    <nav aria-label="Read state" className="-mb-px flex gap-1">
      {TABS.map(({ tab, label }) => (
        <Link
          key={tab}
          href={tab === "all" ? base : `${base}/${tab}`}
          onClick={() => setTab(tab)}
          aria-current={current === tab ? "page" : undefined}
          className={clsx(
            "-mb-px border-b-2 px-3 pb-2 text-sm focus-visible:outline-2 focus-visible:outline-accent",
            current === tab ? "border-accent font-medium text-ink" : "border-transparent text-muted hover:text-ink",
          )}
        >
          {label}
        </Link>
      ))}
    </nav>
  );
}

export function baseAddress(route: ListRoute): string | null {
  switch (route.kind) {
    case "feed":
      return `/feeds/${encodeURIComponent(route.id)}`;
    case "folder":
      return `/folders/${encodeURIComponent(route.id)}`;
    case "tag":
      return `/tags/${encodeURIComponent(route.id)}`;
    case "saved":
      return "/saved";
    default:
      return null;
  }
}

export function ListHeader({
  route,
  title,
  subtitle,
  refreshing,
  onRefresh,
  actions,
  tabs,
  selectionBar,
}: {
  route: ListRoute;
  title: string;
  subtitle?: string | null;
  refreshing: boolean;
  onRefresh(): void;
  actions: ReactNode;
  /** Tabs of a route without a base address of its own (the search's read state). */
  tabs?: ReactNode;
  selectionBar: ReactNode;
}) {
  const base = baseAddress(route);
  return (
    <header className="flex shrink-0 flex-col gap-3 border-b border-line px-4 pt-4 sm:px-6">
      <div className="flex items-center justify-between gap-3">
        <div className="min-w-0">
          <h1 className="truncate text-2xl font-semibold tracking-tight text-ink">{title}</h1>
          {subtitle && <p className="text-xs text-muted">{subtitle}</p>}
        </div>
        <div className="flex shrink-0 items-center gap-1">
          <button
            type="button"
            onClick={onRefresh}
            aria-label="Refresh"
            title="Refresh"
            disabled={refreshing}
            className="hidden rounded-lg p-2 text-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent disabled:opacity-60 md:inline-flex"
          >
            <RefreshCw className={clsx("size-5", refreshing && "animate-spin")} aria-hidden />
          </button>
          {actions}
        </div>
      </div>
      {route.kind === "inbox" && <InboxChips current={route.sourceType} />}
      {base && "readState" in route ? (
        <ReadTabs base={base} current={route.readState} />
      ) : (
        (tabs ?? <div className="h-1" />)
      )}
      {selectionBar}
    </header>
  );
}

/**
 * The pull-to-refresh mark over the top of the list: it follows the finger,
 * turns solid once letting go would refresh, and spins while a refresh runs
 * on windows too narrow for the refresh button.
 */
export function PullIndicator({ pulled, ready, refreshing }: { pulled: number; ready: boolean; refreshing: boolean }) {
  if (pulled <= 0 && !refreshing) return null;
  const offset = pulled > 0 ? pulled - 36 : 12;
  return (
    <div
      aria-hidden
      data-pull-indicator={ready ? "ready" : "pulling"}
      className={clsx(
        "pointer-events-none absolute left-1/2 top-0 z-10 -ml-5 flex size-10 items-center justify-center rounded-full border border-line bg-raised shadow-md",
        pulled <= 0 && "md:hidden",
      )}
      style={{ transform: `translateY(${offset.toFixed(0)}px)` }}
    >
      <RefreshCw
        className={clsx("size-5", ready || refreshing ? "text-accent" : "text-muted", refreshing && "animate-spin")}
        style={refreshing ? undefined : { transform: `rotate(${(pulled * 4).toFixed(0)}deg)` }}
      />
    </div>
  );
}
