"use client";

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import { useRouteId } from "@/lib/use-route-id";
import { useItem } from "../api/reader";

/** Ids that name a list rather than an article, and where they lead instead. */
const LIST_IDS: Record<string, string> = { read: "/inbox", unread: "/inbox", search: "/inbox/search" };

/**
 * `/articles/<id>`: the id of the article the address names, or null (while
 * the document hydrates, or when the id names a list and the route moves on
 * to it). The item's request starts here, in the route's own code, so that it
 * runs while the reader's code is still on its way rather than after it.
 */
export function useArticleRoute(): string | null {
  const router = useRouter();
  const id = useRouteId();
  const redirect = id !== null && Object.hasOwn(LIST_IDS, id) ? LIST_IDS[id] : null;
  useEffect(() => {
    if (redirect) router.replace(redirect);
  }, [redirect, router]);
  const articleId = redirect ? null : id;
  useItem(articleId);
  return articleId;
}
