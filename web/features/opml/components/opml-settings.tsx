"use client";

// The import and export rows of the account settings.

import type { ReactNode } from "react";
import { useRouter } from "next/navigation";
import { History } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import { ImportOpmlButton } from "./import-opml";
import { ExportOpmlButton } from "./export-opml";

function Row({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 py-4">
      <div className="min-w-0">
        <h3 className="text-sm font-medium text-ink">{title}</h3>
        <p className="text-sm text-muted">{description}</p>
      </div>
      {children}
    </div>
  );
}

export function OpmlSettings() {
  const router = useRouter();
  return (
    <section aria-labelledby="opml-settings" className="divide-y divide-line">
      <h2 id="opml-settings" className="sr-only">
        Import and export
      </h2>
      <Row title="Import Feeds" description="Import feeds from OPML">
        <ImportOpmlButton onStarted={(id) => router.push(`/imports/${encodeURIComponent(id)}`)} />
      </Row>
      <Row title="Import History" description="View past OPML imports">
        <Link
          href="/imports"
          className="inline-flex items-center gap-2 rounded-lg border border-line bg-raised px-4 py-2 text-sm font-medium text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
        >
          <History className="size-4" aria-hidden />
          View History
        </Link>
      </Row>
      <Row title="Export Feeds" description="Download feeds as OPML">
        <ExportOpmlButton />
      </Row>
    </section>
  );
}
