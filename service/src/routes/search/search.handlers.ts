import type { Services } from "../../services.js";
import { folderRecords } from "../../folders/records.js";
import { pageOfList } from "../../lib/paging.js";
import { toItemRecords } from "../../reading/item-record.js";
import { findSavedSearches } from "../../saved-searches/saved-searches.js";
import { subscriptionTable } from "../../subscriptions/table.js";
import { tagsByName } from "../../tags/store.js";
import { searchArticles } from "../../search/article-search.js";

const contains = (hay: (string | null | undefined)[], q: string) => {
  const needle = q.toLowerCase();
  return hay.some((h) => h?.toLowerCase().includes(needle));
};

/** What each search endpoint finds in the user's own library, given the checked query. */
export function searchHandlers({ db }: Services) {
  async function articles(userId: string, q: string, limit: number, cursor?: string) {
    const { hits, pagination } = await searchArticles(db, userId, q, limit, cursor);
    const records = await toItemRecords(db, userId, hits.map((h) => h.row));
    return { data: records.map((r, i) => ({ ...r, highlights: hits[i].highlights })), pagination };
  }
  async function folders(userId: string, q: string) {
    return (await folderRecords(db, userId)).filter((f) => !q || contains([f.name], q));
  }
  async function tags(userId: string, q: string) {
    return (await tagsByName(db, userId)).filter((t) => !q || contains([t.name], q));
  }

  return {
    /** The first few of every kind, feeds first and articles last. */
    async everything(userId: string, q: string, limit: number) {
      if (!q) return { data: [] };
      const [a, f, fo, t, s] = await Promise.all([
        articles(userId, q, Math.min(limit, 10)),
        subscriptionTable(db, userId, { q, limit: 10, offset: 0 }),
        folders(userId, q),
        tags(userId, q),
        findSavedSearches(db, userId, q, 10, 0),
      ]);
      const data = [
        ...f.data.map((d) => ({ type: "feed", data: d })),
        ...fo.slice(0, 10).map((d) => ({ type: "folder", data: d })),
        ...t.slice(0, 10).map((d) => ({ type: "tag", data: d })),
        ...s.data.map((d) => ({ type: "saved_search", data: d })),
        ...a.data.map((d) => ({ type: "article", data: d })),
      ];
      return { data };
    },

    async articles(userId: string, q: string, limit: number, cursor?: string) {
      const res = await articles(userId, q, limit, cursor);
      return { ...res, has_more: res.pagination.has_more };
    },

    feeds: (userId: string, q: string, sourceType: string | undefined, limit: number, offset: number, failing?: boolean) =>
      subscriptionTable(db, userId, { q, sourceType, failing, limit, offset }),

    folders: async (userId: string, q: string, limit: number, offset: number) => pageOfList(await folders(userId, q), limit, offset),

    tags: async (userId: string, q: string, limit: number, offset: number) => pageOfList(await tags(userId, q), limit, offset),

    savedSearches: (userId: string, q: string, limit: number, offset: number) => findSavedSearches(db, userId, q || undefined, limit, offset),
  };
}
