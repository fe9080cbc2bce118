"use client";

// One page of a table from the shared response cache. The rows of the page
// before stay on screen while the next one loads.

import useSWR from "swr";
import { withQuery, type Query } from "@/lib/api/query";

export interface TablePage<T> {
  data: T[];
  pagination?: { total?: number; has_more?: boolean };
}

export function useTablePage<T>(request: { path: string; query: Query } | null) {
  return useSWR<TablePage<T>>(request ? withQuery(request.path, request.query) : null, { keepPreviousData: true });
}
