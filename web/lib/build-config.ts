// Turns one of the build configurations in ../config into the public
// variables the pages are compiled with. Runs when `next build` loads
// next.config.ts, so a broken or incomplete configuration stops the build
// instead of shipping a bundle that talks to an undefined address.

import { readFileSync } from "node:fs";
import path from "node:path";

/** Configuration key -> name of the variable inlined into the pages. */
export const PUBLIC_ADDRESSES = {
  api_base: "NEXT_PUBLIC_TARVINE_API_BASE",
  alert_origin: "NEXT_PUBLIC_TARVINE_ALERT_ORIGIN",
  web_origin: "NEXT_PUBLIC_TARVINE_WEB_ORIGIN",
  web_origin_dev: "NEXT_PUBLIC_TARVINE_WEB_ORIGIN_DEV",
  auth_base: "NEXT_PUBLIC_TARVINE_AUTH_BASE",
  docs_url: "NEXT_PUBLIC_TARVINE_DOCS_URL",
  apps_url: "NEXT_PUBLIC_TARVINE_APPS_URL",
} as const;

/**
 * The captcha widget's public site key. Optional: a build without one (the
 * loopback reference service needs none) shows no captcha and never loads
 * the widget's script.
 */
export const CAPTCHA_SITE_KEY = { key: "captcha_site_key", variable: "NEXT_PUBLIC_TARVINE_CAPTCHA_SITE_KEY" } as const;

export type PublicEnv = Record<
  (typeof PUBLIC_ADDRESSES)[keyof typeof PUBLIC_ADDRESSES] | typeof CAPTCHA_SITE_KEY.variable,
  string
>;

/** Site keys are 24 characters of letters, digits, "_" and "-". */
const SITE_KEY_PATTERN = /^[A-Za-z0-9_-]{24}$/;

/**
 * Checks a parsed configuration and returns the page variables. Every
 * address must be an absolute http(s) address and the captcha site key, when
 * given, must look like one; anything else is a mistake in the configuration
 * file and is reported with its key.
 */
export function publicEnvFromConfig(config: unknown, source = "configuration"): PublicEnv {
  if (typeof config !== "object" || config === null || Array.isArray(config)) {
    throw new Error(`${source}: expected a JSON object`);
  }
  const record = config as Record<string, unknown>;
  const env: Record<string, string> = {};
  for (const [key, variable] of Object.entries(PUBLIC_ADDRESSES)) {
    const value = record[key];
    if (typeof value !== "string" || value === "") {
      throw new Error(`${source}: "${key}" is missing or not a text`);
    }
    let url: URL;
    try {
      url = new URL(value);
    } catch {
      throw new Error(`${source}: "${key}" is not an absolute address: ${value}`);
    }
    if (url.protocol !== "http:" && url.protocol !== "https:") {
      throw new Error(`${source}: "${key}" must be an http or https address: ${value}`);
    }
    env[variable] = value;
  }
  const siteKey = record[CAPTCHA_SITE_KEY.key] ?? "";
  if (typeof siteKey !== "string" || (siteKey !== "" && !SITE_KEY_PATTERN.test(siteKey))) {
    throw new Error(`${source}: "${CAPTCHA_SITE_KEY.key}" must be empty or a 24-character site key`);
  }
  env[CAPTCHA_SITE_KEY.variable] = siteKey;
  return env as PublicEnv;
}

/**
 * Reads `<configDir>/<name>.json`. The name selects a build (default or
 * release); it is a plain file name so that it cannot point elsewhere.
 */
export function loadPublicEnv(configDir: string, name: string): PublicEnv {
  if (!/^[a-z0-9][a-z0-9_-]*$/.test(name)) {
    throw new Error(`TARVINE_CONFIG must be a configuration name such as "default" or "release", got "${name}"`);
  }
  const file = path.join(configDir, `${name}.json`);
  const text = readFileSync(file, "utf8");
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    throw new Error(`${file}: ${(error as Error).message}`);
  }
  return publicEnvFromConfig(parsed, file);
}
