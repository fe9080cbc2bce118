"use client";

// The split pane before an article is chosen.

import { BookOpen } from "lucide-react";

export function PanePlaceholder() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 px-8 text-center">
      <BookOpen className="size-10 text-muted" aria-hidden />
      <p className="text-sm text-muted">Choose an article to read it here.</p>
    </div>
  );
}
