import { sql } from "kysely";
import pg from "pg";
import type { DB } from "../db/database.js";
import { errorText, logger } from "../lib/logger.js";
import type { AlertEvent, AlertRelay, EventHub } from "./hub.js";

const CHANNEL = "tarvine_alerts";

export interface RelayTimings {
  /** How long a stored event is kept for instances catching up after a lost connection. */
  keepMs: number;
  /** The wait before listening again after the connection was lost. */
  reconnectMs: number;
}

const DEFAULT_TIMINGS: RelayTimings = { keepMs: 3600_000, reconnectMs: 500 };

/**
 * Alerts between instances sharing a PostgreSQL database. An event is stored with the reader's
 * next sequence number and announced with NOTIFY carrying only its id and its reader; every
 * instance LISTENs on a connection of its own and reads the record when a reader of the
 * announcement has a stream open there.
 *
 * Order per reader: the sequence is taken by an upsert on the reader's row, whose lock is held
 * until the event commits, so a reader's events commit (and are announced) in sequence order even
 * when two instances raise them at once; one instance raises a reader's events one after another.
 * The receiving side reads a reader's events one batch after another, everything past the last
 * sequence it delivered, so it delivers each once and in order, and after a lost connection it
 * catches up from there.
 */
export class PostgresAlertRelay implements AlertRelay {
  private listener: pg.Client | null = null;
  private closed = false;
  private reconnect: NodeJS.Timeout | null = null;
  private readonly prune: NodeJS.Timeout;
  /** The last sequence delivered here, per reader with a stream open on this instance. */
  private readonly delivered = new Map<string, number>();
  private readonly reading = new Map<string, Promise<void>>();
  private readonly sending = new Map<string, Promise<void>>();
  /** When the connection was lost, for readers who had no event delivered here before that. */
  private lostAt: string | null = null;

  private constructor(
    private readonly db: DB,
    private readonly url: string,
    private readonly hub: EventHub,
    private readonly timings: RelayTimings,
  ) {
    this.prune = setInterval(() => void this.forgetOld(), Math.min(timings.keepMs, 600_000));
    this.prune.unref();
  }

  /** Starts listening; resolves once announcements are received. */
  static async start(db: DB, url: string, hub: EventHub, timings: Partial<RelayTimings> = {}): Promise<PostgresAlertRelay> {
    const relay = new PostgresAlertRelay(db, url, hub, { ...DEFAULT_TIMINGS, ...timings });
    try {
      await relay.listen();
    } catch (err) {
      await relay.close();
      throw err;
    }
    return relay;
  }

  send(userId: string, event: AlertEvent) {
    const next = (this.sending.get(userId) ?? Promise.resolve())
      .then(() => this.store(userId, event))
      .catch((err) => logger.error(`alert ${event.name} for a reader was not stored: ${errorText(err)}`));
    this.sending.set(userId, next);
    void next.finally(() => {
      if (this.sending.get(userId) === next) this.sending.delete(userId);
    });
  }

  async close() {
    this.closed = true;
    clearInterval(this.prune);
    if (this.reconnect) clearTimeout(this.reconnect);
    // What was raised before closing still reaches the other instances.
    await Promise.all([...this.sending.values()]);
    const listener = this.listener;
    this.listener = null;
    await listener?.end().catch(() => {});
    await Promise.all([...this.reading.values()]);
  }

  private async store(userId: string, event: AlertEvent) {
    await sql`with s as (
        insert into alert_sequences (user_id, seq) values (${userId}, 1)
        on conflict (user_id) do update set seq = alert_sequences.seq + 1
        returning seq
      ), e as (
        insert into alert_events (user_id, seq, name, payload, created_at)
        select ${userId}, s.seq, ${event.name}, ${JSON.stringify(event.payload ?? null)}, ${new Date().toISOString()} from s
        returning id
      )
      select pg_notify(${CHANNEL}, e.id || ' ' || ${userId}) from e`.execute(this.db);
  }

  private async listen() {
    const client = new pg.Client({ connectionString: this.url });
    client.on("notification", (msg) => {
      const [id, userId] = (msg.payload ?? "").split(" ");
      if (id && userId) this.readFor(userId, { id: Number(id) });
    });
    client.on("error", (err) => this.lost(client, err));
    client.on("end", () => this.lost(client, null));
    try {
      await client.connect();
      await client.query(`listen ${CHANNEL}`);
    } catch (err) {
      client.removeAllListeners("end");
      await client.end().catch(() => {});
      throw err;
    }
    if (this.closed) {
      await client.end().catch(() => {});
      return;
    }
    this.listener = client;
    // Whatever was raised while nobody here listened.
    const since = this.lostAt;
    this.lostAt = null;
    if (since) for (const userId of this.hub.listeningUsers()) this.readFor(userId, { since });
  }

  private lost(client: pg.Client, err: Error | null) {
    if (this.listener !== client) return;
    this.listener = null;
    this.lostAt ??= new Date().toISOString();
    client.removeAllListeners("end");
    void client.end().catch(() => {});
    if (this.closed) return;
    logger.warn(`alert announcements lost${err ? ` (${err.message})` : ""}; listening again`);
    this.listenLater();
  }

  private listenLater() {
    this.reconnect = setTimeout(() => {
      this.reconnect = null;
      this.listen().catch((err) => {
        if (this.closed) return;
        logger.warn(`cannot listen for alerts yet: ${errorText(err)}`);
        this.listenLater();
      });
    }, this.timings.reconnectMs);
    this.reconnect.unref();
  }

  /** Reads and delivers the reader's new events after whatever reading of theirs is under way. */
  private readFor(userId: string, from: { id: number } | { since: string }) {
    const next = (this.reading.get(userId) ?? Promise.resolve())
      .then(() => this.deliverNew(userId, from))
      .catch((err) => logger.error(`alerts for a reader were not read: ${errorText(err)}`));
    this.reading.set(userId, next);
    void next.finally(() => {
      if (this.reading.get(userId) === next) this.reading.delete(userId);
    });
  }

  /**
   * Everything of the reader's past the last sequence delivered here; for a reader with nothing
   * delivered yet, the announced event, or after a lost connection what was raised since then.
   */
  private async deliverNew(userId: string, from: { id: number } | { since: string }) {
    if (this.hub.connections(userId) === 0) {
      // Nobody to tell here: a stream opened later starts from what is raised after it.
      this.delivered.delete(userId);
      return;
    }
    const last = this.delivered.get(userId);
    let query = this.db.selectFrom("alert_events").select(["seq", "name", "payload"]).where("user_id", "=", userId).orderBy("seq");
    if (last !== undefined) query = query.where("seq", ">", last);
    else if ("id" in from) query = query.where("id", "=", from.id);
    else query = query.where("created_at", ">=", from.since);
    for (const row of await query.execute()) {
      this.delivered.set(userId, row.seq);
      this.hub.deliver(userId, { name: row.name, payload: JSON.parse(row.payload) });
    }
  }

  private async forgetOld() {
    const before = new Date(Date.now() - this.timings.keepMs).toISOString();
    await this.db
      .deleteFrom("alert_events")
      .where("created_at", "<", before)
      .execute()
      .catch((err) => logger.warn(`old alerts were not removed: ${errorText(err)}`));
  }
}
