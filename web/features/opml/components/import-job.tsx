"use client";

// One import: its summary, its progress while it runs, the feeds that failed
// with a short reason each, and rolling it back.

import { useState } from "react";
import { useRouter } from "next/navigation";
import { toast } from "@/lib/toast";
import { ExternalLink, Undo2 } from "lucide-react";
import { format, isValid } from "date-fns";
import { Screen } from "@/components/frame/page-title";
import { Button } from "@/components/ui/button";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { imageRelayUrl } from "@/lib/image-relay";
import { useRouteId } from "@/lib/use-route-id";
import { useImportProgress } from "@/lib/stores/imports";
import { compactTime } from "@/features/reader";
import { useImportJob, useRollback, type FailedFeed, type ImportJob } from "../api/opml";
import { shortFailureReason } from "../lib/failure-reason";
import { counted, displayAddress, feedLetter, isTerminal } from "../lib/rules";
import { Pager } from "@/components/ui/pager";
import { StatusBadge } from "./status-badge";
import { Table } from "./table";

const FAILED_PAGE_SIZE = 15;

function isWebAddress(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

function FeedMark({ feed }: { feed: FailedFeed }) {
  const [failed, setFailed] = useState(false);
  const icon = isWebAddress(feed.url) ? imageRelayUrl(`${new URL(feed.url).origin}/favicon.ico`) : null;
  if (icon && !failed) {
    return (
      // eslint-disable-next-line @next/next/no-img-element -- relayed bytes, no optimiser in a static export
      <img
        src={icon}
        alt=""
        width={20}
        height={20}
        className="size-5 shrink-0 rounded-sm"
        referrerPolicy="no-referrer"
        onError={() => setFailed(true)}
      />
    );
  }
  return (
    <span
      aria-hidden
      className="inline-flex size-5 shrink-0 items-center justify-center rounded-sm bg-line text-xs font-semibold text-ink"
    >
      {feedLetter(feed.title)}
    </span>
  );
}

function Summary({ job, live }: { job: ImportJob; live: Record<string, unknown> | undefined }) {
  const running = !isTerminal(job.status);
  // Between refetches the alert stream's figures are the newer ones.
  const liveCount = (key: "imported_feeds" | "failed_feeds" | "duplicate_feeds") =>
    running && typeof live?.[key] === "number" ? (live[key] as number) : job[key];
  const imported = liveCount("imported_feeds");
  const failed = liveCount("failed_feeds");
  const duplicates = liveCount("duplicate_feeds");
  const progress =
    running && job.total_feeds > 0
      ? Math.round(((imported + failed + duplicates) / job.total_feeds) * 100)
      : job.progress;
  const started = new Date(job.created_at);
  const fields: [string, string][] = [
    ["Filename", job.filename || "Untitled"],
    ["Started", isValid(started) ? format(started, "MMM d, yyyy h:mm a") : "-"],
    ["Completion", job.completed_at ? compactTime(job.completed_at, new Date()) || "-" : "-"],
    ["Imported", String(imported)],
    ["Duplicates", String(duplicates)],
    ["Failed", String(failed)],
  ];
  return (
    <section aria-label="Summary" className="rounded-xl border border-line p-5">
      <div className="mb-4 flex items-center gap-3">
        <StatusBadge status={job.status} />
        <span className="text-sm text-muted">{counted(job.total_feeds, "feed", "feeds")} in the file</span>
      </div>
      <dl className="grid grid-cols-2 gap-x-6 gap-y-3 sm:grid-cols-3">
        {fields.map(([label, value]) => (
          <div key={label} className="min-w-0">
            <dt className="text-xs font-medium uppercase tracking-wide text-muted">{label}</dt>
            <dd className="truncate text-sm text-ink" title={value}>
              {value}
            </dd>
          </div>
        ))}
      </dl>
      {running && (
        <div className="mt-5">
          <div className="mb-1 flex justify-between text-xs text-muted">
            <span id="import-progress">Progress</span>
            <span>{progress}%</span>
          </div>
          <div
            role="progressbar"
            aria-labelledby="import-progress"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progress}
            className="h-2 overflow-hidden rounded-full bg-surface"
          >
            <div className="h-full rounded-full bg-accent transition-[width]" style={{ width: `${progress}%` }} />
          </div>
        </div>
      )}
      {job.error && (
        <p role="status" className="mt-4 text-sm text-danger">
          {job.error}
        </p>
      )}
    </section>
  );
}

function FailedFeeds({ feeds }: { feeds: FailedFeed[] }) {
  const [page, setPage] = useState(1);
  const pages = Math.max(1, Math.ceil(feeds.length / FAILED_PAGE_SIZE));
  const shown = Math.min(page, pages);
  const rows = feeds.slice((shown - 1) * FAILED_PAGE_SIZE, shown * FAILED_PAGE_SIZE);
  return (
    <section aria-labelledby="failed-feeds" className="mt-8">
      <h2 id="failed-feeds" className="mb-3 text-lg font-semibold text-ink">
        Failed feeds
      </h2>
      <Table columns={["Feed", "Status"]}>
        {rows.map((feed, i) => {
          const label = (
            <>
              <FeedMark feed={feed} />
              <span className="min-w-0">
                <span className="block truncate font-medium text-ink">{feed.title || displayAddress(feed.url)}</span>
                <span className="block truncate text-xs text-muted">{displayAddress(feed.url)}</span>
              </span>
            </>
          );
          return (
            <tr key={`${feed.url}-${i}`} className="hover:bg-surface">
              <td className="max-w-0 px-4 py-2 sm:w-2/3">
                {isWebAddress(feed.url) ? (
                  // The shell sends links that open a new window to the system browser.
                  <a
                    href={feed.url}
                    target="_blank"
                    rel="noopener noreferrer"
                    className="flex items-center gap-3 rounded focus-visible:outline-2 focus-visible:outline-accent"
                  >
                    {label}
                    <ExternalLink className="size-3.5 shrink-0 text-muted" aria-label="(opens in your browser)" />
                  </a>
                ) : (
                  <span className="flex items-center gap-3">{label}</span>
                )}
              </td>
              <td className="px-4 py-2 text-ink" title={feed.error ?? undefined}>
                {shortFailureReason(feed.error)}
              </td>
            </tr>
          );
        })}
      </Table>
      {feeds.length > FAILED_PAGE_SIZE && (
        <Pager
          page={shown}
          pageSize={FAILED_PAGE_SIZE}
          total={feeds.length}
          label="Failed feed pages"
          onPage={setPage}
        />
      )}
    </section>
  );
}

function Rollback({ job }: { job: ImportJob }) {
  const router = useRouter();
  const rollback = useRollback();
  const [asking, setAsking] = useState(false);
  const confirm = async () => {
    try {
      await rollback(job.id);
    } catch (error) {
      toast.error("Failed to rollback import");
      throw error;
    }
    toast.success("Import rolled back successfully");
    router.push("/imports");
  };
  return (
    <>
      <Button variant="secondary" onClick={() => setAsking(true)}>
        <Undo2 className="size-4" aria-hidden />
        Rollback Import
      </Button>
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title="Rollback Import"
        description={`This will permanently delete all ${counted(job.imported_feeds, "feed", "feeds")} added by this import, with their articles.`}
        confirm="Rollback"
        danger
        onConfirm={confirm}
      />
    </>
  );
}

export function ImportJobScreen() {
  const id = useRouteId();
  const { data: job, error, isLoading } = useImportJob(id);
  const live = useImportProgress((state) => (id ? state.progress[id] : undefined));
  const title = isLoading || (!job && !error) ? "Loading..." : job?.filename || "Import";
  const canRollBack = job?.type === "import" && isTerminal(job.status) && job.status !== "rolled_back";
  return (
    <Screen title={title} actions={canRollBack ? <Rollback job={job} /> : undefined}>
      {error && !job ? (
        <p role="alert" className="text-sm text-ink">
          {error instanceof Error && error.message ? error.message : "Failed to load the import"}
        </p>
      ) : !job ? (
        <div aria-hidden className="h-48 animate-pulse rounded-xl bg-surface" />
      ) : (
        <>
          <Summary job={job} live={live} />
          {(job.failed_feeds_log?.length ?? 0) > 0 && <FailedFeeds feeds={job.failed_feeds_log ?? []} />}
        </>
      )}
    </Screen>
  );
}
