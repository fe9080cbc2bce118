import { sql } from "kysely";
import type { DB } from "../db/database.js";
import { oneOf } from "../db/dialect.js";
import { catalogEntries } from "./entries.js";

/**
 * Which stored feeds a reader may find (a search beyond the library) and follow by the feed's id
 * without knowing its address. A feed is stored once for all its followers, and its address may be
 * the follower's secret: a newsletter's, a paid show's, a private feed with a token in its path.
 * So a feed is public only when
 *
 * - the catalogue lists it (the service offers it to everybody), or
 * - it is no newsletter, its address carries no credentials and no secret-looking query
 *   parameter, and at least `PUBLIC_FROM_FOLLOWERS` accounts follow it. A secret address, however
 *   it is made (a token in the path looks like any other path), is known to the one account it was
 *   given to; an address several readers follow on their own is one anybody could have typed.
 *
 * Everything else is seen only by its followers.
 */
export const PUBLIC_FROM_FOLLOWERS = 2;

// Parameter names that carry who is asking rather than what is asked for. A public address that
// happens to match is only kept to its followers, which costs nothing but reach.
const SECRET_PARAMETER = /token|secret|key|auth|pass|pwd|sig|session|sid|hash|code|private|email|user|uid/i;

/** Whether a feed's address carries something only its follower should know (or is no web address at all). */
export function isPrivateAddress(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return true;
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return true;
  if (url.username || url.password) return true;
  return [...url.searchParams.keys()].some((name) => SECRET_PARAMETER.test(name));
}

const catalogues = new Map<string, string[]>();

/** The addresses of every feed the catalogue offers, on this service's origin. */
function catalogueAddresses(origin: string): string[] {
  let list = catalogues.get(origin);
  if (!list) {
    const { outlets, podcasts } = catalogEntries(origin);
    list = [...outlets, ...podcasts].map((e) => e.feed_url);
    catalogues.set(origin, list);
  }
  return list;
}

type FeedAddress = { id: string; url: string };

function candidates(db: DB, origin: string) {
  return db
    .selectFrom("feeds as f")
    .select(["f.id", "f.url"])
    .where("f.source_type", "!=", "newsletter")
    .where((eb) =>
      eb.or([
        oneOf(db, "f.url", catalogueAddresses(origin)),
        sql<boolean>`(select count(*) from subscriptions s where s.feed_id = f.id) >= ${PUBLIC_FROM_FOLLOWERS}`,
      ]),
    );
}

const shareable = (origin: string) => (f: FeedAddress) => catalogueAddresses(origin).includes(f.url) || !isPrivateAddress(f.url);

/** The ids of every public feed. */
export async function publicFeedIds(db: DB, origin: string): Promise<string[]> {
  return (await candidates(db, origin).execute()).filter(shareable(origin)).map((f) => f.id);
}

/** Whether one stored feed is public. */
export async function isPublicFeed(db: DB, origin: string, feedId: string): Promise<boolean> {
  const feed = await candidates(db, origin).where("f.id", "=", feedId).executeTakeFirst();
  return !!feed && shareable(origin)(feed);
}
