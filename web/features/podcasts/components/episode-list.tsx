"use client";

// A paged list of episodes: placeholders while the first page loads, the
// list's empty text (also when that page fails), more pages as the end comes
// into view, and the retry note when a further page cannot be loaded.

import { useEffect, useRef } from "react";
import type { Query } from "@/lib/api/query";
import { Button } from "@/components/ui/button";
import { useEpisodePages } from "../api/episodes";
import { FAILED_TEXT, RETRYING_TEXT } from "../lib/episodes";
import { EpisodeRow } from "./episode-row";

export function EpisodePlaceholders({ rows = 4 }: { rows?: number }) {
  return (
    <ul aria-busy="true" aria-label="Loading episodes" className="flex flex-col">
      {Array.from({ length: rows }, (_, i) => (
        <li key={i} className="flex gap-3 border-b border-line py-3">
          <div className="size-14 animate-pulse rounded-lg bg-surface" />
          <div className="flex flex-1 flex-col gap-2">
            <div className="h-4 w-2/3 animate-pulse rounded bg-surface" />
            <div className="h-3 w-1/3 animate-pulse rounded bg-surface" />
          </div>
        </li>
      ))}
    </ul>
  );
}

export function EpisodeList({
  query,
  empty,
  label,
  showShow = true,
}: {
  query: Query | null;
  empty: string;
  label: string;
  showShow?: boolean;
}) {
  const list = useEpisodePages(query);
  const sentinel = useRef<HTMLDivElement | null>(null);
  const { loadMore } = list;

  useEffect(() => {
    const target = sentinel.current;
    if (!target || !list.hasMore) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) loadMore();
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [list.hasMore, loadMore, list.items.length]);

  if (list.isLoading) return <EpisodePlaceholders />;
  if (list.items.length === 0) return <p className="py-8 text-center text-sm text-muted">{empty}</p>;
  return (
    <div className="flex flex-col">
      <ul aria-label={label} className="flex flex-col">
        {list.items.map((item) => (
          <EpisodeRow key={item.id} item={item} showShow={showShow} />
        ))}
      </ul>
      <div ref={sentinel} className="h-px" />
      {list.paging === "retrying" && (
        <p role="status" className="py-3 text-center text-sm text-muted">
          {RETRYING_TEXT}
        </p>
      )}
      {list.paging === "failed" && (
        <div role="alert" className="flex flex-col items-center gap-2 py-3 text-sm text-muted">
          {FAILED_TEXT}
          <Button variant="secondary" onClick={list.retry}>
            Retry
          </Button>
        </div>
      )}
      {list.loadingMore && list.paging === "idle" && <EpisodePlaceholders rows={2} />}
    </div>
  );
}
