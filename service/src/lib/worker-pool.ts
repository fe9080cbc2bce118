import { Worker } from "node:worker_threads";

/**
 * CPU-heavy work (parsing documents off the network, extracting articles) on a few threads of its
 * own, so that the event loop keeps answering while it runs. Every job has a time limit measured
 * from the moment a thread takes it: a job over its limit has its thread terminated (a synchronous
 * loop cannot be interrupted any other way) and the next job gets a fresh one. Threads also have a
 * heap limit, and only so many jobs may wait, since each holds its input.
 */

/** What a pool's module exports as `tasks`: functions of one structured-cloneable input. */
export type TaskTable = Record<string, (input: any) => unknown>;

/**
 * What a caller needs of a pool that runs some tasks: declared by the caller with the table of its
 * own tasks, so it depends on no module that gathers every task (a pool of more tasks serves it).
 */
export interface TaskRunner<T extends TaskTable> {
  run<K extends keyof T & string>(task: K, input: Parameters<T[K]>[0], limits: { timeLimitMs: number }): Promise<Awaited<ReturnType<T[K]>>>;
}

/** The job ran past its time limit; its thread was terminated. */
export class TaskTimedOut extends Error {
  override name = "TaskTimedOut";
}

/** The job threw, or its thread died under it (out of memory, or the pool closing). */
export class TaskFailed extends Error {
  override name = "TaskFailed";
}

/** Too many jobs are waiting already; the caller should come back later. */
export class PoolBusy extends Error {
  override name = "PoolBusy";
}

export interface WorkerPoolOptions {
  /** The module the threads load (TypeScript or JavaScript); it exports `tasks`. */
  module: URL;
  /** Threads at most; they start when work arrives. */
  threads: number;
  /** Jobs that may wait for a thread; more are refused with PoolBusy. */
  maxWaiting: number;
  /** Heap of one thread, in MiB: past it the thread dies and its job fails. */
  heapMb: number;
  /** An idle thread is ended after this long, giving its memory back. */
  idleMs?: number;
}

interface Job {
  task: string;
  input: unknown;
  timeLimitMs: number;
  resolve(value: unknown): void;
  reject(err: Error): void;
}

interface Thread {
  worker: Worker;
  ready: boolean;
  job: Job | null;
  jobId: number;
  timer: NodeJS.Timeout | null;
}

const BODY = new URL("./worker-thread.mjs", import.meta.url);

export class WorkerPool<T extends TaskTable> implements TaskRunner<T> {
  private readonly threads = new Set<Thread>();
  private readonly waiting: Job[] = [];
  private nextId = 0;
  private closed = false;

  constructor(private readonly opts: WorkerPoolOptions) {}

  /** Runs a task on a thread; rejects with TaskTimedOut, TaskFailed or PoolBusy. */
  run<K extends keyof T & string>(task: K, input: Parameters<T[K]>[0], limits: { timeLimitMs: number }): Promise<Awaited<ReturnType<T[K]>>> {
    return new Promise((resolve, reject) => {
      if (this.closed) return reject(new TaskFailed("the worker pool is closed"));
      if (this.waiting.length >= this.opts.maxWaiting) return reject(new PoolBusy("too many jobs are waiting"));
      this.waiting.push({ task, input, timeLimitMs: limits.timeLimitMs, resolve: resolve as (v: unknown) => void, reject });
      this.dispatch();
    });
  }

  /** Fails whatever waits or runs and ends every thread. */
  async close() {
    this.closed = true;
    for (const job of this.waiting.splice(0)) job.reject(new TaskFailed("the worker pool is closed"));
    await Promise.all([...this.threads].map((t) => this.discard(t, new TaskFailed("the worker pool is closed"))));
  }

  private dispatch() {
    for (const thread of this.threads) {
      if (this.waiting.length === 0) return;
      if (thread.ready && !thread.job) this.assign(thread, this.waiting.shift()!);
    }
    let starting = [...this.threads].filter((t) => !t.ready).length;
    while (this.waiting.length > starting && this.threads.size < this.opts.threads) {
      this.spawn();
      starting++;
    }
  }

  private spawn() {
    const worker = new Worker(BODY, {
      workerData: { module: this.opts.module.href },
      // The thread loads TypeScript through tsx's scoped import itself; the parent's flags
      // (a global loader, a heap size) are not its business.
      execArgv: [],
      resourceLimits: { maxOldGenerationSizeMb: this.opts.heapMb },
    });
    const thread: Thread = { worker, ready: false, job: null, jobId: -1, timer: null };
    this.threads.add(thread);
    worker.on("message", (m: { ready?: true; id?: number; ok?: boolean; value?: unknown; message?: string }) => {
      if (m.ready) {
        thread.ready = true;
        this.idle(thread);
        return this.dispatch();
      }
      const job = thread.job;
      if (!job || m.id !== thread.jobId) return;
      this.finish(thread);
      if (m.ok) job.resolve(m.value);
      else job.reject(new TaskFailed(m.message ?? "the task failed"));
      this.idle(thread);
      this.dispatch();
    });
    const died = (reason: string) => {
      if (!this.threads.has(thread)) return;
      this.threads.delete(thread);
      this.finish(thread)?.reject(new TaskFailed(reason));
      // A thread that cannot even start would fail every job after it the same way.
      if (!thread.ready) for (const job of this.waiting.splice(0)) job.reject(new TaskFailed(reason));
      this.dispatch();
    };
    worker.on("error", (err) => died(err.message));
    worker.on("exit", (code) => died(`the worker thread stopped (exit code ${code})`));
  }

  private assign(thread: Thread, job: Job) {
    thread.job = job;
    thread.jobId = this.nextId++;
    thread.worker.ref();
    thread.timer = setTimeout(() => {
      void this.discard(thread, new TaskTimedOut(`the task ran longer than ${job.timeLimitMs} ms`));
      this.dispatch();
    }, job.timeLimitMs);
    thread.worker.postMessage({ id: thread.jobId, task: job.task, input: job.input });
  }

  /** Takes the job off the thread and stops its clock; answers the job. */
  private finish(thread: Thread): Job | null {
    const job = thread.job;
    if (thread.timer) clearTimeout(thread.timer);
    thread.timer = null;
    thread.job = null;
    return job;
  }

  /** An idle thread keeps no process alive, and ends once it has been idle for a while. */
  private idle(thread: Thread) {
    thread.worker.unref();
    if (!this.opts.idleMs) return;
    const id = thread.jobId;
    setTimeout(() => {
      if (this.threads.has(thread) && !thread.job && thread.jobId === id) void this.discard(thread, new TaskFailed("idle"));
    }, this.opts.idleMs).unref();
  }

  private async discard(thread: Thread, reason: Error) {
    this.threads.delete(thread);
    this.finish(thread)?.reject(reason);
    await thread.worker.terminate();
  }
}
