import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { decodeHTML, escapeText } from "entities";
import type { DB } from "../db/database.js";
import type { TranslationRow } from "../db/schema.js";
import { ApiError } from "../lib/errors.js";
import { Slots } from "../lib/slots.js";
import { nowIso } from "../lib/validate.js";
import type { ReadingWorkers } from "./worker-tasks.js";
import type { JobQueue } from "../lib/job-queue.js";
import type { JoinedItem } from "./item-record.js";
import { errorText, logger } from "../lib/logger.js";

/**
 * Offline translation with Apertium. Only the language pairs installed on this machine are
 * offered; any other pair answers "not_available" and nothing pretends to translate it.
 */

/** Apertium modes by source and target primary subtag. */
const MODES: Record<string, string> = {
  "en>es": "eng-spa",
  "es>en": "spa-eng",
  "en>ca": "eng-cat",
  "ca>en": "cat-eng",
  "fr>es": "fr-es",
  "es>fr": "es-fr",
};

const LANGUAGE_NAMES = new Intl.DisplayNames(["en"], { type: "language" });
const nameOf = (tag: string) => LANGUAGE_NAMES.of(tag) ?? tag.toUpperCase();

/** Longest article text (HTML) translated; a longer one is translated up to a paragraph end and marked truncated. */
export const MAX_TRANSLATION_CHARS = 60_000;

/** Apertium runs at once; more wait their turn (a run keeps a core busy for seconds). */
const PARALLEL_RUNS = 2;
/** Translations one user may have waiting or running, so nobody can queue up hours of work. */
const TRANSLATIONS_PER_USER = 3;
/** Translations waiting or running for everyone together. */
const TRANSLATIONS_OVERALL = 24;
/** Reading the text out of an article's HTML, on a worker thread. */
const TEXT_LIMIT_MS = 10_000;
/** How often a request looks whether its translation, made on any instance, is stored. */
const POLL_MS = 50;
/** How long a request waits for its translation before giving up on an answer. */
const ANSWER_WAIT_MS = 180_000;

export const TRANSLATION_JOB = "translation";

export interface TranslationEngine {
  /** Whether a mode is installed. */
  has(mode: string): boolean;
  /** Translates an HTML document with a mode, keeping its markup. */
  run(mode: string, html: string): Promise<string>;
}

export class Apertium implements TranslationEngine {
  constructor(
    /** Apertium's data directory: the modes are in its "modes" folder. */
    private readonly dataDir = "/usr/share/apertium",
    private readonly timeoutMs = 60_000,
  ) {}

  has(mode: string) {
    return existsSync(join(this.dataDir, "modes", `${mode}.mode`));
  }

  async run(mode: string, html: string): Promise<string> {
    // Apertium's HTML mode opens its input by name; Node's stdin pipes are sockets, which cannot
    // be opened that way, so the text goes through a private temporary file.
    const dir = await mkdtemp(join(tmpdir(), "tarvine-apertium-"));
    const input = join(dir, "input.html");
    try {
      await writeFile(input, html, { mode: 0o600 });
      return await new Promise((resolve, reject) => {
        // -u drops the marks Apertium puts on words it does not know; -f html keeps the markup.
        const child = spawn("apertium", ["-d", this.dataDir, "-u", "-f", "html", mode, input], { stdio: ["ignore", "pipe", "pipe"], timeout: this.timeoutMs });
        const out: Buffer[] = [];
        const err: Buffer[] = [];
        child.stdout.on("data", (b: Buffer) => out.push(b));
        child.stderr.on("data", (b: Buffer) => err.push(b));
        child.on("error", reject);
        child.on("close", (code, signal) => {
          if (code === 0) resolve(Buffer.concat(out).toString("utf8"));
          else reject(new Error(`apertium ${mode} ${signal ? `stopped by ${signal}` : `exited with ${code}`}: ${Buffer.concat(err).toString("utf8").trim().slice(0, 300)}`));
        });
      });
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  }
}

export type Basis = "content" | "full_content";

export interface TranslationRecord {
  item_id: string;
  status: "ready" | "same_language" | "not_available" | "failed" | "not_requested";
  source_language: string | null;
  target_language: string;
  basis: Basis;
  title: string | null;
  body: string | null;
  summary: string | null;
  truncated: boolean;
  message: string | null;
}

const primary = (tag: string) => tag.split("-")[0].toLowerCase();

/** Cuts HTML that is too long at the end of the last whole paragraph or block that fits. */
function cutAtBlock(html: string, max: number): string {
  if (html.length <= max) return html;
  const head = html.slice(0, max);
  const end = Math.max(...["</p>", "</li>", "</ul>", "</ol>", "</blockquote>", "</h2>", "</h3>", "</div>"].map((t) => (head.lastIndexOf(t) + 1 ? head.lastIndexOf(t) + t.length : -1)));
  return end > 0 ? head.slice(0, end) : head;
}

/** Items the reader offers translation for: plain articles, not episodes, posts or videos. */
export function isPlainArticle(item: Pick<JoinedItem, "item_type" | "audio_url" | "platform_metadata">): boolean {
  if (item.item_type !== "article" || item.audio_url) return false;
  if (!item.platform_metadata) return true;
  const meta = JSON.parse(item.platform_metadata) as Record<string, unknown>;
  return !["youtube", "vimeo", "video", "telegram", "mastodon", "bluesky", "podcast"].some((k) => k in meta);
}

function toRecord(row: TranslationRow): TranslationRecord {
  return {
    item_id: row.item_id,
    status: row.status as TranslationRecord["status"],
    source_language: row.source_language,
    target_language: row.target,
    basis: row.basis as Basis,
    title: row.title,
    body: row.body,
    summary: row.summary,
    truncated: row.truncated === 1,
    message: row.error,
  };
}

export async function storedTranslation(db: DB, itemId: string, target: string, basis: Basis): Promise<TranslationRecord> {
  const row = await db
    .selectFrom("translations")
    .selectAll()
    .where("item_id", "=", itemId)
    .where("target", "=", primary(target))
    .where("basis", "=", basis)
    .executeTakeFirst();
  if (row) return toRecord(row);
  return { item_id: itemId, status: "not_requested", source_language: null, target_language: primary(target), basis, title: null, body: null, summary: null, truncated: false, message: null };
}

/** What a translation job carries: the document to translate and where its outcome goes. */
interface TranslationJob {
  itemId: string;
  target: string;
  basis: Basis;
  source: string;
  mode: string;
  /** The title, text and summary as one document of marked parts. */
  document: string;
  truncated: boolean;
}

type Outcome = Pick<TranslationRow, "status" | "error"> & Partial<TranslationRow>;

/** Stores a translation's outcome, replacing the one before. */
async function storeOutcome(db: DB, where: { itemId: string; target: string; basis: Basis; source: string | null }, outcome: Outcome): Promise<TranslationRecord> {
  const base = { item_id: where.itemId, target: where.target, basis: where.basis, source_language: where.source, title: null, body: null, summary: null, truncated: 0, created_at: nowIso() };
  const full: TranslationRow = { ...base, ...outcome };
  await db
    .insertInto("translations")
    .values(full)
    .onConflict((oc) => oc.columns(["item_id", "target", "basis"]).doUpdateSet({ ...full }))
    .execute();
  return toRecord(full);
}

/** What stands for a stored translation when telling whether a newer one replaced it. */
const stamp = (row: Pick<TranslationRow, "status" | "created_at"> | undefined) => (row ? `${row.status}@${row.created_at}` : "");

/**
 * Translations being made, bounded: a few Apertium runs at once per instance, a few per user and
 * a few dozen overall waiting here, and a request for a translation already being made (same
 * item, text and language) waits for that one instead of starting another. The run itself is a
 * job any instance may take; the request waits for its outcome in the store.
 */
export class Translator {
  private readonly making = new Map<string, { owner: string; done: Promise<TranslationRecord> }>();
  private readonly runs = new Slots(PARALLEL_RUNS);
  private readonly engine: TranslationEngine;
  /** Requests waiting here for a translation this instance is making, woken once it is stored. */
  private readonly waiting = new Map<string, Set<() => void>>();

  constructor(private readonly deps: { db: DB; engine: TranslationEngine; workers: ReadingWorkers; jobs: JobQueue }) {
    const { engine } = deps;
    this.engine = { has: (mode) => engine.has(mode), run: (mode, html) => this.runs.use(() => engine.run(mode, html)) };
  }

  async useQueue() {
    const { jobs, db } = this.deps;
    await jobs.work<TranslationJob>(TRANSLATION_JOB, (job) => this.make(job), {
      concurrency: PARALLEL_RUNS,
      // On a shared queue another instance translates for one that died.
      retryLimit: jobs.shared ? 2 : 0,
      retryDelaySeconds: 1,
      expireInSeconds: 120,
      oneWaitingPerKey: true,
      onGiveUp: async (job) => {
        await storeOutcome(db, job, { status: "failed", error: "Translation failed" });
        this.wake(keyOf(job.itemId, job.target, job.basis));
      },
    });
  }

  /**
   * Translates an item's title, text (the full content when that is the basis) and summary into
   * the target language and keeps the result. A translation that is ready is answered from the
   * store; one that failed is tried again.
   */
  async translate(userId: string, item: JoinedItem, text: { body: string | null; basis: Basis }, targetTag: string): Promise<TranslationRecord> {
    if (!isPlainArticle(item)) throw new ApiError(400, "NOT_AN_ARTICLE", "Only articles can be translated");
    const key = keyOf(item.id, primary(targetTag), text.basis);
    const joined = this.making.get(key);
    if (joined) return joined.done;
    const existing = await storedTranslation(this.deps.db, item.id, targetTag, text.basis);
    if (existing.status === "ready") return existing;
    // Asked twice at once: the second request waits for the first one's translation.
    const started = this.making.get(key);
    if (started) return started.done;
    if (this.startedBy(userId) >= TRANSLATIONS_PER_USER || this.making.size >= TRANSLATIONS_OVERALL) {
      throw new ApiError(429, "TOO_MANY_TRANSLATIONS", "Translating too fast. Try again shortly.");
    }
    const done = this.request(item, text, targetTag).finally(() => this.making.delete(key));
    this.making.set(key, { owner: userId, done });
    return done;
  }

  /** Translations in the making that a user's requests started. */
  startedBy(userId: string): number {
    let n = 0;
    for (const m of this.making.values()) if (m.owner === userId) n++;
    return n;
  }

  /** Answers at once what needs no translating; otherwise queues the run and waits for its outcome. */
  private async request(item: JoinedItem, text: { body: string | null; basis: Basis }, targetTag: string): Promise<TranslationRecord> {
    const prepared = await prepareTranslation({ ...this.deps, engine: this.engine }, item, text, targetTag);
    if ("answer" in prepared) return prepared.answer;
    const { job } = prepared;
    const key = keyOf(job.itemId, job.target, job.basis);
    const before = stamp(await this.row(job));
    await this.deps.jobs.send(TRANSLATION_JOB, job, { key });
    const deadline = Date.now() + ANSWER_WAIT_MS;
    for (;;) {
      const row = await this.row(job);
      if (row && stamp(row) !== before) return toRecord(row);
      if (Date.now() > deadline) throw new ApiError(503, "TRANSLATION_BUSY", "Translating is taking too long. Try again shortly.");
      await new Promise<void>((resolve) => {
        const wake = () => {
          clearTimeout(timer);
          this.waiting.get(key)?.delete(wake);
          resolve();
        };
        const timer = setTimeout(wake, POLL_MS);
        if (!this.waiting.has(key)) this.waiting.set(key, new Set());
        this.waiting.get(key)!.add(wake);
      });
    }
  }

  private row(job: Pick<TranslationJob, "itemId" | "target" | "basis">) {
    return this.deps.db.selectFrom("translations").selectAll().where("item_id", "=", job.itemId).where("target", "=", job.target).where("basis", "=", job.basis).executeTakeFirst();
  }

  private wake(key: string) {
    for (const wake of this.waiting.get(key) ?? []) wake();
  }

  /** The job: runs Apertium once over the document and stores the translation or the failure. */
  private async make(job: TranslationJob) {
    await runTranslation(this.deps.db, this.engine, job);
    this.wake(keyOf(job.itemId, job.target, job.basis));
  }
}

const keyOf = (itemId: string, target: string, basis: Basis) => `${itemId}\n${target}\n${basis}`;

/**
 * Decides what a translation request needs: an outcome stored at once (unknown or same language,
 * no installed pair), a refusal (no text), or a run of the engine, as a job.
 */
async function prepareTranslation(
  { db, engine, workers }: { db: DB; engine: TranslationEngine; workers: ReadingWorkers },
  item: JoinedItem,
  text: { body: string | null; basis: Basis },
  targetTag: string,
): Promise<{ answer: TranslationRecord } | { job: TranslationJob }> {
  const target = primary(targetTag);
  const source = item.language ? primary(item.language) : null;
  const answer = async (outcome: Outcome) => ({ answer: await storeOutcome(db, { itemId: item.id, target, basis: text.basis, source }, outcome) });

  if (!source) return answer({ status: "not_available", error: "The article's language is not known" });
  if (source === target) return answer({ status: "same_language", error: null });
  const mode = MODES[`${source}>${target}`];
  if (!mode || !engine.has(mode)) {
    return answer({ status: "not_available", error: `Offline translation from ${nameOf(source)} to ${nameOf(target)} is not available` });
  }

  const body = text.body ?? (item.summary ? `<p>${escapeText(item.summary)}</p>` : null);
  let plain = "";
  try {
    plain = body ? await workers.run("htmlText", body, { timeLimitMs: TEXT_LIMIT_MS }) : "";
  } catch (err) {
    logger.error(`translation of ${item.id} failed: ${errorText(err)}`);
    return answer({ status: "failed", error: "Translation failed" });
  }
  if (!body || !plain.trim()) throw new ApiError(422, "NOTHING_TO_TRANSLATE", "This article has no translatable text");
  const cut = cutAtBlock(body, MAX_TRANSLATION_CHARS);
  const part = (id: string, html: string) => `<tarvine-part id="${id}">${html}</tarvine-part>`;
  // One Apertium run for all three parts: starting its pipeline costs more than translating.
  const document = [
    part("title", escapeText(item.title)),
    part("body", cut),
    item.ai_summary ? part("summary", escapeText(item.ai_summary)) : "",
  ].join("\n");
  return { job: { itemId: item.id, target, basis: text.basis, source, mode, document, truncated: cut.length < body.length } };
}

/** Translates a prepared document and stores the outcome. */
async function runTranslation(db: DB, engine: TranslationEngine, job: TranslationJob): Promise<TranslationRecord> {
  const store = (outcome: Outcome) => storeOutcome(db, job, outcome);
  try {
    const out = await engine.run(job.mode, job.document);
    const read = (id: string) => new RegExp(`<tarvine-part id="${id}">([\\s\\S]*?)</tarvine-part>`).exec(out)?.[1] ?? null;
    const title = read("title");
    const translated = read("body");
    if (title === null || translated === null) throw new Error("apertium output lost its parts");
    const summary = read("summary");
    return store({
      status: "ready",
      title: decodeHTML(title).trim(),
      body: translated.trim(),
      summary: summary === null ? null : decodeHTML(summary).trim(),
      truncated: job.truncated ? 1 : 0,
      error: null,
    });
  } catch (err) {
    logger.error(`translation of ${job.itemId} failed: ${errorText(err)}`);
    return store({ status: "failed", error: "Translation failed" });
  }
}
