import type { DiscoveryResult } from "../feeds/discovery.js";
import type { Services } from "../lib/context.js";

/** Webhooks hear of every new subscription, whichever screen made it. */
export function announceAdded(services: Services, userId: string, r: DiscoveryResult) {
  if (r.status === "subscribed") services.webhooks.emit(userId, "subscription.added", { subscription_id: r.subscription_id, url: r.feeds[0]?.url, title: r.feeds[0]?.title });
}
