"use client";

import { ArticleRoute } from "@/features/reader";
import { useNarrationPlayer } from "@/features/player";
import { useReaderList } from "../../reader-list";

/** The full-height reader, moving within the list it was opened from; narrations go to the page-wide player. */
export function ArticleScreen() {
  return <ArticleRoute list={useReaderList()} player={useNarrationPlayer()} />;
}
