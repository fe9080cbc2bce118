import type { Services } from "../../services.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { unsubscribe } from "../../feeds/library.js";
import { createNewsletter } from "../../feeds/newsletters.js";
import { assertFolder } from "../../folders/tree.js";
import { getSubscription, listSubscriptions } from "../../subscriptions/records.js";
import { sourceTypesOf, updateSubscriptions, type SubscriptionChange } from "../../subscriptions/store.js";
import { subscriptionTable, type TableQuery } from "../../subscriptions/table.js";
import { plural } from "../../lib/plural.js";

/** The switches that apply to one subscription or to several at once. */
export interface SubscriptionFlags {
  folder_id?: string | null;
  is_active?: boolean;
  is_pinned?: boolean;
  notify_on_new?: boolean;
}

export interface SubscriptionPatch extends SubscriptionFlags {
  title?: string;
  playback_speed?: number | null;
  /** null dismisses the notice that the feed moved. */
  moved_from?: null;
}

function toColumns(p: SubscriptionPatch): SubscriptionChange {
  const set: SubscriptionChange = {};
  if (p.folder_id !== undefined) set.folder_id = p.folder_id;
  if (p.is_active !== undefined) set.is_active = p.is_active ? 1 : 0;
  if (p.is_pinned !== undefined) set.is_pinned = p.is_pinned ? 1 : 0;
  if (p.notify_on_new !== undefined) set.notify_on_new = p.notify_on_new ? 1 : 0;
  if (p.title !== undefined) set.title = p.title;
  if (p.playback_speed !== undefined) set.playback_speed = p.playback_speed;
  if (p.moved_from === null) Object.assign(set, { moved_from: null, moved_at: null });
  return set;
}

/** "feed", "podcast" or "newsletter" when all removed subscriptions are of that kind, else "subscription"; plural unless one. */
export function unsubscribedNoun(sourceTypes: string[], count: number): string {
  const kinds = new Set(sourceTypes.map((t) => (t === "podcast" || t === "newsletter" ? t : "feed")));
  const noun = kinds.size === 1 ? [...kinds][0] : kinds.size === 0 ? "feed" : "subscription";
  return count === 1 ? noun : `${noun}s`;
}

/** What each subscription endpoint does, given its checked input: answers the body the route sends. */
export function subscriptionHandlers({ db, webhooks }: Services) {
  async function one(userId: string, id: string) {
    const sub = await getSubscription(db, userId, id);
    if (!sub) throw notFound("Subscription");
    return sub;
  }

  return {
    one,

    table: (userId: string, query: TableQuery) => subscriptionTable(db, userId, query),

    /** Whether the user follows anything to read and anything to listen to. */
    async kinds(userId: string) {
      const subs = await listSubscriptions(db, userId);
      return { feed: subs.some((s) => s.source_type !== "podcast"), podcast: subs.some((s) => s.source_type === "podcast") };
    },

    async createNewsletter(userId: string, title: string, folderId: string | null | undefined) {
      await assertFolder(db, userId, folderId);
      const subscriptionId = await createNewsletter(db, userId, title, folderId ?? null);
      return getSubscription(db, userId, subscriptionId);
    },

    async changeMany(userId: string, ids: string[], flags: SubscriptionFlags) {
      await assertFolder(db, userId, flags.folder_id);
      const set = toColumns(flags);
      if (Object.keys(set).length === 0) throw new ApiError(400, "BAD_REQUEST", "Nothing to change");
      const n = await updateSubscriptions(db, userId, ids, set);
      return { message: `${plural(n, "subscription")} updated`, updated: n };
    },

    async change(userId: string, id: string, patch: SubscriptionPatch) {
      await one(userId, id);
      await assertFolder(db, userId, patch.folder_id);
      const set = toColumns(patch);
      if (Object.keys(set).length) await updateSubscriptions(db, userId, [id], set);
      return getSubscription(db, userId, id);
    },

    async removeMany(userId: string, ids: string[]) {
      // The answer names what was removed: "2 newsletters" from the newsletters table, not "2 feeds".
      const kinds = await sourceTypesOf(db, userId, ids);
      const n = await unsubscribe(db, userId, ids);
      if (n) webhooks.emit(userId, "subscription.removed", { subscription_ids: ids });
      return { message: `Unsubscribed from ${n} ${unsubscribedNoun(kinds, n)}`, deleted: n };
    },

    async remove(userId: string, id: string) {
      if ((await unsubscribe(db, userId, [id])) === 0) throw notFound("Subscription");
      webhooks.emit(userId, "subscription.removed", { subscription_ids: [id] });
      return { message: "Unsubscribed" };
    },
  };
}
