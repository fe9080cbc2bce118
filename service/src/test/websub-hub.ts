import { createHmac, randomBytes } from "node:crypto";
import { createServer } from "node:http";

/**
 * A small WebSub hub on a loopback port, for tests of the subscriber: it takes subscription
 * requests (answering 202), verifies intent against the callback as a hub must (a GET whose
 * challenge the callback has to echo), and publishes content signed with each subscriber's
 * secret. Told to, it denies subscriptions instead, never verifies, grants a lease of its choosing,
 * or signs with the wrong key.
 */

export interface HubRequest {
  mode: string;
  topic: string;
  callback: string;
  secret: string | null;
  leaseSeconds: number | null;
}

export interface Verification {
  mode: string;
  topic: string;
  callback: string;
  status: number;
  /** Whether the callback echoed the challenge. */
  confirmed: boolean;
}

export interface PublishOptions {
  contentType?: string;
  /** "valid" signs with the subscriber's secret, "forged" with another key, "none" not at all. */
  signature?: "valid" | "forged" | "none";
  method?: "sha1" | "sha256" | "sha384" | "sha512";
  headers?: Record<string, string>;
}

export async function startWebSubHub() {
  const requests: HubRequest[] = [];
  const verifications: Verification[] = [];
  /** Confirmed subscriptions by callback address. */
  const subscribers = new Map<string, { topic: string; secret: string | null }>();
  const pending = new Set<Promise<void>>();
  /** `deny` answers with a denial and its reason, `silent` never verifies, `leaseSeconds` is the lease granted. */
  const behaviour: { deny: string | null; silent: boolean; leaseSeconds: number | null } = { deny: null, silent: false, leaseSeconds: null };

  const verify = async (req: HubRequest) => {
    if (behaviour.silent) return;
    const url = new URL(req.callback);
    url.searchParams.set("hub.topic", req.topic);
    if (behaviour.deny !== null && req.mode === "subscribe") {
      url.searchParams.set("hub.mode", "denied");
      url.searchParams.set("hub.reason", behaviour.deny);
      const res = await fetch(url);
      await res.arrayBuffer();
      verifications.push({ mode: "denied", topic: req.topic, callback: req.callback, status: res.status, confirmed: res.ok });
      return;
    }
    const challenge = randomBytes(12).toString("hex");
    url.searchParams.set("hub.mode", req.mode);
    url.searchParams.set("hub.challenge", challenge);
    const lease = behaviour.leaseSeconds ?? req.leaseSeconds;
    if (req.mode === "subscribe" && lease !== null) url.searchParams.set("hub.lease_seconds", String(lease));
    const res = await fetch(url);
    const confirmed = res.status >= 200 && res.status < 300 && (await res.text()) === challenge;
    verifications.push({ mode: req.mode, topic: req.topic, callback: req.callback, status: res.status, confirmed });
    if (!confirmed) return;
    if (req.mode === "subscribe") subscribers.set(req.callback, { topic: req.topic, secret: req.secret });
    else subscribers.delete(req.callback);
  };

  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const form = new URLSearchParams(Buffer.concat(chunks).toString("utf8"));
      const mode = form.get("hub.mode") ?? "";
      const topic = form.get("hub.topic");
      const callback = form.get("hub.callback");
      if (req.method !== "POST" || !["subscribe", "unsubscribe"].includes(mode) || !topic || !callback || !URL.canParse(callback)) {
        res.writeHead(400).end("bad request");
        return;
      }
      const lease = form.get("hub.lease_seconds");
      const request: HubRequest = { mode, topic, callback, secret: form.get("hub.secret"), leaseSeconds: lease ? Number(lease) : null };
      requests.push(request);
      res.writeHead(202).end();
      // Verified after the answer, as hubs do.
      const run = verify(request)
        .catch(() => undefined)
        .finally(() => pending.delete(run));
      pending.add(run);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${(server.address() as { port: number }).port}`;

  return {
    origin,
    url: `${origin}/`,
    requests,
    verifications,
    subscribers,
    behaviour,
    /** Waits until every verification the hub started has ended. */
    async settled() {
      while (pending.size) await Promise.all([...pending]);
    },
    /** Sends `body` to every confirmed subscriber of `topic`; answers their statuses. */
    async publish(topic: string, body: string | Buffer, opts: PublishOptions = {}): Promise<number[]> {
      const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body);
      const statuses: number[] = [];
      for (const [callback, sub] of subscribers) {
        if (sub.topic !== topic) continue;
        statuses.push(await this.deliver(callback, bytes, sub.secret, opts));
      }
      return statuses;
    },
    /** One delivery to a callback address, signed as `opts` says. */
    async deliver(callback: string, bytes: Buffer, secret: string | null, opts: PublishOptions = {}): Promise<number> {
      const method = opts.method ?? "sha256";
      const headers: Record<string, string> = { "content-type": opts.contentType ?? "application/rss+xml", ...opts.headers };
      const signature = opts.signature ?? "valid";
      if (signature !== "none") {
        const key = signature === "valid" && secret ? secret : "not-the-subscribers-secret";
        headers["x-hub-signature"] = `${method}=${createHmac(method, key).update(bytes).digest("hex")}`;
      }
      const res = await fetch(callback, { method: "POST", headers, body: new Uint8Array(bytes) });
      await res.arrayBuffer();
      return res.status;
    },
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export type WebSubHub = Awaited<ReturnType<typeof startWebSubHub>>;
