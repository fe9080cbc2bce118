"use client";

// "Import History": every import of the account, newest first, 20 a page.

import { useState } from "react";
import { useRouter } from "next/navigation";
import { format, isValid } from "date-fns";
import { FileUp } from "lucide-react";
import { Screen } from "@/components/frame/page-title";
import { AppLink as Link } from "@/components/ui/app-link";
import { HISTORY_PAGE_SIZE, useImportHistory } from "../api/opml";
import { ImportOpmlButton } from "./import-opml";
import { Pager } from "@/components/ui/pager";
import { clampPage } from "@/lib/paging";
import { StatusBadge } from "./status-badge";
import { Table } from "./table";

function when(value: string): string {
  const date = new Date(value);
  return isValid(date) ? format(date, "MMM d, yyyy h:mm a") : "-";
}

function PlaceholderRows() {
  return (
    <>
      {Array.from({ length: 5 }, (_, i) => (
        <tr key={i} aria-hidden>
          {[0, 1, 2].map((cell) => (
            <td key={cell} className="px-4 py-3">
              <span className="block h-4 w-2/3 animate-pulse rounded bg-surface" />
            </td>
          ))}
        </tr>
      ))}
    </>
  );
}

export function ImportHistory() {
  const router = useRouter();
  const [page, setPage] = useState(1);
  const { data, error, isLoading, mutate } = useImportHistory(page);
  const total = data?.pagination.total ?? 0;
  const shown = data ? clampPage(page, total, HISTORY_PAGE_SIZE) : page;
  if (shown !== page) setPage(shown);
  const rows = data?.data ?? [];
  const openJob = (id: string) => router.push(`/imports/${encodeURIComponent(id)}`);
  const importButton = <ImportOpmlButton variant="primary" label="Import OPML" onStarted={openJob} />;

  return (
    <Screen title="Import History" actions={importButton}>
      {error && !data ? (
        <div role="alert" className="rounded-xl border border-line p-6 text-sm text-ink">
          <p>Failed to load imports.</p>
          <button type="button" className="mt-2 text-accent hover:underline" onClick={() => void mutate()}>
            Try again
          </button>
        </div>
      ) : !isLoading && rows.length === 0 ? (
        <div className="flex flex-col items-center rounded-xl border border-dashed border-line px-6 py-16 text-center">
          <FileUp className="mb-3 size-8 text-muted" aria-hidden />
          <h2 className="text-lg font-semibold text-ink">Run your first import</h2>
          <p className="mt-1 text-sm text-muted">OPML imports will appear here after you upload a file.</p>
        </div>
      ) : (
        <>
          <Table columns={["Name", "Date", "Status"]} caption="Imports, newest first">
            {isLoading && !data ? (
              <PlaceholderRows />
            ) : (
              rows.map((job) => (
                <tr key={job.id} className="hover:bg-surface">
                  <td className="max-w-0 truncate px-4 py-3 sm:w-1/2">
                    <Link
                      href={`/imports/${encodeURIComponent(job.id)}`}
                      className="font-medium text-ink hover:underline focus-visible:outline-2 focus-visible:outline-accent"
                    >
                      {job.filename || "Untitled"}
                    </Link>
                  </td>
                  <td className="whitespace-nowrap px-4 py-3 text-muted">{when(job.created_at)}</td>
                  <td className="px-4 py-3">
                    <StatusBadge status={job.status} />
                  </td>
                </tr>
              ))
            )}
          </Table>
          {total > HISTORY_PAGE_SIZE && (
            <Pager page={shown} pageSize={HISTORY_PAGE_SIZE} total={total} label="Import pages" onPage={setPage} />
          )}
        </>
      )}
    </Screen>
  );
}
