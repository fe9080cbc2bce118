import type { Context } from "hono";
import { z } from "zod";
import { v7 as uuidv7 } from "uuid";
import { ApiError } from "./errors.js";

/** Reads the JSON body; a missing or malformed body is a 400, never an exception that escapes. */
export async function jsonBody<T extends z.ZodTypeAny>(c: Context, schema: T): Promise<z.infer<T>> {
  const text = await c.req.text();
  let data: unknown = {};
  if (text.trim() !== "") {
    try {
      data = JSON.parse(text);
    } catch {
      throw new ApiError(400, "INVALID_JSON", "Malformed JSON body");
    }
  }
  return schema.parse(data);
}

/** Query values as the pages send them: repeated keys become arrays. */
export function queryOf<T extends z.ZodTypeAny>(c: Context, schema: T): z.infer<T> {
  const url = new URL(c.req.url);
  const out: Record<string, string | string[]> = {};
  for (const key of new Set(url.searchParams.keys())) {
    const all = url.searchParams.getAll(key);
    out[key] = all.length > 1 ? all : all[0];
  }
  return schema.parse(out);
}

/** A list given either as repeated keys, as one comma-separated value, or (in bodies) as an array. */
export const idList = z
  .union([z.string(), z.array(z.string())])
  .transform((v) => (Array.isArray(v) ? v : v.split(",")).map((s) => s.trim()).filter(Boolean))
  .pipe(z.array(z.string().max(200)).max(1000));

/** Booleans in queries arrive as text. */
export const queryBool = z
  .union([z.boolean(), z.enum(["true", "false", "1", "0"])])
  .transform((v) => v === true || v === "true" || v === "1");

export const limitParam = (def: number, max: number) =>
  z.coerce.number().int().min(1).max(max).default(def);
export const offsetParam = z.coerce.number().int().min(0).max(1_000_000).default(0);

export const nullableId = z.string().min(1).max(200).nullable();

export const nowIso = () => new Date().toISOString();
export const newId = () => crypto.randomUUID();
/**
 * An id that sorts after the ids made before it (a version 7 UUID: the time first, then random
 * bits). Rows written in bulk (items, and the feeds and subscriptions they come with) take these, so
 * an index on such an id grows at its end: a random id changes a random page of every such index
 * per row, and with large pages those pages are most of what a bulk write puts in the log.
 */
export const orderedId = () => uuidv7();
export const bool = (n: number | null | undefined) => n === 1;
