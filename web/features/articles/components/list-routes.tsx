"use client";

// One screen per list route, each handing its base query to the list.

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import { useRouteId } from "@/lib/use-route-id";
import { INBOX_TYPES } from "@/lib/inbox-types";
import type { InboxType, ReadState } from "../lib/list-route";
import { ArticleListScreen, type HeaderSlot, type RenderPane } from "./article-list-screen";

interface Slot {
  renderPane?: RenderPane;
}

export function InboxList({ renderPane }: Slot) {
  return <ArticleListScreen route={{ kind: "inbox" }} renderPane={renderPane} />;
}

/** `/inbox/<type>`; any type but the three known ones is replaced by `/inbox`. */
export function InboxTypeList({ renderPane }: Slot) {
  const router = useRouter();
  const type = useRouteId();
  const valid = type !== null && (INBOX_TYPES as readonly string[]).includes(type);
  useEffect(() => {
    if (type !== null && !valid) router.replace("/inbox");
  }, [type, valid, router]);
  if (!valid) return null;
  return (
    <ArticleListScreen key={type} route={{ kind: "inbox", sourceType: type as InboxType }} renderPane={renderPane} />
  );
}

export function SearchList({ renderPane, header }: Slot & { header?: HeaderSlot }) {
  return <ArticleListScreen route={{ kind: "search" }} renderPane={renderPane} header={header} />;
}

export function SavedList({ readState, renderPane }: Slot & { readState: ReadState }) {
  return <ArticleListScreen route={{ kind: "saved", readState }} renderPane={renderPane} />;
}

/** A feed, folder or tag list; the id comes from the address. */
export function ScopedList({
  kind,
  readState,
  renderPane,
}: Slot & { kind: "feed" | "folder" | "tag"; readState: ReadState }) {
  const id = useRouteId();
  if (!id) return null;
  return <ArticleListScreen key={`${kind}:${id}`} route={{ kind, id, readState }} renderPane={renderPane} />;
}
