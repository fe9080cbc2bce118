"use client";

// The next page of the loaded list, asked for by its own query and cursor.

import { api } from "@/lib/api/client";
import type { Query } from "@/lib/api/query";
import type { ItemPage } from "@/lib/api/records";
import { PAGE_SIZE } from "../lib/list-route";

/** One further page of a list query after `cursor`. */
export function fetchPage(query: Query, cursor: string | null): Promise<ItemPage> {
  return api.get<ItemPage>("/items", { ...query, limit: PAGE_SIZE, cursor });
}
