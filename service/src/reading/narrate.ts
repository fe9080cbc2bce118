import { spawn } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { DB } from "../db/database.js";
import { htmlToText } from "../feeds/text.js";
import { ApiError } from "../lib/errors.js";
import { newId, nowIso } from "../lib/validate.js";
import type { JoinedItem } from "./items.js";
import { isPlainArticle, storedTranslation } from "./translate.js";

/**
 * Spoken versions of articles, made offline with eSpeak NG and kept as WAV files in the data
 * directory, one per item, language basis (the original or a translation) and surface (the
 * feed's text or the full content).
 */

/** Longest text read aloud; a longer article is narrated up to here and marked truncated. */
export const MAX_NARRATION_CHARS = 20_000;

export type Surface = "content" | "full_content";

export interface NarrationRecord {
  item_id: string;
  status: "ready" | "not_requested";
  url: string | null;
  duration_seconds: number | null;
  surface: Surface;
  target_language: string | null;
  truncated: boolean;
}

export interface Speaker {
  /** Writes a WAV file of the text in the language; throws NoVoice when there is no voice for it. */
  speak(text: string, language: string, wavPath: string): Promise<void>;
}

export class NoVoice extends Error {}

export class EspeakNg implements Speaker {
  async speak(text: string, language: string, wavPath: string) {
    // Text goes through a private file: eSpeak reads it whole, with no limit on a command line.
    const dir = await mkdtemp(join(tmpdir(), "tarvine-narration-"));
    const input = join(dir, "text.txt");
    try {
      await writeFile(input, text, { mode: 0o600 });
      await new Promise<void>((resolve, reject) => {
        const child = spawn("espeak-ng", ["-v", language, "-w", wavPath, "-f", input], { stdio: ["ignore", "ignore", "pipe"], timeout: 120_000 });
        const err: Buffer[] = [];
        child.stderr.on("data", (b: Buffer) => err.push(b));
        child.on("error", reject);
        child.on("close", (code) => {
          const message = Buffer.concat(err).toString("utf8");
          if (code === 0) resolve();
          else if (/voice does not exist/i.test(message)) reject(new NoVoice(language));
          else reject(new Error(`espeak-ng exited with ${code}: ${message.trim().slice(0, 300)}`));
        });
      });
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  }
}

/** Seconds of a PCM WAV file, from its header: data bytes over bytes per second. */
function wavSeconds(path: string): number {
  const b = readFileSync(path);
  const byteRate = b.readUInt32LE(28);
  let offset = 12;
  while (offset + 8 <= b.length) {
    const id = b.toString("ascii", offset, offset + 4);
    const size = b.readUInt32LE(offset + 4);
    if (id === "data") return Math.round(Math.min(size, b.length - offset - 8) / byteRate);
    offset += 8 + size;
  }
  return 0;
}

const primary = (tag: string) => tag.split("-")[0].toLowerCase();

export async function storedNarration(db: DB, origin: string, itemId: string, target: string | null, surface: Surface): Promise<NarrationRecord> {
  const row = await db
    .selectFrom("narrations")
    .selectAll()
    .where("item_id", "=", itemId)
    .where("target", "=", target ? primary(target) : "")
    .where("surface", "=", surface)
    .executeTakeFirst();
  if (!row) return { item_id: itemId, status: "not_requested", url: null, duration_seconds: null, surface, target_language: target ? primary(target) : null, truncated: false };
  return {
    item_id: itemId,
    status: "ready",
    url: `${origin}/narrations/${row.file}`,
    duration_seconds: row.duration_seconds,
    surface,
    target_language: row.target || null,
    truncated: row.truncated === 1,
  };
}

export function narrationDir(dataDir: string) {
  return join(dataDir, "narrations");
}

/**
 * Reads an article aloud: its original text (feed text or full content, by the surface), or, with
 * a target language, the stored translation of that surface. A narration once made is answered
 * from the store.
 */
export async function narrateItem(
  deps: { db: DB; speaker: Speaker; dataDir: string; origin: string },
  item: JoinedItem,
  text: { body: string | null; surface: Surface },
  target: string | null,
): Promise<NarrationRecord> {
  const { db } = deps;
  if (!isPlainArticle(item)) throw new ApiError(400, "NOT_NARRATABLE", "Video and social articles don't support narration");
  const existing = await storedNarration(db, deps.origin, item.id, target, text.surface);
  if (existing.status === "ready") return existing;

  let title = item.title;
  let body = text.body ?? item.summary ?? "";
  let language = item.language ? primary(item.language) : "en";
  if (target) {
    const translation = await storedTranslation(db, item.id, target, text.surface);
    if (translation.status !== "ready") throw new ApiError(409, "NOT_TRANSLATED", "Translate the article before listening");
    title = translation.title ?? title;
    body = translation.body ?? "";
    language = primary(target);
  }
  const spoken = htmlToText(body).trim();
  if (!spoken) throw new ApiError(422, "NOTHING_TO_NARRATE", "This article has no narratable content");
  const full = `${title}.\n\n${spoken}`;
  const cut = full.length > MAX_NARRATION_CHARS ? full.slice(0, full.lastIndexOf(" ", MAX_NARRATION_CHARS)) : full;

  const dir = narrationDir(deps.dataDir);
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  // An unguessable name: the player fetches the file without credentials.
  const file = `${newId()}.wav`;
  try {
    await deps.speaker.speak(cut, language, join(dir, file));
  } catch (err) {
    await rm(join(dir, file), { force: true });
    if (err instanceof NoVoice) throw new ApiError(422, "NO_VOICE", `No voice for ${language} is installed`);
    throw err;
  }
  const row = {
    item_id: item.id,
    target: target ? primary(target) : "",
    surface: text.surface,
    file,
    duration_seconds: wavSeconds(join(dir, file)),
    truncated: cut.length < full.length ? 1 : 0,
    created_at: nowIso(),
  };
  await db
    .insertInto("narrations")
    .values(row)
    .onConflict((oc) => oc.columns(["item_id", "target", "surface"]).doUpdateSet({ file: row.file, duration_seconds: row.duration_seconds, truncated: row.truncated, created_at: row.created_at }))
    .execute();
  return storedNarration(db, deps.origin, item.id, target, text.surface);
}
