"use client";

import { ArticleRoute } from "@/features/reader";

/** Where the reader meets the list it was opened from (next/previous, read state). */
export function ArticleScreen() {
  return <ArticleRoute />;
}
