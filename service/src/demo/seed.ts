import { existsSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { discover, type DiscoveryDeps } from "../feeds/discovery.js";
import { storeItems, subscribe, upsertFeed } from "../feeds/library.js";
import type { Auth } from "../auth/auth.js";
import type { Settings } from "../env.js";
import { newId, nowIso } from "../lib/validate.js";
import { DEMO_ACCOUNT, DEMO_FEEDS, DEMO_NEWSLETTER, DEMO_SHOWS } from "./content.js";
import { prepareDemoMedia } from "./media.js";
import { feedPath, showFeedPath } from "./render.js";
import { NEWSLETTER_DOMAIN } from "../feeds/newsletters.js";
import { plainSummary } from "../text/text.js";
import { logger } from "../lib/logger.js";

export const DEMO_TOKEN_FILE = "demo-session-token";

/** What seeding the demo account uses of the service. */
export interface SeedDeps extends DiscoveryDeps {
  auth: Auth;
  settings: Pick<Settings, "publicOrigin" | "dataDir">;
}
/** Present while the demo account still waits for its shows (their media are being made). */
const SHOWS_PENDING_FILE = "demo-shows-pending";

/**
 * Makes sure the demo account exists with its library, and writes a fresh session token for it to
 * the data directory so a launcher can sign the desktop program straight in. Safe to run at every
 * start: what exists is left alone. The podcasts follow in the background once their media are
 * made (the first start only); `shows` settles then.
 */
export async function seedDemo(
  services: SeedDeps,
  log: (line: string) => void = (line) => logger.info(line),
  signal?: AbortSignal,
): Promise<{ userId: string; token: string; shows: Promise<void> }> {
  const { auth, db, settings } = services;
  const userTable = db as unknown as import("kysely").Kysely<any>;
  let user = await userTable.selectFrom("user").select("id").where("email", "=", DEMO_ACCOUNT.email).executeTakeFirst();
  const fresh = !user;
  if (!user) {
    await auth.api.signUpEmail({ body: { email: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password, name: DEMO_ACCOUNT.name } });
    user = await userTable.selectFrom("user").select("id").where("email", "=", DEMO_ACCOUNT.email).executeTakeFirstOrThrow();
  }
  const userId = user.id as string;
  // Through Better Auth's adapter: the column is a boolean on PostgreSQL and an integer on SQLite.
  await (await auth.$context).internalAdapter.updateUser(userId, { emailVerified: true });

  if (fresh) {
    const folders = new Map<string, string>();
    for (const name of new Set(DEMO_FEEDS.map((f) => f.folder).filter((f): f is string => !!f))) {
      const id = newId();
      await db.insertInto("folders").values({ id, user_id: userId, name, parent_id: null, depth: 0, is_pinned: 0, created_at: nowIso() }).execute();
      folders.set(name, id);
    }
    for (const f of DEMO_FEEDS) {
      await discover(services, userId, `${settings.publicOrigin}${feedPath(f)}`, f.folder ? (folders.get(f.folder) ?? null) : null);
    }
    await seedNewsletter(services, userId);
    writeFileSync(join(settings.dataDir, SHOWS_PENDING_FILE), "");
  }
  const shows = existsSync(join(settings.dataDir, SHOWS_PENDING_FILE)) ? subscribeShows(services, userId, log, signal) : prepareDemoMedia(settings.dataDir, signal);

  const res = await auth.api.signInEmail({
    body: { email: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password },
    headers: new Headers({ "user-agent": "tarvine-service demo seed" }),
    returnHeaders: true,
  });
  const token = res.headers.get("set-auth-token");
  if (!token) throw new Error("demo sign-in gave no token");
  writeFileSync(join(settings.dataDir, DEMO_TOKEN_FILE), token, { mode: 0o600 });
  log(`demo account ready: ${DEMO_ACCOUNT.email} / ${DEMO_ACCOUNT.password} (session token in ${join(settings.dataDir, DEMO_TOKEN_FILE)})`);
  return { userId, token, shows };
}

/** Subscribes the demo account to the shows once every episode's media exists. */
async function subscribeShows(services: SeedDeps, userId: string, log: (line: string) => void, signal?: AbortSignal) {
  const { settings, hub } = services;
  await prepareDemoMedia(settings.dataDir, signal);
  signal?.throwIfAborted();
  for (const show of DEMO_SHOWS) await discover(services, userId, `${settings.publicOrigin}${showFeedPath(show)}`, null, { quiet: true });
  rmSync(join(settings.dataDir, SHOWS_PENDING_FILE), { force: true });
  // The open page reloads its sidebar and lists.
  hub.publish(userId, "subscribe_backfill_complete", {});
  log(`demo podcasts ready: ${DEMO_SHOWS.map((s) => s.title).join(", ")}`);
}

async function seedNewsletter(services: SeedDeps, userId: string) {
  const { db } = services;
  const feed = await upsertFeed(
    db,
    "newsletter:demo-quiet-inbox",
    { format: "newsletter", title: DEMO_NEWSLETTER.title, website: null, description: null, avatar_url: null, artist: null, language: "en", source_type: "newsletter", items: [] },
    "newsletter",
  );
  await subscribe(db, userId, feed, null, { newsletter_address: `quiet-inbox@${NEWSLETTER_DOMAIN}` });
  const hour = Math.floor(Date.now() / 3600_000) * 3600_000;
  await storeItems(
    db,
    feed,
    DEMO_NEWSLETTER.articles.map((a) => ({
      guid: a.slug,
      item_type: "article" as const,
      title: a.title,
      canonical_url: null,
      author: a.author,
      published_at: new Date(hour - a.hoursAgo * 3600_000).toISOString(),
      summary: plainSummary(a.html),
      content: a.html,
      media_url: null,
      audio_url: null,
      media_mime: null,
      artwork_url: null,
      duration_seconds: null,
    })),
  );
}
