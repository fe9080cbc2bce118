"use client";

// The split layout's pane once an article is chosen: the reader with the
// page-wide player and the read-later links it hands articles to.

import { useArticleStore } from "@/features/articles";
import { ArticleReader } from "@/features/reader";
import { useNarrationPlayer } from "@/features/player";
import { useReadLaterMenu } from "@/features/automation";
import { useReaderList } from "./reader-list";

export function ReaderPane({ articleId, close }: { articleId: string; close: () => void }) {
  const list = useReaderList();
  const player = useNarrationPlayer();
  const readLater = useReadLaterMenu();
  return (
    <>
      <ArticleReader
        itemId={articleId}
        list={list}
        onSelect={(id) => useArticleStore.getState().selectArticle(id)}
        onClose={close}
        player={player}
        readLater={readLater}
        variant="pane"
      />
      {readLater.element}
    </>
  );
}
