import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import { dirname, isAbsolute, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { z } from "zod";
import type { DatabaseTarget } from "./db/database.js";
import { DEFAULT_RETRY_POLICY, type RetryPolicy } from "./webhooks/dispatcher.js";

/** The repository root, found from this file's place in `service/src`. */
export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");

/**
 * The build configuration that the desktop program compiles in. The service reads the same file so
 * that the address it listens on can never drift from the one the program talks to.
 */
const BuildConfig = z.object({
  api_base: z.string().url(),
  alert_origin: z.string().url(),
  web_origin: z.string().url(),
  web_origin_dev: z.string().url().optional(),
  auth_base: z.string().url(),
  update_manifest: z.string().url(),
  /** The development helpers under /dev: on in the loopback development configuration only. */
  dev_routes: z.boolean().default(false),
});
export type BuildConfig = z.infer<typeof BuildConfig>;

export function readBuildConfig(path = join(REPO_ROOT, "config", "default.json")): BuildConfig {
  const raw = JSON.parse(readFileSync(path, "utf8"));
  return BuildConfig.parse(raw);
}

/** Where the service serves its own read-later stand-in (inside the demo library, which it may fetch). */
export const READ_LATER_STAND_IN_PATH = "/demo/read-later";

/** Origins the desktop page is served from; the local server binds 127.0.0.1 but the page calls itself localhost. */
export const DESKTOP_PAGE_ORIGINS = ["http://localhost:39871", "http://127.0.0.1:39871"];

/**
 * The origins of the service's own pages (browser mode): its own origin and the configured web
 * origins. Not the desktop page's, which carries a bearer token and never a cookie, and whose port
 * any local program could be listening on: nothing a cookie vouches for goes there.
 */
export function ownPageOrigins(settings: Pick<Settings, "publicOrigin" | "corsOrigins">): string[] {
  return [...new Set([settings.publicOrigin, ...settings.corsOrigins])].filter((o) => !DESKTOP_PAGE_ORIGINS.includes(o));
}

export interface Settings {
  host: string;
  port: number;
  /** The origin the service is reached at; also the origin of its demo feeds. */
  publicOrigin: string;
  /**
   * Whether the public origin was configured (TARVINE_SERVICE_PUBLIC_ORIGIN) rather than worked out
   * from this instance's own address: instances sharing a database otherwise take the first one's.
   */
  publicOriginConfigured: boolean;
  /** Origins allowed to call the service from a browser, with credentials. */
  corsOrigins: string[];
  dataDir: string;
  /**
   * Where narration audio and OPML exports are kept: the data directory unless configured
   * (TARVINE_SERVICE_SHARED_DIR), which instances of a cluster set to one directory they all reach.
   */
  sharedDir: string;
  /** A SQLite file in the data directory unless DATABASE_URL names a PostgreSQL database. */
  database: DatabaseTarget;
  /** Where the key files live (`auth-secret`, `integrations-key`): apart from the data directory. */
  configDir: string;
  /** Secret for signing sessions, from the environment; "" reads (or makes) the key file. */
  authSecret: string;
  /** Key sealing credentials and webhook secrets (base64 of 32 bytes), from the environment; "" reads (or makes) the key file. */
  integrationsKey: string;
  /** Authentication rate limit: requests per window (seconds). Lowered by tests that check 429. */
  rateLimit: { enabled: boolean; window: number; max: number; signInMax: number };
  /** Extra origins the feed fetcher may reach even though they are on a private network (tests). */
  fetchAllowOrigins: string[];
  /** Minutes between scheduled refreshes; 0 turns the scheduler off. */
  refreshMinutes: number;
  /**
   * Seconds between runs of the refresh schedule, which claims the feeds that are due; unset, it
   * runs every minute (or every refresh period, when shorter). Tests and benchmarks with a period of
   * seconds run it often, so a feed waits little past its due time.
   */
  refreshScheduleSeconds?: number;
  maxBodyBytes: number;
  /** Create the demo account and its library at start. */
  seedDemo: boolean;
  /** Make the demo shows' media at start rather than when a show's feed is first asked for. */
  demoMediaAtStart: boolean;
  /** Directory of the exported web bundle, served in browser mode when it exists. */
  webOut: string;
  /** When failed webhook deliveries are retried and when a failing webhook is switched off. */
  webhookRetry: RetryPolicy;
  /** Base address of the read-later services (`<base>/<service id>`): the loopback stand-in. */
  readLaterBase: string;
  /** Serve the development helpers under /dev (the mailbox, newsletter delivery). */
  devRoutes: boolean;
  /** Where background jobs wait: in this process, or in the PostgreSQL database every instance shares. */
  jobQueue: JobQueueSettings;
  /**
   * The origin hubs call back to with pushed feed updates; null polls every feed. Hubs on the
   * internet must reach it, so it is never worked out from this instance's own address.
   */
  websubOrigin: string | null;
}

export interface JobQueueSettings {
  kind: "local" | "postgres";
  /** How often an idle instance asks the shared queue for work. */
  pollMs?: number;
  /** How long a dead instance's job stays taken before another instance takes it over (tests shorten it). */
  leaseSeconds?: number;
}

/** The user's data directory: $XDG_DATA_HOME when it is absolute, else ~/.local/share. */
export function userDataDir(env: NodeJS.ProcessEnv = process.env): string {
  const xdg = env.XDG_DATA_HOME;
  const base = xdg && isAbsolute(xdg) ? xdg : join(homedir(), ".local", "share");
  return join(base, "tarvine-service");
}

/** The user's configuration directory: $XDG_CONFIG_HOME when it is absolute, else ~/.config. */
export function userConfigDir(env: NodeJS.ProcessEnv = process.env): string {
  const xdg = env.XDG_CONFIG_HOME;
  const base = xdg && isAbsolute(xdg) ? xdg : join(homedir(), ".config");
  return join(base, "tarvine-service");
}

const EnvSchema = z.object({
  TARVINE_SERVICE_DATA_DIR: z.string().min(1).optional(),
  TARVINE_SERVICE_CONFIG_DIR: z.string().min(1).optional(),
  /** The session signing secret; every instance sharing one database must be given the same. */
  TARVINE_SERVICE_AUTH_SECRET: z.string().trim().min(32, "TARVINE_SERVICE_AUTH_SECRET must be at least 32 characters").optional(),
  /** The key sealing stored credentials and webhook secrets: 32 random bytes as base64. */
  TARVINE_SERVICE_INTEGRATIONS_KEY: z
    .string()
    .trim()
    .refine((v) => /^[A-Za-z0-9+/]+={0,2}$/.test(v) && Buffer.from(v, "base64").length === 32, "TARVINE_SERVICE_INTEGRATIONS_KEY must be 32 bytes as base64")
    .optional(),
  /** The origin clients reach the service at (a load balancer in front of several instances). */
  TARVINE_SERVICE_PUBLIC_ORIGIN: z
    .string()
    .url()
    .transform((o) => new URL(o).origin)
    .optional(),
  /** A directory every instance reaches, for narration audio and OPML exports. */
  TARVINE_SERVICE_SHARED_DIR: z.string().min(1).refine(isAbsolute, "TARVINE_SERVICE_SHARED_DIR must be an absolute path").optional(),
  TARVINE_SERVICE_PORT: z.coerce.number().int().min(0).max(65535).optional(),
  TARVINE_SERVICE_REFRESH_MINUTES: z.coerce.number().min(0).optional(),
  /** Seconds between runs of the refresh schedule (tests and benchmarks with short periods). */
  TARVINE_SERVICE_REFRESH_SCHEDULE_SECONDS: z.coerce.number().int().min(1).max(3600).optional(),
  TARVINE_SERVICE_SEED_DEMO: z.enum(["0", "1"]).optional(),
  TARVINE_SERVICE_DEMO_MEDIA: z.enum(["0", "1"]).optional(),
  /** Sign-in, sign-up and e-mail code requests allowed per minute and client; 0 turns limits off. */
  TARVINE_SERVICE_AUTH_RATE_LIMIT: z.coerce.number().int().min(0).max(100000).optional(),
  /** More page origins to trust, comma-separated, for test set-ups that serve the pages elsewhere. */
  TARVINE_SERVICE_EXTRA_ORIGINS: z
    .string()
    .transform((v) => v.split(",").filter(Boolean))
    .pipe(z.array(z.string().regex(/^https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/, "extra origins must be loopback origins")))
    .optional(),
  /** A PostgreSQL connection string; without it the service keeps a SQLite file in the data directory. */
  /** Waits before each webhook retry, comma-separated milliseconds ("5000,300000"); "" for no retries. */
  TARVINE_SERVICE_WEBHOOK_RETRY_MS: z
    .string()
    .regex(/^(\d{1,10}(,\d{1,10})*)?$/, "TARVINE_SERVICE_WEBHOOK_RETRY_MS must be comma-separated milliseconds")
    .optional(),
  /** Failed deliveries in a row after which a webhook is switched off. */
  TARVINE_SERVICE_WEBHOOK_DISABLE_AFTER: z.coerce.number().int().min(1).max(1000).optional(),
  /** Loopback origins the service may send to although they are private (test receivers), comma-separated. */
  TARVINE_SERVICE_FETCH_ALLOW_ORIGINS: z
    .string()
    .transform((v) => v.split(",").map((o) => o.trim()).filter(Boolean))
    .pipe(z.array(z.string().url().transform((o) => new URL(o).origin)))
    .optional(),
  /** Where read-later sends go instead of the stand-in the service serves itself (a loopback test double). */
  TARVINE_SERVICE_READ_LATER_URL: z.string().url().optional(),
  /** Turns the development helpers under /dev on (1) or off (0) whatever the configuration says. */
  TARVINE_SERVICE_DEV_ROUTES: z.enum(["0", "1"]).optional(),
  /** `local` keeps the background jobs in each process even on PostgreSQL (one instance only). */
  TARVINE_SERVICE_JOB_QUEUE: z.enum(["local", "postgres"]).optional(),
  /** Seconds a dead instance's job stays taken on the shared queue, for every kind of job (cluster tests). */
  TARVINE_SERVICE_JOB_LEASE_SECONDS: z.coerce.number().int().min(1).max(86_400).optional(),
  /** Where hubs reach the service (an origin), or "off"; the configured public origin by default. */
  TARVINE_SERVICE_WEBSUB_ORIGIN: z
    .union([z.literal("off"), z.string().url().transform((o) => new URL(o).origin)])
    .optional(),
  DATABASE_URL: z
    .string()
    .regex(/^postgres(ql)?:\/\//, "DATABASE_URL must be a postgres:// or postgresql:// connection string")
    .optional(),
});

/**
 * Builds the settings from the build configuration, the environment and explicit overrides (tests
 * pass a temporary data directory and their own limits).
 */
export function loadSettings(overrides: Partial<Settings> = {}, env: NodeJS.ProcessEnv = process.env): Settings {
  const cfg = readBuildConfig();
  const e = EnvSchema.parse(env);
  const api = new URL(cfg.api_base);
  const port = e.TARVINE_SERVICE_PORT ?? Number(api.port || (api.protocol === "https:" ? 443 : 80));
  const dataDir = overrides.dataDir ?? e.TARVINE_SERVICE_DATA_DIR ?? userDataDir(env);
  const corsOrigins = [...DESKTOP_PAGE_ORIGINS, api.origin, new URL(cfg.web_origin).origin];
  if (cfg.web_origin_dev) corsOrigins.push(new URL(cfg.web_origin_dev).origin);
  corsOrigins.push(...(e.TARVINE_SERVICE_EXTRA_ORIGINS ?? []));
  if (e.TARVINE_SERVICE_PUBLIC_ORIGIN) corsOrigins.push(e.TARVINE_SERVICE_PUBLIC_ORIGIN);
  // A port chosen in the environment moves the public origin with it (demo feed and audio links).
  const publicOrigin = e.TARVINE_SERVICE_PUBLIC_ORIGIN ?? (e.TARVINE_SERVICE_PORT ? `${api.protocol}//${api.hostname}:${port}` : api.origin);
  const base: Settings = {
    host: api.hostname,
    port,
    publicOrigin,
    publicOriginConfigured: e.TARVINE_SERVICE_PUBLIC_ORIGIN !== undefined,
    corsOrigins: [...new Set(corsOrigins)],
    dataDir,
    sharedDir: e.TARVINE_SERVICE_SHARED_DIR ?? dataDir,
    configDir: e.TARVINE_SERVICE_CONFIG_DIR ?? userConfigDir(env),
    database: e.DATABASE_URL ? { kind: "postgres", url: e.DATABASE_URL } : sqliteIn(dataDir),
    authSecret: e.TARVINE_SERVICE_AUTH_SECRET ?? "",
    integrationsKey: e.TARVINE_SERVICE_INTEGRATIONS_KEY ?? "",
    rateLimit: {
      enabled: (e.TARVINE_SERVICE_AUTH_RATE_LIMIT ?? 30) > 0,
      window: 60,
      max: 600,
      signInMax: e.TARVINE_SERVICE_AUTH_RATE_LIMIT || 30,
    },
    fetchAllowOrigins: [],
    refreshMinutes: e.TARVINE_SERVICE_REFRESH_MINUTES ?? 15,
    refreshScheduleSeconds: e.TARVINE_SERVICE_REFRESH_SCHEDULE_SECONDS,
    maxBodyBytes: 1024 * 1024,
    seedDemo: (e.TARVINE_SERVICE_SEED_DEMO ?? "1") === "1",
    demoMediaAtStart: (e.TARVINE_SERVICE_DEMO_MEDIA ?? "1") === "1",
    webOut: join(REPO_ROOT, "web", "out"),
    webhookRetry: {
      retryDelaysMs:
        e.TARVINE_SERVICE_WEBHOOK_RETRY_MS === undefined
          ? DEFAULT_RETRY_POLICY.retryDelaysMs
          : e.TARVINE_SERVICE_WEBHOOK_RETRY_MS.split(",").filter(Boolean).map(Number),
      disableAfter: e.TARVINE_SERVICE_WEBHOOK_DISABLE_AFTER ?? DEFAULT_RETRY_POLICY.disableAfter,
    },
    devRoutes: e.TARVINE_SERVICE_DEV_ROUTES === undefined ? cfg.dev_routes : e.TARVINE_SERVICE_DEV_ROUTES === "1",
    // Instances sharing a PostgreSQL database share its queue, so each job runs once among them.
    jobQueue: { kind: e.TARVINE_SERVICE_JOB_QUEUE ?? (e.DATABASE_URL ? "postgres" : "local"), leaseSeconds: e.TARVINE_SERVICE_JOB_LEASE_SECONDS },
    websubOrigin: e.TARVINE_SERVICE_WEBSUB_ORIGIN === "off" ? null : (e.TARVINE_SERVICE_WEBSUB_ORIGIN ?? e.TARVINE_SERVICE_PUBLIC_ORIGIN ?? null),
    readLaterBase: (e.TARVINE_SERVICE_READ_LATER_URL ?? `${publicOrigin}${READ_LATER_STAND_IN_PATH}`).replace(/\/+$/, ""),
  };
  // A stand-in named in the environment runs on loopback: the fetcher may reach it.
  const allowed = [...(e.TARVINE_SERVICE_FETCH_ALLOW_ORIGINS ?? [])];
  if (e.TARVINE_SERVICE_READ_LATER_URL) allowed.push(new URL(e.TARVINE_SERVICE_READ_LATER_URL).origin);
  base.fetchAllowOrigins = [...new Set(allowed)];
  return { ...base, ...overrides };
}

function sqliteIn(dataDir: string): DatabaseTarget {
  return { kind: "sqlite", path: join(dataDir, "service.sqlite") };
}
