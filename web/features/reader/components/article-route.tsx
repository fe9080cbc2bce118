"use client";

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import { useRouteId } from "@/lib/use-route-id";
import type { NarrationPlayer } from "../lib/narration";
import type { ReadLaterMenu } from "../lib/read-later";
import type { ReaderList } from "../lib/reader-list";
import { ArticleReader } from "./article-reader";

/** Ids that name a list rather than an article, and where they lead instead. */
const LIST_IDS: Record<string, string> = { read: "/inbox", unread: "/inbox", search: "/inbox/search" };

/** `/articles/<id>`: the full-height reader. */
export function ArticleRoute({
  list,
  player,
  readLater,
}: {
  list?: ReaderList;
  player?: NarrationPlayer;
  readLater?: ReadLaterMenu;
}) {
  const router = useRouter();
  const id = useRouteId();
  const redirect = id !== null && Object.hasOwn(LIST_IDS, id) ? LIST_IDS[id] : null;
  useEffect(() => {
    if (redirect) router.replace(redirect);
  }, [redirect, router]);
  if (!id || redirect) return null;
  return <ArticleReader key="page" itemId={id} list={list} player={player} readLater={readLater} variant="page" />;
}
