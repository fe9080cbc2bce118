import type { SavedSearchRow } from "../../db/schema.js";
import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { newId, nowIso } from "../../lib/validate.js";
import {
  deleteSavedSearches,
  findSavedSearch,
  findSavedSearches,
  insertSavedSearch,
  toSavedSearch,
  updateSavedSearch,
} from "../../saved-searches/saved-searches.js";

/** What each saved-search endpoint does, given its checked input: answers the body the route sends. */
export function savedSearchHandlers({ db }: Services) {
  async function row(userId: string, id: string) {
    const r = await findSavedSearch(db, userId, id);
    if (!r) throw notFound("Saved search");
    return r;
  }

  return {
    list: (userId: string, limit: number, offset: number) => findSavedSearches(db, userId, undefined, limit, offset),

    one: async (userId: string, id: string) => toSavedSearch(await row(userId, id)),

    async create(userId: string, name: string, queryData: unknown) {
      const r: SavedSearchRow = { id: newId(), user_id: userId, name, query_data: JSON.stringify(queryData), created_at: nowIso(), updated_at: nowIso() };
      await insertSavedSearch(db, r);
      return toSavedSearch(r);
    },

    async change(userId: string, id: string, patch: { name?: string; query_data?: unknown }) {
      await row(userId, id);
      const set: Partial<SavedSearchRow> = { updated_at: nowIso() };
      if (patch.name !== undefined) set.name = patch.name;
      if (patch.query_data !== undefined) set.query_data = JSON.stringify(patch.query_data);
      await updateSavedSearch(db, userId, id, set);
      return toSavedSearch(await row(userId, id));
    },

    async removeMany(userId: string, ids: string[]) {
      const n = await deleteSavedSearches(db, userId, ids);
      return { message: `Deleted ${n} saved search${n === 1 ? "" : "es"}`, deleted: n };
    },

    async remove(userId: string, id: string) {
      if ((await deleteSavedSearches(db, userId, [id])) === 0) throw notFound("Saved search");
      return { message: "Saved search deleted" };
    },
  };
}
