import type { Services } from "../../services.js";
import { ApiError } from "../../lib/errors.js";
import { subscribeByAddress, subscribeToStoredFeed } from "../../subscriptions/add.js";

/** What the user picked to follow: a feed's address, or a feed the service already knows by id. */
export type CatalogChoice = { url: string; folder_id?: string | null } | { outlet_feed_id: string; folder_id?: string | null };

/** Subscribing from the catalogue or from an item's source, answered as one status and a message. */
export function catalogHandlers(services: Services) {
  return {
    async subscribe(userId: string, choice: CatalogChoice) {
      const folderId = choice.folder_id ?? null;
      if ("outlet_feed_id" in choice) {
        const r = await subscribeToStoredFeed(services, userId, choice.outlet_feed_id, folderId);
        if (!r) throw new ApiError(404, "NOT_FOUND", "Feed not found");
        return { status: "subscribed", message: r.created ? `Subscribed to ${r.feed.title}` : `Already subscribed to ${r.feed.title}` };
      }
      const r = await subscribeByAddress(services, userId, choice.url, folderId, { feedOnly: true });
      const status = r.status === "failed" ? "failed" : r.status === "pending" ? "pending" : "subscribed";
      return { status, message: r.message, subscription_id: r.subscription_id ?? null };
    },
  };
}
