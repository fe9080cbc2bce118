import { createHmac, hkdfSync, randomBytes } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import type { Kysely } from "kysely";
import { join } from "node:path";
import { agreeOnSettings } from "./shared-settings.js";
import { logger } from "./logger.js";
import { SealedBox } from "./sealed-box.js";
import { moveSecretOnce, privateDir, readOrCreateKey, readOrCreateSecret } from "./secret-file.js";

export const AUTH_SECRET_FILE = "auth-secret";
export const INTEGRATIONS_KEY_FILE = "integrations-key";

/** Where the service's two keys may come from. */
export interface KeySources {
  /** The directory of the key files: the user's configuration, apart from the data and its backups. */
  configDir: string;
  /** Where earlier versions kept the key files, beside the database; they are moved from there once. */
  dataDir: string;
  /** The signing secret given in the environment; it wins over any file. */
  authSecret?: string;
  /** The integrations key given in the environment (base64 of 32 bytes); it wins over any file. */
  integrationsKey?: string;
}

export interface ServiceKeys {
  /** Signs sessions and cookies; the keyed hashes of tokens and codes are derived from it. */
  authSecret: string;
  /** Seals read-later credentials; the key of webhook secrets is derived from it. */
  integrationsKey: Buffer;
}

/**
 * The service's keys: from the environment when set there (what several instances sharing one
 * database use), else from owner-only files in the configuration directory, made on first start.
 * A key file an earlier version left in the data directory is moved there first, so whatever was
 * signed or sealed with it still opens.
 */
export function loadServiceKeys(src: KeySources): ServiceKeys {
  for (const [name, given] of [
    [AUTH_SECRET_FILE, src.authSecret],
    [INTEGRATIONS_KEY_FILE, src.integrationsKey],
  ] as const) {
    const legacy = join(src.dataDir, name);
    if (given && existsSync(legacy)) logger.warn(`${legacy} is not used: the environment gives this key; remove the file once nothing needs it`);
  }
  return {
    authSecret: src.authSecret || readKeyFile(src, AUTH_SECRET_FILE, (path) => readOrCreateSecret(path)),
    integrationsKey: src.integrationsKey ? decodeKey(src.integrationsKey) : readKeyFile(src, INTEGRATIONS_KEY_FILE, (path) => readOrCreateKey(path, 32)),
  };
}

/**
 * The keys of an instance sharing a PostgreSQL database with others: from the environment when set
 * there, else the ones the database holds, put there by whichever instance started first. An
 * installation that ran one instance with key files offers those, so what it signed and sealed
 * still opens; a fresh one offers new random keys. A key file that differs from the database's is
 * left alone and not used. The keys are never logged.
 */
export async function loadSharedKeys(db: Kysely<any>, src: KeySources): Promise<ServiceKeys> {
  const proposals: Record<string, () => string> = {};
  if (!src.authSecret) proposals[AUTH_SECRET_FILE] = () => existingKeyFile(src, AUTH_SECRET_FILE) ?? randomBytes(32).toString("base64url");
  if (!src.integrationsKey) proposals[INTEGRATIONS_KEY_FILE] = () => existingKeyFile(src, INTEGRATIONS_KEY_FILE) ?? randomBytes(32).toString("base64");
  const agreed = await agreeOnSettings(db, proposals);
  for (const name of Object.keys(proposals)) {
    const local = existingKeyFile(src, name);
    if (local !== null && local !== agreed[name]) logger.warn(`the ${name} file in ${src.configDir} is not used: the database holds this key for every instance`);
  }
  return {
    authSecret: src.authSecret || agreed[AUTH_SECRET_FILE],
    integrationsKey: decodeKey(src.integrationsKey || agreed[INTEGRATIONS_KEY_FILE]),
  };
}

/**
 * The key a file of the key directory holds, without making one. A file an earlier version left in
 * the data directory is moved there first, as on SQLite: the data directory keeps no keys.
 */
function existingKeyFile(src: KeySources, name: string): string | null {
  const path = join(src.configDir, name);
  const legacy = join(src.dataDir, name);
  if (existsSync(legacy)) {
    privateDir(src.configDir);
    if (moveSecretOnce(legacy, path) === "conflict") logger.warn(`${legacy} differs from ${path}, which is the one used; the old file is left as it is`);
  }
  try {
    return readFileSync(path, "utf8").trim() || null;
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== "ENOENT") throw err;
    return null;
  }
}

/** A 32-byte key given as base64, or an error naming what is wrong with it. */
function decodeKey(base64: string): Buffer {
  const key = Buffer.from(base64.trim(), "base64");
  if (key.length !== 32) throw new Error("the integrations key must be 32 bytes, given as base64");
  return key;
}

function readKeyFile<T>(src: KeySources, name: string, read: (path: string) => T): T {
  privateDir(src.configDir);
  const path = join(src.configDir, name);
  const legacy = join(src.dataDir, name);
  if (moveSecretOnce(legacy, path) === "conflict") logger.warn(`${legacy} differs from ${path}, which is the one used; the old file is left as it is`);
  return read(path);
}

const derive = (material: string | Buffer, purpose: string) => Buffer.from(hkdfSync("sha256", material, Buffer.alloc(0), `tarvine-service ${purpose}`, 32));

/** A key of its own for one kind of sealed secret, derived from the integrations key. */
export const sealingKey = (integrationsKey: Buffer, purpose: string): Buffer => derive(integrationsKey, purpose);

const keyedHash = (key: Buffer, text: string) => createHmac("sha256", key).update(text).digest("base64url");

/**
 * The keyed hashes the database keeps in place of secrets it only ever compares: session tokens,
 * one-time codes and the identifiers of pending verifications. Keyed with parts of the signing
 * secret, so a copy of the database cannot even test guesses of a six-digit code.
 */
export class SecretHashes {
  private readonly tokenKey: Buffer;
  private readonly codeKey: Buffer;
  private readonly identifierKey: Buffer;

  constructor(authSecret: string) {
    this.tokenKey = derive(authSecret, "session tokens");
    this.codeKey = derive(authSecret, "one-time codes");
    this.identifierKey = derive(authSecret, "verification identifiers");
  }

  sessionToken(token: string) {
    return keyedHash(this.tokenKey, token);
  }

  code(code: string) {
    return keyedHash(this.codeKey, code);
  }

  identifier(identifier: string) {
    return keyedHash(this.identifierKey, identifier);
  }
}

/**
 * Webhook secrets, sealed (they must be read back to sign each delivery) under a key of their own
 * derived from the integrations key, each bound to its webhook: a sealed secret copied onto
 * another webhook does not open.
 */
export class WebhookSecretBox {
  private readonly box: SealedBox;

  constructor(integrationsKey: Buffer) {
    this.box = new SealedBox(derive(integrationsKey, "webhook secrets"));
  }

  seal(webhookId: string, secret: string): string {
    return this.box.seal(`webhook/${webhookId}`, secret);
  }

  /** The secret, or null when the stored text was not sealed for this webhook under this key. */
  open(webhookId: string, sealed: string): string | null {
    const secret = this.box.open(`webhook/${webhookId}`, sealed);
    return typeof secret === "string" ? secret : null;
  }
}
