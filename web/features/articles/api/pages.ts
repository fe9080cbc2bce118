"use client";

// The lists' page size, and the next page of the loaded list, asked for by
// its own query and cursor.

import { api } from "@/lib/api/client";
import type { Query } from "@/lib/api/query";
import type { ItemPage } from "@/lib/api/records";

/** The page size of every list. */
export const PAGE_SIZE = 24;

/** One further page of a list query after `cursor`. */
export function fetchPage(query: Query, cursor: string | null): Promise<ItemPage> {
  return api.get<ItemPage>("/items", { ...query, limit: PAGE_SIZE, cursor });
}
