"use client";

import { useEffect, useState } from "react";
import { Button } from "@/components/ui/button";
import { markSimilarRead, useSimilar } from "../api/reader";
import { markAllRead } from "../hooks/use-item-actions";
import { useSettled } from "../hooks/use-settled";
import type { ReaderList } from "../lib/reader-list";

/**
 * How long an article stays on screen before its similar articles are asked for. Finding them is
 * one of the service's costlier answers: asked for at once, it would delay the next article's text
 * when the reader moves on quickly.
 */
const SIMILAR_AFTER_MS = 600;

export function SimilarArticles({
  itemId,
  onOpen,
  hrefFor,
  list,
}: {
  itemId: string;
  onOpen?: (id: string) => void;
  hrefFor(id: string): string;
  list?: ReaderList;
}) {
  const { data } = useSimilar(itemId, useSettled(itemId, SIMILAR_AFTER_MS));
  const [expanded, setExpanded] = useState(false);
  useEffect(() => setExpanded(false), [itemId]);
  const items = data?.data ?? [];
  if (items.length === 0) return null;
  const shown = expanded ? items : items.slice(0, 3);

  const markAll = () => void markAllRead(items, list, () => markSimilarRead(itemId));

  return (
    <section aria-labelledby="similar-heading" className="mt-10 border-t border-line pt-6">
      <div className="mb-3 flex items-center justify-between gap-2">
        <h2 id="similar-heading" className="text-lg font-semibold">
          Similar Articles
        </h2>
        <Button variant="ghost" onClick={markAll}>
          Mark {items.length} as read
        </Button>
      </div>
      <ul className="flex flex-col gap-1">
        {shown.map((it) => (
          <li key={it.id}>
            <a
              href={hrefFor(it.id)}
              onClick={(event) => {
                if (!onOpen || event.metaKey || event.ctrlKey) return;
                event.preventDefault();
                onOpen(it.id);
              }}
              className={`block rounded-lg px-3 py-2 hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent ${it.is_read ? "text-muted" : "text-ink"}`}
            >
              <span className="block font-medium">{it.title || "Untitled"}</span>
              {it.feeds?.[0]?.title && <span className="block text-xs text-muted">{it.feeds[0].title}</span>}
            </a>
          </li>
        ))}
      </ul>
      {!expanded && items.length > 3 && (
        <Button variant="link" onClick={() => setExpanded(true)}>
          Show more
        </Button>
      )}
    </section>
  );
}
