"use client";

import { ArticleRoute } from "@/features/reader";
import { useNarrationPlayer } from "@/features/player";
import { useReadLaterMenu } from "@/features/automation";
import { useReaderList } from "../../reader-list";

/**
 * The full-height reader, moving within the list it was opened from;
 * narrations go to the page-wide player, articles to the read-later services.
 */
export function ArticleScreen() {
  const readLater = useReadLaterMenu();
  return (
    <>
      <ArticleRoute list={useReaderList()} player={useNarrationPlayer()} readLater={readLater} />
      {readLater.element}
    </>
  );
}
