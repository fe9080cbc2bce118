"use client";

import { ArticleReader } from "@/features/reader";
import { useNarrationPlayer } from "@/features/player";
import { useReadLaterMenu } from "@/features/automation";
import { useReaderList } from "../../reader-list";

/**
 * The full-height reader, moving within the list it was opened from;
 * narrations go to the page-wide player, articles to the read-later services.
 */
export function ArticleView({ itemId }: { itemId: string }) {
  const readLater = useReadLaterMenu();
  return (
    <>
      <ArticleReader
        key="page"
        itemId={itemId}
        list={useReaderList()}
        player={useNarrationPlayer()}
        readLater={readLater}
        variant="page"
      />
      {readLater.element}
    </>
  );
}
