"use client";

// The rows of a list of episodes. Each row sanitises its show notes, so this
// module (with the sanitiser) is loaded on demand: see `Episodes`.

import type { ReactNode } from "react";
import type { Item } from "@/lib/api/records";
import { EpisodePlaceholders } from "./episode-placeholders";
import { EpisodeRow } from "./episode-row";

export interface EpisodeRowsProps {
  /** The episodes; undefined while they load. */
  items: readonly Item[] | undefined;
  /** How many placeholder rows stand in for them meanwhile. */
  loadingRows: number;
  label: string;
  showShow?: boolean;
  /** Rows of another kind, after the episodes. */
  children?: ReactNode;
}

export function EpisodeRows({ items, loadingRows, label, showShow = true, children }: EpisodeRowsProps) {
  if (!items) return <EpisodePlaceholders rows={loadingRows} />;
  return (
    <ul aria-label={label} className="flex flex-col">
      {items.map((item) => (
        <EpisodeRow key={item.id} item={item} showShow={showShow} />
      ))}
      {children}
    </ul>
  );
}
