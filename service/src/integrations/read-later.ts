import { z } from "zod";
import type { DB } from "../db/database.js";
import type { FeedFetcher } from "../feeds/fetcher.js";
import { ApiError, notFound } from "../lib/errors.js";
import { CredentialBox, integrationOwner } from "./credentials.js";

/** The read-later services, their names and the fields each one's link needs. */
export const SERVICES = {
  readwise: { name: "Readwise", config: z.object({ access_token: z.string().trim().min(1).max(500) }).strict() },
  instapaper: {
    name: "Instapaper",
    config: z.object({ username: z.string().trim().min(1).max(320), password: z.string().max(500).optional() }).strict(),
  },
  raindrop: { name: "Raindrop", config: z.object({ test_token: z.string().trim().min(1).max(500) }).strict() },
  cubox: { name: "Cubox", config: z.object({ api_url: z.string().trim().url().max(2048) }).strict() },
} as const;
export type ServiceId = keyof typeof SERVICES;

export const isService = (s: string): s is ServiceId => Object.hasOwn(SERVICES, s);

/** How each service is told who is saving: the credential the user linked it with. */
function authorization(service: ServiceId, config: Record<string, string | undefined>): string {
  switch (service) {
    case "readwise":
      return `Token ${config.access_token}`;
    case "instapaper":
      return `Basic ${Buffer.from(`${config.username}:${config.password ?? ""}`).toString("base64")}`;
    case "raindrop":
      return `Bearer ${config.test_token}`;
    case "cubox":
      // A Cubox link is itself the credential: its path carries the user's token.
      return `Link ${config.api_url}`;
  }
}

/**
 * Sends items to the user's linked read-later services. The reference service runs without the
 * internet, so every service is reached at one configured base address, `<base>/<service id>` — a
 * loopback stand-in that answers as the services do (a refused credential is 401).
 */
export class ReadLater {
  constructor(
    private readonly db: DB,
    private readonly fetcher: FeedFetcher,
    private readonly box: CredentialBox,
    private readonly base: string,
  ) {}

  /** The services the user has linked, by name; never their credentials. */
  async links(userId: string) {
    const rows = await this.db.selectFrom("integrations").select(["service", "needs_reconnect", "created_at"]).where("user_id", "=", userId).orderBy("service").execute();
    return rows.map((r) => ({ service: r.service, needs_reconnect: r.needs_reconnect === 1, created_at: r.created_at }));
  }

  /** Forgets a linked service; answers whether it was linked. */
  async unlink(userId: string, service: string): Promise<boolean> {
    const res = await this.db.deleteFrom("integrations").where("user_id", "=", userId).where("service", "=", service).executeTakeFirst();
    return Number(res.numDeletedRows) > 0;
  }

  async link(userId: string, service: ServiceId, config: unknown, now: string) {
    const sealed = this.box.seal(integrationOwner(userId, service), config);
    await this.db
      .insertInto("integrations")
      .values({ user_id: userId, service, config: sealed, needs_reconnect: 0, created_at: now })
      .onConflict((oc) => oc.columns(["user_id", "service"]).doUpdateSet({ config: sealed, needs_reconnect: 0 }))
      .execute();
  }

  /** Seals configs stored in plain text by earlier versions, so no credential stays readable at rest. */
  async sealPlainConfigs() {
    const rows = await this.db.selectFrom("integrations").select(["user_id", "service", "config"]).where("config", "not like", "v1:%").execute();
    for (const r of rows) {
      let config: unknown = null;
      try {
        config = JSON.parse(r.config);
      } catch {
        // Unreadable: sealed as null, which asks the user to link the service again.
      }
      const sealed = this.box.seal(integrationOwner(r.user_id, r.service), config);
      await this.db.updateTable("integrations").set({ config: sealed }).where("user_id", "=", r.user_id).where("service", "=", r.service).execute();
    }
  }

  async send(userId: string, itemId: string, service: string | undefined): Promise<{ message: string }> {
    if (!service || !isService(service)) throw new ApiError(400, "BAD_REQUEST", "Unknown read-later service");
    const { name } = SERVICES[service];
    const link = await this.db.selectFrom("integrations").selectAll().where("user_id", "=", userId).where("service", "=", service).executeTakeFirst();
    if (!link) throw new ApiError(400, "NOT_LINKED", `Link ${name} first`);
    const item = await this.db
      .selectFrom("user_items")
      .innerJoin("items", "items.id", "user_items.item_id")
      .select(["items.title", "items.canonical_url"])
      .where("user_items.user_id", "=", userId)
      .where("user_items.item_id", "=", itemId)
      .executeTakeFirst();
    if (!item) throw notFound("Item");
    if (!item.canonical_url) throw new ApiError(422, "NO_ARTICLE_LINK", "This article has no link to save");
    const relink = new ApiError(409, "NEEDS_RECONNECT", `Relink ${name} to send articles to it`);
    if (link.needs_reconnect === 1) throw relink;

    const parsed = SERVICES[service].config.safeParse(this.box.open(integrationOwner(userId, service), link.config));
    if (!parsed.success) {
      // Credentials that no longer open (another key, a damaged row) cannot be used: ask for them again.
      await this.markNeedsReconnect(userId, service);
      throw relink;
    }
    let status: number;
    try {
      status = await this.fetcher.post(`${this.base}/${service}`, JSON.stringify({ url: item.canonical_url, title: item.title }), {
        "content-type": "application/json",
        authorization: authorization(service, parsed.data as Record<string, string | undefined>),
      });
    } catch (err) {
      throw new ApiError(502, "READ_LATER_FAILED", `${name} could not be reached`, (err as Error).message);
    }
    if (status === 401 || status === 403) {
      await this.markNeedsReconnect(userId, service);
      throw relink;
    }
    if (status < 200 || status >= 300) throw new ApiError(502, "READ_LATER_FAILED", `${name} did not save the article`, `${name} answered ${status}`);
    return { message: `Sent to ${name}` };
  }

  private async markNeedsReconnect(userId: string, service: ServiceId) {
    await this.db.updateTable("integrations").set({ needs_reconnect: 1 }).where("user_id", "=", userId).where("service", "=", service).execute();
  }
}
