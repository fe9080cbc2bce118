import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pg from "pg";
import { inject } from "vitest";
import type { DatabaseTarget } from "../db/database.js";
import type { Settings } from "../env.js";
import { createService, type Service, type ServiceOptions } from "../service.js";
import { confirmIdentity } from "../auth/identity-check.js";

export interface TestService extends Service {
  logs: string[];
  dispose(): Promise<void>;
  /** Drops the database and removes the data directory; `dispose` does it after closing. */
  removeData(): Promise<void>;
  /** Calls the app in process, with JSON in and the bearer token attached when given. */
  call(method: string, path: string, opts?: { token?: string; body?: unknown; headers?: Record<string, string> }): Promise<Response>;
  json<T = any>(method: string, path: string, opts?: { token?: string; body?: unknown; headers?: Record<string, string> }): Promise<{ status: number; body: T; res: Response }>;
}

let databases = 0;

/**
 * A fresh, empty database for one test service: a SQLite file in its data directory, or, in the
 * PostgreSQL pass (whose global setup provides the server), a database of its own on that server.
 */
export async function freshDatabase(dataDir: string): Promise<{ target: DatabaseTarget; drop(): Promise<void> }> {
  const adminUrl = inject("postgresAdminUrl");
  if (!adminUrl) return { target: { kind: "sqlite", path: join(dataDir, "service.sqlite") }, drop: async () => {} };
  const name = `tarvine_test_${process.pid}_${++databases}`;
  const admin = async (statement: string) => {
    const client = new pg.Client(adminUrl);
    await client.connect();
    try {
      await client.query(statement);
    } finally {
      await client.end();
    }
  };
  await admin(`create database ${name}`);
  const url = new URL(adminUrl);
  url.pathname = `/${name}`;
  // A closed pool's last sessions may still be on their way out; wait for them rather than force
  // them, which would hand their clients an error.
  const drop = async () => {
    for (let attempt = 0; ; attempt++) {
      try {
        return await admin(`drop database if exists ${name}`);
      } catch (err) {
        if ((err as { code?: string }).code !== "55006" || attempt >= 50) throw err;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  };
  return { target: { kind: "postgres", url: url.toString() }, drop };
}

/**
 * A service on a fresh temporary database (SQLite, or PostgreSQL in that pass), with the scheduler
 * and demo seeding off.
 */
export async function startTestService(overrides: Partial<Settings> = {}, opts: Pick<ServiceOptions, "translator" | "speaker" | "clock"> = {}): Promise<TestService> {
  const dir = mkdtempSync(join(tmpdir(), "tarvine-service-test-"));
  const database = await freshDatabase(dir);
  const logs: string[] = [];
  const svc = await createService({
    settings: {
      dataDir: dir,
      // The key files, apart from the data as in a real installation, but inside the test's own directory.
      configDir: join(dir, "config"),
      database: database.target,
      refreshMinutes: 0,
      seedDemo: false,
      // Tests drive the schedules with their own clocks: jobs run in the process unless a test shares a queue.
      jobQueue: { kind: "local" },
      rateLimit: { enabled: true, window: 60, max: 10000, signInMax: 10000 },
      ...overrides,
    },
    log: (l) => logs.push(l),
    ...opts,
  });
  return testService(svc, logs, async () => {
    await database.drop();
    rmSync(dir, { recursive: true, force: true });
  });
}

/**
 * Stops a test service and starts it again on the same data, settings and keys, as a restarted
 * process would; the old one must not be used any more.
 */
export async function restartTestService(old: TestService, opts: Pick<ServiceOptions, "translator" | "speaker" | "clock"> = {}): Promise<TestService> {
  await old.close();
  const logs: string[] = [];
  const svc = await createService({ settings: { ...old.settings }, log: (l) => logs.push(l), ...opts });
  return testService(svc, logs, old.removeData);
}

function testService(svc: Service, logs: string[], removeData: () => Promise<void>): TestService {
  const call: TestService["call"] = (method, path, opts = {}) => {
    const headers: Record<string, string> = { ...(opts.headers ?? {}) };
    if (opts.token) headers.authorization = `Bearer ${opts.token}`;
    let body: string | undefined;
    if (opts.body !== undefined) {
      body = typeof opts.body === "string" ? opts.body : JSON.stringify(opts.body);
      headers["content-type"] ??= "application/json";
    }
    return Promise.resolve(svc.app.request(`http://127.0.0.1:39880${path}`, { method, headers, body }));
  };
  return {
    ...svc,
    logs,
    call,
    removeData,
    async json(method, path, opts) {
      const res = await call(method, path, opts);
      const text = await res.text();
      return { status: res.status, body: text ? JSON.parse(text) : null, res };
    },
    async dispose() {
      await svc.close();
      await removeData();
    },
  };
}

let counter = 0;

/** Signs up, verifies the e-mail with the code from the mailbox and signs in; answers the token. */
export async function signedInUser(svc: TestService, email = `reader${++counter}-${Date.now()}@example.test`) {
  const password = "correct horse battery";
  const up = await svc.call("POST", "/api/auth/sign-up/email", { body: { email, password, name: "" } });
  if (up.status !== 200) throw new Error(`sign-up failed: ${up.status} ${await up.text()}`);
  const code = svc.mailbox.for(email)[0]?.code;
  if (!code) throw new Error("no code in mailbox");
  const verify = await svc.call("POST", "/api/auth/email-otp/verify-email", { body: { email, otp: code } });
  if (verify.status !== 200) throw new Error(`verify failed: ${verify.status} ${await verify.text()}`);
  const res = await svc.call("POST", "/api/auth/sign-in/email", { body: { email, password } });
  const token = res.headers.get("set-auth-token");
  if (!token) throw new Error(`sign-in gave no token: ${res.status} ${await res.text()}`);
  const me = await svc.json("GET", "/api/auth/get-session", { token });
  return { email, password, token, userId: me.body.user.id as string };
}

/**
 * Stores a feed with `count` items (one hour apart, newest first) and subscribes the user to it,
 * through the same code the refresher and discovery use.
 */
export async function seedFeed(
  svc: TestService,
  userId: string,
  opts: { title: string; count: number; sourceType?: string; itemType?: "article" | "episode"; folderId?: string | null; start?: Date; url?: string },
) {
  const { upsertFeed, storeItems, subscribe } = await import("../feeds/library.js");
  const start = (opts.start ?? new Date("2026-01-01T12:00:00Z")).getTime();
  const slug = opts.title.toLowerCase().replace(/[^a-z0-9]+/g, "-");
  const feed = await upsertFeed(
    svc.db,
    opts.url ?? `https://feeds.example.test/${slug}.xml`,
    {
      format: "rss",
      title: opts.title,
      website: `https://${slug}.example.test/`,
      description: null,
      avatar_url: null,
      artist: null,
      language: "en",
      source_type: opts.sourceType ?? "web",
      items: [],
    },
    opts.sourceType ?? "web",
  );
  const { subscription } = await subscribe(svc.db, userId, feed, opts.folderId ?? null);
  const items = await storeItems(
    svc.db,
    feed,
    Array.from({ length: opts.count }, (_, i) => ({
      guid: `${slug}-${i}`,
      item_type: opts.itemType ?? "article",
      title: `${opts.title} item ${i}`,
      canonical_url: `https://${slug}.example.test/${i}`,
      author: null,
      published_at: new Date(start - i * 3600_000).toISOString(),
      summary: `Summary ${i} of ${opts.title}`,
      content: `<p>Body ${i}</p>`,
      media_url: null,
      audio_url: opts.itemType === "episode" ? `https://${slug}.example.test/${i}.mp3` : null,
      media_mime: opts.itemType === "episode" ? "audio/mpeg" : null,
      artwork_url: null,
      duration_seconds: opts.itemType === "episode" ? 600 : null,
    })),
  );
  return { feed, subscription, items };
}

/**
 * A small HTTP server on a loopback ephemeral port whose answers the test changes as it goes;
 * it records the conditional headers it was sent.
 */
export async function startFixtureServer() {
  const { createServer } = await import("node:http");
  const routes = new Map<string, { type: string; body: string | Buffer; etag?: string; status?: number }>();
  const requests: { path: string; ifNoneMatch: string | null }[] = [];
  const server = createServer((req, res) => {
    const path = req.url ?? "/";
    const inm = (req.headers["if-none-match"] as string | undefined) ?? null;
    requests.push({ path, ifNoneMatch: inm });
    const r = routes.get(path);
    if (!r) {
      res.writeHead(404).end("not found");
      return;
    }
    if (r.etag && inm === r.etag) {
      res.writeHead(304).end();
      return;
    }
    res.writeHead(r.status ?? 200, { "content-type": r.type, ...(r.etag ? { etag: r.etag } : {}) }).end(r.body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = (server.address() as { port: number }).port;
  const origin = `http://127.0.0.1:${port}`;
  return {
    origin,
    routes,
    requests,
    set(path: string, type: string, body: string | Buffer, etag?: string, status?: number) {
      routes.set(path, { type, body, etag, status });
    },
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export function rss(title: string, items: { guid: string; title: string; date: string }[], extra = "") {
  return `<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>${title}</title><link>https://example.test/</link><description>Fixture</description>${extra}
${items.map((i) => `<item><title>${i.title}</title><guid>${i.guid}</guid><link>https://example.test/${i.guid}</link><pubDate>${new Date(i.date).toUTCString()}</pubDate><description>About ${i.title}</description></item>`).join("\n")}
</channel></rss>`;
}

let quick = 0;

/**
 * A verified user with a session, made directly through Better Auth's own adapter: it skips the
 * password hashing of a real sign-up, which the authentication tests cover, so that tests of the
 * reading API stay fast. The raw session token is a valid bearer token.
 */
export async function quickUser(svc: TestService, opts: { confirmed?: boolean } = {}) {
  const ctx = await svc.auth.$context;
  const email = `quick${++quick}-${process.pid}-${Date.now()}@example.test`;
  const user = await ctx.internalAdapter.createUser({ email, name: "", emailVerified: true }, { method: "admin" });
  const session = await ctx.internalAdapter.createSession(user.id);
  // A session that has just confirmed its identity, for tests of the sensitive changes it allows.
  if (opts.confirmed) await confirmIdentity(svc.db, { id: session.id, userId: user.id });
  return { email, token: session.token, userId: user.id };
}

/** Confirms the identity of a signed-in user's session with the password, as the page's dialog does. */
export async function confirmByPassword(svc: TestService, u: { token: string; password: string }) {
  const res = await svc.call("POST", "/api/auth/verify-identity", { token: u.token, body: { password: u.password } });
  if (res.status !== 200) throw new Error(`identity check failed: ${res.status} ${await res.text()}`);
}
