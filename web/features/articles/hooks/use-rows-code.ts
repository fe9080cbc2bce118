"use client";

// The rows' code (the virtualiser and the four layouts) can only render once a list's first page has
// arrived, so it is not part of the screen's first load: it is fetched in a chunk of its own, at the
// same time as that page. The screen keeps its placeholder until both are here, in the same place
// in the tree, so nothing flashes or moves when the rows replace it. A later list finds the code
// loaded and renders its rows in the very render its page arrives.

import { useEffect, useState } from "react";

type RowsCode = typeof import("../components/article-rows");

let loaded: RowsCode | null = null;
let loading: Promise<RowsCode> | null = null;

/** Starts fetching the rows' code, once: every caller shares the one request; a failed one is asked again. */
export function loadRowsCode(): Promise<RowsCode> {
  loading ??= import("../components/article-rows").then(
    (code) => (loaded = code),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/**
 * The rows' code, or null until it is here. The request starts during the first render, before the
 * screen's own effects ask for the page, so the two travel together. A chunk that cannot be loaded
 * goes to the route's error boundary, whose retry asks for it again.
 */
export function useRowsCode(): RowsCode | null {
  const [code, setCode] = useState(loaded);
  const [failure, setFailure] = useState<unknown>(null);
  if (failure) throw failure;
  if (!code && typeof window !== "undefined") loadRowsCode().catch(() => {});
  useEffect(() => {
    if (code) return;
    let current = true;
    loadRowsCode().then(
      (arrived) => current && setCode(arrived),
      (error: unknown) => current && setFailure(() => error ?? new Error("The list's rows could not be loaded")),
    );
    return () => {
      current = false;
    };
  }, [code]);
  return code;
}
