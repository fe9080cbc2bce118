import { STATUS_CODES } from "node:http";
import { FetchError, TIMEOUT_MS } from "./fetcher.js";
import { FeedReadError } from "./intake.js";

/**
 * Why a feed could not be refreshed, in words its reader can act on: what the site answered, what
 * was wrong with its certificate, or that the address holds no feed. The fetcher's and the parser's
 * own messages are terse and technical; this is what the subscription shows.
 */

/** TLS verification codes (as Node reports them) and what they mean to a reader. */
const CERTIFICATE_WORDS: Record<string, string> = {
  CERT_HAS_EXPIRED: "Certificate expired",
  CERT_NOT_YET_VALID: "Certificate not valid yet",
  DEPTH_ZERO_SELF_SIGNED_CERT: "Certificate is self-signed",
  SELF_SIGNED_CERT_IN_CHAIN: "Certificate is signed by an unknown authority",
  UNABLE_TO_GET_ISSUER_CERT: "Certificate is signed by an unknown authority",
  UNABLE_TO_GET_ISSUER_CERT_LOCALLY: "Certificate is signed by an unknown authority",
  UNABLE_TO_VERIFY_LEAF_SIGNATURE: "Certificate is signed by an unknown authority",
  ERR_TLS_CERT_ALTNAME_INVALID: "Certificate is for a different site",
  CERT_REVOKED: "Certificate revoked",
};

/** Connection failures other than the certificate's. */
const CONNECTION_WORDS: Record<string, string> = {
  ECONNREFUSED: "The site refused the connection",
  ECONNRESET: "The site closed the connection",
  ENOTFOUND: "The site's address could not be found",
  EAI_AGAIN: "The site's address could not be found",
  EHOSTUNREACH: "The site could not be reached",
  ENETUNREACH: "The site could not be reached",
  ETIMEDOUT: `Timed out after ${TIMEOUT_MS / 1000} s`,
};

/** What the fetcher says about refusals of its own, reworded. */
const FETCHER_WORDS: [RegExp, string][] = [
  [/^request timeout$/, `Timed out after ${TIMEOUT_MS / 1000} s`],
  [/^DNS lookup failed$/, "The site's address could not be found"],
  [/^URL not allowed/, "The address is not allowed: it leads to a private network"],
  [/^Feed too large$/, "The feed is larger than 5 MB"],
  [/^TooManyRedirects$/, "The address redirects too many times"],
  [/^Redirect without location/, "The site redirects without saying where to"],
];

/** A document that came back without being a feed: a web page, or something else. */
export function notAFeedWords(contentType: string, body: string): string {
  const looksLikePage = /html/i.test(contentType) || /^\s*(?:<!doctype html|<html)/i.test(body.slice(0, 512));
  return looksLikePage ? "Not a feed: the address returned a web page" : "Not a feed: the address returned something other than RSS, Atom or JSON Feed";
}

/** The words for a status the site answered with, e.g. "The site answered 404 Not Found". */
export function statusWords(status: number): string {
  const reason = STATUS_CODES[status];
  return `The site answered ${status}${reason ? ` ${reason}` : ""}`;
}

/** The words for any failure of fetching or reading a feed. */
export function failureWords(err: unknown): string {
  if (err instanceof FetchError) {
    if (err.status !== undefined && err.status >= 400) return statusWords(err.status);
    const code = err.code ?? "";
    if (CERTIFICATE_WORDS[code]) return CERTIFICATE_WORDS[code];
    if (/^(?:CERT_|ERR_TLS_|ERR_SSL_)/.test(code)) return "The site's certificate could not be checked";
    if (CONNECTION_WORDS[code]) return CONNECTION_WORDS[code];
    const known = FETCHER_WORDS.find(([pattern]) => pattern.test(err.message));
    if (known) return known[1];
    return "The site could not be reached";
  }
  if (err instanceof FeedReadError) return err.message;
  return err instanceof Error && err.message ? err.message : "The feed could not be read";
}
