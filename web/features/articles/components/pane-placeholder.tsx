"use client";

// The split pane while it has no reader to show: a quiet hint, or the chosen
// article's title with a link to its own route.

import { BookOpen } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import { useArticleStore } from "../store/article-store";

export function PanePlaceholder({ articleId }: { articleId: string | null }) {
  const item = useArticleStore((s) => (articleId ? s.allArticles.find((i) => i.id === articleId) : undefined));
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 px-8 text-center">
      <BookOpen className="size-10 text-muted" aria-hidden />
      {articleId ? (
        <>
          <h2 className="text-xl font-semibold text-ink">{item?.title ?? "Article"}</h2>
          <Link
            href={`/articles/${encodeURIComponent(articleId)}`}
            className="text-sm text-accent underline-offset-4 hover:underline"
          >
            Open article
          </Link>
        </>
      ) : (
        <p className="text-sm text-muted">Choose an article to read it here.</p>
      )}
    </div>
  );
}
