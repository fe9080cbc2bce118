import { join } from "node:path";
import { buildApp } from "./app.js";
import { createAuth, migrateAuthTables } from "./auth/auth.js";
import { Mailbox } from "./auth/mailbox.js";
import { oneAtATime, openDatabase } from "./db/database.js";
import { migrateReadingTables } from "./db/migrations.js";
import { groupUngrouped } from "./stories/store.js";
import { StoryGrouping } from "./stories/grouping-job.js";
import { loadSettings, type Settings } from "./env.js";
import { EventHub } from "./events/hub.js";
import { PostgresAlertRelay } from "./events/postgres-relay.js";
import { FeedFetcher } from "./feeds/fetcher.js";
import { Refresher } from "./feeds/refresher.js";
import { listenToNewItems } from "./feeds/new-items.js";
import { WebSubSubscriber } from "./feeds/websub/subscriber.js";
import { SealedBox } from "./lib/sealed-box.js";
import { WebhookDispatcher } from "./webhooks/dispatcher.js";
import { failInterruptedImports, registerImportJobs, settleImports } from "./opml/imports.js";
import { credentialBox } from "./integrations/credentials.js";
import { ReadLater } from "./integrations/read-later.js";
import type { Clock } from "./lib/clock.js";
import { SecretHashes, WebhookSecretBox, loadServiceKeys, loadSharedKeys, sealingKey } from "./lib/keys.js";
import { agreeOnSettings } from "./lib/shared-settings.js";
import { type JobQueue, LocalJobQueue } from "./lib/job-queue.js";
import { PostgresJobQueue } from "./lib/postgres-job-queue.js";
import { ownerOnly, privateDir } from "./lib/secret-file.js";
import type { Services } from "./services.js";
import { prepareDemoMedia } from "./demo/media.js";
import { DEMO_TOKEN_FILE, seedDemo } from "./demo/seed.js";
import { Apertium, type TranslationEngine, Translator } from "./reading/translate.js";
import { Narrator } from "./reading/narrate.js";
import { EspeakOpus, type Speaker } from "./reading/speech.js";
import { errorText, logger } from "./lib/logger.js";
import { startWorkers } from "./workers/pool.js";

export interface ServiceOptions {
  settings?: Partial<Settings>;
  /** Where mailbox lines go; tests keep them quiet. */
  log?: (line: string) => void;
  /** The offline translator; Apertium with its installed language pairs unless given. */
  translator?: TranslationEngine;
  /** The speech maker; eSpeak NG encoded as Ogg Opus unless given. */
  speaker?: Speaker;
  /** The clock of the webhook retry schedule; tests pass a manual one. */
  clock?: Clock;
}

/** Opens the database, applies migrations and wires every part of the service together. */
export async function createService(opts: ServiceOptions = {}) {
  const settings = loadSettings(opts.settings);
  // Nothing in the data directory is anyone else's business: the database, narrations, exports.
  privateDir(settings.dataDir);
  privateDir(settings.sharedDir);
  ownerOnly(join(settings.dataDir, DEMO_TOKEN_FILE));
  const jobs = await openJobQueue(settings, opts.clock);
  const { db, kind, close } = openDatabase(settings.database);
  // Instances sharing a PostgreSQL database agree through it on what configuration leaves open.
  const keys = kind === "postgres" ? await loadSharedKeys(db, settings) : loadServiceKeys(settings);
  if (kind === "postgres" && !settings.publicOriginConfigured) settings.publicOrigin = (await agreeOnSettings(db, { public_origin: () => settings.publicOrigin })).public_origin;
  settings.authSecret = keys.authSecret;
  const hashes = new SecretHashes(keys.authSecret);
  const webhookSecrets = new WebhookSecretBox(keys.integrationsKey);

  const mailbox = new Mailbox(opts.log);
  // Instances starting together on one PostgreSQL database change its tables one after another.
  await oneAtATime(db, kind, async (conn) => {
    await migrateReadingTables(conn, undefined, { hashes, webhookSecrets });
    await migrateAuthTables(settings, conn, kind, mailbox);
  });
  // An import in this process's own queue does not survive it: one a stopped service left running
  // is ended here. On the shared queue another instance (or this one) takes it over instead.
  if (!jobs.shared) await failInterruptedImports(db);
  // Articles stored before stories were kept, or while grouping them failed, join their stories.
  await groupUngrouped(db);
  const auth = createAuth(settings, db, kind, mailbox);
  const hub = new EventHub();
  // Several instances may share a PostgreSQL database: alerts reach every instance's streams.
  if (settings.database.kind === "postgres") hub.relayThrough(await PostgresAlertRelay.start(db, settings.database.url, hub));
  const listening = `http://${settings.host}:${settings.port}`;
  const ownOrigins = [...new Set([settings.publicOrigin, listening].flatMap((o) => [o, o.replace("127.0.0.1", "localhost")]))];
  const fetcher = new FeedFetcher(ownOrigins, settings.fetchAllowOrigins, null);
  const workers = startWorkers();

  const webhooks = new WebhookDispatcher(db, fetcher, hub, webhookSecrets, settings.webhookRetry, opts.clock);
  const readLater = new ReadLater(db, fetcher, credentialBox(keys.integrationsKey), settings.readLaterBase);
  await readLater.sealPlainConfigs();
  const refresher = new Refresher(db, fetcher, workers, hub, webhooks, { periodMinutes: settings.refreshMinutes });
  const hubSecrets = new SealedBox(sealingKey(keys.integrationsKey, "websub secrets"));
  const websub = new WebSubSubscriber(db, fetcher, hubSecrets, refresher, { callbackOrigin: settings.websubOrigin, clock: opts.clock });
  refresher.usePush(websub);

  const translator = opts.translator ?? new Apertium();
  const translations = new Translator({ db, engine: translator, workers, jobs });
  const speaker = opts.speaker ?? new EspeakOpus();
  const narrator = new Narrator({ db, hub, speaker, workers, jobs, dataDir: settings.sharedDir, origin: settings.publicOrigin });

  const services: Services = { settings, db, auth, mailbox, hub, fetcher, refresher, websub, webhooks, readLater, translator, translations, narrator, workers, jobs };
  // New articles are grouped into stories by a job, which any instance may run.
  const grouping = new StoryGrouping(db, jobs);
  await grouping.register();
  listenToNewItems(db, grouping);
  await refresher.useQueue(jobs);
  await webhooks.useQueue(jobs);
  await narrator.useQueue();
  await translations.useQueue();
  await registerImportJobs(services);
  const app = buildApp(services);
  fetcher.setLocal(async (req) => app.fetch(req));
  refresher.start(settings.refreshMinutes, settings.refreshScheduleSeconds);
  if (settings.refreshMinutes > 0) websub.start();
  await webhooks.resume();
  // The demo's media are made in the background: the service answers meanwhile.
  const stopping = new AbortController();
  const reportDemoFailure = (err: unknown) => {
    if (!stopping.signal.aborted) logger.error(`demo podcasts failed: ${errorText(err)}`);
  };
  let demoWork: Promise<void> = Promise.resolve();
  // Instances starting together make the demo account once: the first, while the others wait.
  if (settings.seedDemo) demoWork = (await oneAtATime(db, kind, () => seedDemo(services, opts.log, stopping.signal))).shows.catch(reportDemoFailure);

  return {
    ...services,
    app,
    /**
     * Starts making the demo shows' media if they are missing, so the first reader of a show's feed
     * does not wait for them. The service process does this at start; tests leave it.
     */
    prepareDemoMedia() {
      const making = prepareDemoMedia(settings.dataDir, stopping.signal).catch(reportDemoFailure);
      demoWork = Promise.all([demoWork, making]).then(() => undefined);
    },
    async close() {
      refresher.stop();
      await websub.stop();
      stopping.abort();
      // Work that runs after its answer must finish before the database closes under it.
      await settleImports();
      await refresher.idle();
      await jobs.stop();
      await webhooks.close();
      await narrator.close();
      await demoWork;
      await workers.close();
      await hub.close();
      await close();
    },
  };
}

/** The queue of background jobs the settings ask for; the shared one only on PostgreSQL. */
async function openJobQueue(settings: Settings, clock?: Clock): Promise<JobQueue> {
  if (settings.jobQueue.kind === "local") return new LocalJobQueue(clock);
  if (settings.database.kind !== "postgres") {
    throw new Error("The shared job queue needs a PostgreSQL database: set DATABASE_URL, or TARVINE_SERVICE_JOB_QUEUE=local");
  }
  return PostgresJobQueue.open({ url: settings.database.url, pollMs: settings.jobQueue.pollMs, leaseSeconds: settings.jobQueue.leaseSeconds });
}

export type Service = Awaited<ReturnType<typeof createService>>;
