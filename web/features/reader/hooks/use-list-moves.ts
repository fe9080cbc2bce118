"use client";

// Moving from the item shown to its neighbours in the list it was opened from:
// the item left is marked read, and the next page is asked for when the item
// is the last one loaded.

import { useRef } from "react";
import { useRouter } from "next/navigation";
import { toast } from "@/lib/toast";
import type { Item } from "@/lib/api/records";
import { articleAddress, currentSurface } from "../lib/article-address";
import { neighbours } from "../lib/neighbours";
import type { ReaderList } from "../lib/reader-list";
import { markLeftRead } from "./use-item-actions";

export function useListMoves(
  item: Item | undefined,
  list: ReaderList | undefined,
  onSelect: ((id: string) => void) | undefined,
) {
  const router = useRouter();
  const moving = useRef(false);
  const place = item && list ? neighbours(list.ids, item.id, list.hasMore) : null;

  const open = (id: string) => {
    if (onSelect) onSelect(id);
    else router.push(articleAddress(id, currentSurface()));
  };

  const move = async (direction: "next" | "previous") => {
    if (!item || !list || !place || moving.current) return;
    if (direction === "previous" ? !place.hasPrevious : !place.hasNext) return;
    moving.current = true;
    try {
      markLeftRead(item, list);
      let target = direction === "previous" ? place.previousId : place.nextId;
      if (direction === "next" && place.needsPage) {
        try {
          const ids = await list.loadMore();
          target = ids[ids.indexOf(item.id) + 1] ?? null;
        } catch {
          target = null;
        }
        if (!target) {
          toast.error("Failed to load next article");
          return;
        }
      }
      if (target) open(target);
    } finally {
      moving.current = false;
    }
  };

  return { place, move };
}
