import pg from "pg";
import PgBoss from "pg-boss";
import { failureReason, type JobHandler, type JobQueue, type SendOptions, type WorkOptions } from "./job-queue.js";
import { errorText, logger } from "./logger.js";

export interface PostgresJobQueueOptions {
  /** The service's own database: the queue keeps its tables in the `pgboss` schema there. */
  url: string;
  /** How often an idle kind of job asks the database for work. */
  pollMs?: number;
  /**
   * Replaces every kind's `expireInSeconds`: how long a job taken by an instance that died stays
   * with it before another instance takes it over (tests shorten it to see a takeover).
   */
  leaseSeconds?: number;
}

/** The queue whose jobs that failed for good land in, for the reason to be shown. */
const deadLetterOf = (name: string) => `${name}-failed`;

interface Kind {
  name: string;
  handler: JobHandler<unknown>;
  concurrency: number;
  /** The lease of each of its jobs; a running job renews it a few times per lease. */
  leaseSeconds: number;
  running: number;
  /** Wakes the kind's loop before its next poll: a job of it ended or was sent from here. */
  wake: () => void;
  loop: Promise<void>;
}

type FetchedJob = PgBoss.JobWithMetadata<unknown>;

/**
 * The shared queue of instances on one PostgreSQL database, on pg-boss: a job is taken by one
 * instance (`FOR UPDATE SKIP LOCKED`), kept with its state, retries and failure reason in the
 * database, and a job whose instance died is failed by the maintenance of any living instance
 * once its lease (`expireInSeconds`, renewed while the job runs) ran out, then retried elsewhere. Each kind of job has a
 * loop here that asks for as many jobs as it has free places, so completion and failure are
 * reported job by job.
 */
export class PostgresJobQueue implements JobQueue {
  readonly shared = true;
  private readonly kinds = new Map<string, Kind>();
  /** Jobs this instance sent and has not yet seen end, for `idle`. */
  private readonly sent = new Set<string>();
  private readonly running = new Set<Promise<void>>();
  private readonly stopping = new AbortController();
  /** Set when the instance is to behave as if it died: nothing it ran is reported. */
  private abandoned = false;
  /** The lease renewals of the jobs running here; a death stops them. */
  private readonly heartbeats = new Set<NodeJS.Timeout>();

  private constructor(
    private readonly boss: PgBoss,
    private readonly opts: PostgresJobQueueOptions,
  ) {}

  static async open(opts: PostgresJobQueueOptions): Promise<PostgresJobQueue> {
    const lease = opts.leaseSeconds;
    const boss = new PgBoss({
      connectionString: opts.url,
      max: 4,
      // Cron schedules are not used: each instance's own timer claims due work in the database.
      schedule: false,
      supervise: true,
      // Expired leases are found at this pace; with a short test lease, every second.
      maintenanceIntervalSeconds: lease ? 1 : 30,
      // A job that failed for good stays in the job table a week with its reason, for the operator;
      // finished ones are archived after 12 hours. The archive is emptied a week later.
      archiveFailedAfterSeconds: 7 * 24 * 60 * 60,
      deleteAfterDays: 7,
    });
    boss.on("error", (err) => logger.error(`job queue: ${errorText(err)}`));
    await boss.start();
    return new PostgresJobQueue(boss, opts);
  }

  async work<T>(name: string, handler: JobHandler<T>, opts: WorkOptions<T> = {}): Promise<void> {
    if (this.kinds.has(name)) throw new Error(`jobs named ${name} already have a handler`);
    const settings: PgBoss.Queue = {
      name,
      policy: opts.oneWaitingPerKey ? "short" : "standard",
      retryLimit: opts.retryLimit ?? 0,
      retryDelay: opts.retryDelaySeconds ?? 0,
      retryBackoff: opts.retryBackoff ?? false,
      // How long a job stays with an instance that stopped renewing its lease (that died).
      expireInSeconds: this.opts.leaseSeconds ?? opts.expireInSeconds ?? 15 * 60,
      deadLetter: deadLetterOf(name),
    };
    await this.makeQueue(settings);
    const giveUp = opts.onGiveUp;
    this.start(name, handler as JobHandler<unknown>, opts.concurrency ?? 1, settings.expireInSeconds!);
    // Every instance reports failures: the dead-letter job goes to whichever takes it.
    this.start(
      deadLetterOf(name),
      async (data, ctx) => {
        const reason = (await this.reasonOf(deadLetterOf(name), ctx.id)) ?? "unknown";
        logger.error({ job: name, reason }, `job ${name} failed for good: ${reason}`);
        await giveUp?.(data as T, reason);
      },
      1,
      60,
    );
  }

  /**
   * Makes the kind's queue and its queue of failures. pg-boss makes a queue's tables in statements
   * that deadlock when two sessions make queues at once, as instances starting together do; so
   * queues are made by one session at a time across the database, under a lock held by a
   * connection of its own (ending it releases the lock, whatever happened meanwhile).
   */
  private async makeQueue(settings: PgBoss.Queue) {
    const lock = new pg.Client({ connectionString: this.opts.url });
    await lock.connect();
    try {
      await lock.query("select pg_advisory_lock(hashtext('tarvine job queues'))");
      await this.boss.createQueue(deadLetterOf(settings.name), { name: deadLetterOf(settings.name) });
      // Creating is a no-op for a queue that exists; its settings follow this version of the code.
      await this.boss.createQueue(settings.name, settings);
      await this.boss.updateQueue(settings.name, settings);
    } finally {
      await lock.end();
    }
  }

  async send<T>(name: string, data: T, opts: SendOptions = {}): Promise<string | null> {
    const options: PgBoss.SendOptions = {};
    if (opts.key !== undefined) options.singletonKey = opts.key;
    if (opts.startAfterMs && opts.startAfterMs > 0) options.startAfter = new Date(Date.now() + opts.startAfterMs);
    const id = await this.boss.send(name, (data ?? {}) as object, options);
    if (id) {
      this.sent.add(id);
      this.kinds.get(name)?.wake();
    }
    return id;
  }

  async idle(): Promise<void> {
    for (;;) {
      while (this.running.size) await Promise.all([...this.running]);
      if (this.sent.size === 0) return;
      const { rows } = await this.boss
        .getDb()
        .executeSql("SELECT id FROM pgboss.job WHERE id = ANY($1::uuid[]) AND state < 'completed' AND start_after <= now()", [[...this.sent]]);
      const waiting = new Set(rows.map((r: { id: string }) => r.id));
      for (const id of this.sent) if (!waiting.has(id)) this.sent.delete(id);
      if (waiting.size === 0 && this.running.size === 0) return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async stop(): Promise<void> {
    if (this.stopping.signal.aborted) return;
    this.stopping.abort();
    for (const kind of this.kinds.values()) kind.wake();
    await Promise.all([...this.kinds.values()].map((k) => k.loop));
    while (this.running.size) await Promise.all([...this.running]);
    await this.boss.stop({ graceful: false, close: true });
  }

  /**
   * Stops as a process that died would: no more jobs are taken, and the ones running are never
   * reported as done or failed, so they stay taken until their lease runs out and another
   * instance takes them over. Their handlers are told through their signal to stop writing.
   */
  async abandon(): Promise<void> {
    this.abandoned = true;
    for (const beat of this.heartbeats) clearInterval(beat);
    this.heartbeats.clear();
    this.stopping.abort();
    for (const kind of this.kinds.values()) kind.wake();
    await Promise.all([...this.kinds.values()].map((k) => k.loop));
    await this.boss.stop({ graceful: false, close: true });
  }

  private start(name: string, handler: JobHandler<unknown>, concurrency: number, leaseSeconds: number) {
    let wakeUp: (() => void) | null = null;
    const kind: Kind = { name, handler, concurrency, leaseSeconds, running: 0, wake: () => wakeUp?.(), loop: Promise.resolve() };
    this.kinds.set(name, kind);
    const pollMs = this.opts.pollMs ?? 2000;
    kind.loop = (async () => {
      while (!this.stopping.signal.aborted) {
        const free = kind.concurrency - kind.running;
        let fetched = 0;
        if (free > 0) {
          const jobs = (await this.boss.fetch(name, { batchSize: free, includeMetadata: true }).catch((err) => {
            logger.error(`job queue: fetching ${name} failed: ${errorText(err)}`);
            return [];
          })) as FetchedJob[];
          fetched = jobs.length;
          for (const job of jobs) this.run(kind, job);
          // A full batch may have left more behind: ask again at once.
          if (fetched === free) continue;
        }
        if (this.stopping.signal.aborted) break;
        await new Promise<void>((resolve) => {
          const timer = setTimeout(resolve, pollMs);
          wakeUp = () => {
            clearTimeout(timer);
            resolve();
          };
        });
        wakeUp = null;
      }
    })();
  }

  private run(kind: Kind, job: FetchedJob) {
    kind.running++;
    const ctx = { id: job.id, attempt: job.retryCount + 1, signal: this.stopping.signal };
    const beat = this.renewLease(kind, job.id);
    const done = (async () => {
      let failure: unknown = null;
      let failed = false;
      try {
        await kind.handler(job.data, ctx);
      } catch (err) {
        failed = true;
        failure = err;
      }
      if (this.abandoned) return;
      try {
        if (failed) await this.boss.fail(kind.name, job.id, { message: failureReason(failure) });
        else await this.boss.complete(kind.name, job.id);
      } catch (err) {
        logger.error(`job queue: recording the end of ${kind.name} ${job.id} failed: ${errorText(err)}`);
      }
      if (failed) logger.warn(`job ${kind.name} ${job.id} failed (try ${ctx.attempt}): ${failureReason(failure)}`);
    })().finally(() => {
      clearInterval(beat);
      this.heartbeats.delete(beat);
      kind.running--;
      this.running.delete(done);
      kind.wake();
    });
    this.running.add(done);
  }

  /**
   * Renews a running job's lease a few times per lease, so only an instance that died (and stopped
   * renewing) loses its jobs to another, however long a job runs: pg-boss counts the lease from
   * the job's start, which the renewal moves on.
   */
  private renewLease(kind: Kind, id: string): NodeJS.Timeout {
    const beat = setInterval(() => {
      this.boss
        .getDb()
        .executeSql("UPDATE pgboss.job SET started_on = now() WHERE name = $1 AND id = $2 AND state = 'active'", [kind.name, id])
        .catch((err) => logger.warn(`job queue: renewing the lease of ${kind.name} ${id} failed: ${errorText(err)}`));
    }, (kind.leaseSeconds * 1000) / 3);
    beat.unref();
    this.heartbeats.add(beat);
    return beat;
  }

  /** The reason a job that failed for good left in its dead-letter copy. */
  private async reasonOf(deadLetter: string, id: string): Promise<string | null> {
    const job = await this.boss.getJobById<unknown>(deadLetter, id);
    const output = job?.output as { message?: string; value?: { message?: string } } | undefined;
    return output?.message ?? output?.value?.message ?? null;
  }
}
