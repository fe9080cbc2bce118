import { mkdirSync } from "node:fs";
import { rename, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { DB } from "../db/database.js";
import type { EventHub } from "../events/hub.js";
import { ApiError } from "../lib/errors.js";
import { newId, nowIso } from "../lib/validate.js";
import { GrowingAudio } from "./growing-audio.js";
import type { JoinedItem } from "./item-record.js";
import { NoVoice, type Speaker } from "./speech.js";
import { isPlainArticle, storedTranslation } from "./translate.js";
import { errorText, logger } from "../lib/logger.js";
import type { Workers } from "../workers/pool.js";

/**
 * Spoken versions of articles, one per item, language basis (the original or a translation) and
 * surface (the feed's text or the full content), made offline as Ogg Opus and kept in the data
 * directory.
 *
 * A narration is made in the background and is playable long before it is finished: the encoder's
 * output is handed out as a growing stream as soon as its first seconds exist (status "ready",
 * `complete` false, no duration yet), and once the whole text is spoken the file is written and the
 * record gets its duration and byte ranges. The requester hears of each step on the alert stream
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
/** Narrations made at once; more wait their turn (the encoder keeps a core busy). */
const PARALLEL_JOBS = 2;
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

interface Job {
  key: string;
  file: string;
  itemId: string;
  /** The language named in the alert events: the translation's, else the article's. */
  language: string;
  audio: GrowingAudio;
  /** The user whose request started it. */
  owner: string;
  /** Users who asked for it while it was being made, told on the alert stream when it is ready. */
  listeners: Set<string>;
  abort: AbortController;
  /** The row saying it is pending, written before it starts. */
  recorded: Promise<unknown>;
  done: Promise<void>;
}

const primary = (tag: string) => tag.split("-")[0].toLowerCase();
const keyOf = (itemId: string, target: string, surface: Surface) => `${itemId}\n${target}\n${surface}`;
const playable = (audio: GrowingAudio) => audio.state === "complete" || (audio.state === "growing" && audio.length >= FIRST_AUDIO_BYTES);
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms).unref?.());

export class Narrator {
  private readonly jobs = new Map<string, Job>();
  private running = 0;
  /** Jobs that hold one of the running places. */
  private readonly holding = new Set<Job>();
  private readonly waiting: (() => void)[] = [];
  private closed = false;

  constructor(private readonly deps: { db: DB; hub: EventHub; speaker: Speaker; workers: Workers; dataDir: string; origin: string }) {}

  /** The audio of a narration still being made, for the file route to stream. */
  live(file: string): GrowingAudio | null {
    for (const job of this.jobs.values()) if (job.file === file) return job.audio;
    return null;
  }

  async stored(itemId: string, target: string | null, surface: Surface): Promise<NarrationRecord> {
    const t = target ? primary(target) : "";
    const row = await this.deps.db.selectFrom("narrations").selectAll().where("item_id", "=", itemId).where("target", "=", t).where("surface", "=", surface).executeTakeFirst();
    const base = { item_id: itemId, surface, target_language: t || null, url: null, duration_seconds: null, truncated: false, complete: false, message: null };
    if (!row) return { ...base, status: "not_requested" };
    const truncated = row.truncated === 1;
    const url = `${this.deps.origin}/narrations/${row.file}`;
    if (row.status === "ready") return { ...base, status: "ready", url, duration_seconds: row.duration_seconds, truncated, complete: true };
    if (row.status === "failed") return { ...base, status: "failed", truncated, message: row.error ?? "Audio narration failed" };
    const job = this.jobs.get(keyOf(itemId, t, surface));
    // Pending in the store but made by no one here: the process that was making it has ended.
    if (!job || job.file !== row.file) return { ...base, status: "failed", truncated, message: "Audio narration was interrupted" };
    if (playable(job.audio)) return { ...base, status: "ready", url, truncated };
    return { ...base, status: "pending", truncated };
  }

  /**
   * Reads an article aloud: its original text (feed text or full content, by the surface), or,
   * with a target language, the stored translation of that surface. A narration made or being
   * made is answered as it stands; a failed one is tried again.
   */
  async narrate(userId: string, item: JoinedItem, text: { body: string | null; surface: Surface }, target: string | null): Promise<NarrationRecord> {
    if (!isPlainArticle(item)) throw new ApiError(400, "NOT_NARRATABLE", "Video and social articles don't support narration");
    const t = target ? primary(target) : "";
    const key = keyOf(item.id, t, text.surface);
    const existing = await this.stored(item.id, t, text.surface);
    const making = this.jobs.get(key);
    if (existing.status === "ready" || existing.status === "pending") making?.listeners.add(userId);
    if (existing.status === "ready") return existing;
    if (existing.status === "pending" && making) return this.answerWhenPlayable(making, item.id, t, text.surface);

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

    // Asked twice at once: the second request joins the first instead of making it again.
    const running = this.jobs.get(key);
    running?.listeners.add(userId);
    if (!running && (this.jobs.size >= JOBS_OVERALL || [...this.jobs.values()].filter((j) => j.owner === userId).length >= JOBS_PER_USER)) {
      throw new ApiError(429, "TOO_MANY_NARRATIONS", "Generating audio too fast. Try again shortly.");
    }
    const job = running ?? this.start({ key, itemId: item.id, target: t, surface: text.surface, language, text: cut, truncated: cut.length < full.length, userId });
    return this.answerWhenPlayable(job, item.id, t, text.surface);
  }

  private async readableText(html: string): Promise<string> {
    try {
      return await this.deps.workers.run("htmlText", html, { timeLimitMs: TEXT_LIMIT_MS });
    } catch (err) {
      logger.error(`reading an article's text for narration failed: ${errorText(err)}`);
      throw new ApiError(502, "NARRATION_FAILED", "Audio narration failed");
    }
  }

  /** Waits a little for the first audio (or the end) of a narration being made, then answers its state. */
  private async answerWhenPlayable(job: Job, itemId: string, target: string, surface: Surface): Promise<NarrationRecord> {
    await job.recorded;
    const started = Date.now();
    while (job.audio.state === "growing" && !playable(job.audio) && Date.now() - started < ANSWER_WAIT_MS) {
      await Promise.race([job.audio.changed(), sleep(ANSWER_WAIT_MS - (Date.now() - started))]);
    }
    if (job.audio.state === "growing" && playable(job.audio)) await Promise.race([job.done, sleep(FINISH_GRACE_MS)]);
    if (job.audio.state === "failed") await job.done;
    const answer = await this.stored(itemId, target, surface);
    if (answer.status === "failed") throw new ApiError(502, "NARRATION_FAILED", "Audio narration failed");
    return answer;
  }

  /** Stops every narration being made and waits for them to wind down. */
  async close() {
    this.closed = true;
    for (const job of this.jobs.values()) job.abort.abort();
    for (const wake of this.waiting.splice(0)) wake();
    await Promise.all([...this.jobs.values()].map((j) => j.done));
  }

  /** Registers a new narration at once (so a concurrent request finds it), records it and starts it. */
  private start(o: { key: string; itemId: string; target: string; surface: Surface; language: string; text: string; truncated: boolean; userId: string }): Job {
    // An unguessable name: the player fetches the file without credentials.
    const file = `${newId()}.opus`;
    const row = { item_id: o.itemId, target: o.target, surface: o.surface, file, status: "pending", error: null, duration_seconds: null, truncated: o.truncated ? 1 : 0, created_at: nowIso() };
    const job: Job = {
      key: o.key,
      file,
      itemId: o.itemId,
      language: o.language,
      audio: new GrowingAudio(),
      owner: o.userId,
      listeners: new Set([o.userId]),
      abort: new AbortController(),
      recorded: this.deps.db
        .insertInto("narrations")
        .values(row)
        .onConflict((oc) => oc.columns(["item_id", "target", "surface"]).doUpdateSet({ file, status: "pending", error: null, duration_seconds: null, truncated: row.truncated, created_at: row.created_at }))
        .execute(),
      done: Promise.resolve(),
    };
    this.jobs.set(o.key, job);
    job.done = this.run(job, o.text).finally(() => {
      if (this.jobs.get(o.key) === job) this.jobs.delete(o.key);
    });
    return job;
  }

  private async run(job: Job, text: string) {
    const language = job.language;
    const { db } = this.deps;
    let announced = false;
    try {
      await job.recorded;
      await this.slot(job);
      if (this.closed) throw new Error("the service is stopping");
      const seconds = await this.deps.speaker.speak(
        text,
        language,
        (bytes) => {
          job.audio.append(bytes);
          if (!announced && playable(job.audio)) {
            announced = true;
            this.tell(job, "tts_ready");
          }
        },
        job.abort.signal,
      );
      const dir = join(this.deps.dataDir, "narrations");
      mkdirSync(dir, { recursive: true, mode: 0o700 });
      // Written whole under a temporary name, then renamed: a reader never sees half a file.
      const part = join(dir, `${job.file}.part`);
      await writeFile(part, job.audio.bytes(), { mode: 0o600 });
      await rename(part, join(dir, job.file));
      await db.updateTable("narrations").set({ status: "ready", duration_seconds: seconds }).where("item_id", "=", job.itemId).where("file", "=", job.file).execute();
      job.audio.end("complete");
      this.tell(job, "tts_ready");
    } catch (err) {
      const reason = err instanceof NoVoice ? `No voice for ${language} is installed` : "Audio narration failed";
      if (!this.closed) logger.error(`narration ${job.file} failed: ${errorText(err)}`);
      await rm(join(this.deps.dataDir, "narrations", `${job.file}.part`), { force: true });
      await db
        .updateTable("narrations")
        .set({ status: "failed", error: reason })
        .where("item_id", "=", job.itemId)
        .where("file", "=", job.file)
        .execute()
        .catch(() => {});
      job.audio.end("failed");
      this.tell(job, "tts_failed");
    } finally {
      if (this.holding.delete(job)) this.release();
    }
  }

  private tell(job: Job, name: "tts_ready" | "tts_failed") {
    for (const userId of job.listeners) this.deps.hub.publish(userId, name, { article_id: job.itemId, language: job.language });
  }

  private async slot(job: Job) {
    while (this.running >= PARALLEL_JOBS && !this.closed) await new Promise<void>((resolve) => this.waiting.push(resolve));
    this.running++;
    this.holding.add(job);
  }

  private release() {
    this.running--;
    this.waiting.shift()?.();
  }
}
