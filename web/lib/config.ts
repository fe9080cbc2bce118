// Service addresses, inlined at build time from ../config/<TARVINE_CONFIG>.json
// (see next.config.ts). Each reference must spell the variable out in full:
// the compiler replaces exactly these expressions with their values.

export interface ServiceAddresses {
  /** Base address of the reading API. */
  apiBase: string;
  /** Origin of the alert stream service. */
  alertOrigin: string;
  /** The service's web origin (production form). */
  webOrigin: string;
  /** The service's web origin in its development form. */
  webOriginDev: string;
  /** Base address of the authentication service. */
  authBase: string;
  /** The service's documentation pages ("Docs" in the user menu). */
  docsUrl: string;
  /** The service's download page ("Get Apps" in the user menu). */
  appsUrl: string;
}

export const serviceAddresses: ServiceAddresses = {
  apiBase: process.env.NEXT_PUBLIC_TARVINE_API_BASE as string,
  alertOrigin: process.env.NEXT_PUBLIC_TARVINE_ALERT_ORIGIN as string,
  webOrigin: process.env.NEXT_PUBLIC_TARVINE_WEB_ORIGIN as string,
  webOriginDev: process.env.NEXT_PUBLIC_TARVINE_WEB_ORIGIN_DEV as string,
  authBase: process.env.NEXT_PUBLIC_TARVINE_AUTH_BASE as string,
  docsUrl: process.env.NEXT_PUBLIC_TARVINE_DOCS_URL as string,
  appsUrl: process.env.NEXT_PUBLIC_TARVINE_APPS_URL as string,
};

/**
 * The captcha widget's public site key, or "" when this build has none (then
 * no captcha runs and its script is never loaded).
 */
export const captchaSiteKey: string = process.env.NEXT_PUBLIC_TARVINE_CAPTCHA_SITE_KEY ?? "";

/** Where "Get in touch" writes to. Not part of the build configuration yet. */
export const SUPPORT_EMAIL = "support@tarvine.example";
