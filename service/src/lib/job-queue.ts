import { randomUUID } from "node:crypto";
import { systemClock, type Clock } from "./clock.js";
import { errorText, logger } from "./logger.js";

/** What a job's handler is told besides its data. */
export interface JobContext {
  id: string;
  /** 1 for the first try, 2 for the first retry, and so on. */
  attempt: number;
  /**
   * Aborted when this instance stops taking work before the job ended. A long job checks it
   * between its steps and stops there: another instance (or the next start) finishes it.
   */
  signal: AbortSignal;
}

export type JobHandler<T> = (data: T, ctx: JobContext) => Promise<void>;

export interface WorkOptions<T> {
  /** Jobs of this kind run at once on this instance. */
  concurrency?: number;
  /** Tries after the first one fails (or its instance dies), before the job fails for good. */
  retryLimit?: number;
  retryDelaySeconds?: number;
  /** Doubles the delay with every retry. */
  retryBackoff?: boolean;
  /**
   * On a shared queue: how long an instance that died holds its job before another takes it over.
   * A live instance renews it while the job runs, however long that is.
   */
  expireInSeconds?: number;
  /** Told once a job failed for good, with the reason, so it can show it where a reader sees it. */
  onGiveUp?: (data: T, reason: string) => Promise<void>;
  /** At most one job per key waits to run: sending another with the key of a waiting one is a no-op. */
  oneWaitingPerKey?: boolean;
}

export interface SendOptions {
  /** The job's key for `oneWaitingPerKey`. */
  key?: string;
  /** Waits this long before the job may run. */
  startAfterMs?: number;
}

/**
 * Background work of the service, by name: the domain registers a handler per kind of job and
 * sends jobs; where and when they run is the queue's business. On one machine the queue lives in
 * the process; several instances on one PostgreSQL database share a queue in that database, so
 * each job runs on one of them, once, and one left by an instance that died is taken over.
 */
export interface JobQueue {
  /** True when jobs outlive this process and any instance sharing the database may run them. */
  readonly shared: boolean;
  work<T>(name: string, handler: JobHandler<T>, opts?: WorkOptions<T>): Promise<void>;
  /** Queues a job; answers its id, or null when a job with the same key already waits. */
  send<T>(name: string, data: T, opts?: SendOptions): Promise<string | null>;
  /** Resolves once no job this instance sent or took is waiting or running (tests, shutdown). */
  idle(): Promise<void>;
  /** Stops taking jobs and waits for those running to end. */
  stop(): Promise<void>;
}

/** The delay before retry number `retry` (1-based) under these options. */
export function retryDelayMs(opts: Pick<WorkOptions<unknown>, "retryDelaySeconds" | "retryBackoff">, retry: number): number {
  const base = (opts.retryDelaySeconds ?? 0) * 1000;
  return opts.retryBackoff ? base * 2 ** Math.min(retry - 1, 16) : base;
}

/** The words of a failure, as the queue keeps and shows them. */
export function failureReason(err: unknown): string {
  return err instanceof Error ? err.message : errorText(err);
}

interface LocalKind {
  handler: JobHandler<unknown>;
  opts: WorkOptions<unknown>;
  running: number;
  ready: LocalJob[];
}

interface LocalJob {
  id: string;
  name: string;
  data: unknown;
  attempt: number;
  key?: string;
}

/**
 * The queue of a single process (SQLite's one machine): jobs wait in memory for their time and a
 * free place, a failed one is tried again on its schedule, and nothing survives the process, so
 * whatever must survive a restart is picked up again from the database at start by its owner.
 * The clock is the schedules' clock, so tests move delayed jobs forward without waiting.
 */
export class LocalJobQueue implements JobQueue {
  readonly shared = false;
  private readonly kinds = new Map<string, LocalKind>();
  /** Jobs waiting for their start time, with the call that cancels their timer. */
  private readonly delayed = new Map<string, { job: LocalJob; cancel: () => void }>();
  private readonly active = new Set<Promise<void>>();
  private readonly stopping = new AbortController();

  constructor(private readonly clock: Clock = systemClock) {}

  async work<T>(name: string, handler: JobHandler<T>, opts: WorkOptions<T> = {}): Promise<void> {
    if (this.kinds.has(name)) throw new Error(`jobs named ${name} already have a handler`);
    this.kinds.set(name, { handler: handler as JobHandler<unknown>, opts: opts as WorkOptions<unknown>, running: 0, ready: [] });
  }

  async send<T>(name: string, data: T, opts: SendOptions = {}): Promise<string | null> {
    const kind = this.kind(name);
    if (this.stopping.signal.aborted) throw new Error("the job queue is stopped");
    if (kind.opts.oneWaitingPerKey && opts.key !== undefined && this.waiting(name, opts.key)) return null;
    const job: LocalJob = { id: randomUUID(), name, data, attempt: 1, key: opts.key };
    if (opts.startAfterMs && opts.startAfterMs > 0) this.delay(job, opts.startAfterMs);
    else {
      kind.ready.push(job);
      this.pump(kind);
    }
    return job.id;
  }

  async idle(): Promise<void> {
    while (this.active.size) await Promise.all([...this.active]);
  }

  async stop(): Promise<void> {
    this.stopping.abort();
    for (const { cancel } of this.delayed.values()) cancel();
    this.delayed.clear();
    for (const kind of this.kinds.values()) kind.ready.length = 0;
    await this.idle();
  }

  private kind(name: string): LocalKind {
    const kind = this.kinds.get(name);
    if (!kind) throw new Error(`no handler for jobs named ${name}`);
    return kind;
  }

  private waiting(name: string, key: string): boolean {
    const same = (j: LocalJob) => j.name === name && j.key === key;
    return this.kind(name).ready.some(same) || [...this.delayed.values()].some((d) => same(d.job));
  }

  private delay(job: LocalJob, ms: number) {
    const cancel = this.clock.later(ms, () => {
      this.delayed.delete(job.id);
      const kind = this.kind(job.name);
      kind.ready.push(job);
      this.pump(kind);
    });
    this.delayed.set(job.id, { job, cancel });
  }

  /** Starts as many ready jobs as there is room for; the first starts before `send` returns. */
  private pump(kind: LocalKind) {
    while (!this.stopping.signal.aborted && kind.ready.length && kind.running < (kind.opts.concurrency ?? 1)) {
      const job = kind.ready.shift()!;
      kind.running++;
      const run = this.run(kind, job).finally(() => {
        kind.running--;
        this.active.delete(run);
        this.pump(kind);
      });
      this.active.add(run);
    }
  }

  private async run(kind: LocalKind, job: LocalJob) {
    try {
      await kind.handler(job.data, { id: job.id, attempt: job.attempt, signal: this.stopping.signal });
    } catch (err) {
      const reason = failureReason(err);
      if (this.stopping.signal.aborted) return;
      if (job.attempt <= (kind.opts.retryLimit ?? 0)) {
        logger.warn(`job ${job.name} ${job.id} failed (try ${job.attempt}), tried again: ${reason}`);
        this.delay({ ...job, attempt: job.attempt + 1 }, retryDelayMs(kind.opts, job.attempt));
        return;
      }
      logger.error({ job: job.name, id: job.id, reason }, `job ${job.name} failed for good: ${reason}`);
      await kind.opts.onGiveUp?.(job.data, reason).catch((e) => logger.error(`reporting the failure of job ${job.id} failed: ${errorText(e)}`));
    }
  }
}
