// The short reason a failed feed shows in an import's table, from the full
// error text the service recorded (which stays available as a tooltip).

import { getReasonPhrase } from "http-status-codes";

/** Statuses a reader meets often enough to deserve their own wording. */
const STATUS_REASONS: Record<number, string> = {
  403: "Forbidden",
  404: "Not found",
  410: "Feed removed",
  429: "Rate limited",
  522: "Server unavailable",
  525: "SSL handshake failed",
};

const HTTP_STATUS = /(?:Client error '|Server error '|status )(\d{3})(?!\d)/i;

/** Texts of the fetcher and the database, first match wins. */
const PATTERNS: [RegExp, string][] = [
  [/All connection attempts failed/i, "Connection failed"],
  [/\[Errno 8\] nodename nor servname provided/i, "DNS lookup failed"],
  [/ConnectError|connection refused/i, "Connection refused"],
  [/TimeoutException|request timeout/i, "Request timeout"],
  [/TooManyRedirects/i, "Too many redirects"],
  [/DecodingError/i, "Response decoding failed"],
  [/SSL[\s\S]*CERTIFICATE_VERIFY_FAILED/i, "SSL certificate error"],
  [/SSL[\s\S]*CERTIFICATE_EXPIRED/i, "SSL certificate expired"],
  [/SSL[\s\S]*HOSTNAME_MISMATCH/i, "SSL hostname mismatch"],
  [/SSL[\s\S]*handshake failed/i, "SSL handshake failed"],
  [/does not appear to be a valid RSS\/Atom feed/i, "Invalid feed format"],
  [/no_feed_data/i, "No feed data"],
  [/no_entries/i, "Empty feed"],
  [/Feed too large/i, "Feed too large"],
  [/Invalid URL format/i, "Invalid URL"],
  [/Only HTTP and HTTPS URLs are supported/i, "Invalid URL scheme"],
  [/localhost|private IP|not allowed/i, "URL not allowed"],
  [/violates check constraint[\s\S]*feeds_website_check/i, "Invalid website URL"],
  [/Service unavailable/i, "Service unavailable"],
  [/Database error|database[\s\S]*error/i, "Database error"],
];

function statusReason(status: number): string {
  const special = STATUS_REASONS[status];
  if (special) return special;
  try {
    return getReasonPhrase(status);
  } catch {
    return `HTTP ${status}`;
  }
}

export function shortFailureReason(error: string | null | undefined): string {
  const text = error ?? "";
  const status = HTTP_STATUS.exec(text);
  if (status) return statusReason(Number(status[1]));
  for (const [pattern, reason] of PATTERNS) if (pattern.test(text)) return reason;
  const firstLine = text.split(/\r?\n/, 1)[0] ?? "";
  const plain = firstLine
    .replace(/^Error: /, "")
    .replace(/\s*\([^()]*\)\s*$/, "")
    .trim();
  return plain || "Unknown error";
}
