"use client";

import { useEffect } from "react";
import { useRouteId } from "@/lib/use-route-id";
import { RouteLinks } from "./route-links";

export type FeedFilter = "all" | "read";

const DESCRIPTION: Record<FeedFilter, string> = {
  all: "The articles of this feed will be listed here.",
  read: "The articles of this feed that you have read will be listed here.",
};

export function FeedView({ filter }: { filter: FeedFilter }) {
  const id = useRouteId();

  // Without the service there is no feed title yet; "Articles" is what a
  // feed page is called until it has one.
  useEffect(() => {
    document.title = "Articles | Tarvine";
  }, [id]);

  return (
    <main>
      <h1>Articles</h1>
      <p>{id === null ? "Loading…" : `Feed ${id}. ${DESCRIPTION[filter]}`}</p>
      <RouteLinks />
    </main>
  );
}
