import { isPublicFeed } from "../catalog/public-feeds.js";
import { discover, type DiscoveryDeps, type DiscoveryResult } from "../feeds/discovery.js";
import { findFeed, subscribe } from "../feeds/library.js";
import { assertFolder } from "../folders/tree.js";
import type { WebhookDispatcher } from "../webhooks/dispatcher.js";
import { followsFeed } from "./store.js";

/** What subscribing reads and writes with; the webhooks hear of every new subscription. */
export interface SubscribeDeps extends DiscoveryDeps {
  settings: { publicOrigin: string };
  webhooks: Pick<WebhookDispatcher, "subscriptionAdded">;
}

/** Webhooks hear of every new subscription, whichever screen made it. */
function announceAdded(services: SubscribeDeps, userId: string, r: DiscoveryResult) {
  // A subscribed result always names its subscription.
  if (r.status === "subscribed" && r.subscription_id) services.webhooks.subscriptionAdded(userId, { subscription_id: r.subscription_id, url: r.feeds[0]?.url, title: r.feeds[0]?.title });
}

/**
 * Subscribes to the feed at an address, or to the one feed the page there links to, into one of the
 * user's folders (or none).
 */
export async function subscribeByAddress(services: SubscribeDeps, userId: string, url: string, folderId: string | null, opts: { feedOnly?: boolean } = {}) {
  await assertFolder(services.db, userId, folderId);
  const r = await discover(services, userId, url, folderId, opts);
  announceAdded(services, userId, r);
  return r;
}

/**
 * Subscribes to a feed the service already stores, by its id: one the user follows already, or a
 * public one (see catalog/public-feeds.ts). Undefined when there is no such feed for this user: a
 * stored feed's id says nothing of whose it is, and another's newsletter or private feed must not
 * be theirs for the asking.
 */
export async function subscribeToStoredFeed(services: SubscribeDeps, userId: string, feedId: string, folderId: string | null) {
  const { db, settings } = services;
  await assertFolder(db, userId, folderId);
  const feed = await findFeed(db, feedId);
  if (!feed) return undefined;
  if (!(await followsFeed(db, userId, feed.id)) && !(await isPublicFeed(db, settings.publicOrigin, feed.id))) return undefined;
  const { subscription, created } = await subscribe(db, userId, feed, folderId);
  if (created) services.webhooks.subscriptionAdded(userId, { subscription_id: subscription.id, url: feed.url, title: feed.title });
  return { feed, created };
}
