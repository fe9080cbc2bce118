import { afterAll, beforeAll } from "vitest";
import type { Updateable } from "kysely";
import type { ItemRow } from "../db/schema.js";
import { quickUser, seedFeed, startFixtureServer, startTestService, type TestService } from "./harness.js";

type ItemFields = Updateable<ItemRow>;

export interface ReadingService {
  /** The service, allowed to fetch pages from `site`. */
  svc: TestService;
  /** A web site on loopback whose pages the test sets as it goes. */
  site: Awaited<ReturnType<typeof startFixtureServer>>;
  /** `seedArticle` on this service. */
  article(title: string, fields: ItemFields, prefs?: { language?: string }): Promise<{ token: string; id: string }>;
}

/**
 * One item in a fresh user's feed, with the fields the case needs, and the user's reading language
 * when given. Each call makes its own user, so cases never see each other's items.
 */
export async function seedArticle(svc: TestService, title: string, fields: ItemFields, prefs: { language?: string } = {}) {
  const u = await quickUser(svc);
  const { items } = await seedFeed(svc, u.userId, { title, count: 1 });
  await svc.db.updateTable("items").set(fields).where("id", "=", items[0].id).execute();
  if (prefs.language) await svc.json("PATCH", "/v1/user/preferences", { token: u.token, body: { language: prefs.language } });
  return { token: u.token, id: items[0].id as string };
}

/**
 * The set-up of the tests of what the reader asks of one item (full content, translation): one
 * service and one fixture site for the whole file, started before its tests and stopped after.
 */
export function readingService(): ReadingService {
  const env = {} as ReadingService;
  beforeAll(async () => {
    env.site = await startFixtureServer();
    env.svc = await startTestService({ fetchAllowOrigins: [env.site.origin] });
  });
  afterAll(async () => {
    await env.svc?.dispose();
    await env.site?.close();
  });
  env.article = (title, fields, prefs) => seedArticle(env.svc, title, fields, prefs);
  return env;
}
