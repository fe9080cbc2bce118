"use client";

// A paged list of episodes: placeholders while the first page loads, the
// list's empty text (also when that page fails), more pages as the end comes
// into view, and the retry note when a further page cannot be loaded.

import { useEffect, useRef } from "react";
import type { Query } from "@/lib/api/query";
import { Button } from "@/components/ui/button";
import { useEpisodePages } from "../api/episodes";
import { FAILED_TEXT, RETRYING_TEXT } from "../lib/episodes";
import { EpisodePlaceholders } from "./episode-placeholders";
import { Episodes } from "./episodes";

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

  if (list.isLoading) return <Episodes items={undefined} loadingRows={4} label={label} />;
  if (list.items.length === 0) return <p className="py-8 text-center text-sm text-muted">{empty}</p>;
  return (
    <div className="flex flex-col">
      <Episodes items={list.items} loadingRows={4} label={label} showShow={showShow} />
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
