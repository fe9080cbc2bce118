import { z } from "zod";
import type { DB } from "../db/database.js";
import { ApiError, notFound } from "../lib/errors.js";

/** The read-later services and the fields each one's link needs. */
export const SERVICES = {
  readwise: z.object({ access_token: z.string().trim().min(1).max(500) }).strict(),
  instapaper: z.object({ username: z.string().trim().min(1).max(320), password: z.string().max(500).optional() }).strict(),
  raindrop: z.object({ test_token: z.string().trim().min(1).max(500) }).strict(),
  cubox: z.object({ api_url: z.string().trim().url().max(2048) }).strict(),
} as const;
type ServiceId = keyof typeof SERVICES;

export const isService = (s: string): s is ServiceId => Object.hasOwn(SERVICES, s);

/**
 * Sending an item to a linked service. The reference service runs without internet and holds no
 * agreements with these services, so it answers that the service cannot be reached rather than
 * pretending to have saved anything.
 */
export async function readLater(db: DB, userId: string, itemId: string, service: string | undefined) {
  if (!service || !isService(service)) throw new ApiError(400, "BAD_REQUEST", "Unknown read-later service");
  const link = await db.selectFrom("integrations").select("service").where("user_id", "=", userId).where("service", "=", service).executeTakeFirst();
  if (!link) throw new ApiError(400, "NOT_LINKED", `Link ${service} first`);
  const item = await db.selectFrom("user_items").select("item_id").where("user_id", "=", userId).where("item_id", "=", itemId).executeTakeFirst();
  if (!item) throw notFound("Item");
  throw new ApiError(503, "SERVICE_UNAVAILABLE", "Service unavailable", `${service} cannot be reached from this server`);
}
