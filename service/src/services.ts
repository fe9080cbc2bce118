import type { Auth } from "./auth/auth.js";
import type { Mailbox } from "./auth/mailbox.js";
import type { DB } from "./db/database.js";
import type { Settings } from "./env.js";
import type { JobQueue } from "./lib/job-queue.js";
import type { EventHub } from "./events/hub.js";
import type { FeedFetcher } from "./feeds/fetcher.js";
import type { Refresher } from "./feeds/refresher.js";
import type { WebSubSubscriber } from "./feeds/websub/subscriber.js";
import type { Narrator } from "./reading/narrate.js";
import type { TranslationEngine, Translator } from "./reading/translate.js";
import type { ReadLater } from "./integrations/read-later.js";
import type { WebhookDispatcher } from "./webhooks/dispatcher.js";
import type { Workers } from "./workers/pool.js";

/** Everything a request handler may need; built once per service instance. */
export interface Services {
  settings: Settings;
  db: DB;
  auth: Auth;
  mailbox: Mailbox;
  hub: EventHub;
  fetcher: FeedFetcher;
  refresher: Refresher;
  /** Subscriptions at the hubs that push feeds' updates. */
  websub: WebSubSubscriber;
  webhooks: WebhookDispatcher;
  readLater: ReadLater;
  translator: TranslationEngine;
  /** Translations being made, bounded and shared between identical requests. */
  translations: Translator;
  narrator: Narrator;
  /** Threads for parsing what comes from outside (feeds, pages), off the event loop. */
  workers: Workers;
  /** Background jobs: in this process, or shared by every instance on the PostgreSQL database. */
  jobs: JobQueue;
}
