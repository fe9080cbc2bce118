import { randomBytes } from "node:crypto";
import type { DB } from "../../db/database.js";
import type { FeedRow, ItemRow, WebsubSubscriptionRow } from "../../db/schema.js";
import { systemClock, type Clock } from "../../lib/clock.js";
import { errorText, logger } from "../../lib/logger.js";
import type { SealedBox } from "../../lib/sealed-box.js";
import { findFeed } from "../library.js";
import { headerHubLinks } from "./link-header.js";
import { signatureMatches } from "./signature.js";
import {
  claimDue,
  findByCallback,
  isFollowed,
  lapseLeases,
  leaseRuns,
  pollSoon,
  removeSubscription,
  updateSubscription,
} from "./store.js";

/** Where hubs call this service back: `<callback origin>/websub/<callback id>`. */
export const CALLBACK_PATH = "/websub";

/** The largest content a hub may push: as much as a fetch of the feed may bring. */
export const PUSH_MAX_BYTES = 5 * 1024 * 1024;

/** The lease asked of hubs; they may grant another. */
const LEASE_SECONDS = 10 * 24 * 60 * 60;
/** A subscription is renewed after this share of its lease, leaving time for a hub that is slow or down. */
const RENEW_AT = 0.8;
/** How long an instance holds a claimed subscription while it talks to the hub. */
const CLAIM_HOLD_MS = 5 * 60_000;
/** How long a request waits for the hub's verification (or follows a failed one) before it is made again. */
const RETRY_MS = 60 * 60_000;
/** A hub that denied the subscription is asked again after this. */
const DENIED_RETRY_MS = 24 * 60 * 60_000;
/** The longest lease taken from a hub: past it the subscription is renewed all the same. */
const MAX_LEASE_SECONDS = 365 * 24 * 60 * 60;
/** Reasons and challenges longer than this are not a hub's. */
const MAX_PARAM = 1000;

/** How requests reach a hub: a form POST under the fetcher's address rules. */
export interface HubPoster {
  post(address: string, body: string, headers: Record<string, string>): Promise<number>;
}

/** Where pushed content is read and stored, the same way as a fetched document (the refresher). */
export interface PushIntake {
  takePushed(feed: FeedRow, doc: { bytes: Buffer; contentType: string; link: string | null }): Promise<ItemRow[]>;
}

export interface WebSubOptions {
  /** The origin hubs reach this service at; null leaves every feed to polling. */
  callbackOrigin: string | null;
  clock?: Clock;
}

/** What a pushed delivery came to. */
export type PushOutcome = "stored" | "dropped" | "unknown";

/**
 * The subscriber side of WebSub. Feeds whose fetch announced a hub are subscribed to there with a
 * callback address of their own and a random secret; the hub verifies the intent, then pushes the
 * feed's new content signed with that secret, which is stored as a fetched document would be.
 * Leases are renewed before they end, a feed no reader follows any more is unsubscribed, and a
 * lease that lapsed hands the feed back to ordinary polling. All of it is kept in the database, so
 * any instance may answer the hub and each request to a hub is made by one instance.
 */
export class WebSubSubscriber {
  private readonly clock: Clock;
  private timer: NodeJS.Timeout | null = null;
  private ticking: Promise<void> | null = null;

  constructor(
    private readonly db: DB,
    private readonly hubs: HubPoster,
    private readonly secrets: SealedBox,
    private readonly intake: PushIntake,
    private readonly opts: WebSubOptions,
  ) {
    this.clock = opts.clock ?? systemClock;
  }

  get enabled(): boolean {
    return this.opts.callbackOrigin !== null;
  }

  /** Makes the due requests to hubs every minute. */
  start() {
    if (!this.enabled || this.timer) return;
    this.timer = setInterval(() => void this.tick(), 60_000);
    this.timer.unref();
  }

  async stop() {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    await this.ticking;
  }

  /**
   * One round: leases that ran out are ended (their feeds polled again at once), then the due
   * subscriptions are claimed and their requests made: subscribing, renewing, unsubscribing.
   */
  tick(): Promise<void> {
    this.ticking ??= this.round().finally(() => (this.ticking = null));
    return this.ticking;
  }

  private async round() {
    if (!this.enabled) return;
    try {
      const now = this.clock.now();
      const lapsed = await lapseLeases(this.db, this.iso(now));
      await pollSoon(this.db, lapsed, this.iso(now));
      for (const row of await claimDue(this.db, now, CLAIM_HOLD_MS)) {
        await this.act(row).catch((e) => logger.error(`websub request to ${row.hub} failed: ${errorText(e)}`));
      }
    } catch (e) {
      logger.error(`websub round failed: ${errorText(e)}`);
    }
  }

  /** Whether the feed's updates are pushed now, so that polling it can wait. */
  pushed(feedId: string): Promise<boolean> {
    return this.enabled ? leaseRuns(this.db, feedId, this.iso(this.clock.now())) : Promise.resolve(false);
  }

  private async act(row: WebsubSubscriptionRow) {
    if (!(await isFollowed(this.db, row.feed_id))) {
      if (row.state === "active" || row.state === "subscribing") await this.unsubscribe(row);
      // Nobody reads it and the hub holds nothing of ours (or never confirmed the end): forget it.
      else await removeSubscription(this.db, row);
      return;
    }
    await this.subscribe(row);
  }

  private async subscribe(row: WebsubSubscriptionRow) {
    const now = this.clock.now();
    const secret = (row.secret && this.openSecret(row)) || randomBytes(32).toString("base64url");
    // Pending before the request is sent: a hub may verify before it answers.
    await updateSubscription(this.db, row, {
      state: "subscribing",
      secret: this.secrets.seal(owner(row), secret),
      next_action_at: this.iso(now + RETRY_MS),
      claimed_until: null,
      updated_at: this.iso(now),
    });
    const failure = await this.request(row, { "hub.mode": "subscribe", "hub.lease_seconds": String(LEASE_SECONDS), "hub.secret": secret });
    if (failure) {
      logger.warn(`websub subscription to ${row.topic} at ${row.hub} failed: ${failure}`);
      // A renewal that failed leaves the running lease to run out; it is tried again meanwhile.
      await updateSubscription(this.db, row, { state: row.lease_ends_at ? "active" : "idle", reason: failure }, ["subscribing"]);
    }
  }

  private async unsubscribe(row: WebsubSubscriptionRow) {
    const now = this.clock.now();
    await updateSubscription(this.db, row, { state: "unsubscribing", next_action_at: this.iso(now + RETRY_MS), claimed_until: null, updated_at: this.iso(now) });
    const failure = await this.request(row, { "hub.mode": "unsubscribe" });
    // The hub's lease ends by itself; what it pushes meanwhile is refused.
    if (failure) await removeSubscription(this.db, row);
  }

  /** One form POST to the hub; answers why it failed, or null when the hub accepted it. */
  private async request(row: WebsubSubscriptionRow, params: Record<string, string>): Promise<string | null> {
    const form = new URLSearchParams({ "hub.callback": this.callbackUrl(row.callback_id), "hub.topic": row.topic, ...params });
    try {
      const status = await this.hubs.post(row.hub, form.toString(), {
        "content-type": "application/x-www-form-urlencoded",
        "user-agent": "TarvineService/0.1 (+websub)",
      });
      return status >= 200 && status < 300 ? null : `the hub answered ${status}`;
    } catch (e) {
      return errorText(e);
    }
  }

  /**
   * The hub's verification of intent (a GET on the callback address). Answers the challenge to
   * echo, "" for a denial taken note of, or null to refuse: only a request this service made, for
   * the same topic, still waiting for its answer, is confirmed.
   */
  async verify(callbackId: string, query: Record<string, string | undefined>): Promise<string | null> {
    const row = await findByCallback(this.db, callbackId);
    const mode = query["hub.mode"];
    if (!row || query["hub.topic"] !== row.topic) return null;
    const now = this.clock.now();
    if (mode === "denied") {
      const reason = (query["hub.reason"] ?? "").slice(0, MAX_PARAM) || "The hub denied the subscription";
      const noted = await updateSubscription(
        this.db,
        row,
        { state: "denied", reason, lease_ends_at: null, next_action_at: this.iso(now + DENIED_RETRY_MS), updated_at: this.iso(now) },
        ["subscribing", "active"],
      );
      if (noted) logger.warn(`websub hub ${row.hub} denied ${row.topic}: ${reason}`);
      return noted ? "" : null;
    }
    const challenge = query["hub.challenge"];
    if (!challenge || challenge.length > MAX_PARAM) return null;
    if (mode === "subscribe" && row.state === "subscribing") {
      const granted = Number(query["hub.lease_seconds"]);
      const leaseMs = Math.min(Number.isInteger(granted) && granted > 0 ? granted : LEASE_SECONDS, MAX_LEASE_SECONDS) * 1000;
      const confirmed = await updateSubscription(
        this.db,
        row,
        {
          state: "active",
          lease_ends_at: this.iso(now + leaseMs),
          next_action_at: this.iso(now + Math.floor(leaseMs * RENEW_AT)),
          reason: null,
          updated_at: this.iso(now),
        },
        ["subscribing"],
      );
      return confirmed ? challenge : null;
    }
    if (mode === "unsubscribe" && row.state === "unsubscribing") {
      await removeSubscription(this.db, row);
      return challenge;
    }
    return null;
  }

  /** Whether a callback address is one of ours (before its body is read). */
  async knows(callbackId: string): Promise<boolean> {
    return (await findByCallback(this.db, callbackId)) !== undefined;
  }

  /**
   * Content the hub pushed. Stored like a fetched document when its signature is the HMAC of the
   * body under this subscription's secret; otherwise dropped (the hub is still answered 2xx, so a
   * forger learns nothing) and logged.
   */
  async receive(callbackId: string, body: Buffer, headers: { contentType: string; signature: string | null; link: string | null }): Promise<PushOutcome> {
    const row = await findByCallback(this.db, callbackId);
    if (!row) return "unknown";
    const drop = (why: string): PushOutcome => {
      logger.warn(`websub content for ${row.topic} dropped: ${why}`);
      return "dropped";
    };
    if (row.state !== "active" && row.state !== "subscribing") return drop(`no subscription is held (${row.state})`);
    const secret = row.secret ? this.openSecret(row) : null;
    if (!secret) return drop("no secret to check it with");
    if (!signatureMatches(secret, headers.signature, body)) return drop(headers.signature ? "the signature does not match" : "it is not signed");
    const self = headerHubLinks(headers.link, row.topic).self;
    if (self && self !== row.topic) return drop(`it is for another topic (${self})`);
    const feed = (await findFeed(this.db, row.feed_id)) as FeedRow | undefined;
    if (!feed) return drop("its feed is gone");
    try {
      await this.intake.takePushed(feed, { bytes: body, contentType: headers.contentType, link: headers.link });
    } catch (e) {
      // Sent again it would fail again; the daily poll brings whatever it held.
      return drop(`it could not be read: ${errorText(e)}`);
    }
    return "stored";
  }

  private openSecret(row: WebsubSubscriptionRow): string | null {
    const secret = this.secrets.open(owner(row), row.secret ?? "");
    return typeof secret === "string" ? secret : null;
  }

  private callbackUrl(callbackId: string) {
    return `${this.opts.callbackOrigin}${CALLBACK_PATH}/${callbackId}`;
  }

  private iso(ms: number) {
    return new Date(ms).toISOString();
  }
}

/** A sealed secret is bound to its callback address: copied onto another row, it does not open. */
const owner = (row: Pick<WebsubSubscriptionRow, "callback_id">) => `websub/${row.callback_id}`;
