"use client";

// The service's import and export operations, and the cached reads of the
// import screens.

import { useEffect, useRef } from "react";
import useSWR, { useSWRConfig } from "swr";
import { api } from "@/lib/api/client";
import { reloadLibraryCheck, reloadSidebar } from "@/lib/api/sidebar";
import { withQuery } from "@/lib/api/query";
import { isTerminal, jobRefreshInterval, type ImportStatus } from "../lib/rules";

export interface OpmlPreview {
  new_feeds: number;
  already_subscribed: string[];
  duplicate_in_file: string[];
  invalid_urls: string[];
}

export interface FailedFeed {
  title: string | null;
  url: string;
  error: string | null;
}

export interface ImportJob {
  id: string;
  type: string;
  filename: string | null;
  status: ImportStatus | string;
  total_feeds: number;
  imported_feeds: number;
  failed_feeds: number;
  duplicate_feeds: number;
  progress: number;
  created_at: string;
  completed_at: string | null;
  failed_feeds_log: FailedFeed[] | null;
  /** Why the job failed as a whole, when the service says. */
  error?: string | null;
}

export interface ImportPage {
  data: ImportJob[];
  pagination: { total: number; limit: number; offset: number; has_more: boolean };
}

export const HISTORY_PAGE_SIZE = 20;

function fileForm(file: File): FormData {
  const form = new FormData();
  form.append("file", file, file.name);
  return form;
}

export const previewOpml = (file: File) => api.post<OpmlPreview>("/opml/preview", fileForm(file));

export const uploadOpml = (file: File) => api.post<{ import_id: string }>("/opml/upload", fileForm(file));

export const startOpmlExport = () => api.post<{ message?: string }>("/opml/export", {});

export function useImportHistory(page: number) {
  return useSWR<ImportPage>(
    withQuery("/opml", { limit: HISTORY_PAGE_SIZE, offset: (page - 1) * HISTORY_PAGE_SIZE }),
    // The previous page stays while the next one loads, so the table does not jump.
    { keepPreviousData: true },
  );
}

const isImportList = (key: unknown) => typeof key === "string" && key.startsWith("/opml?");

/**
 * One job, asked for again every 5 s until its status is final. Once it is
 * seen final the sidebar, the history and the library check are asked for
 * again: outside the desktop program no alert stream tells them that the
 * import added feeds, and a welcome screen waits for the check to give way.
 */
export function useImportJob(id: string | null) {
  const { mutate } = useSWRConfig();
  const result = useSWR<ImportJob>(id ? `/opml/status/${encodeURIComponent(id)}` : null, {
    refreshInterval: jobRefreshInterval,
  });
  const ended = isTerminal(result.data?.status);
  const reloadedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!ended || !id || reloadedFor.current === id) return;
    reloadedFor.current = id;
    reloadSidebar();
    reloadLibraryCheck();
    void mutate(isImportList);
  }, [ended, id, mutate]);
  return result;
}

/** Rolls a job back and refetches every import list and that job. */
export function useRollback() {
  const { mutate } = useSWRConfig();
  return async (id: string) => {
    await api.post(`/opml/${encodeURIComponent(id)}/rollback`, {});
    reloadSidebar();
    await mutate((key) => isImportList(key) || key === `/opml/status/${encodeURIComponent(id)}`);
  };
}
