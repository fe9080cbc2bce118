"use client";

import dynamic from "next/dynamic";
import { ArticlePlaceholder } from "@/components/screens/article-placeholder";
import { useArticleRoute } from "@/features/reader";

// The reader, the sanitiser and everything the article's actions need can only
// show once the item is there: their code loads beside the item's request,
// under the same placeholder the reader shows while the item loads.
const ArticleView = dynamic(() => import("./article-view").then((view) => view.ArticleView), {
  ssr: false,
  loading: () => <ArticlePlaceholder />,
});

export function ArticleScreen() {
  const id = useArticleRoute();
  return id ? <ArticleView itemId={id} /> : null;
}
