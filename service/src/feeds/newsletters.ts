import type { DB } from "../db/database.js";
import { ApiError } from "../lib/errors.js";
import { newId } from "../lib/validate.js";
import { storeItems, subscribe, upsertFeed } from "./library.js";
import type { Refresher } from "./refresher.js";
import { plainSummary } from "../text/text.js";

/** Newsletter addresses end here; inbound mail for them is simulated by the dev endpoint. */
export const NEWSLETTER_DOMAIN = "newsletters.tarvine.localhost";

/** Makes a newsletter with an address of its own and subscribes the user to it; answers the subscription's id. */
export async function createNewsletter(db: DB, userId: string, title: string, folderId: string | null): Promise<string> {
  const token = newId().replace(/-/g, "").slice(0, 16);
  const address = `${slug(title)}-${token}@${NEWSLETTER_DOMAIN}`;
  const feed = await upsertFeed(
    db,
    `newsletter:${token}`,
    { format: "newsletter", title, website: null, description: null, avatar_url: null, artist: null, language: null, source_type: "newsletter", items: [] },
    "newsletter",
  );
  const { subscription } = await subscribe(db, userId, feed, folderId, { newsletter_address: address });
  return subscription.id;
}

export interface NewsletterIssue {
  to: string;
  subject: string;
  html: string;
  from?: string;
}

/** Stores one inbound issue as an item of the newsletter its address names and announces it; answers the item's id. */
export async function deliverNewsletter(db: DB, refresher: Refresher, issue: NewsletterIssue): Promise<string> {
  const sub = await db.selectFrom("subscriptions").select("feed_id").where("newsletter_address", "=", issue.to.toLowerCase()).executeTakeFirst();
  if (!sub) throw new ApiError(404, "NOT_FOUND", "No newsletter has this address");
  const feed = await db.selectFrom("feeds").selectAll().where("id", "=", sub.feed_id).executeTakeFirstOrThrow();
  const items = await storeItems(db, feed, [
    {
      guid: newId(),
      item_type: "article",
      title: issue.subject,
      canonical_url: null,
      author: issue.from ?? null,
      published_at: new Date().toISOString(),
      summary: plainSummary(issue.html),
      content: issue.html,
      media_url: null,
      audio_url: null,
      media_mime: null,
      artwork_url: null,
      duration_seconds: null,
    },
  ]);
  await refresher.announce([{ feed, items }]);
  return items[0].id;
}

function slug(s: string) {
  return (
    s
      .toLowerCase()
      .normalize("NFKD")
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 24) || "newsletter"
  );
}

