"use client";

import type { ReactNode } from "react";
import { AppLink as Link } from "@/components/ui/app-link";
import { Rss } from "lucide-react";
import { useLibraryCheck } from "@/lib/api/sidebar";

/** Reading routes need at least one feed; without one they show how to add it. */
export default function ContentLayout({ children }: { children: ReactNode }) {
  const { data } = useLibraryCheck(true);
  if (data && data.feed === false) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 px-6 text-center">
        <Rss className="size-10 text-muted" aria-hidden />
        <h1 className="text-xl font-semibold text-ink">Add your first feed</h1>
        <p className="text-sm text-muted">Subscribe to feeds to see articles here.</p>
        <Link
          href="/discover"
          className="mt-2 rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink hover:opacity-90"
        >
          Discover feeds
        </Link>
      </div>
    );
  }
  return children;
}
