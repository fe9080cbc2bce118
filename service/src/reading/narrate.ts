import { createWriteStream, mkdirSync } from "node:fs";
import { open, rename, rm, stat } from "node:fs/promises";
import { once } from "node:events";
import { join } from "node:path";
import { sql } from "kysely";
import type { DB } from "../db/database.js";
import type { EventHub } from "../events/hub.js";
import { ApiError } from "../lib/errors.js";
import { newId, nowIso } from "../lib/validate.js";
import { GrowingAudio } from "./growing-audio.js";
import type { JoinedItem } from "./item-record.js";
import { NoVoice, type Speaker } from "./speech.js";
import { isPlainArticle, storedTranslation } from "./translate.js";
import { errorText, logger } from "../lib/logger.js";
import type { ReadingWorkers } from "./worker-tasks.js";
import type { JobContext, JobQueue } from "../lib/job-queue.js";

/**
 * Spoken versions of articles, one per item, language basis (the original or a translation) and
 * surface (the feed's text or the full content), made offline as Ogg Opus and kept in the data
 * directory.
 *
 * A narration is made as a background job, by whichever instance takes it, and is playable long
 * before it is finished: the encoder's output is written to the shared directory as it comes and
 * handed out as a growing stream as soon as its first seconds exist (status "ready", `complete`
 * false, no duration yet); once the whole text is spoken the file gets its final name and the
 * record its duration and byte ranges. Whoever asked for it hears of each step on the alert stream
 * (`tts_ready` when it becomes playable and again when complete, `tts_failed`).
 */

/** Longest text read aloud; a longer article is narrated up to here and marked truncated. */
export const MAX_NARRATION_CHARS = 20_000;

/** Encoded bytes that make a stream worth starting: the Ogg headers and about two seconds of speech. */
const FIRST_AUDIO_BYTES = 8 * 1024;
/** How long a request waits for the first audio before answering "pending". */
const ANSWER_WAIT_MS = 5000;
/** Once audio flows, a short text is usually finished a moment later: worth waiting for its duration. */
const FINISH_GRACE_MS = 500;
/** Narrations made at once on an instance; more wait their turn (the encoder keeps a core busy). */
const PARALLEL_JOBS = 2;
/** How often a narration made elsewhere is looked at while someone waits for it. */
const POLL_MS = 50;
/** Narrations one user may have in the making at once, so nobody can queue up hours of work. */
const JOBS_PER_USER = 3;
/** Narrations in the making for everyone together. */
const JOBS_OVERALL = 24;
/** Reading the text out of an article's HTML, on a worker thread. */
const TEXT_LIMIT_MS = 10_000;

export type Surface = "content" | "full_content";

export interface NarrationRecord {
  item_id: string;
  status: "ready" | "pending" | "failed" | "not_requested";
  url: string | null;
  duration_seconds: number | null;
  surface: Surface;
  target_language: string | null;
  truncated: boolean;
  /** False while a ready narration is still being made: it plays as a stream and cannot be sought yet. */
  complete: boolean;
  message: string | null;
}

/** What a narration job carries: everything needed to make it on any instance. */
interface NarrationJob {
  itemId: string;
  target: string;
  surface: Surface;
  /** The file its row names; a row that names another file was asked again since. */
  file: string;
  /** The language spoken and named in the alert events: the translation's, else the article's. */
  language: string;
  text: string;
}

/** A narration this instance is making. */
interface Making {
  file: string;
  audio: GrowingAudio;
  abort: AbortController;
  done: Promise<void>;
}

export const NARRATION_JOB = "narration";

const primary = (tag: string) => tag.split("-")[0].toLowerCase();
const keyOf = (itemId: string, target: string, surface: Surface) => `${itemId}\n${target}\n${surface}`;
const playable = (audio: GrowingAudio) => audio.state === "complete" || (audio.state === "growing" && audio.length >= FIRST_AUDIO_BYTES);
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms).unref?.());
const INTERRUPTED = "Audio narration was interrupted";

export class Narrator {
  /** Narrations being made here, by key. */
  private readonly making = new Map<string, Making>();
  /** Files of narrations sent to the queue of this process and not ended yet. */
  private readonly expected = new Set<string>();
  private closed = false;

  constructor(private readonly deps: { db: DB; hub: EventHub; speaker: Speaker; workers: ReadingWorkers; jobs: JobQueue; dataDir: string; origin: string }) {}

  /** Takes narration jobs; on the queue of one process, ends the narrations a stopped one left. */
  async useQueue() {
    const { jobs, db } = this.deps;
    if (!jobs.shared) await db.updateTable("narrations").set({ status: "failed", error: INTERRUPTED }).where("status", "=", "pending").execute();
    await jobs.work<NarrationJob>(NARRATION_JOB, (data, ctx) => this.make(data, ctx), {
      concurrency: PARALLEL_JOBS,
      // On a shared queue another instance makes the narration of one that died; in one process
      // nothing outlives a failure.
      retryLimit: jobs.shared ? 2 : 0,
      retryDelaySeconds: 1,
      // Renewed while the narration is made: a dead instance's narration moves on within a minute.
      expireInSeconds: 60,
      oneWaitingPerKey: true,
      onGiveUp: (data) => this.fail(data, "Audio narration failed"),
    });
  }

  private dir() {
    return join(this.deps.dataDir, "narrations");
  }

  private partOf(file: string) {
    return join(this.dir(), `${file}.part`);
  }

  /** The audio of a narration being made here, for the file route to stream. */
  live(file: string): GrowingAudio | null {
    for (const m of this.making.values()) if (m.file === file) return m.audio;
    return null;
  }

  /**
   * A narration still being made, as a stream that follows it as it grows: from this instance's
   * memory, or from the shared directory when another instance makes it. Null once it is finished.
   */
  async growing(file: string): Promise<ReadableStream<Uint8Array> | null> {
    const live = this.live(file);
    if (live) return live.state === "growing" ? live.stream() : null;
    if ((await this.statusOfFile(file)) !== "pending") return null;
    const handle = await open(this.partOf(file), "r").catch(() => null);
    if (!handle) return null;
    let position = 0;
    let finished = false;
    const chunk = Buffer.alloc(64 * 1024);
    return new ReadableStream<Uint8Array>({
      pull: async (controller) => {
        try {
          for (;;) {
            const { bytesRead } = await handle.read(chunk, 0, chunk.length, position);
            if (bytesRead > 0) {
              position += bytesRead;
              controller.enqueue(new Uint8Array(chunk.subarray(0, bytesRead)));
              return;
            }
            // Everything is written before the row says so: one more read reaches the end.
            if (finished) {
              await handle.close();
              return controller.close();
            }
            const status = await this.statusOfFile(file);
            if (status === "ready") finished = true;
            else if (status !== "pending") throw new Error("narration failed");
            else await sleep(POLL_MS * 2);
          }
        } catch (err) {
          await handle.close().catch(() => {});
          controller.error(err);
        }
      },
      cancel: () => handle.close(),
    });
  }

  private async statusOfFile(file: string): Promise<string | undefined> {
    return (await this.deps.db.selectFrom("narrations").select("status").where("file", "=", file).executeTakeFirst())?.status;
  }

  /** Encoded bytes written so far of a narration being made, wherever it is made. */
  private async writtenBytes(file: string): Promise<number> {
    return (await stat(this.partOf(file)).catch(() => null))?.size ?? 0;
  }

  async stored(itemId: string, target: string | null, surface: Surface): Promise<NarrationRecord> {
    const t = target ? primary(target) : "";
    const row = await this.row(itemId, t, surface);
    const base = { item_id: itemId, surface, target_language: t || null, url: null, duration_seconds: null, truncated: false, complete: false, message: null };
    if (!row) return { ...base, status: "not_requested" };
    const truncated = row.truncated === 1;
    const url = `${this.deps.origin}/narrations/${row.file}`;
    if (row.status === "ready") return { ...base, status: "ready", url, duration_seconds: row.duration_seconds, truncated, complete: true };
    if (row.status === "failed") return { ...base, status: "failed", truncated, message: row.error ?? "Audio narration failed" };
    const making = this.making.get(keyOf(itemId, t, surface));
    if (making?.file === row.file) return playable(making.audio) ? { ...base, status: "ready", url, truncated } : { ...base, status: "pending", truncated };
    // Pending in the store but made by no one: the process that was making it has ended. A shared
    // queue gives it to another instance instead.
    if (!this.deps.jobs.shared && !this.expected.has(row.file)) return { ...base, status: "failed", truncated, message: INTERRUPTED };
    if ((await this.writtenBytes(row.file)) >= FIRST_AUDIO_BYTES) return { ...base, status: "ready", url, truncated };
    return { ...base, status: "pending", truncated };
  }

  private row(itemId: string, target: string, surface: Surface) {
    return this.deps.db.selectFrom("narrations").selectAll().where("item_id", "=", itemId).where("target", "=", target).where("surface", "=", surface).executeTakeFirst();
  }

  /**
   * Reads an article aloud: its original text (feed text or full content, by the surface), or,
   * with a target language, the stored translation of that surface. A narration made or being
   * made is answered as it stands; a failed one is tried again.
   */
  async narrate(userId: string, item: JoinedItem, text: { body: string | null; surface: Surface }, target: string | null): Promise<NarrationRecord> {
    if (!isPlainArticle(item)) throw new ApiError(400, "NOT_NARRATABLE", "Video and social articles don't support narration");
    const t = target ? primary(target) : "";
    const existing = await this.stored(item.id, t, text.surface);
    if (existing.status === "ready" || existing.status === "pending") await this.listen(item.id, t, text.surface, userId);
    if (existing.status === "ready" && existing.complete) return existing;
    if (existing.url || existing.status === "pending") return this.answerWhenPlayable(item.id, t, text.surface);

    let title = item.title;
    let body = text.body ?? item.summary ?? "";
    let language = item.language ? primary(item.language) : "en";
    if (t) {
      const translation = await storedTranslation(this.deps.db, item.id, t, text.surface);
      if (translation.status !== "ready") throw new ApiError(409, "NOT_TRANSLATED", "Translate the article before listening");
      title = translation.title ?? title;
      body = translation.body ?? "";
      language = t;
    }
    const spoken = (await this.readableText(body)).trim();
    if (!spoken) throw new ApiError(422, "NOTHING_TO_NARRATE", "This article has no narratable content");
    if (!(await this.deps.speaker.hasVoice(language))) throw new ApiError(422, "NO_VOICE", `No voice for ${language} is installed`);
    if (this.closed) throw new ApiError(503, "SHUTTING_DOWN", "The service is stopping");
    const full = `${title}.\n\n${spoken}`;
    const cut = full.length > MAX_NARRATION_CHARS ? full.slice(0, full.lastIndexOf(" ", MAX_NARRATION_CHARS)) : full;

    const stale = existing.status === "failed" ? ((await this.row(item.id, t, text.surface))?.file ?? null) : null;
    if (!(await this.withinLimits(userId))) throw new ApiError(429, "TOO_MANY_NARRATIONS", "Generating audio too fast. Try again shortly.");
    // Asked twice at once (on any instance): the second request joins the first instead of making it again.
    const file = await this.claim(item.id, t, text.surface, cut.length < full.length, userId, stale);
    if (!file) {
      await this.listen(item.id, t, text.surface, userId);
      return this.answerWhenPlayable(item.id, t, text.surface);
    }
    if (!this.deps.jobs.shared) this.expected.add(file);
    const job: NarrationJob = { itemId: item.id, target: t, surface: text.surface, file, language, text: cut };
    try {
      await this.deps.jobs.send(NARRATION_JOB, job, { key: keyOf(item.id, t, text.surface) });
    } catch (err) {
      this.expected.delete(file);
      await this.fail(job, "Audio narration failed");
      throw err;
    }
    return this.answerWhenPlayable(item.id, t, text.surface);
  }

  /** Narrations being made for this reader and for everyone, against their limits. */
  private async withinLimits(userId: string): Promise<boolean> {
    const pending = await this.deps.db
      .selectFrom("narrations")
      .select((eb) => [eb.fn.countAll<number>().as("all"), eb.fn.sum<number>(sql`case when requested_by = ${userId} then 1 else 0 end`).as("mine")])
      .where("status", "=", "pending")
      .executeTakeFirstOrThrow();
    return Number(pending.all) < JOBS_OVERALL && Number(pending.mine ?? 0) < JOBS_PER_USER;
  }

  /**
   * Records a new narration as pending under a new file name, unless one is pending already
   * (another request, here or on another instance, was first). Answers the file, or null.
   */
  private async claim(itemId: string, target: string, surface: Surface, truncated: boolean, userId: string, stale: string | null): Promise<string | null> {
    // An unguessable name: the player fetches the file without credentials.
    const file = `${newId()}.opus`;
    const fresh = { file, status: "pending", error: null, duration_seconds: null, truncated: truncated ? 1 : 0, created_at: nowIso(), requested_by: userId, listeners: userId };
    const row = await this.deps.db
      .insertInto("narrations")
      .values({ item_id: itemId, target, surface, ...fresh })
      .onConflict((oc) =>
        oc
          .columns(["item_id", "target", "surface"])
          .doUpdateSet(fresh)
          .where((eb) => eb.or([eb("narrations.status", "<>", "pending"), ...(stale ? [eb("narrations.file", "=", stale)] : [])])),
      )
      .returning("file")
      .executeTakeFirst();
    return row?.file ?? null;
  }

  /** Adds a reader to those told when the narration being made is playable, finished or failed. */
  private async listen(itemId: string, target: string, surface: Surface, userId: string) {
    await this.deps.db
      .updateTable("narrations")
      .set({ listeners: sql`coalesce(listeners, '') || ${`,${userId}`}` })
      .where("item_id", "=", itemId)
      .where("target", "=", target)
      .where("surface", "=", surface)
      .where("status", "=", "pending")
      .execute();
  }

  private async readableText(html: string): Promise<string> {
    try {
      return await this.deps.workers.run("htmlText", html, { timeLimitMs: TEXT_LIMIT_MS });
    } catch (err) {
      logger.error(`reading an article's text for narration failed: ${errorText(err)}`);
      throw new ApiError(502, "NARRATION_FAILED", "Audio narration failed");
    }
  }

  /**
   * Waits a little for the first audio (or the end) of the narration being made, wherever it is
   * made, then answers its state.
   */
  private async answerWhenPlayable(itemId: string, target: string, surface: Surface): Promise<NarrationRecord> {
    const key = keyOf(itemId, target, surface);
    const started = Date.now();
    const left = () => ANSWER_WAIT_MS - (Date.now() - started);
    for (;;) {
      const here = this.making.get(key);
      if (here) {
        while (here.audio.state === "growing" && !playable(here.audio) && left() > 0) await Promise.race([here.audio.changed(), sleep(left())]);
        if (here.audio.state === "growing" && playable(here.audio)) await Promise.race([here.done, sleep(FINISH_GRACE_MS)]);
        if (here.audio.state === "failed") await here.done;
        break;
      }
      const now = await this.stored(itemId, target, surface);
      if (now.status !== "pending" && (now.complete || now.status !== "ready")) break;
      if (now.status === "ready") {
        // Audio flows from another instance: a short text is finished a moment later.
        const grace = Date.now() + FINISH_GRACE_MS;
        while (Date.now() < grace && (await this.row(itemId, target, surface))?.status === "pending") await sleep(POLL_MS);
        break;
      }
      if (left() <= 0) break;
      await sleep(Math.min(POLL_MS, left()));
    }
    const answer = await this.stored(itemId, target, surface);
    if (answer.status === "failed") throw new ApiError(502, "NARRATION_FAILED", "Audio narration failed");
    return answer;
  }

  /** Stops every narration being made here and waits for them to wind down. */
  async close() {
    this.closed = true;
    for (const m of this.making.values()) m.abort.abort();
    await Promise.all([...this.making.values()].map((m) => m.done));
  }

  /** The job: speaks the text, writing the audio where every instance reads it as it grows. */
  private async make(job: NarrationJob, ctx: JobContext): Promise<void> {
    const key = keyOf(job.itemId, job.target, job.surface);
    try {
      const row = await this.row(job.itemId, job.target, job.surface);
      // Asked again since (or ended by a failure report): this job's narration is no one's any more.
      if (row?.file !== job.file || row.status !== "pending") return;
      const making: Making = { file: job.file, audio: new GrowingAudio(), abort: new AbortController(), done: Promise.resolve() };
      const stop = () => making.abort.abort();
      ctx.signal.addEventListener("abort", stop);
      this.making.set(key, making);
      making.done = this.speak(job, making, ctx).finally(() => {
        ctx.signal.removeEventListener("abort", stop);
        if (this.making.get(key) === making) this.making.delete(key);
      });
      await making.done;
    } finally {
      this.expected.delete(job.file);
    }
  }

  private async speak(job: NarrationJob, making: Making, ctx: JobContext) {
    const { db } = this.deps;
    mkdirSync(this.dir(), { recursive: true, mode: 0o700 });
    const part = this.partOf(job.file);
    // Written as it comes under a temporary name, then renamed: the finished name is always whole.
    // A takeover starts the file again.
    const out = createWriteStream(part, { mode: 0o600 });
    let announced = false;
    try {
      if (this.closed) throw new Error("the service is stopping");
      const seconds = await this.deps.speaker.speak(
        job.text,
        job.language,
        (bytes) => {
          making.audio.append(bytes);
          out.write(bytes);
          if (!announced && playable(making.audio)) {
            announced = true;
            void this.tell(job, "tts_ready");
          }
        },
        making.abort.signal,
      );
      out.end();
      await once(out, "finish");
      await rename(part, join(this.dir(), job.file));
      await db.updateTable("narrations").set({ status: "ready", duration_seconds: seconds }).where("item_id", "=", job.itemId).where("file", "=", job.file).execute();
      making.audio.end("complete");
      await this.tell(job, "tts_ready");
    } catch (err) {
      out.destroy();
      if (ctx.signal.aborted && this.deps.jobs.shared) {
        // This instance stops: the job goes back to the queue and another instance makes it.
        making.audio.end("failed");
        throw err;
      }
      if (!this.closed && !ctx.signal.aborted) logger.error(`narration ${job.file} failed: ${errorText(err)}`);
      await this.fail(job, err instanceof NoVoice ? `No voice for ${job.language} is installed` : "Audio narration failed");
      making.audio.end("failed");
    }
  }

  /** Ends a narration that is still pending as failed, with the reason its reader sees. */
  private async fail(job: NarrationJob, reason: string) {
    await rm(this.partOf(job.file), { force: true });
    const ended = await this.deps.db
      .updateTable("narrations")
      .set({ status: "failed", error: reason })
      .where("item_id", "=", job.itemId)
      .where("target", "=", job.target)
      .where("surface", "=", job.surface)
      .where("file", "=", job.file)
      .where("status", "=", "pending")
      .executeTakeFirst()
      .catch((err) => {
        logger.error(`recording the failure of narration ${job.file} failed: ${errorText(err)}`);
        return null;
      });
    if (ended && Number(ended.numUpdatedRows) > 0) await this.tell(job, "tts_failed");
  }

  /** Tells the readers waiting for a narration, on whichever instance holds their stream. */
  private async tell(job: NarrationJob, name: "tts_ready" | "tts_failed") {
    const row = await this.deps.db.selectFrom("narrations").select("listeners").where("file", "=", job.file).executeTakeFirst().catch(() => undefined);
    const listeners = new Set((row?.listeners ?? "").split(",").filter(Boolean));
    for (const userId of listeners) this.deps.hub.publish(userId, name, { article_id: job.itemId, language: job.language });
  }
}
