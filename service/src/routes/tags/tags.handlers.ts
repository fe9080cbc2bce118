import type { Services } from "../../services.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { offsetPage } from "../../lib/paging.js";
import { newId, nowIso } from "../../lib/validate.js";
import { countTags, deleteTags, findTag, insertTag, listTags, renameTag, tagIdNamed } from "../../tags/store.js";
import { plural } from "../../lib/plural.js";

/** What each tag endpoint does, given its checked input: answers the body the route sends. */
export function tagHandlers({ db }: Services) {
  async function one(userId: string, id: string) {
    const t = await findTag(db, userId, id);
    if (!t) throw notFound("Tag");
    return t;
  }

  return {
    one,

    async list(userId: string, limit: number, offset: number) {
      const [data, total] = await Promise.all([listTags(db, userId, limit, offset), countTags(db, userId)]);
      return offsetPage(data, total, limit, offset);
    },

    async create(userId: string, name: string) {
      const existing = await tagIdNamed(db, userId, name);
      if (existing) throw new ApiError(409, "CONFLICT", "A tag with this name already exists", undefined, { id: existing });
      const id = newId();
      await insertTag(db, { id, user_id: userId, name, created_at: nowIso() });
      return one(userId, id);
    },

    async rename(userId: string, id: string, name: string) {
      await one(userId, id);
      if (await tagIdNamed(db, userId, name, id)) throw new ApiError(409, "CONFLICT", "A tag with this name already exists");
      await renameTag(db, userId, id, name);
      return one(userId, id);
    },

    async removeMany(userId: string, ids: string[]) {
      const n = await deleteTags(db, userId, ids);
      return { message: `Deleted ${plural(n, "tag")}`, deleted: n };
    },

    async remove(userId: string, id: string) {
      if ((await deleteTags(db, userId, [id])) === 0) throw notFound("Tag");
      return { message: "Tag deleted" };
    },
  };
}
