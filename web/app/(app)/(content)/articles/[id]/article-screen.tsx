"use client";

import { ArticleRoute } from "@/features/reader";
import { useReaderList } from "../../reader-list";

/** The full-height reader, moving within the list it was opened from. */
export function ArticleScreen() {
  return <ArticleRoute list={useReaderList()} />;
}
